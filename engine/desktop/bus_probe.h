#pragma once
// Whether the user's buses answer, asked once before anything else connects to them.
#include <thread>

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

// Both buses are asked at once, for at most timeout_s, or until stop_fd (when not -1) can be read:
// a bus that has not answered by then is Silent. No bus is started where there is none.
BusesAnswer buses_answer(double timeout_s, int stop_fd = -1);

// The same question asked on a thread of its own, so the start goes on while the buses answer.
class BusesAsking {
 public:
  explicit BusesAsking(double timeout_s);
  // A question still open is given up at once: a program that ends early never waits for a bus.
  ~BusesAsking();
  BusesAsking(const BusesAsking&) = delete;
  BusesAsking& operator=(const BusesAsking&) = delete;

  // Waits for the answer, at most timeout_s from the start. Once.
  BusesAnswer answer();

 private:
  int stop_fd_ = -1;
  BusesAnswer answer_;
  std::thread thread_;
};

}  // namespace bz::desktop
