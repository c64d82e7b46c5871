#pragma once
// The real start-up chain on the headless backend, with an in-memory preference store.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <variant>

#include "audio/ItemAudioSource.h"
#include "audio/ManagerSounds.h"
#include "content/scenes/app_content.h"
#include "core/SceneMain.h"
#include "engine/desktop/desktop.h"
#include "engine/headless/headless.h"
#include "platform/java_bridge.h"
#include "platform/prefs.h"
#include "tools/SceneBase.h"

namespace bz::testing {

class AppFixture : public ::testing::Test {
 protected:
  using Stored = std::variant<int, std::string>;

  // Boots the app with these stored values (on top of what earlier boots of this test stored).
  void boot(const std::map<std::string, Stored>& prefs = {}) {
    app_.reset();
    if (!prefs_ready_) {
      Prefs::use_memory();
      prefs_ready_ = true;
    }
    for (auto& [k, v] : prefs) {
      if (auto* i = std::get_if<int>(&v))
        (void)Prefs::set_int(k, *i);
      else
        (void)Prefs::set_string(k, std::get<std::string>(v));
    }
    java_bridge_clear_calls();
    EngineConfig cfg;
    cfg.data_path = BZ_PACKAGE_DIR;
    cfg.editor = editor_;
    app_ = std::make_unique<HeadlessApp>(cfg);
    desktop_install();
    bz_register_app({.messages = messages_});
    app_->start(bz_first_scene());
  }

  // Boots past the consent screen and waits until the tool has announced itself.
  void boot_to_tool(const std::map<std::string, Stored>& prefs = {}) {
    auto p = prefs;
    p.emplace("result_gdpr", 1);
    boot(p);
    run(1.0);
    ASSERT_NE(tool(), nullptr);
  }

  void TearDown() override { app_.reset(); }

  HeadlessApp& app() { return *app_; }
  void run(double seconds) { app_->run_seconds(seconds); }
  void frames(int n) { app_->step(n); }

  SceneBase* tool() const { return SceneMain::Instance() ? SceneMain::Instance()->sceneSkin.get() : nullptr; }

  bool click(const std::string& name) {
    bool ok = app_->click(name);
    frames(2);
    return ok;
  }

  // The channel that carries this sound, if one does.
  static ItemAudioSource* channel(const std::string& clip) {
    ManagerSounds* m = ManagerSounds::Instance();
    if (!m) return nullptr;
    for (auto& r : m->arrayItemAudioSource)
      if (ItemAudioSource* c = r.get(); c && c->active && c->clipName == clip) return c;
    return nullptr;
  }

  // A proximity report as the native helper sends it.
  void report(const std::string& v) { app_->engine().send_message("Managers", "CallBackProximity", v); }

  int bridge_count(const std::string& call) const {
    int n = 0;
    for (auto& c : java_bridge_calls()) n += c == call;
    return n;
  }

  std::unique_ptr<HeadlessApp> app_;
  bool prefs_ready_ = false;
  bool editor_ = false;    // a development run inside the editor
  bool messages_ = false;  // the on-screen message log, as --messages switches it on
};

}  // namespace bz::testing
