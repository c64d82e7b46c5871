#include "bench/lock_count.h"

#include <pthread.h>

namespace {
thread_local long t_locks = 0;
}  // namespace

long locks_on_this_thread() { return t_locks; }

// glibc's own entry points under their internal names, which stay callable while the public
// names below count. Bound by symbol version (x86-64's first), since they are there for old
// binaries only: libraries lock before any constructor of ours could look them up.
#if !defined(__x86_64__) || !defined(__GLIBC__)
#error "the lock counter binds glibc's x86-64 symbol versions"
#endif
extern "C" {
int bz_real_mutex_lock(pthread_mutex_t* m);
int bz_real_mutex_trylock(pthread_mutex_t* m);
int bz_real_rwlock_rdlock(pthread_rwlock_t* l);
int bz_real_rwlock_wrlock(pthread_rwlock_t* l);
}
__asm__(".symver bz_real_mutex_lock, __pthread_mutex_lock@GLIBC_2.2.5");
__asm__(".symver bz_real_mutex_trylock, __pthread_mutex_trylock@GLIBC_2.2.5");
__asm__(".symver bz_real_rwlock_rdlock, __pthread_rwlock_rdlock@GLIBC_2.2.5");
__asm__(".symver bz_real_rwlock_wrlock, __pthread_rwlock_wrlock@GLIBC_2.2.5");

// The program's own definitions come first for every library, std::mutex and SDL included; each
// counts and hands on to glibc's.
extern "C" {
int pthread_mutex_lock(pthread_mutex_t* m) {
  ++t_locks;
  return bz_real_mutex_lock(m);
}
int pthread_mutex_trylock(pthread_mutex_t* m) {
  ++t_locks;
  return bz_real_mutex_trylock(m);
}
int pthread_rwlock_rdlock(pthread_rwlock_t* l) {
  ++t_locks;
  return bz_real_rwlock_rdlock(l);
}
int pthread_rwlock_wrlock(pthread_rwlock_t* l) {
  ++t_locks;
  return bz_real_rwlock_wrlock(l);
}
}
