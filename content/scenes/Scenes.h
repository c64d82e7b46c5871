#pragma once
#include <string>

#include "platform/engine.h"

namespace bz::scenes {

void build_startup(Scene& s);
void build_gdpr(Scene& s);
// With messages, the on-screen message log is switched on.
void build_main(Scene& s, bool messages);
void build_shop(Scene& s);

// Calls a component's method if it still exists.
template <class T>
std::function<void()> call(T* c, void (T::*m)()) {
  return [r = Ref<T>(c), m] {
    if (T* p = r.get()) (p->*m)();
  };
}

}  // namespace bz::scenes
