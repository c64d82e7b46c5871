/*
 * Binds the native helper classes named under prefix and passes calls on to them, while their
 * reports come back as messages through on_message. InitContent runs once for the registered
 * instance and starts the helpers whose enable flags are set. The torch works apart from the
 * helpers: it drives Android's Camera class directly and holds the camera from the first lighting
 * until ReleaseCamera.
 */
#include "services/ManagerPlugin.h"

#include "platform/engine/render.h"
#include "platform/prefs.h"

namespace bz {

void ManagerPlugin::awake() {
  // A manager that is refused as the instance stops here, so the helpers are not started a second
  // time under another name.
  if (!RegisterInstance(this)) return;
  InitContent();
}

void ManagerPlugin::AppendLabel(const std::string& marker) {
  if (Text* label = Text_L.get()) label->text += marker;
}

void ManagerPlugin::InitContent() {
  // The markers show on the label how far the set-up came: "-1-3" without the proximity sensor,
  // "-1-2-3" with it.
  AppendLabel("-1");
  if (enableCommon) javaClass_Common = JavaClass::bind(prefix + ".CommonHelper");
  if (enableCamera) JavaClass::bind(prefix + ".CameraHelper").call_static("InitHelper", {name()});
  if (enableProximitySensor) {
    AppendLabel("-2");
    JavaClass::bind(prefix + ".ProximitySensorHelper").call_static("InitHelper", {name()});
  }
  AppendLabel("-3");
  // A missing entry counts as on; any stored value other than 1 counts as off.
  VibrationOn = Prefs::get_int("EnableVibration", 1) == 1;
}

void ManagerPlugin::Vibrate() {
  if (!VibrationOn) return;
  if (ManagerPlugin* m = Instance()) m->javaClass_Common.call_static("Vibrate");
}

void ManagerPlugin::CreateWebView(const std::string& title, const std::string& url) {
  if (ManagerPlugin* m = Instance())
    JavaClass::bind(m->prefix + ".CommonHelper").call_static("CreateWebView", {title, url});
}

void ManagerPlugin::CreateImageForDownload(const std::string& title, const std::string& url) {
  if (ManagerPlugin* m = Instance())
    JavaClass::bind(m->prefix + ".CommonHelper").call_static("CreateImageForDownload", {title, url});
}

void ManagerPlugin::FlashLightOn(bool bl) {
  ManagerPlugin* m = Instance();
  if (!m) return;
  if (bl)
    m->FlashLightToggle();
  else
    m->ReleaseCamera();
}

// With a camera held, this flips the torch between "torch" and "off"; with none, it opens camera 0
// and lights it.
void ManagerPlugin::FlashLightToggle() {
  const std::string torch = "torch";
  if (_camera.valid()) {
    _cameraParameters = _camera.call_object("getParameters");
    const bool lit = _cameraParameters.call_string("getFlashMode") == torch;
    // getParameters gives a copy, so the new mode reaches the camera only with setParameters.
    _cameraParameters.call("setFlashMode", {lit ? std::string("off") : torch});
    _camera.call("setParameters", {_cameraParameters});
    return;
  }
  _camera = JavaClass::bind("android.hardware.Camera").call_static_object("open", {0});
  if (!_camera.valid()) return;
  _cameraParameters = _camera.call_object("getParameters");
  _cameraParameters.call("setFlashMode", {torch});
  _camera.call("setParameters", {_cameraParameters});
}

void ManagerPlugin::ReleaseCamera() {
  if (!_camera.valid()) return;
  _camera.call("release");
  // A released camera object cannot be used again; the empty one makes the next FlashLightToggle
  // open the camera anew.
  _camera = JavaObject();
}

void ManagerPlugin::CallBackProximity(const std::string& value) {
  // Only the exact word "true" counts; "True" or "1" reads as false.
  const bool bl = value == "true";
  if (callBackProximitySensor.has_handlers()) callBackProximitySensor.invoke(bl);
}

// Trace lines from the native helper are not shown anywhere.
void ManagerPlugin::CallBackTrace(const std::string&) {}

bool ManagerPlugin::on_message(const std::string& method, const std::string& arg) {
  if (method == "CallBackProximity") {
    CallBackProximity(arg);
    return true;
  }
  if (method == "CallBackTrace") {
    CallBackTrace(arg);
    return true;
  }
  return false;
}

}  // namespace bz
