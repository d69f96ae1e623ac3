// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/audio/core/output_mixer.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/audio/core/output_backend.h"
#include "platform/audio/core/stream.h"
#include "platform/audio/core/sync.h"

namespace sonavell::audio {

namespace {

BackendHooks backendHooks;  // set at openOutput, before any watcher runs

// Whether a device that failed to open may open later by itself: the sound
// server, or the driver's start on it, did not answer in time.
bool mayOpenLater() { return backendHooks.mayOpenLater != nullptr && backendHooks.mayOpenLater(); }

// The most frames mixed in one go; a backend asking for more gets them in
// pieces of this.
constexpr size_t mixFrames = 4096;

// outputMutex guards the device and the streams made on it, and is let go
// while the device opens or closes; mixMutex guards what the mix reads.
// Closing never holds mixMutex while the backend waits for the mix.
std::mutex outputMutex;
std::unique_ptr<OutputBackend> device;  // guarded by outputMutex
std::vector<DWORD> ownedStreams;        // guarded by outputMutex
uint64_t closedUnderflows = 0;  // of the devices closed since openOutput, guarded by outputMutex

std::mutex mixMutex;
std::vector<std::shared_ptr<Stream>> playing;  // guarded by mixMutex
std::vector<float> scratch;                    // guarded by mixMutex
std::atomic<DWORD> rate{0};
std::atomic<size_t> periodFrames{1024};
std::atomic<const char*> backendName{""};
std::atomic<bool> monitorInMix{false};
// Set once the device is installed: while it opens, what the server asks of
// it (its first buffer, before the stream is even ready) is silence, so no
// stream playing meanwhile loses its start into a sink that runs already.
std::atomic<bool> installed{false};

void mixPiece(float* out, size_t frames, DWORD outRate) {
  bool monitor = false;
  for (auto it = playing.begin(); it != playing.end();) {
    monitor = monitor || (*it)->liveMonitor();
    if ((*it)->render(out, frames, scratch.data(), outRate)) {
      (*it)->stoppedByMixer();
      (*it)->postEndSyncs();
      it = playing.erase(it);
    } else {
      ++it;
    }
  }
  monitorInMix.store(monitor, std::memory_order_relaxed);
}

// Ends every stream that plays to an end of its own as if it had reached
// it: its end syncs run, and a preview stops as at its end.
void endFiniteStreams() {
  std::lock_guard lock(mixMutex);
  for (auto it = playing.begin(); it != playing.end();) {
    if ((*it)->endsByItself()) {
      (*it)->stoppedByMixer();
      (*it)->postEndSyncs();
      it = playing.erase(it);
    } else {
      ++it;
    }
  }
}

void mixInto(float* out, size_t frames) {
  std::fill(out, out + frames * 2, 0.0f);
  if (!installed.load(std::memory_order_acquire)) return;
  std::lock_guard lock(mixMutex);
  if (scratch.size() < mixFrames * 2) return;  // not opened through openOutput: stay silent
  const DWORD outRate = rate.load(std::memory_order_relaxed);
  for (size_t at = 0; at < frames; at += mixFrames)
    mixPiece(out + at * 2, std::min(mixFrames, frames - at), outRate);
  for (size_t i = 0; i < frames * 2; ++i) out[i] = std::clamp(out[i], -1.0f, 1.0f);
}

}  // namespace

// The device is open only while a stream exists on the output: its thread
// mixes and sends silence to the sound server the whole time it is open,
// which a recording without the live monitor has no use for.
//
// Opening and closing the device wait for the backend's thread. On the
// sound server that thread also runs the capture callback (pulse_lease.h),
// which may itself make or free a stream and so take outputMutex: the
// device is therefore opened and closed with outputMutex let go, and a
// thread that finds it being opened counts on that open and never waits
// for it.
namespace {

bool initialised = false;  // guarded by outputMutex: between openOutput and closeOutput
bool opening = false;      // guarded by outputMutex: a stream's open of the device is under way
// On a sound server openOutput returns before the device is first opened:
// the watcher opens it, and until then the output's rate is the one asked
// for. The first stream made settles the rate, which its converter is made
// for; the first open takes the device's own rate only while it is not
// settled yet.
bool firstOpenDue = false;               // guarded by outputMutex
bool rateSettled = false;                // guarded by outputMutex
std::condition_variable firstOpenEnded;  // with outputMutex: firstOpenDue went false
uint64_t generation = 0;   // guarded by outputMutex: the closeOutput calls so far
int chosenDevice = -1;     // guarded by outputMutex
DWORD chosenRate = 0;      // guarded by outputMutex
OutputOpener opener = nullptr;  // guarded by outputMutex

// Opens a device as chosen, with `lock` let go meanwhile. `first`: the
// first open, at BASS_Init, which settles the output's rate (the device's
// own where it has one); every later open keeps that rate, which the
// streams' converters were made for.
std::unique_ptr<OutputBackend> openUnlocked(std::unique_lock<std::mutex>& lock, bool first) {
  const int number = chosenDevice;
  const DWORD r = chosenRate;
  const OutputOpener open = opener;
  installed.store(false, std::memory_order_release);
  lock.unlock();
  auto opened = open(number, r, mixInto, first);
  lock.lock();
  return opened;
}

void install(std::unique_ptr<OutputBackend> opened) {
  periodFrames.store(opened->periodFrames(), std::memory_order_relaxed);
  backendName.store(opened->name(), std::memory_order_relaxed);
  device = std::move(opened);
  installed.store(true, std::memory_order_release);
}

// Closes `closing` with `lock` let go meanwhile.
void closeUnlocked(std::unique_lock<std::mutex>& lock, std::unique_ptr<OutputBackend> closing) {
  lock.unlock();
  closing->close();  // waits for a running mix, which takes only mixMutex
  const uint64_t underflows = closing->underflows();
  closing.reset();
  lock.lock();
  closedUnderflows += underflows;
}

void closeDeviceIfIdle(std::unique_lock<std::mutex>& lock) {
  if (!device || !ownedStreams.empty()) return;
  closeUnlocked(lock, std::move(device));
}

// The first open, left to the watcher. A device that cannot be had, where
// no server may answer later, is told as BASS_Init would have told it: the
// output's rate becomes 0, so the streams asked for from then on fail.
void openFirst(std::unique_lock<std::mutex>& lock) {
  opening = true;
  const uint64_t openedIn = generation;
  const bool deviceRate = !rateSettled;
  std::unique_ptr<OutputBackend> opened = openUnlocked(lock, deviceRate);
  if (generation != openedIn) {
    if (opened) closeUnlocked(lock, std::move(opened));
    return;
  }
  opening = false;
  if (!opened && mayOpenLater()) return;  // tried again at the next look
  firstOpenDue = false;
  firstOpenEnded.notify_all();
  if (!opened) {
    rate.store(0, std::memory_order_relaxed);
    endFiniteStreams();
    return;
  }
  if (!rateSettled) {
    chosenRate = opened->rate();
    rate.store(chosenRate, std::memory_order_relaxed);
    rateSettled = true;
  } else if (opened->rate() != chosenRate) {
    // A stream was made for the rate asked for while the device opened at
    // its own: opened again at that rate at the next look.
    closeUnlocked(lock, std::move(opened));
    return;
  }
  install(std::move(opened));
  closeDeviceIfIdle(lock);  // no stream yet, or every one gone meanwhile
}

// The watcher: a device that went away (its sound server was restarted, or
// ended) is opened anew as chosen, and the streams that were playing go on
// into it as they were; a push stream (the live monitor) is heard again as
// soon as the server is. Where no device can be had at once, a stream that
// plays to an end ends as if it had reached it rather than stand still for
// as long as the server is away, and the watcher goes on trying for the
// others. It looks every watchPeriod.
constexpr std::chrono::milliseconds watchPeriod{200};
// What openOutput waits of a first open left to the watcher.
constexpr std::chrono::milliseconds firstOpenGlance{50};
std::thread watcher;
bool watching = false;                // guarded by outputMutex
std::condition_variable watcherWake;  // with outputMutex

void reviveDevice(std::unique_lock<std::mutex>& lock) {
  if (firstOpenDue && !opening) {
    openFirst(lock);
    return;
  }
  if (opening || (device && !device->gone()) || (!device && ownedStreams.empty())) return;
  opening = true;
  const uint64_t openedIn = generation;
  if (device) closeUnlocked(lock, std::move(device));
  std::unique_ptr<OutputBackend> opened;
  if (generation == openedIn) opened = openUnlocked(lock, false);
  if (generation != openedIn) {
    // The output was closed meanwhile.
    if (opened) closeUnlocked(lock, std::move(opened));
    return;
  }
  opening = false;
  if (!opened) {
    endFiniteStreams();
    return;
  }
  install(std::move(opened));
  closeDeviceIfIdle(lock);  // every stream may have gone meanwhile
}

void watch() {
  std::unique_lock lock(outputMutex);
  // Looks once at once: a first open may be due.
  while (watching) {
    reviveDevice(lock);
    watcherWake.wait_for(lock, watchPeriod);
  }
  if (backendHooks.threadEnds != nullptr) backendHooks.threadEnds();
}

void startWatching() {
  std::lock_guard lock(outputMutex);
  if (watching) return;
  watching = true;
  watcher = std::thread(watch);
}

// Not from the watcher itself; waits for an open it has under way.
void stopWatching() {
  {
    std::lock_guard lock(outputMutex);
    watching = false;
  }
  watcherWake.notify_all();
  // Ends after the watcher's look under way: an open, bounded by the
  // server's answer bound (the watcher never opens through SDL while the
  // server is known stalled), and a close, which waits only for a mix.
  if (watcher.joinable()) watcher.join();
}

}  // namespace

bool openOutput(int deviceNumber, DWORD freq, OutputOpener open, BackendHooks hooks) {
  if (freq == 0 || freq > 384000 || open == nullptr) return false;
  if (deviceNumber < -1) return false;
  std::unique_lock lock(outputMutex);
  if (initialised || opening) return false;
  chosenDevice = deviceNumber;
  opener = open;
  backendHooks = hooks;
  closedUnderflows = 0;
  chosenRate = freq;
  {
    std::lock_guard mix(mixMutex);
    scratch.assign(mixFrames * 2, 0.0f);
  }
  if (hooks.opensOnServer != nullptr && hooks.opensOnServer()) {
    // On a sound server the caller (the window, at start-up) does not wait
    // for the server: the watcher opens the device once, as below, and
    // this waits for that only a glance, within which a server that
    // answers at all has opened it.
    firstOpenDue = true;
    rateSettled = false;
    initialised = true;
    rate.store(chosenRate, std::memory_order_relaxed);
    lock.unlock();
    startWatching();
    lock.lock();
    firstOpenEnded.wait_for(lock, firstOpenGlance, [] { return !firstOpenDue; });
    const bool refused = !firstOpenDue && rate.load(std::memory_order_relaxed) == 0;
    lock.unlock();
    // Where the device was found not to be had within the glance, that is
    // told now, as an open made here would have told it.
    if (refused) {
      closeOutput();
      return false;
    }
    startSyncThread();
    return true;
  }
  // Opened once now so a missing or refused device fails here, then closed
  // until the first stream needs it.
  opening = true;
  auto opened = openUnlocked(lock, true);
  opening = false;
  // A sound server that does not answer now may answer later: the output
  // is then opened by the watcher, at the rate asked for.
  if (!opened && !mayOpenLater()) return false;
  if (opened) {
    chosenRate = opened->rate();
    install(std::move(opened));
  }
  rateSettled = true;
  initialised = true;
  rate.store(chosenRate, std::memory_order_relaxed);
  closeDeviceIfIdle(lock);
  lock.unlock();
  // End syncs run on their own thread; start it here, not from the output
  // callback when the first stream ends.
  startSyncThread();
  startWatching();
  return true;
}

bool closeOutput() {
  std::vector<DWORD> streams;
  {
    std::lock_guard lock(outputMutex);
    if (!initialised) return false;
    // From here no stream is made, adopted or started on this output.
    rate.store(0, std::memory_order_relaxed);
    streams = ownedStreams;
  }
  for (DWORD h : streams) freeStream(h);
  stopWatching();
  std::unique_lock lock(outputMutex);
  ownedStreams.clear();
  // An open still under way belongs to this output: it closes what it
  // opened once it sees the count moved on.
  ++generation;
  opening = false;
  firstOpenDue = false;
  rateSettled = false;
  firstOpenEnded.notify_all();
  closeDeviceIfIdle(lock);
  initialised = false;
  rate.store(0, std::memory_order_relaxed);  // a first open that ended meanwhile set it
  std::lock_guard mix(mixMutex);
  playing.clear();
  return true;
}

DWORD outputRate() { return rate.load(std::memory_order_relaxed); }

DWORD settleOutputRate() {
  std::lock_guard lock(outputMutex);
  rateSettled = rateSettled || initialised;
  return rate.load(std::memory_order_relaxed);
}

size_t outputPeriodFrames() { return periodFrames.load(std::memory_order_relaxed); }

bool liveMonitorInMix() { return monitorInMix.load(std::memory_order_relaxed); }

uint64_t outputUnderflows() {
  std::lock_guard lock(outputMutex);
  return closedUnderflows + (device ? device->underflows() : 0);
}

size_t outputMonitorLatencyMs() {
  std::lock_guard lock(outputMutex);
  return device ? device->monitorLatencyMs() : 0;
}

const char* outputBackendName() { return backendName.load(std::memory_order_relaxed); }

bool adoptStream(DWORD handle) {
  std::unique_lock lock(outputMutex);
  if (!initialised || rate.load(std::memory_order_relaxed) == 0) return false;
  // Counted first: a stream freed meanwhile does not close the device
  // being opened for this one.
  ownedStreams.push_back(handle);
  if (device || opening || firstOpenDue) {
    watcherWake.notify_all();
    return true;
  }
  if (backendHooks.opensOnServer != nullptr && backendHooks.opensOnServer()) {
    // On a sound server the watcher opens the device, now: the stream is
    // made at once and plays once the device is there, and the caller (the
    // window) never waits for the server.
    watcherWake.notify_all();
    return true;
  }
  opening = true;
  const uint64_t openedIn = generation;
  auto opened = openUnlocked(lock, false);
  if (generation != openedIn) {
    // The output was closed meanwhile, and this stream with it.
    if (opened) closeUnlocked(lock, std::move(opened));
    return false;
  }
  opening = false;
  if (!opened) {
    // With a server that does not answer the stream stays, and the
    // watcher opens the device for it once the server answers.
    if (mayOpenLater()) return true;
    std::erase(ownedStreams, handle);
    return false;
  }
  install(std::move(opened));
  closeDeviceIfIdle(lock);  // every stream may have gone meanwhile
  return true;
}

void forgetStream(DWORD handle) {
  std::unique_lock lock(outputMutex);
  std::erase(ownedStreams, handle);
  closeDeviceIfIdle(lock);
}

bool startPlaying(const std::shared_ptr<Stream>& stream) {
  std::lock_guard lock(mixMutex);
  // Checked under mixMutex: a free that marks the stream and then takes it
  // out of the mix can never be overtaken by a play from another thread.
  if (stream->freed() || rate.load(std::memory_order_relaxed) == 0) return false;
  if (std::find(playing.begin(), playing.end(), stream) == playing.end()) playing.push_back(stream);
  return true;
}

void stopPlaying(const Stream* stream) {
  std::lock_guard lock(mixMutex);
  std::erase_if(playing, [stream](const std::shared_ptr<Stream>& s) { return s.get() == stream; });
}

}  // namespace sonavell::audio
