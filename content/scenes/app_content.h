#pragma once
// What the command line asks of the app.
struct BzAppOptions {
  bool messages = false;  // the on-screen message log
};
// Registers every scene of the app; the program and the test fixture call it once per engine.
void bz_register_app(const BzAppOptions& options = {});
// The scene the app opens at launch.
const char* bz_first_scene();
// The pictures that scene shows at once, read ahead while the window opens.
const char* const* bz_first_scene_sprites();
