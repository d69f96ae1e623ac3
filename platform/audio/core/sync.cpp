// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/audio/core/sync.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace sonavell::audio {

namespace {

struct Pending {
  HSYNC sync;
  DWORD channel;
  DWORD data;
  SYNCPROC* proc;
  void* user;
};

std::mutex syncMutex;
std::condition_variable syncChanged;
std::deque<Pending> queue;  // guarded by syncMutex
DWORD runningChannel = 0;   // channel whose callback runs now, guarded by syncMutex
unsigned generation = 0;    // a worker of an older generation ends, guarded by syncMutex
std::thread worker;         // started and joined under syncMutex
std::thread::id workerId;

void run(unsigned mine) {
  std::unique_lock lock(syncMutex);
  for (;;) {
    syncChanged.wait(lock, [mine] { return generation != mine || !queue.empty(); });
    if (generation != mine) return;
    Pending next = queue.front();
    queue.pop_front();
    runningChannel = next.channel;
    lock.unlock();
    next.proc(next.sync, next.channel, next.data, next.user);
    lock.lock();
    runningChannel = 0;
    syncChanged.notify_all();
  }
}

void startWorkerLocked() {
  if (worker.joinable()) return;
  worker = std::thread(run, generation);
  workerId = worker.get_id();
}

}  // namespace

void startSyncThread() {
  std::lock_guard lock(syncMutex);
  startWorkerLocked();
}

void postSync(HSYNC sync, DWORD channel, DWORD data, SYNCPROC* proc, void* user) {
  std::lock_guard lock(syncMutex);
  startWorkerLocked();
  queue.push_back({sync, channel, data, proc, user});
  syncChanged.notify_all();
}

void cancelSyncs(DWORD channel) {
  std::unique_lock lock(syncMutex);
  std::erase_if(queue, [channel](const Pending& p) { return p.channel == channel; });
  if (std::this_thread::get_id() == workerId) return;
  // Ends with the running callback, the program's own, which only posts to
  // the window thread or counts; never one of this thread's (refused above).
  syncChanged.wait(lock, [channel] { return runningChannel != channel; });
}

void stopSyncThread() {
  std::unique_lock lock(syncMutex);
  queue.clear();
  if (!worker.joinable()) return;
  ++generation;
  syncChanged.notify_all();
  if (std::this_thread::get_id() == workerId) {
    // Called from a sync callback: the thread ends when that callback returns.
    worker.detach();
    return;
  }
  std::thread ending = std::move(worker);
  lock.unlock();
  // Ends after its running callback, as cancelSyncs' wait does; its idle
  // wait ends at the generation moved on above.
  ending.join();
}

}  // namespace sonavell::audio
