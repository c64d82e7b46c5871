#pragma once
// Multicast actions for notices between parts: append and remove handlers, invoke a snapshot so a
// handler may detach itself. A handler bound to a component is dropped once that component is gone.
#include <array>
#include <cstring>
#include <functional>
#include <vector>

#include "platform/engine/object.h"

namespace bz {

template <class... Args>
class Action {
 public:
  using Fn = std::function<void(Args...)>;

  // A free handler; the returned id removes it.
  int add(Fn fn) { return push(std::move(fn), Handle{}, nullptr, {}); }

  // A component's method; the same owner and method later remove it again.
  template <class C>
  int add(C* owner, void (C::*method)(Args...)) {
    Key k = key_of(method);
    return push([owner, method](Args... a) { (owner->*method)(a...); }, owner->handle(), owner, k);
  }

  bool remove(int id) {
    for (auto it = entries_.begin(); it != entries_.end(); ++it)
      if (it->id == id) {
        entries_.erase(it);
        return true;
      }
    return false;
  }

  // Removes the most recently added matching entry, as a delegate's "-=" does.
  template <class C>
  bool remove(C* owner, void (C::*method)(Args...)) {
    Key k = key_of(method);
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it)
      if (it->owner_ptr == owner && it->method == k) {
        entries_.erase(std::next(it).base());
        return true;
      }
    return false;
  }

  void clear() { entries_.clear(); }

  // True when at least one handler would run.
  bool has_handlers() const {
    for (auto& e : entries_)
      if (alive(e)) return true;
    return false;
  }
  size_t count() const {
    size_t n = 0;
    for (auto& e : entries_) n += alive(e) ? 1 : 0;
    return n;
  }

  void invoke(Args... a) {
    std::erase_if(entries_, [](const Entry& e) { return !alive(e); });
    std::vector<Entry> snapshot = entries_;
    for (auto& e : snapshot)
      if (alive(e)) e.fn(a...);
  }

 private:
  using Key = std::array<unsigned char, 16>;
  struct Entry {
    int id;
    Fn fn;
    Handle owner;
    const void* owner_ptr;
    Key method;
  };
  template <class M>
  static Key key_of(M m) {
    static_assert(sizeof(M) <= sizeof(Key));
    Key k{};
    std::memcpy(k.data(), &m, sizeof(M));
    return k;
  }
  static bool alive(const Entry& e) { return !e.owner || resolve(e.owner) != nullptr; }
  int push(Fn fn, Handle owner, const void* ptr, Key k) {
    int id = next_id_++;
    entries_.push_back({id, std::move(fn), owner, ptr, k});
    return id;
  }

  std::vector<Entry> entries_;
  int next_id_ = 1;
};

}  // namespace bz
