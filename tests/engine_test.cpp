// Object model, lifecycle order, scene loads, deferred destruction and routines.
#include "engine/core/engine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/tween.h"

using namespace bz;

namespace {

// Where note() writes during a test. The fixture points it at its own vector in SetUp and clears
// it in TearDown, so a step that runs while the fixture's engine is being destroyed writes
// nothing.
std::vector<std::string>* g_log = nullptr;
void note(const std::string& s) {
  if (g_log) g_log->push_back(s);
}

// Counts its own lifecycle calls by writing them to the shared log.
class Probe : public Component {
 public:
  explicit Probe(std::string tag) : tag_(std::move(tag)) {}
  void awake() override { note(tag_ + ".awake"); }
  void on_enable() override { note(tag_ + ".enable"); }
  void start() override { note(tag_ + ".start"); }
  void update() override {
    // Off by default, so tests can compare the whole log exactly without an entry per frame. The
    // counter below runs either way.
    if (log_updates) note(tag_ + ".update");
    ++updates;
  }
  void on_disable() override { note(tag_ + ".disable"); }
  void on_destroy() override { note(tag_ + ".destroy"); }
  void on_application_pause(bool p) override { note(tag_ + (p ? ".pause" : ".resume")); }
  bool log_updates = false;
  int updates = 0;

 private:
  std::string tag_;
};

// Gives each test its own engine and log. Scene loads, messages and posted events take effect
// inside a frame, so tests call step() before they look at the result. One step is 1/60 of a
// second of game time.
struct EngineFixture : ::testing::Test {
  std::vector<std::string> log;
  // Declared after log, so it is destroyed before it.
  Engine eng{EngineConfig{}};
  void SetUp() override { g_log = &log; }
  void TearDown() override { g_log = nullptr; }
  void step(int n = 1) {
    for (int i = 0; i < n; ++i) eng.frame(1.0 / 60);
  }
};

}  // namespace

// All components of a scene are made by its builder before the first creation step runs. Awake and
// enable then go object by object, parent before child, and start steps follow only when the whole
// batch is through.
TEST_F(EngineFixture, SceneBatchRunsEveryCreationStepBeforeAnyStart) {
  SceneManager::register_builder("S", [](Scene&) {
    auto* a = GameObject::create("A");
    a->add_component<Probe>("a");
    auto* b = GameObject::create("B", &a->transform());
    b->add_component<Probe>("b");
    auto* c = GameObject::create("C");
    // Must come before add_component: the object is already inactive when it gets its component,
    // so not even awake runs.
    c->set_active(false);
    c->add_component<Probe>("c");  // inactive: no steps at all
  });
  eng.start("S");
  step();
  std::vector<std::string> want = {"a.awake", "a.enable", "b.awake", "b.enable", "a.start", "b.start"};
  EXPECT_EQ(log, want);

  // Enabling again runs the enable step again; start runs once; awake of c runs on first activation.
  log.clear();
  // B is switched off through its parent, so the log gets a.disable and then b.disable although
  // B's own flag is untouched.
  GameObject::find("A")->set_active(false);
  GameObject::find("B");  // inactive in hierarchy now
  EXPECT_EQ(GameObject::find("B"), nullptr);
  // find() skips inactive objects, so A and C are reached by their place among the roots. B is a
  // child and takes no place: A is 0 and C is 1.
  auto* a = SceneManager::active_scene()->root_objects()[0];
  a->set_active(true);
  auto* c = SceneManager::active_scene()->root_objects()[1];
  c->set_active(true);
  step();
  // Off and on again between two frames is not merged into nothing: both pairs are logged. There
  // is no second a.start, while c gets its awake, enable and start for the first time.
  want = {"a.disable", "b.disable", "a.enable", "b.enable", "c.awake", "c.enable", "c.start"};
  EXPECT_EQ(log, want);
}

TEST_F(EngineFixture, StartComesBeforeFirstUpdateAndInactiveGetsNoSteps) {
  Probe* p = nullptr;
  SceneManager::register_builder("S", [&](Scene&) {
    p = GameObject::create("A")->add_component<Probe>("a");
    p->log_updates = true;
  });
  eng.start("S");
  step();
  // The first frame writes a.awake, a.enable, a.start, a.update, so the last two entries prove the
  // order.
  EXPECT_EQ(log.back(), "a.update");
  EXPECT_EQ(log[log.size() - 2], "a.start");
  p->game_object().set_active(false);
  int before = p->updates;
  step(3);
  EXPECT_EQ(p->updates, before);
}

// The request is made in the start step of frame one and the load finishes in frame two. Code
// after the co_await can therefore find the new scene's objects, but must not count on their start
// steps having run.
TEST_F(EngineFixture, LoadCompletesInALaterFrameAndWaiterResumesBeforeStart) {
  struct Waiter : Component {
    Routine load() {
      note("waiter.request");
      auto op = SceneManager::load_scene_async("Tool", LoadMode::Additive);
      co_await op;
      note(std::string("waiter.resumed found=") + (GameObject::find("Ctl") ? "yes" : "no"));
    }
    void start() override { start_routine(load()); }
  };
  SceneManager::register_builder("Main", [](Scene&) { GameObject::create("M")->add_component<Waiter>(); });
  SceneManager::register_builder("Tool",
                                 [](Scene&) { GameObject::create("Ctl")->add_component<Probe>("ctl"); });
  eng.start("Main");
  step();
  // The frame that asks for the load does not do it: nothing of Tool exists yet.
  EXPECT_EQ(log, std::vector<std::string>{"waiter.request"});
  step();
  std::vector<std::string> want = {"waiter.request", "ctl.awake", "ctl.enable", "waiter.resumed found=yes",
                                   "ctl.start"};
  EXPECT_EQ(log, want);
  EXPECT_NE(SceneManager::get_scene_by_name("Tool"), nullptr);
  EXPECT_NE(SceneManager::get_scene_by_name("Main"), nullptr);
}

// One frame, every phase seen once, in the order the frame runs them.
TEST_F(EngineFixture, FramePhasesRunInTheirFixedOrder) {
  struct Phases : Component {
    bool logging = false;
    float value = 0;
    // Destroyed from inside update, so that its disable and destroy entries show how long
    // destruction is put off: past the routines and tweens of the same frame.
    GameObject* doomed = nullptr;
    Routine load() {
      auto op = SceneManager::load_scene_async("Tool", LoadMode::Additive);
      co_await op;
      note("load waiter resumes");
    }
    Routine each_frame() {
      for (;;) {
        // Waits before it notes, so the start step itself adds no routine entry.
        co_await next_frame();
        if (logging) note("routine");
      }
    }
    void start() override {
      start_routine(each_frame());
      // Still running in the frame that is compared, which is what puts a tween entry there.
      tw::from_to([this](float x) { value = x; }, 0, 1, 10).on_update([this] {
        if (logging) note("tween");
      });
    }
    void update() override {
      if (!logging) return;
      note("update");
      if (doomed) GameObject::destroy(doomed);
      doomed = nullptr;
    }
    bool on_message(const std::string& method, const std::string&) override {
      note("message " + method);
      start_routine(load());
      return true;
    }
  };
  Phases* ph = nullptr;
  SceneManager::register_builder("Main", [&](Scene&) {
    ph = GameObject::create("M")->add_component<Phases>();
    ph->doomed = GameObject::create("X");
    ph->doomed->add_component<Probe>("x");
  });
  SceneManager::register_builder("Tool",
                                 [](Scene&) { GameObject::create("Ctl")->add_component<Probe>("ctl"); });
  // Runs at the end of each drawn frame. It skips an empty log, so a draw is noted only after
  // something else was.
  eng.hooks().after_draw.push_back([](DrawList&) {
    if (g_log && !g_log->empty()) note("draw");
  });
  eng.start("Main");
  step();
  // Frame one starts Main, frame two delivers this message and asks for Tool, and frame three
  // finishes the load. Only frame three is logged, with the log cleared and logging switched on
  // just before it.
  eng.send_message("M", "Go", "");
  step();  // the message asks for the load; it completes in the next frame
  log.clear();
  ph->logging = true;
  step();
  const std::vector<std::string> want = {
      "ctl.awake",  // 2. finished loads: creation and enable steps,
      "ctl.enable",
      "load waiter resumes",  //    then the routines waiting on them,
      "ctl.start",            // 3. start steps, then per-frame steps
      "update",
      "routine",    // 4. routines
      "tween",      // 5. tweens
      "x.disable",  // 6. deferred destruction, then the draw
      "x.destroy",
      "draw",
  };
  // The whole log is compared, so a phase that ran twice would fail here as well as one out of
  // place.
  EXPECT_EQ(log, want);
  // 1. input and messages come first, before anything of the frame that delivers them.
  log.clear();
  eng.send_message("M", "Again", "");
  step();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.front(), "message Again");
}

// A start step that makes another component, which makes another...: the frame stops after a few
// rounds, says so once, and the rest start in the next frame.
TEST_F(EngineFixture, StartChainBeyondTheCapIsLoggedOnceAndFinishesNextFrame) {
  struct Chain : Component {
    int left = 0;
    void start() override {
      note("start " + std::to_string(left));
      // left is set after add_component returns. That is early enough, because the new component's
      // start waits for a later round.
      if (left > 0) GameObject::create("C")->add_component<Chain>()->left = left - 1;
    }
  };
  std::vector<std::string> warnings;
  // The sink holds a reference to warnings, so it has to be removed before that vector goes out of
  // scope.
  int sink = add_log_sink([&](LogLevel l, const std::string& t) {
    if (l == LogLevel::Warning) warnings.push_back(t);
  });
  SceneManager::register_builder("S",
                                 [](Scene&) { GameObject::create("C")->add_component<Chain>()->left = 11; });
  eng.start("S");
  step();
  // Each round starts one component, so eight rounds log start 11 down to start 4. The next frame
  // logs the other four, 3 down to 0, which makes twelve.
  EXPECT_EQ(log.size(), 8u);
  step(2);
  EXPECT_EQ(log.size(), 12u);
  EXPECT_EQ(log.back(), "start 0");
  remove_log_sink(sink);
  EXPECT_EQ(warnings.size(), 1u);
}

// A single load destroys the old scene's objects and drops the scene itself, while an object
// marked with dont_destroy_on_load lives on without any destroy step.
TEST_F(EngineFixture, SingleLoadReplacesAllButKeptObjectsAndUnknownSceneFails) {
  SceneManager::register_builder("A", [](Scene&) {
    GameObject::create("Plain")->add_component<Probe>("plain");
    auto* kept = GameObject::create("Kept");
    kept->add_component<Probe>("kept");
    GameObject::dont_destroy_on_load(kept);
  });
  SceneManager::register_builder("B", [](Scene&) { GameObject::create("New"); });
  eng.start("A");
  step();
  SceneManager::load_scene_async("B", LoadMode::Single);
  step();
  EXPECT_EQ(GameObject::find("Plain"), nullptr);
  EXPECT_NE(GameObject::find("Kept"), nullptr);
  EXPECT_NE(GameObject::find("New"), nullptr);
  EXPECT_EQ(SceneManager::get_scene_by_name("A"), nullptr);
  EXPECT_EQ(SceneManager::active_scene()->name(), "B");
  EXPECT_NE(std::find(log.begin(), log.end(), "plain.destroy"), log.end());
  EXPECT_EQ(std::find(log.begin(), log.end(), "kept.destroy"), log.end());

  // An unknown name is not refused at the call. The operation ends in the next frame with both
  // is_done and failed set, so a waiter has to ask failed() before it relies on the scene.
  auto op = SceneManager::load_scene_async("Nope", LoadMode::Additive);
  EXPECT_FALSE(op.is_done());
  step();
  EXPECT_TRUE(op.is_done());
  EXPECT_TRUE(op.failed());
}

// A destroy request takes effect in two stages: references and find() lose the object at once,
// while its disable and destroy steps and the release of its memory wait for the end of the frame.
TEST_F(EngineFixture, DestroyIsDeferredAndWeakRefsReadNone) {
  Probe* child_probe = nullptr;
  SceneManager::register_builder("S", [&](Scene&) {
    auto* a = GameObject::create("A");
    a->add_component<Probe>("a")->log_updates = true;
    child_probe = GameObject::create("Child", &a->transform())->add_component<Probe>("child");
  });
  eng.start("S");
  step();
  auto* a = GameObject::find("A");
  Ref<GameObject> ra(a);
  Ref<Probe> rc(child_probe);
  log.clear();
  GameObject::destroy(a);
  EXPECT_FALSE(ra);  // reads none at once
  EXPECT_FALSE(rc);
  // The raw pointer is good only until the next step. After that only the Ref objects may be
  // asked.
  EXPECT_EQ(a->name(), "A");  // memory lives to the end of the frame
  EXPECT_EQ(GameObject::find("A"), nullptr);
  EXPECT_TRUE(log.empty());
  step();
  // No update after the destroy request; disable and destroy for the whole tree at the frame's end.
  EXPECT_EQ(std::count(log.begin(), log.end(), "a.update"), 0);
  EXPECT_NE(std::find(log.begin(), log.end(), "child.destroy"), log.end());
  EXPECT_NE(std::find(log.begin(), log.end(), "a.disable"), log.end());
  EXPECT_TRUE(SceneManager::active_scene()->root_objects().empty());
}

// Starting a routine runs its body up to the first wait inside the call; each later part runs in
// the routine phase of a frame.
TEST_F(EngineFixture, RoutinesWaitOnGameTimeAndStopByHandleOrWithTheirObject) {
  struct Timer : Component {
    std::vector<double> marks;
    Routine run() {
      marks.push_back(Time::time());
      co_await wait_seconds(0.5);
      marks.push_back(Time::time());
      co_await next_frame();
      marks.push_back(Time::time());
    }
    Routine forever() {
      for (;;) {
        ++ticks;
        co_await next_frame();
      }
    }
    int ticks = 0;
  };
  Timer* t = nullptr;
  SceneManager::register_builder("S", [&](Scene&) { t = GameObject::create("T")->add_component<Timer>(); });
  eng.start("S");
  step();
  RoutineHandle h = t->start_routine(t->run());
  EXPECT_EQ(t->marks.size(), 1u);  // runs at once to its first wait
  // Half a second is 30 frames of 1/60, so after 29 the routine still waits and the next one wakes
  // it.
  step(29);
  EXPECT_EQ(t->marks.size(), 1u);
  step();
  ASSERT_EQ(t->marks.size(), 2u);
  EXPECT_NEAR(t->marks[1] - t->marks[0], 0.5, 1e-6);
  step();
  EXPECT_EQ(t->marks.size(), 3u);
  // The third mark was the last statement of the body, so the routine has ended by itself.
  EXPECT_FALSE(h.running());

  RoutineHandle f = t->start_routine(t->forever());
  step(3);
  // One tick inside start_routine and one in each of three frames.
  EXPECT_EQ(t->ticks, 4);
  t->stop_routine(f);
  step(3);
  EXPECT_EQ(t->ticks, 4);

  RoutineHandle g = t->start_routine(t->forever());
  EXPECT_TRUE(g.running());
  // The routine ends with its component's object. The handle can still be asked afterwards, but t
  // must not be used again.
  GameObject::destroy(&t->game_object());
  step(2);
  EXPECT_FALSE(g.running());
}

TEST_F(EngineFixture, TransformsConvertBetweenWorldAndLocal) {
  SceneManager::register_builder("S", [](Scene&) {
    auto* p = GameObject::create("P");
    p->transform().set_local_position({2, 1, 0});
    p->transform().set_local_euler_angles({0, 0, 90});
    p->transform().set_local_scale({2, 2, 1});
    auto* c = GameObject::create("C", &p->transform());
    c->transform().set_local_position({1, 0, 0});
  });
  eng.start("S");
  step();
  auto* c = GameObject::find("C");
  // Scale, then rotation, then position: (1, 0) doubles to (2, 0), turns by 90 degrees to (0, 2)
  // and moves by (2, 1) to (2, 3).
  Vec3 w = c->transform().position();
  EXPECT_NEAR(w.x, 2, 1e-5);
  EXPECT_NEAR(w.y, 3, 1e-5);
  Vec3 back = c->transform().parent()->inverse_transform_point(w);
  EXPECT_NEAR(back.x, 1, 1e-5);
  EXPECT_NEAR(back.y, 0, 1e-5);
  c->transform().set_position({0, 0, 0});
  EXPECT_NEAR(c->transform().position().x, 0, 1e-5);
  c->transform().set_euler_angles({0, 0, 0});
  // World angle 0 under a parent turned by 90 gives a local angle of -90. It is reported with its
  // sign, not as 270.
  EXPECT_NEAR(c->transform().local_euler_angles().z, -90, 1e-5);
  // Reparenting keeps the world pose.
  c->transform().set_parent(nullptr);
  EXPECT_NEAR(c->transform().position().x, 0, 1e-5);
  // The child's own scale was 1; the 2 it had from its parent must now be its own.
  EXPECT_NEAR(c->transform().lossy_scale().x, 2, 1e-5);
}

TEST_F(EngineFixture, MessagesReachTheNamedObjectAndPauseReachesEveryone) {
  struct Receiver : Component {
    std::string got;
    bool on_message(const std::string& m, const std::string& a) override {
      // False tells the caller that this component did not handle the message.
      if (m != "Ping") return false;
      got = a;
      return true;
    }
  };
  Receiver* r = nullptr;
  SceneManager::register_builder("S", [&](Scene&) {
    r = GameObject::create("Bridge")->add_component<Receiver>();
    GameObject::create("Other")->add_component<Probe>("o");
  });
  eng.start("S");
  step();
  eng.send_message("Bridge", "Ping", "true");
  // send_message only queues; delivery comes with the next frame's input.
  EXPECT_EQ(r->got, "");
  step();
  EXPECT_EQ(r->got, "true");
  log.clear();
  InputEvent pause;
  pause.type = InputEvent::Type::Pause;
  eng.post(pause);
  step();
  EXPECT_EQ(log, std::vector<std::string>{"o.pause"});
  EXPECT_TRUE(Application::is_paused());
}

// Paused, no frame runs: no time, no step, no routine, no tween; messages wait, in order, keys
// keep their state, and the resume goes on from where the pause left everything.
TEST_F(EngineFixture, WhilePausedNoFrameRunsAndTheResumeGoesOnWhereItStopped) {
  struct Receiver : Component {
    std::vector<std::string> got;
    bool on_message(const std::string& m, const std::string& a) override {
      // Notes whether Space is down at the moment of delivery, which shows the order of key state
      // and waiting messages after a resume.
      got.push_back(m + " " + a + (Input::key(Key::Space) ? " space" : ""));
      return true;
    }
  };
  struct Ticker : Component {
    int routine_ticks = 0;
    void start() override { start_routine(Tick()); }
    Routine Tick() {
      for (;;) {
        co_await wait_seconds(0.1f);
        ++routine_ticks;
      }
    }
  };
  Probe* probe = nullptr;
  Receiver* r = nullptr;
  Ticker* ticker = nullptr;
  GameObject* moving = nullptr;
  SceneManager::register_builder("S", [&](Scene&) {
    probe = GameObject::create("Probe")->add_component<Probe>("p");
    r = GameObject::create("Bridge")->add_component<Receiver>();
    ticker = GameObject::create("Ticker")->add_component<Ticker>();
    moving = GameObject::create("Moving");
  });
  eng.start("S");
  step(2);
  tw::move_x(moving->transform(), 10, 10);
  step(6);
  auto post = [&](InputEvent::Type t, Key k = Key::Unknown) {
    InputEvent e;
    e.type = t;
    e.key = k;
    eng.post(e);
  };

  // A message sent in the same batch as the pause, after it, waits too.
  post(InputEvent::Type::Pause);
  eng.send_message("Bridge", "Ping", "1");
  step();
  ASSERT_TRUE(eng.paused());
  // Taken after the step that read the pause, so everything below can be compared for exact
  // equality.
  const double time = eng.time(), unscaled = eng.unscaled_time();
  const uint64_t frames = eng.frame_count();
  const int updates = probe->updates, ticks = ticker->routine_ticks;
  const float x = moving->transform().position().x;
  eng.send_message("Bridge", "Ping", "2");
  post(InputEvent::Type::KeyDown, Key::Space);
  // Two seconds of steps would be about twenty ticks of the routine, so an unchanged count cannot
  // be chance.
  step(120);
  EXPECT_EQ(eng.time(), time);
  EXPECT_EQ(eng.unscaled_time(), unscaled);
  EXPECT_EQ(eng.frame_count(), frames);
  EXPECT_EQ(probe->updates, updates);
  EXPECT_EQ(ticker->routine_ticks, ticks);
  EXPECT_EQ(moving->transform().position().x, x);
  EXPECT_TRUE(r->got.empty());

  log.clear();
  post(InputEvent::Type::Resume);
  step();
  EXPECT_FALSE(eng.paused());
  EXPECT_EQ(log, std::vector<std::string>{"p.resume"});
  // Both messages see the key, even the one sent before it went down: key events are taken in
  // during the pause, while messages are held until the resume.
  EXPECT_EQ(r->got, (std::vector<std::string>{"Ping 1 space", "Ping 2 space"}));
  // The step that reads the resume is a full frame, but just one: the clock moves by 1/60 and the
  // paused two seconds are not made up.
  EXPECT_EQ(probe->updates, updates + 1);
  EXPECT_NEAR(eng.time(), time + 1.0 / 60, 1e-9);
  EXPECT_GT(moving->transform().position().x, x);
  // Twelve frames are 0.2 seconds, enough for at least one more wait of 0.1 to run out.
  step(12);
  EXPECT_GT(ticker->routine_ticks, ticks);

  // Closing the window of a paused app still ends the run.
  post(InputEvent::Type::Pause);
  step();
  // Quit is read without leaving the pause, so both flags are set at the end.
  post(InputEvent::Type::Quit);
  step();
  EXPECT_TRUE(eng.quit_requested());
  EXPECT_TRUE(eng.paused());
}

// instantiate holds the creation steps back until the template function has returned, as a scene
// load does with its builder.
TEST_F(EngineFixture, TemplateTreeRunsCreationStepsAfterTheWholeTreeExists) {
  struct NeedsChild : Component {
    bool saw_child = false;
    void awake() override { saw_child = transform().find("Kid") != nullptr; }
  };
  SceneManager::register_builder("S", [](Scene&) {});
  eng.start("S");
  step();
  Template t = [](Transform* parent) {
    auto* root = GameObject::create("Root", parent);
    // Added before Kid exists on purpose: an awake run right here would not find the child.
    root->add_component<NeedsChild>();
    GameObject::create("Kid", &root->transform());
    return root;
  };
  GameObject* made = instantiate(t);
  // No step in between: awake has already run when instantiate returns.
  EXPECT_TRUE(made->get_component<NeedsChild>()->saw_child);
  EXPECT_EQ(made->scene(), SceneManager::active_scene());
}
