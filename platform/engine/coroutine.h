#pragma once
// The standard coroutine names where the library has <coroutine>; LLVM 14's libc++ (the browser
// build's) still keeps them in <experimental/coroutine>.
#if __has_include(<coroutine>)
#include <coroutine>
namespace bz::coro {
using std::coroutine_handle;
using std::suspend_always;
using std::suspend_never;
}  // namespace bz::coro
#else
#include <experimental/coroutine>
namespace bz::coro {
using std::experimental::coroutine_handle;
using std::experimental::suspend_always;
using std::experimental::suspend_never;
}  // namespace bz::coro
#endif
