// What a device client says of its service as it comes, goes and fails: the device tests read the
// lines' words, this reads their levels (the message panel shows warnings in yellow).
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/desktop/bus_client.h"
#include "platform/engine/log.h"

namespace bz::desktop {
namespace {

TEST(BusClient, NewsOfTheServiceIsInformationItsLossAndFailuresAreWarnings) {
  using State = BusClient::State;
  struct Step {
    State to;
    const char* line;  // nullptr: nothing is logged
    LogLevel level = LogLevel::Info;
  };
  // Each from a client that has not heard of its service yet.
  const std::vector<std::vector<Step>> runs = {
      {{State::Ready, "t: ready"},
       {State::Ready, nullptr},
       {State::Absent, "t: svc went away (why); until", LogLevel::Warning},
       {State::Ready, "t: back"}},
      {{State::Absent, "t: no svc (why); meanwhile"},
       {State::Absent, nullptr},
       {State::Failing, "t: svc does not answer (why); meanwhile", LogLevel::Warning},
       {State::Failing, nullptr},
       {State::Lacking, "t: lacks; meanwhile"},
       {State::Ready, "t: back"}},
  };

  std::vector<std::pair<LogLevel, std::string>> lines;
  const int sink = add_log_sink([&](LogLevel l, const std::string& t) { lines.emplace_back(l, t); });
  DeviceLoop loop;
  // Runs fn on the bus thread, then writes out what it logged.
  auto on_bus = [&](const std::function<void()>& fn) {
    std::promise<void> done;
    loop.run([&] {
      fn();
      done.set_value();
    });
    done.get_future().wait();
    flush_bus_log();
  };

  for (std::size_t r = 0; r < runs.size(); ++r) {
    std::atomic<bool> ready{false};
    std::unique_ptr<BusClient> client;
    // Never started: no bus is asked, the states are set by hand.
    on_bus([&] {
      client = std::make_unique<BusClient>(
          loop, false, "", "test.Service", DeviceConfig{},
          BusClient::Lines{"t", "svc", "ready", "back", "lacks", "meanwhile", "until"}, BusClient::Hooks{},
          ready);
    });
    for (std::size_t i = 0; i < runs[r].size(); ++i) {
      const Step& step = runs[r][i];
      SCOPED_TRACE("run " + std::to_string(r) + ", step " + std::to_string(i));
      lines.clear();
      on_bus([&] {
        if (step.to == State::Failing)
          client->failing("why");
        else
          client->set_state(step.to, "why");
      });
      if (step.line) {
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].second, step.line);
        EXPECT_EQ(lines[0].first, step.level);
      } else {
        EXPECT_TRUE(lines.empty());
      }
      EXPECT_EQ(ready, step.to == State::Ready);
    }
    on_bus([&] { client.reset(); });
  }
  remove_log_sink(sink);
}

}  // namespace
}  // namespace bz::desktop
