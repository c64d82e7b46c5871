#pragma once
// Desktop stand-ins for the phone's Java classes, reached only through the Java bridge:
//   korvane.nativehelper.CommonHelper          vibration (rumble plus feedbackd's motor where it
//                                              runs, else a view shake), web views in the
//                                              browser (file pages only from inside the
//                                              package), share to the clipboard with a
//                                              notice that the app's overlay shows
//   korvane.nativehelper.CameraHelper          accepts its set-up call
//   korvane.nativehelper.ProximitySensorHelper "near" while Space, the right mouse button or a
//                                              controller trigger is held, or while
//                                              iio-sensor-proxy's sensor reads near
//   android.hardware.Camera                    one camera whose parameters keep a flash mode
// and installs the advertising SDK of engine/desktop/ads.h.
#include "engine/desktop/device_config.h"
#include "platform/engine/math.h"

namespace bz::desktop {

// Registers the classes and hooks the proximity poll into the current engine. Call once per
// engine; a second call on the same engine changes nothing.
void desktop_install();

// Where the next desktop_install() looks for the phone's device services; enabled by default on
// the system's own buses.
void desktop_use_devices(const DeviceConfig& cfg);

// A scripted proximity change, reported through the same path as held keys; it stands until the
// next change of the held inputs.
void script_proximity(bool near);

// Offset of the whole view in logical pixels while a vibration shakes it, else zero.
Vec2 desktop_view_shake();

// The torch of the stand-in camera is lit.
bool desktop_torch_lit();

}  // namespace bz::desktop

namespace bz {
using desktop::desktop_install;
using desktop::desktop_torch_lit;
using desktop::desktop_use_devices;
using desktop::desktop_view_shake;
using desktop::DeviceConfig;
}  // namespace bz
