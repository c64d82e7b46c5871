#pragma once
// The sound list of the generator and the checks run on what it writes.
#include <functional>
#include <string>
#include <vector>

#include "content/sounds/dsp.h"

namespace bz::synth {

// How a sound is levelled: loops by loudness, clicks by peak.
enum class Level { Click, Idle, Active, OneShot };

struct SoundDef {
  std::string name;
  bool loop = false;
  Level level = Level::OneShot;
  std::function<Buffer()> make;  // mono, kRate
  double trim_db = 0;            // on top of the level target, for sounds meant softer
};

// One file per tool appends its sounds, and registers itself with one line at namespace scope:
//   const bool kRegistered = register_sounds("welding", add_welding_sounds);
// so a new tool's recipes are a new file and nothing else.
using SoundAdder = void (*)(std::vector<SoundDef>& out);
bool register_sounds(const char* group, SoundAdder add);
// Every registered group's sounds, groups in name order.
std::vector<SoundDef> registered_sounds();

// Compares the wrap from the last sample to the first with the ordinary steps of the
// signal: in value, in slope and in how well it follows from what came before.
// ok when the seam is no worse than a high percentile of the rest.
struct SeamReport {
  double seam_step = 0, typical_step = 0, seam_bend = 0, typical_bend = 0;
  double seam_residual = 0, typical_residual = 0;
  bool ok = false;
};
SeamReport check_seam(const Buffer& mono);

}  // namespace bz::synth
