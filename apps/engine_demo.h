#pragma once
// A tiny scene of the engine alone, for --engine-demo and until the app's content is linked in.
namespace bz::app {

// Registers the scene and returns its name.
const char* register_engine_demo();

}  // namespace bz::app
