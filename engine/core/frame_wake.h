#pragma once
// The wait between a window's frames, which another thread may cut short: a sensor's change then
// starts the next frame at once instead of waiting out the rest of the period.
namespace bz {

// Any thread. A wake that comes while no wait is going on ends the next one at once.
void wake_frame();
// The main thread: waits up to seconds, less if woken; true when woken.
bool wait_frame(double seconds);
// A window whose frames wait on its own event queue (input ends that wait) is woken through it:
// while a waker is set, wake_frame() calls it instead. Null puts the plain wait back; once this
// returns, no call of the old waker is still going on.
void set_frame_waker(void (*waker)());

// While a sensor reports, frames follow our own clock, which its changes can wake, instead of the
// display's blank, which nothing can: a change then never waits out a present. Any thread.
void set_sensor_pacing(bool on);
bool sensor_pacing();

}  // namespace bz
