#pragma once
// The one-instance rule every manager follows: the first live instance registers; a newcomer
// while it still exists destroys its own object and leaves the registration alone.
#include "platform/engine/object.h"

namespace bz {

template <class T>
class SingleInstance {
 public:
  static T* Instance() { return instance_.get(); }

 protected:
  // Call from the creation step. False when the newcomer gave way (its object is going).
  bool RegisterInstance(T* self) {
    T* current = instance_.get();
    if (current && current != self) {
      GameObject::destroy(&self->game_object());
      return false;
    }
    instance_ = self;
    return true;
  }
  // For the few classes that take the field without the test.
  static void SetInstance(T* self) { instance_ = self; }

 private:
  static inline Ref<T> instance_;
};

}  // namespace bz
