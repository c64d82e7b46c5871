#pragma once
#include <string>
#include <vector>

// What the command line asks of the app.
struct BzAppOptions {
  bool messages = false;  // the on-screen message log
};
// Registers every scene of the app; the program and the test fixture call it once per engine.
void bz_register_app(const BzAppOptions& options = {});
// The scene the app opens at launch.
const char* bz_first_scene();
// The pictures the first screen (the consent screen, or the stored tool) decodes as the start's
// scenes are built, read ahead while the window opens; from the stored preferences.
std::vector<std::string> bz_first_screen_sprites();
