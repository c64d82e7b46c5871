#pragma once
// SIGINT and SIGTERM end the program at any point. While it starts, where a step may wait on
// something that never answers (a display, a bus, a lock, a file), a signal ends it at once, as if
// nothing caught it. Once the run's first frame is out, a signal asks the run to end as closing the
// window does, so what the run holds is saved; a second signal, or a run that has not ended
// kGraceSeconds later, ends it at once.
namespace bz::host {

inline constexpr unsigned kGraceSeconds = 3;

// Installs the handlers; call first in main, before any thread starts.
void catch_termination();
// From true, a signal asks the run to end; from false again (the run is over), it ends the program.
void termination_asks(bool asks);
// A signal asked the run to end.
bool termination_requested();

}  // namespace bz::host
