#pragma once
// A shared library opened while the program runs, for libraries that only some runs need: the
// start does not pay for loading them (and what they load in turn) when nothing asks for them.
#include <dlfcn.h>

#include <string>

namespace bz {

class SharedLibrary {
 public:
  // Opened once and never closed: functions taken from it stay valid for the whole run.
  explicit SharedLibrary(const char* soname) : name_(soname) {
    handle_ = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
      const char* why = ::dlerror();
      error_ = why ? why : "cannot be opened";
    }
  }

  // Looks up name into f; a missing symbol leaves f null and the library not ok().
  template <class F>
  void bind(F& f, const char* name) {
    f = handle_ ? reinterpret_cast<F>(::dlsym(handle_, name)) : nullptr;
    if (!f && error_.empty()) error_ = std::string("no ") + name + " in " + name_;
  }

  bool ok() const { return error_.empty(); }
  // What went wrong, naming the library.
  std::string error() const { return name_ + ": " + error_; }

 private:
  std::string name_;
  void* handle_ = nullptr;
  std::string error_;
};

}  // namespace bz

// A library's functions are listed once, as a macro LIST(X) of X(prefix, name) for ::prefix##name:
// LIST(BZ_LIBRARY_MEMBER) declares a pointer member per function, and LIST(BZ_LIBRARY_BIND), where
// a SharedLibrary `lib` and the struct `out` are in scope, looks each one up by its symbol.
#define BZ_LIBRARY_MEMBER(prefix, name) decltype(&::prefix##name) name = nullptr;
#define BZ_LIBRARY_BIND(prefix, name) lib.bind(out.name, #prefix #name);
