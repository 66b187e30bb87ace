#pragma once
// C++20 coroutines. The browser build's libc++ has the library only in its experimental form;
// the compiler's support is the same, so the names are brought into std there.
#if __has_include(<coroutine>)
#include <coroutine>
#else
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wdeprecated-experimental-coroutine"
#include <experimental/coroutine>
#pragma clang diagnostic pop
namespace std {
using std::experimental::coroutine_handle;
using std::experimental::noop_coroutine;
using std::experimental::suspend_always;
using std::experimental::suspend_never;
}  // namespace std
#endif
