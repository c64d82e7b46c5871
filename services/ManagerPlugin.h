#pragma once
// The door to the phone's own functions through the native helper classes: vibration, web views,
// the proximity sensor and the camera torch. Owns the vibration switch.
#include <string>

#include "core/SingleInstance.h"
#include "platform/engine/action.h"
#include "platform/engine/object.h"
#include "platform/engine/ui.h"
#include "platform/java_bridge.h"

namespace bz {

class ManagerPlugin : public Component, public SingleInstance<ManagerPlugin> {
 public:
  std::string prefix = "korvane.nativehelper";
  bool enableCommon = false;
  bool enableCamera = false;
  bool enableProximitySensor = false;
  Action<bool> callBackProximitySensor;
  static inline bool VibrationOn = false;
  Ref<Text> Text_L;
  JavaClass javaClass_Common;

  void awake() override;
  void InitContent();

  static void Vibrate();
  static void CreateWebView(const std::string& title, const std::string& url);
  static void CreateImageForDownload(const std::string& title, const std::string& url);
  static void FlashLightOn(bool bl);

  // Reports from the helper classes, by message to this object.
  void CallBackProximity(const std::string& value);
  void CallBackTrace(const std::string& value);
  bool on_message(const std::string& method, const std::string& arg) override;

 private:
  void AppendLabel(const std::string& marker);
  void FlashLightToggle();
  void ReleaseCamera();

  JavaObject _camera;
  JavaObject _cameraParameters;
};

}  // namespace bz
