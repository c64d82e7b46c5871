#pragma once
// Whether the user's buses answer, asked once before anything else connects to them.
namespace bz::desktop {

enum class BusAnswer {
  Answers,  // took a connection, authenticated it and answered its greeting in time
  Absent,   // none is named or its socket refuses: nothing waits for it
  Silent,   // took the connection and said nothing in time (a stopped or hung daemon)
};

struct BusesAnswer {
  BusAnswer session = BusAnswer::Absent;
  BusAnswer system = BusAnswer::Absent;
};

// Both buses are asked at once, for at most timeout_s. No bus is started where there is none.
BusesAnswer buses_answer(double timeout_s);

}  // namespace bz::desktop
