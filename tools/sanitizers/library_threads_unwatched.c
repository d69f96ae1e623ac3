// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Preloaded into the ThreadSanitizer runs (LD_PRELOAD): the threads the
// libraries start for themselves and that run no code of ours go unwatched.
//
//  - Every thread Qt's libraries start: the X event reader, the D-Bus
//    connection, the file dialog's file information gatherer, the thread
//    pools that paint and convert images. Qt is not built with
//    ThreadSanitizer, and its locks and reference counts are futex and
//    atomic code the checker cannot see, so every hand-over between those
//    threads and the window thread reads as a race, mostly inside functions
//    Qt does not export and that no suppression can name.
//  - SDL's PulseAudio hot-plug thread ("PulseHotplug"), which replaces SDL's
//    copy of the server's default device names with no lock (SDL 2.26)
//    while the caller's thread compares or frees them, again inside
//    functions SDL does not export.
//
// We start no thread through Qt and none of our code runs on SDL's hot-plug
// thread, so unwatching them hides no access of ours. The window thread,
// where our handlers run and where Qt copies our buffers, stays watched in
// full, and so do the audio threads that run our callbacks (SDL's device
// threads, libpulse's loops, our own).
//
// Processes without ThreadSanitizer (the sound servers, the tools the tests
// start) load it too: there it only passes the calls on.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <pthread.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <unistd.h>

void __tsan_ignore_thread_begin(void) __attribute__((weak));
void __tsan_ignore_thread_end(void) __attribute__((weak));

typedef int (*create_fn)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
typedef int (*setname_fn)(pthread_t, const char*);

struct start {
  void* (*routine)(void*);
  void* arg;
  int fromStart;  // unwatched from its first instruction; else once it names itself so
};

static __thread int wrapped, unwatchedNow;

static int checking(void) { return __tsan_ignore_thread_begin && __tsan_ignore_thread_end; }

static void* run(void* p) {
  struct start s = *(struct start*)p;
  free(p);
  wrapped = 1;
  if (s.fromStart) {
    __tsan_ignore_thread_begin();
    unwatchedNow = 1;
  }
  void* result = s.routine(s.arg);
  // The checker wants a thread's ignores ended before the thread ends.
  if (unwatchedNow) __tsan_ignore_thread_end();
  return result;
}

// The file name of the library the code at `address` belongs to.
static const char* libraryOf(void* address) {
  Dl_info info;
  if (!dladdr(address, &info) || !info.dli_fname) return "";
  const char* name = strrchr(info.dli_fname, '/');
  return name ? name + 1 : info.dli_fname;
}

int pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*routine)(void*),
                   void* arg) {
  static create_fn next;
  if (!next) next = (create_fn)dlsym(RTLD_NEXT, "pthread_create");
  if (!checking()) return next(thread, attr, routine, arg);
  const char* caller = libraryOf(__builtin_return_address(0));
  const int qt = strncmp(caller, "libQt6", 6) == 0, sdl = strncmp(caller, "libSDL2", 7) == 0;
  struct start* s = qt || sdl ? malloc(sizeof *s) : NULL;
  if (!s) return next(thread, attr, routine, arg);
  s->routine = routine;
  s->arg = arg;
  s->fromStart = qt;
  const int error = next(thread, attr, run, s);
  if (error) free(s);
  return error;
}

// SDL names each thread it starts, on the thread itself, before its work.
int pthread_setname_np(pthread_t thread, const char* name) {
  static setname_fn next;
  if (!next) next = (setname_fn)dlsym(RTLD_NEXT, "pthread_setname_np");
  if (wrapped && !unwatchedNow && pthread_equal(thread, pthread_self()) &&
      strcmp(name, "PulseHotplug") == 0) {
    __tsan_ignore_thread_begin();
    unwatchedNow = 1;
  }
  return next(thread, name);
}

// A file an unwatched thread opens is still recorded as written by it (the
// checker's own bookkeeping of the descriptor, which ignoring the thread
// does not stop), while the hand-over of its number to another thread goes
// unseen. GLib's wake-up descriptor, made on Qt's D-Bus thread and written
// by the window thread to wake it, then reads as a race on the descriptor.
// Made past the checker on those threads alone: the threads running our code
// keep theirs recorded.
typedef int (*eventfd_fn)(unsigned int, int);

int eventfd(unsigned int initval, int flags) {
  static eventfd_fn next;
  if (!next) next = (eventfd_fn)dlsym(RTLD_NEXT, "eventfd");
  if (unwatchedNow) return (int)syscall(SYS_eventfd2, initval, flags);
  return next(initval, flags);
}
