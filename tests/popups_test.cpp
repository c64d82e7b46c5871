// Views and pop-ups: the base protocol on a scene of its own, and the OK pop-up in the running app.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/app_fixture.h"
#include "tests/scene_fixture.h"
#include "ui/ManagerPopUps.h"
#include "ui/OnOffItem.h"
#include "ui/PopUpBase.h"
#include "ui/PopUpLoader.h"
#include "ui/PopUpOk.h"

using namespace bz;
using bz::test::SceneRunner;

namespace {

// Counts what runs through the virtual slots.
class CountingPopUp : public PopUpBase {
 public:
  // Each override adds to its counter and then calls the PopUpBase version, so the pop-up under
  // test still behaves like the real one. The forwarding must stay, because the hidden state the
  // tests expect comes from the base methods.
  int inits = 0, disables = 0;
  void Trigger_Disable() override {
    ++disables;
    PopUpBase::Trigger_Disable();
  }

 protected:
  void Init() override {
    ++inits;
    PopUpBase::Init();
  }
};

// Plain pointers that build_base fills in while the scene loads. They are null before that, and
// nothing here frees them.
struct BasePopUp {
  CountingPopUp* popup = nullptr;
  GameObject* content = nullptr;
  Image* back = nullptr;
  Button* first = nullptr;
  Button* second = nullptr;
};

// Built as an editor would leave it: content shown at full size, an opaque red background.
void build_base(BasePopUp& p) {
  GameObject* root = GameObject::create("PopUp");
  root->add_component<Canvas>();
  p.back = GameObject::create("Background", &root->transform())->add_component<Image>();
  p.back->set_color(Color(1, 0, 0, 1));
  p.content = GameObject::create("Content", &root->transform());
  p.content->add_component<RectTransform>();
  p.first = GameObject::create("First", &p.content->transform())->add_component<Button>();
  p.second = GameObject::create("Second", &p.content->transform())->add_component<Button>();
  GameObject* plain = GameObject::create("Plain", &p.content->transform());
  // The component is added before its fields are set. The hidden state checked after loading
  // therefore depends on Init running once the assignments below are done, not inside
  // add_component.
  p.popup = root->add_component<CountingPopUp>();
  p.popup->GO_Content = p.content;
  p.popup->Image_Background = p.back;
  // Four calls that should give three entries: first, first, second. The object named Plain has no
  // Button and drops out, while the repeated First keeps its own place at index 1.
  p.popup->AddButtonToList(&p.first->game_object());
  p.popup->AddButtonToList(&p.first->game_object());
  p.popup->AddButtonToList(plain);
  p.popup->AddButtonToList(&p.second->game_object());
}

}  // namespace

TEST(PopUpBase, CreationRunsInitThroughTheSlotAndLeavesItPassiveHiddenTransparentAndAtScaleZero) {
  SceneRunner r;
  BasePopUp p;
  r.load([&] { build_base(p); });
  EXPECT_EQ(p.popup->inits, 1);
  EXPECT_EQ(p.popup->disables, 1);
  EXPECT_EQ(p.popup->popUpState, POPUP_STATE::PASSIVE);
  EXPECT_FALSE(p.content->active_self());
  EXPECT_FALSE(p.back->game_object().active_self());
  // The background began as opaque red, so this shows that the red channel was cleared as well as
  // the alpha.
  EXPECT_EQ(p.back->color(), Color(0, 0, 0, 0));
  EXPECT_EQ(p.content->transform().local_scale(), Vec3(0, 0, 0));
  EXPECT_FLOAT_EQ(p.popup->backOpacity, 0.6f);
  // A listed object without a button is skipped; the same button listed twice stays twice.
  ASSERT_EQ(p.popup->arrayButtons.size(), 3u);
  EXPECT_EQ(p.popup->arrayButtons[1].get(), p.first);

  // Switched on, it is there but not yet visible: something else must set scale and colour.
  p.popup->Trigger_Enable();
  EXPECT_TRUE(p.content->active_self());
  EXPECT_TRUE(p.back->game_object().active_self());
  EXPECT_EQ(p.content->transform().local_scale(), Vec3(0, 0, 0));
  EXPECT_EQ(p.back->color(), Color(0, 0, 0, 0));
  EXPECT_EQ(p.popup->popUpState, POPUP_STATE::PASSIVE);
}

TEST(PopUpBase, HideTakesTheListedButtonsOnlyFromAPopUpThatIsNotPassiveAndChangesNothingElse) {
  // Hide should act on the buttons in two of the three states; the PASSIVE row checks that the
  // call leaves even them alone.
  const struct {
    POPUP_STATE state;
    bool buttons_after;
  } cases[] = {
      {POPUP_STATE::PASSIVE, true},
      {POPUP_STATE::ACTIVE, false},
      {POPUP_STATE::IN_PROCESS, false},
  };
  // Each state gets a new scene, because a case that switches the buttons off would otherwise
  // spoil the starting point of the next.
  for (const auto& c : cases) {
    SceneRunner r;
    BasePopUp p;
    r.load([&] { build_base(p); });
    // Trigger_Enable leaves scale and colour at zero, so the fully shown look is set by hand. Any
    // change Hide made to it would then show up below.
    p.popup->Trigger_Enable();
    p.back->set_color(Color(0, 0, 0, 0.6f));
    p.content->transform().set_local_scale({1, 1, 1});
    // The state is written directly, with no showing or hiding under way, so IN_PROCESS is tested
    // here without anything moving.
    p.popup->popUpState = c.state;
    p.popup->Hide(true);
    const int what = static_cast<int>(c.state);
    EXPECT_EQ(p.popup->popUpState, c.state) << what;
    EXPECT_TRUE(p.content->active_self()) << what;
    EXPECT_TRUE(p.back->game_object().active_self()) << what;
    EXPECT_EQ(p.back->color(), Color(0, 0, 0, 0.6f)) << what;
    EXPECT_EQ(p.content->transform().local_scale(), Vec3(1, 1, 1)) << what;
    EXPECT_EQ(p.first->interactable, c.buttons_after) << what;
    EXPECT_EQ(p.second->interactable, c.buttons_after) << what;
  }
}

namespace {

// What a person sees of the OK pop-up.
struct Seen {
  // The field order matters: seen() and the tables of expected values fill this struct by
  // position, and the four neighbouring bools could be swapped without a compile error.
  POPUP_STATE state;
  bool content, background, overlay, button;
  float alpha, scale;
};

class PopUpOkTest : public bz::testing::AppFixture {
 protected:
  void SetUp() override { boot_to_tool(); }

  // The first call in a run creates the pop-up, so even a harmless-looking read through this
  // helper has a side effect.
  static PopUpOk* popup() { return PopUpOk::Instance(); }
  static Button* ok_button() {
    GameObject* go = GameObject::find("Button_Close");
    return go ? go->get_component<Button>() : nullptr;
  }
  // Reads the pop-up without a null check, so callers assert that popup() is not null first. An
  // empty button list is reported as button == false, the same as a button that cannot be pressed.
  static Seen seen() {
    PopUpOk* p = popup();
    Button* b = p->arrayButtons.empty() ? nullptr : p->arrayButtons[0].get();
    return {p->popUpState,
            p->GO_Content->active_self(),
            p->Image_Background->game_object().active_self(),
            p->overlay->shown(),
            b && b->interactable,
            p->Image_Background->color().a,
            p->GO_Content->transform().local_scale().x};
  }
};

void expect_seen(const Seen& got, const Seen& want, float alpha_hi, float scale_hi, const std::string& what) {
  EXPECT_EQ(got.state, want.state) << what;
  EXPECT_EQ(got.content, want.content) << what;
  EXPECT_EQ(got.background, want.background) << what;
  EXPECT_EQ(got.overlay, want.overlay) << what;
  EXPECT_EQ(got.button, want.button) << what;
  // A value between want and hi (exclusive) is one still moving; equal bounds mean exactly.
  if (alpha_hi == want.alpha) {
    EXPECT_FLOAT_EQ(got.alpha, want.alpha) << what;
  } else {
    EXPECT_GT(got.alpha, want.alpha) << what;
    EXPECT_LT(got.alpha, alpha_hi) << what;
  }
  if (scale_hi == want.scale) {
    EXPECT_FLOAT_EQ(got.scale, want.scale) << what;
  } else {
    EXPECT_GT(got.scale, want.scale) << what;
    EXPECT_LT(got.scale, scale_hi) << what;
  }
}

}  // namespace

TEST_F(PopUpOkTest, IsMadeFromTheTemplateOnlyWhenFirstAskedFor) {
  // Must come before the first popup() call, which would create the overlay being looked for.
  EXPECT_EQ(Overlay::find("PopUpOk"), nullptr) << "a run that never needs it draws nothing of it";
  ASSERT_NE(ManagerPopUps::Instance(), nullptr);
  PopUpOk* p = popup();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(popup(), p);
  EXPECT_NE(Overlay::find("PopUpOk"), nullptr);
  EXPECT_EQ(p->overlay->spec().order, OverlayOrder::PopUp);
  // The button is still interactable on a newly made pop-up, unlike after a close, where the
  // "hidden" phase below expects it to be off.
  expect_seen(seen(), {POPUP_STATE::PASSIVE, false, false, false, true, 0, 0}, 0, 0, "made");
}

TEST_F(PopUpOkTest, StatesAndObjectsFromShowingToHidden) {
  // The phases build on each other and must stay in this order. Showing is checked at 0.1 s and
  // 0.4 s after the call, hiding likewise, so each movement must still be running at the first
  // check and over by the second. The 1.2 limit lets the scale go past 1 on the way.
  const struct {
    const char* what;
    std::function<void()> act;
    double seconds;
    Seen want;
    float alpha_hi, scale_hi;
  } phases[] = {
      {"showing",
       [] { popup()->ActivateWithMessage("Hello", "Got it"); },
       0.1,
       {POPUP_STATE::IN_PROCESS, true, true, true, false, 0, 0},
       0.6f,
       1.2f},
      {"shown", [] {}, 0.3, {POPUP_STATE::ACTIVE, true, true, true, true, 0.6f, 1}, 0.6f, 1},
      {"hiding",
       [] { popup()->Button_Close(); },
       0.1,
       {POPUP_STATE::IN_PROCESS, true, true, true, false, 0, 0},
       0.6f,
       1.2f},
      {"hidden", [] {}, 0.3, {POPUP_STATE::PASSIVE, false, false, false, false, 0, 0}, 0, 0},
  };
  ASSERT_NE(popup(), nullptr);
  for (const auto& ph : phases) {
    ph.act();
    run(ph.seconds);
    expect_seen(seen(), ph.want, ph.alpha_hi, ph.scale_hi, ph.what);
  }
  // The texts are still there after the pop-up has been hidden.
  EXPECT_EQ(popup()->Text_Message->text, "Hello");
  EXPECT_EQ(popup()->Text_Ok->text, "Got it");
}

TEST_F(PopUpOkTest, ActivateWithMessageAndButtonCloseInEachState) {
  auto show = [] { popup()->ActivateWithMessage("First", "OK"); };
  auto close = [] { popup()->Button_Close(); };
  // A call that does not fit the state is ignored, not queued: closing while showing still settles
  // at ACTIVE, and activating while hiding still settles at PASSIVE.
  const struct {
    const char* what;
    // Steps that bring a new pop-up into the state named, each followed by the seconds to run. For
    // "hiding", 0.5 s lets the showing finish and 0.1 s stops part way through the close.
    std::vector<std::pair<std::function<void()>, double>> reach;
    // Right after the call and once every tween has ended.
    POPUP_STATE after_activate, settled_activate;
    POPUP_STATE after_close, settled_close;
  } cases[] = {
      {"passive",
       {},
       POPUP_STATE::IN_PROCESS,
       POPUP_STATE::ACTIVE,
       POPUP_STATE::PASSIVE,
       POPUP_STATE::PASSIVE},
      {"showing",
       {{show, 0.1}},
       POPUP_STATE::IN_PROCESS,
       POPUP_STATE::ACTIVE,
       POPUP_STATE::IN_PROCESS,
       POPUP_STATE::ACTIVE},
      {"active",
       {{show, 0.5}},
       POPUP_STATE::ACTIVE,
       POPUP_STATE::ACTIVE,
       POPUP_STATE::IN_PROCESS,
       POPUP_STATE::PASSIVE},
      {"hiding",
       {{show, 0.5}, {close, 0.1}},
       POPUP_STATE::IN_PROCESS,
       POPUP_STATE::PASSIVE,
       POPUP_STATE::IN_PROCESS,
       POPUP_STATE::PASSIVE},
  };
  for (const auto& c : cases) {
    for (bool activate : {true, false}) {
      const std::string what = std::string(c.what) + (activate ? ", ActivateWithMessage" : ", Button_Close");
      // Boots again for each of the eight combinations, so that every one starts from a passive
      // pop-up.
      boot_to_tool();
      ASSERT_NE(popup(), nullptr);
      for (const auto& [step, seconds] : c.reach) {
        step();
        run(seconds);
      }
      const bool was_passive = c.reach.empty();
      if (activate)
        popup()->ActivateWithMessage("Second", "Fine");
      else
        close();
      // Checked before any more time runs, so the state has to change within the call itself.
      EXPECT_EQ(popup()->popUpState, activate ? c.after_activate : c.after_close) << what;
      if (activate) {
        // Only a passive pop-up takes the new texts.
        EXPECT_EQ(popup()->Text_Message->text, was_passive ? "Second" : "First") << what;
        EXPECT_EQ(popup()->Text_Ok->text, was_passive ? "Fine" : "OK") << what;
      }
      run(0.5);
      EXPECT_EQ(popup()->popUpState, activate ? c.settled_activate : c.settled_close) << what;
    }
  }
}

TEST_F(PopUpOkTest, ItsButtonClosesItOverTheLoaderWhileTheToolBeneathGetsNoTap) {
  popup()->ActivateWithMessage("This address cannot be opened here.", "OK");
  run(0.5);
  ASSERT_TRUE(click("Button_Power"));
  // The click above returns true although the tool stays off, so its result alone does not show
  // that the power button reacted.
  EXPECT_FALSE(tool()->SC_ItemOnOff->IsOn()) << "the pop-up is modal";

  // The loader is brought up while the pop-up is already active, and the close button must still
  // receive the tap.
  PopUpLoader::Message("Loading", true);
  run(0.3);
  ASSERT_NE(ok_button(), nullptr);
  ASSERT_TRUE(click("Button_Close"));
  EXPECT_EQ(popup()->popUpState, POPUP_STATE::IN_PROCESS);
  run(0.5);
  EXPECT_EQ(popup()->popUpState, POPUP_STATE::PASSIVE);
  EXPECT_FALSE(popup()->overlay->shown());

  // Closed again, it can be shown again.
  PopUpLoader::Hide();
  popup()->ActivateWithMessage("Again", "OK");
  run(0.5);
  EXPECT_EQ(popup()->popUpState, POPUP_STATE::ACTIVE);
  // The new text also confirms that the close completed, since a pop-up that was not passive would
  // have kept the old message.
  EXPECT_EQ(popup()->Text_Message->text, "Again");
}
