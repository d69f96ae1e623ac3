// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Preloaded into a case (LD_PRELOAD): SDL's audio start is held back, as a
// busy machine may hold it, until someone has asked SDL for its outputs, and
// that look is answered before the start begins. A case that takes a device
// number from SDL's list while the start still runs then finds none every
// time, where otherwise it finds none only now and then. One that waits for
// the start to end before it looks sees the start go on after holdSeconds.
//
// Processes without SDL (the sound servers and tools a case starts) load it
// too: there it does nothing.
#define _GNU_SOURCE
#include <SDL.h>
#include <dlfcn.h>
#include <pthread.h>
#include <time.h>

enum { holdSeconds = 2 };

static pthread_mutex_t lookMutex = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t looked = PTHREAD_COND_INITIALIZER;
static int outputsAsked = 0;  // guarded by lookMutex

int SDL_GetNumAudioDevices(int iscapture) {
  int (*real)(int) = (int (*)(int))dlsym(RTLD_NEXT, "SDL_GetNumAudioDevices");
  const int count = real(iscapture);
  if (iscapture == 0) {
    pthread_mutex_lock(&lookMutex);
    outputsAsked = 1;
    pthread_cond_broadcast(&looked);
    pthread_mutex_unlock(&lookMutex);
  }
  return count;
}

int SDL_InitSubSystem(Uint32 flags) {
  int (*real)(Uint32) = (int (*)(Uint32))dlsym(RTLD_NEXT, "SDL_InitSubSystem");
  if ((flags & SDL_INIT_AUDIO) != 0) {
    struct timespec until;
    clock_gettime(CLOCK_REALTIME, &until);
    until.tv_sec += holdSeconds;
    pthread_mutex_lock(&lookMutex);
    while (!outputsAsked && pthread_cond_timedwait(&looked, &lookMutex, &until) == 0) {
    }
    pthread_mutex_unlock(&lookMutex);
  }
  return real(flags);
}
