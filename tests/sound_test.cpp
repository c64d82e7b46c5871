// The sound manager and its channels on a real engine, heard through the mixer.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "audio/ButtonSound.h"
#include "audio/ManagerSounds.h"
#include "engine/core/engine.h"
#include "platform/prefs.h"

using namespace bz;

namespace {

// One step is one engine frame plus the same 1/60 s of mixed sound, so game time and playback move
// together. A 0.2-second fade lasts 12 steps.
constexpr double kDt = 1.0 / 60;
constexpr int kFramesPerStep = 800;  // 48 kHz / 60

// A constant level makes the mix's peak the voice's volume times the level.
std::shared_ptr<AudioClip> Tone(const std::string& name, double seconds, float level = 0.5f) {
  // The length is cut down to whole samples, and one channel is enough since only the level
  // matters.
  return AudioClip::from_samples(name, 1, std::vector<float>(size_t(seconds * Mixer::kSampleRate), level));
}

// 0.1 s of a constant level, 16-bit mono PCM at 48 kHz.
void WriteWav(const std::filesystem::path& p, uint16_t level = 16000) {
  // Builds a minimal WAV file byte by byte, creating the parent folders first, since an output
  // stream does not make them. The integers go out in the machine's own byte order, so this relies
  // on a little-endian host, as the format is little-endian.
  std::filesystem::create_directories(p.parent_path());
  const uint32_t frames = 4800, data_bytes = frames * 2;
  std::ofstream f(p, std::ios::binary);
  auto u32 = [&](uint32_t v) { f.write(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&](uint16_t v) { f.write(reinterpret_cast<const char*>(&v), 2); };
  f.write("RIFF", 4);
  // The RIFF size leaves out its own first 8 bytes: 4 for "WAVE", 24 for the fmt chunk and 8 for
  // the data header make 36, and with 9600 data bytes the field holds 9636.
  u32(36 + data_bytes);
  f.write("WAVEfmt ", 8);
  u32(16);
  u16(1);  // PCM
  u16(1);  // mono
  u32(48000);
  // Bytes per second: 48000 frames of one 2-byte sample. The two fields after it are the bytes per
  // frame and the bits per sample.
  u32(96000);
  u16(2);
  u16(16);
  f.write("data", 4);
  u32(data_bytes);
  for (uint32_t i = 0; i < frames; ++i) u16(level);
}

// Collects log lines for as long as it lives. The sink holds this object's address, so an instance
// must stay where it was made. The lines are declared before the id so that the vector exists when
// the sink is registered, and has() matches a whole line, not a part.
struct LogCapture {
  std::vector<std::string> lines;
  int id;
  LogCapture() : id(add_log_sink([this](LogLevel, const std::string& t) { lines.push_back(t); })) {}
  ~LogCapture() { remove_log_sink(id); }
  bool has(const std::string& s) const { return std::find(lines.begin(), lines.end(), s) != lines.end(); }
};

// One engine with a "Sounds" object carrying the manager; setup runs before its creation step.
struct SoundWorld {
  // Declared first, so the engine is built before the constructor body starts a scene on it and is
  // destroyed after the other members. The sounds pointer is only borrowed from that scene.
  Engine eng;
  ManagerSounds* sounds = nullptr;
  float last_peak = 0;
  std::vector<float> buf = std::vector<float>(kFramesPerStep * 2);

  explicit SoundWorld(std::function<void(ManagerSounds&)> setup = {}, EngineConfig cfg = {})
      : eng(std::move(cfg)) {
    // The builder keeps this world's address and its own copy of setup. It fills in sounds, so
    // that pointer is null until the scene has been built by start().
    SceneManager::register_builder("S", [this, setup](Scene&) {
      sounds = GameObject::create("Sounds")->add_component<ManagerSounds>();
      // With tones at level 0.5 and these factors, fx_on and long each peak at 0.5 and fx_loop_2
      // at 0.25. The lengths of 1, 0.5 and 5 seconds decide which channels are free in the timing
      // tests.
      sounds->arraySounds = {DataSound::Create(Tone("fx_on", 1.0), 1.0f),
                             DataSound::Create(Tone("fx_loop_2", 0.5), 0.5f),
                             DataSound::Create(Tone("long", 5.0), 1.0f)};
      if (setup) setup(*sounds);
    });
    eng.start("S");
    step();
  }
  // The frame comes before the mix, so volume changes made in that frame are already heard in it.
  // The peak starts from zero in each pass, so after step(n) it describes the last 800 sample
  // frames only, over both output channels.
  void step(int n = 1) {
    for (int i = 0; i < n; ++i) {
      eng.frame(kDt);
      eng.mixer().mix(buf.data(), kFramesPerStep);
      last_peak = 0;
      for (float s : buf) last_peak = std::max(last_peak, std::fabs(s));
    }
  }
  // Rounded, because a quotient such as 1.1 / kDt can come out just under 66 and cutting it off
  // would lose a step.
  void seconds(double s) { step(int(std::lround(s / kDt))); }
  // Counts idle channels as well as busy ones, so a steady number after more plays shows that
  // channels were reused.
  size_t pool() const { return sounds->arrayItemAudioSource.size(); }
  // at() throws on a bad index, so a pool smaller than expected fails the test instead of reading
  // past the end.
  ItemAudioSource& channel(size_t i) const { return *sounds->arrayItemAudioSource.at(i); }
};

// Gives each test its own preferences in memory, so stored switches neither leak between tests nor
// reach the user's real settings.
struct SoundTest : ::testing::Test {
  void SetUp() override { Prefs::use_memory(); }
};

// -1 leaves the key missing.
void Store(int on, int effects, int backgrounds) {
  // Zero is a value that can be stored, which is why a missing key needs a negative marker.
  if (on >= 0) (void)Prefs::set_int("SoundOn", on);
  if (effects >= 0) (void)Prefs::set_int("SoundOnEffects", effects);
  if (backgrounds >= 0) (void)Prefs::set_int("SoundOnBackgrounds", backgrounds);
}

}  // namespace

// A missing SoundOn key marks a first launch, which turns all three switches on and stores 1 for
// each. Once it exists, each key is read as it is: 1 is on, anything else is off, and nothing is
// written back.
TEST_F(SoundTest, StoredSwitchesAtStartup) {
  struct Case {
    const char* what;
    int on, effects, backgrounds;  // stored before start; -1 = missing
    bool want_on, want_effects, want_backgrounds;
    int stored_on, stored_effects, stored_backgrounds;
  };
  const Case cases[] = {
      {"first launch stores all on", -1, -1, -1, true, true, true, 1, 1, 1},
      {"stored off stays off and untouched", 2, 2, 2, false, false, false, 2, 2, 2},
      {"missing effects key reads off", 1, -1, 1, true, false, true, 1, 0, 1},
      {"only 1 means on", 1, 0, 3, true, false, false, 1, 0, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case needs an empty store again: the second stores 2 for the effects, and the third
    // must find that key missing.
    Prefs::use_memory();
    Store(c.on, c.effects, c.backgrounds);
    SoundWorld w;
    EXPECT_EQ(ManagerSounds::SoundsOn(), c.want_on);
    EXPECT_EQ(ManagerSounds::SoundOnEffects(), c.want_effects);
    EXPECT_EQ(ManagerSounds::SoundOnBackgrounds(), c.want_backgrounds);
    EXPECT_EQ(ManagerSounds::volumeGlobalEffects, c.want_effects ? 1.0f : 0.0f);
    EXPECT_EQ(Prefs::get_int("SoundOn"), c.stored_on);
    // In the third case this reads 0, the value of a missing key, which shows that startup did not
    // fill the gap.
    EXPECT_EQ(Prefs::get_int("SoundOnEffects"), c.stored_effects);
    EXPECT_EQ(Prefs::get_int("SoundOnBackgrounds"), c.stored_backgrounds);
  }
}

TEST_F(SoundTest, BackgroundsAreDedupedEffectsAreNotAndUnknownNamesTakeNoChannel) {
  LogCapture log;
  SoundWorld w([](ManagerSounds& m) { m.arraySoundsExtra = {Tone("extra", 1.0)}; });

  // The second call finds the loop already on a channel under that name and leaves it alone, so
  // one channel serves both.
  ManagerSounds::PlayBackground("fx_loop_2");
  ManagerSounds::PlayBackground("fx_loop_2");
  EXPECT_EQ(w.pool(), 1u);
  EXPECT_EQ(w.channel(0).audioType, AUDIO_TYPE::BACKGROUND);

  ManagerSounds::PlayEffect("fx_on");
  ManagerSounds::PlayEffect("fx_on");
  ASSERT_EQ(w.pool(), 3u);
  EXPECT_EQ(w.channel(1).clipName, "fx_on");
  EXPECT_EQ(w.channel(2).clipName, "fx_on");

  ManagerSounds::PlayEffect("nope");
  // Names are matched with their case: "Fx_on" is not the catalogue's "fx_on". Both failed lookups
  // are logged with the name as asked for.
  ManagerSounds::PlayBackground("Fx_on");
  EXPECT_EQ(w.pool(), 3u);
  EXPECT_TRUE(log.has("No audio file - nope"));
  EXPECT_TRUE(log.has("No audio file - Fx_on"));

  // Extra clips join the catalogue behind the editor's entries, at volume 1.
  ASSERT_EQ(w.sounds->arraySounds.size(), 4u);
  EXPECT_EQ(w.sounds->arraySounds.back().clip->name(), "extra");
  ManagerSounds::PlayEffect("extra");
  EXPECT_EQ(w.pool(), 4u);

  w.step();
  EXPECT_GT(w.last_peak, 0.4f);
  const std::string json = ManagerSounds::DumpChannelsJson();
  // Only the start of the dump is compared, as rfind from position 0 is a prefix test. The first
  // entry is channel 0, with the loop's own factor 0.5 as its volume.
  EXPECT_EQ(
      json.rfind(R"([{"clip":"fx_loop_2","type":"BACKGROUND","volume":0.5,"loop":true,"active":true},)", 0),
      0u)
      << json;
}

TEST_F(SoundTest, PoolGrowsToThePeakAndChannelsComeBackAfterTheFade) {
  SoundWorld w;
  for (int i = 0; i < 3; ++i) ManagerSounds::PlayEffect("fx_on");
  ASSERT_EQ(w.pool(), 3u);

  // A 1-second effect holds its channel through the 0.2-second fade after it ends.
  w.seconds(1.1);
  for (size_t i = 0; i < 3; ++i) EXPECT_TRUE(w.channel(i).active) << i;
  // Now 1.3 seconds in, past the 1.2 at which clip and fade are both over. A freed channel keeps
  // its place in the pool but loses its clip name.
  w.seconds(0.2);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_FALSE(w.channel(i).active) << i;
    EXPECT_EQ(w.channel(i).clipName, "");
  }
  EXPECT_EQ(w.last_peak, 0.0f);

  // Three plays on three idle channels: they are taken in pool order, so the loop lands on channel
  // 1 and the pool does not grow.
  ManagerSounds::PlayEffect("fx_on");
  ManagerSounds::PlayBackground("fx_loop_2");
  ManagerSounds::PlayEffect("long");
  EXPECT_EQ(w.pool(), 3u);

  // A loop is never freed by the end check.
  w.seconds(2.0);
  EXPECT_TRUE(w.channel(1).active);
  EXPECT_EQ(w.channel(1).clipName, "fx_loop_2");
}

// Starts and stops faster than a fade lasts: the pool stops at its ceiling (said once), a new
// sound there cuts a fade short or, with every channel playing, is not played; once the burst is
// over, what it made beyond the usual few channels is given back, voices and all.
TEST_F(SoundTest, ThePoolHasACeilingAndGivesBackWhatABurstMade) {
  LogCapture log;
  SoundWorld w;
  // No frame runs inside this loop, so no fade can finish. Each stop clears the channel's name at
  // once, the next play finds neither a duplicate nor an idle channel, and the pool grows until it
  // meets the ceiling.
  for (int i = 0; i < 100; ++i) {
    ManagerSounds::PlayBackground("fx_loop_2");
    ManagerSounds::StopSound("fx_loop_2");
  }
  EXPECT_EQ(w.pool(), ManagerSounds::kMaxChannels);
  // These plays first take over the fading channels, and the rest of the 40 find every channel
  // playing and are dropped. The ceiling has to be 40 or less for the count below to hold.
  for (int i = 0; i < 40; ++i) ManagerSounds::PlayEffect("long");
  EXPECT_EQ(w.pool(), ManagerSounds::kMaxChannels);
  size_t playing = 0;
  for (size_t i = 0; i < w.pool(); ++i) playing += w.channel(i).clipName == "long";
  EXPECT_EQ(playing, ManagerSounds::kMaxChannels);
  EXPECT_EQ(std::count_if(
                log.lines.begin(), log.lines.end(),
                [](const std::string& l) { return l.find("the most the pool makes") != std::string::npos; }),
            1);
  w.step();
  EXPECT_EQ(w.eng.mixer().playing_count(), ManagerSounds::kMaxChannels);

  // Still busy: nothing is given back while the effects play.
  w.seconds(5.0);
  EXPECT_EQ(w.pool(), ManagerSounds::kMaxChannels);
  // The 0.3 covers the 0.2-second fade with some room. Only then does the idle time start that
  // must pass before channels are given back.
  w.seconds(0.3 + ManagerSounds::kGiveBackSeconds);
  EXPECT_EQ(w.pool(), ManagerSounds::kUsualChannels);
  w.step();
  // The mixer is asked as well, because a channel dropped from the pool could otherwise leave its
  // voice behind.
  EXPECT_EQ(w.eng.mixer().voice_count(), ManagerSounds::kUsualChannels);
  // What is left works as before.
  ManagerSounds::PlayEffect("fx_on");
  EXPECT_EQ(w.channel(0).clipName, "fx_on");
  EXPECT_EQ(w.pool(), ManagerSounds::kUsualChannels);
}

TEST_F(SoundTest, StopSoundFadesTheFirstChannelOfANameAndStopSoundsEveryChannelOfItsNames) {
  SoundWorld w;
  ManagerSounds::PlayEffect("long");
  ManagerSounds::PlayEffect("long");
  w.step();
  // The name goes at once while the sound is still fading, so a second stop of the same name would
  // reach the next copy.
  ManagerSounds::StopSound("long");
  EXPECT_EQ(w.channel(0).clipName, "");
  EXPECT_EQ(w.channel(1).clipName, "long");
  w.seconds(0.3);
  EXPECT_FALSE(w.channel(0).active);
  EXPECT_TRUE(w.channel(1).active);
  EXPECT_GT(w.last_peak, 0.4f);  // the second copy plays on

  // A loop restarted right after its stop takes another channel; both sound during the fade.
  ManagerSounds::PlayBackground("fx_loop_2");  // reuses channel 0
  w.step();
  ManagerSounds::StopSound("fx_loop_2");
  // The search for a running background goes by name, and the fading channel has none left, so the
  // loop starts anew. Channel 0 is fading and channel 1 plays the long clip, hence a third
  // channel.
  ManagerSounds::PlayBackground("fx_loop_2");
  ASSERT_EQ(w.pool(), 3u);
  // Three steps are 0.05 of the fade's 0.2 seconds, early enough for the old loop to have some
  // volume left.
  w.step(3);
  EXPECT_TRUE(w.channel(0).active);
  EXPECT_EQ(w.channel(2).clipName, "fx_loop_2");
  EXPECT_GT(w.channel(0).source->volume(), 0.0f);
  w.seconds(0.25);
  EXPECT_FALSE(w.channel(0).active);
  EXPECT_TRUE(w.channel(2).active);

  // By a list of names: every channel of each, not only the first, and nothing else.
  ManagerSounds::PlayEffect("fx_on");
  ManagerSounds::PlayEffect("fx_on");
  w.step();
  const std::string names[] = {"fx_on", "fx_loop_2", "not playing"};
  // A name without a channel is passed over and does not end the walk through the list.
  ManagerSounds::StopSounds(names);
  for (size_t i = 0; i < w.pool(); ++i) {
    EXPECT_NE(w.channel(i).clipName, "fx_on") << i;
    EXPECT_NE(w.channel(i).clipName, "fx_loop_2") << i;
  }
  EXPECT_EQ(w.channel(1).clipName, "long");

  ManagerSounds::StopSound("not playing");
  ManagerSounds::StopAllSounds();
  w.seconds(0.25);
  for (size_t i = 0; i < w.pool(); ++i) EXPECT_FALSE(w.channel(i).active) << i;
  EXPECT_EQ(w.last_peak, 0.0f);
}

TEST_F(SoundTest, SwitchesApplyToPlayingChannelsAndKeepEachSoundsOwnVolume) {
  SoundWorld w;
  ManagerSounds::PlayBackground("fx_loop_2");  // own factor 0.5
  ManagerSounds::PlayEffect("long");
  w.step(2);
  EXPECT_FLOAT_EQ(w.channel(0).source->volume(), 0.5f);

  // Off is stored as 2, not 0. The loop keeps running at volume zero, so switching on again has
  // something to bring back.
  ManagerSounds::SetSoundOnBackgrounds(false);
  w.step(2);
  EXPECT_EQ(Prefs::get_int("SoundOnBackgrounds"), 2);
  EXPECT_EQ(w.channel(0).source->volume(), 0.0f);
  EXPECT_TRUE(w.channel(0).source->is_playing());
  EXPECT_EQ(w.channel(1).source->volume(), 1.0f);

  // A background started while backgrounds are off plays silently.
  w.sounds->arraySounds.push_back(DataSound::Create(Tone("late_loop", 1.0), 0.3f));
  ManagerSounds::PlayBackground("late_loop");
  EXPECT_EQ(w.channel(2).source->volume(), 0.0f);

  // Switched on again, each loop is heard at the volume it started with.
  ManagerSounds::SetSoundOnBackgrounds(true);
  // Checked without a step in between: the switch sets the volumes of playing channels itself and
  // does not wait for a frame.
  EXPECT_FLOAT_EQ(w.channel(0).source->volume(), 0.5f);
  EXPECT_FLOAT_EQ(w.channel(2).source->volume(), 0.3f);
  ManagerSounds::SetSoundOnEffects(false);
  ManagerSounds::SetSoundOnEffects(true);
  EXPECT_FLOAT_EQ(w.channel(1).source->volume(), 1.0f);

  // The main switch takes the other two with it, so all three keys end up as 2.
  ManagerSounds::SetSoundsOn(false);
  w.step(2);
  EXPECT_EQ(w.last_peak, 0.0f);
  EXPECT_EQ(Prefs::get_int("SoundOn"), 2);
  EXPECT_EQ(Prefs::get_int("SoundOnEffects"), 2);
  EXPECT_EQ(Prefs::get_int("SoundOnBackgrounds"), 2);
}

TEST_F(SoundTest, WithoutSaveSilencesAndRestoresButStoresNothing) {
  SoundWorld w;
  int changed = 0;
  w.sounds->CallBackChanged.add([&] { ++changed; });
  ManagerSounds::PlayBackground("fx_loop_2");
  w.step(2);

  // Used for passing silence: the three switches read off while the stored keys keep 1, so a
  // program that ended here would start with sound again.
  ManagerSounds::SetSoundsOnWithoutSave(false);
  w.step(2);
  EXPECT_FALSE(ManagerSounds::SoundsOn());
  EXPECT_FALSE(ManagerSounds::SoundOnEffects());
  EXPECT_FALSE(ManagerSounds::SoundOnBackgrounds());
  EXPECT_EQ(w.last_peak, 0.0f);
  EXPECT_EQ(Prefs::get_int("SoundOn"), 1);
  EXPECT_EQ(Prefs::get_int("SoundOnEffects"), 1);
  EXPECT_EQ(Prefs::get_int("SoundOnBackgrounds"), 1);

  ManagerSounds::SetSoundsOnWithoutSave(true);
  w.step(2);
  EXPECT_TRUE(ManagerSounds::SoundsOn() && ManagerSounds::SoundOnEffects() &&
              ManagerSounds::SoundOnBackgrounds());
  // The tone's level times the loop's own factor 0.5, as before the pause.
  EXPECT_NEAR(w.last_peak, 0.25f, 1e-4);
  // One call per change of state, although each change moves three switches.
  EXPECT_EQ(changed, 2);
  EXPECT_EQ(Prefs::get_int("SoundOn"), 1);
  EXPECT_EQ(Prefs::get_int("SoundOnEffects"), 1);
  EXPECT_EQ(Prefs::get_int("SoundOnBackgrounds"), 1);
}

TEST_F(SoundTest, ButtonFlipsAndStoresTheSwitch) {
  ButtonSound* button = nullptr;
  GameObject* on_picture = nullptr;
  // The button is made in the same scene build as the manager, so both have gone through the first
  // step before the test presses it.
  SoundWorld w([&](ManagerSounds&) {
    on_picture = GameObject::create("On");
    button = GameObject::create("SoundButton")->add_component<ButtonSound>();
    button->Image_On = on_picture;
  });
  int changed = 0;
  w.sounds->CallBackChanged.add([&] { ++changed; });
  EXPECT_TRUE(on_picture->active_self());

  button->Button_Click();
  // The picture follows within the click itself, with no frame run in between.
  EXPECT_FALSE(on_picture->active_self());
  EXPECT_EQ(Prefs::get_int("SoundOn"), 2);
  button->Button_Click();
  EXPECT_TRUE(on_picture->active_self());
  EXPECT_EQ(Prefs::get_int("SoundOn"), 1);
  EXPECT_EQ(changed, 2);
}

TEST_F(SoundTest, SecondManagerGivesWayAndSoundsGoThroughTheFirst) {
  SoundWorld w;
  ManagerSounds* first = w.sounds;
  auto* second = GameObject::create("Sounds2")->add_component<ManagerSounds>();
  // Filled before the step, because the second manager's object is removed during it and the
  // pointer must not be used afterwards.
  second->arraySounds = {DataSound::Create(Tone("only_in_second", 1.0), 1.0f)};
  w.step();
  EXPECT_EQ(ManagerSounds::Instance(), first);
  EXPECT_EQ(GameObject::find("Sounds2"), nullptr);
  ManagerSounds::PlayEffect("fx_on");
  EXPECT_EQ(w.pool(), 1u);
}

TEST_F(SoundTest, ChannelErrorsAreReportedAndTheChannelStaysBusy) {
  LogCapture log;
  // A template whose channel lacks its player.
  SoundWorld w([](ManagerSounds& m) {
    // Replaces the way a channel object is built. This one has the channel component but no audio
    // source beside it, so starting a sound on it fails.
    m.templateItemAudioSource = [](Transform* parent) {
      GameObject* go = GameObject::create("Broken", parent);
      go->add_component<ItemAudioSource>();
      return go;
    };
  });
  ManagerSounds::PlayEffect("fx_on");
  EXPECT_TRUE(log.has("Exception Message: the channel has no audio player"));
  ASSERT_EQ(w.pool(), 1u);
  w.step(3);
  // The failed channel is not handed back, so the next effect makes a second one instead of
  // reusing it.
  EXPECT_TRUE(w.channel(0).active);
  ManagerSounds::PlayEffect("fx_on");
  EXPECT_EQ(w.pool(), 2u);
}

TEST_F(SoundTest, StreamingAssetsLoadByPlatformAddressAndUnload) {
  namespace fs = std::filesystem;
  // The process id keeps test runs that overlap on one machine out of each other's folders.
  const fs::path root = fs::temp_directory_path() / ("bz_sound_test_" + std::to_string(::getpid()));
  struct Case {
    const char* platform;
    const char* file;  // under the package folder
  };
  const Case cases[] = {{"Linux", "StreamingAssets/ding.wav"},
                        {"IPhonePlayer", "StreamingAssets/ding.wav"},
                        {"Android", "assets/ding.wav"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.platform);
    // Emptied for each platform, so a file left by the case before cannot hide a wrong address.
    fs::remove_all(root);
    WriteWav(root / c.file);
    EngineConfig cfg;
    cfg.data_path = root.string();
    cfg.platform = c.platform;
    SoundWorld w({}, cfg);
    w.sounds->LoadFromStreamingAssets("ding", 0.5f);
    // A name that leads out of the folder adds nothing: the catalogue later holds the three usual
    // sounds and one ding.
    w.sounds->LoadFromStreamingAssets("../ding", 1.0f);
    // Loading takes effect in later frames, so the clip is not there yet directly after the call.
    EXPECT_EQ(w.sounds->GetAudioClip("ding"), nullptr);
    w.step(3);
    const DataSound* d = w.sounds->GetAudioClip("ding");
    ASSERT_NE(d, nullptr);
    EXPECT_FLOAT_EQ(d->volume, 0.5f);
    EXPECT_EQ(w.sounds->arraySounds.size(), 4u);
    // A second owner keeps the clip object alive, so the test can see that unloading drops the
    // samples and not just the catalogue entry.
    std::shared_ptr<AudioClip> clip = d->clip;
    ManagerSounds::PlayEffect("ding");
    w.step();
    // About 16000 / 32768 times 0.5 gives 0.24. The file lasts only six steps, so it is measured
    // in the first.
    EXPECT_GT(w.last_peak, 0.1f);

    w.sounds->UnloadClipFromStreamingAssets("ding");
    EXPECT_EQ(w.sounds->GetAudioClip("ding"), nullptr);
    EXPECT_FALSE(clip->loaded());
    EXPECT_EQ(w.sounds->arraySounds.size(), 3u);
  }
  fs::remove_all(root);
}

// A package sound is checked at load but read into memory only when first played; one that went
// missing meanwhile is named once and plays silence.
TEST(PackageSound, SamplesAreReadAtFirstUseAndAMissingFileIsNamedOnce) {
  namespace fs = std::filesystem;
  const fs::path root = fs::temp_directory_path() / ("bz_sound_lazy_" + std::to_string(::getpid()));
  fs::remove_all(root);
  WriteWav(root / "assets" / "hum.wav");
  WriteWav(root / "assets" / "gone.wav");
  EngineConfig cfg;
  cfg.data_path = root.string();
  // No scene is started: loading a clip by name needs only the engine's data path.
  Engine eng(std::move(cfg));
  LogCapture log;

  std::shared_ptr<AudioClip> hum = AudioClip::load("hum"), gone = AudioClip::load("gone");
  ASSERT_TRUE(hum && gone);
  EXPECT_EQ(AudioClip::load("hum"), hum) << "one clip per name";
  for (const auto& clip : {hum, gone}) {
    // Length and channel count are known before any samples are read: 4800 frames at 48 kHz are
    // 0.1 seconds.
    EXPECT_TRUE(clip->loaded());
    EXPECT_FLOAT_EQ(clip->length(), 0.1f);
    EXPECT_EQ(clip->channels(), 1);
  }

  ASSERT_NE(hum->data(), nullptr);
  EXPECT_EQ(hum->data()->pcm16, std::vector<int16_t>(4800, 16000));
  EXPECT_EQ(hum->data(), hum->data()) << "read once";

  // Removed between the load and the first use, the only moment at which the late read can fail.
  fs::remove(root / "assets" / "gone.wav");
  EXPECT_EQ(gone->data(), nullptr);
  EXPECT_EQ(gone->data(), nullptr);
  EXPECT_EQ(std::count_if(log.lines.begin(), log.lines.end(),
                          [](const std::string& l) { return l.find("'gone'") != std::string::npos; }),
            1);
  fs::remove_all(root);
}
