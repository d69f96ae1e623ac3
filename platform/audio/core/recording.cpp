// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/audio/core/recording.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/audio/core/handles.h"
#include "platform/audio/core/sync.h"

namespace sonavell::audio {

namespace {

// How often the watcher looks at the device: a gone device is noticed, and
// one that is back again opened, within this time.
constexpr std::chrono::milliseconds watchPeriod{200};

// The recording whose callback runs on this thread, if any.
thread_local Recording* callbackOf = nullptr;

// Recordings closed whose thread still closes their device.
std::mutex closingMutex;
std::condition_variable closingDone;  // with closingMutex
int closingThreads = 0;               // guarded by closingMutex

}  // namespace

bool insideCaptureCallback() { return callbackOf != nullptr; }

LiveTap* captureCallbackTap() { return callbackOf != nullptr ? &callbackOf->tap() : nullptr; }

Recording::Recording(Format format, std::optional<CaptureDeviceId> device, RECORDPROC* proc,
                     void* user, Reads reads)
    : Channel(ChannelKind::recording, format),
      chosen_(std::move(device)),
      proc_(proc),
      user_(user),
      reads_(reads),
      block_(format.rate / 10 * format.frameBytes()) {}

Recording::~Recording() {
  {
    std::lock_guard lock(controlMutex_);
    closed_ = true;
    ++changes_;
  }
  wake_.notify_all();
  // Only a recording no shared pointer holds keeps its thread joinable. It
  // ends once it sees closed_: after the open under way, if any (each ends
  // within the server's answer bound, or as quickly as a driver without a
  // server opens), and the close of its device, which waits for no server.
  if (watcher_.joinable()) watcher_.join();
  std::unique_lock lock(controlMutex_);
  closeUnlocked(lock);
}

std::unique_ptr<CaptureDevice> Recording::openDevice(Feed* feed) {
  CaptureRequest request;
  request.format = format();
  request.device = chosen_;
  request.pieceFrames = pieceFrames(format().rate);
  request.blockFrames = block_.size() / format().frameBytes();
  request.eachPiece = feed->eachPiece;
  request.ownStream = reads_.ownStream;
  request.pacedReads = reads_.paced;
  if (reads_.open == nullptr) return nullptr;
  return reads_.open(request, captured, feed);
}

Recording::Opened Recording::openUnlocked(std::unique_lock<std::mutex>& lock) {
  // Only one device delivers at a time, as the pieces go into one block:
  // with an open under way its device serves.
  if (closed_ || opening_ || device_) return device_ ? Opened::installed : Opened::overtaken;
  opening_ = true;
  const unsigned changesBefore = changes_;
  // A live monitor's pieces are wanted as they come again after a reopen.
  auto feed = std::make_unique<Feed>(Feed{this, ++epochs_, tap_.hearing()});
  lock.unlock();
  std::unique_ptr<CaptureDevice> fresh = openDevice(feed.get());
  lock.lock();
  opening_ = false;
  if (!fresh) return closed_ || changes_ != changesBefore ? Opened::overtaken : Opened::failed;
  if (changes_ != changesBefore || closed_) {
    // Nothing of it was taken in: its epoch was never accepted.
    lock.unlock();
    fresh->close();
    fresh.reset();
    lock.lock();
    return Opened::overtaken;
  }
  device_ = std::move(fresh);
  feed_ = std::move(feed);
  everOpened_ = true;
  if (!paused_.load(std::memory_order_acquire)) accepting_.store(feed_->epoch);
  return Opened::installed;
}

void Recording::closeUnlocked(std::unique_lock<std::mutex>& lock) {
  std::unique_ptr<CaptureDevice> closing = std::move(device_);
  std::unique_ptr<Feed> feed = std::move(feed_);
  if (!closing) return;
  // Its pieces are refused from here, whatever it still hands over while
  // it closes.
  if (accepting_.load() == feed->epoch) fence();
  lock.unlock();
  closing->close();  // the feed outlives the last piece handed over with it
  closing.reset();
  lock.lock();
}

void Recording::fence() {
  accepting_.store(0);
  // Ends: a piece being taken in runs the capture callback, which waits for
  // nothing of ours (it appends, pushes and returns), and a piece that
  // counts itself in after the store above finds nothing accepted.
  for (int in = inPiece_.load(); in != 0; in = inPiece_.load()) inPiece_.wait(in);
}

std::string Recording::backend() {
  std::lock_guard lock(controlMutex_);
  return device_ ? device_->name() : "";
}

bool Recording::start() {
  std::unique_lock lock(controlMutex_);
  if (closed_ || device_ || opening_ || watcher_.joinable() || everOpened_) return false;
  if (!reads_.background && openUnlocked(lock) != Opened::installed) {
    // A server that does not answer may answer later: the thread opens
    // the device then, and the take begins there.
    if (closed_ || reads_.hooks.mayOpenLater == nullptr || !reads_.hooks.mayOpenLater())
      return false;
    lost_.store(true, std::memory_order_release);
  }
  // Nothing is heard before the device is there.
  if (reads_.background) lost_.store(true, std::memory_order_release);
  // A shared recording lives on with its thread, which the window then never
  // waits for; one on the stack (a test's) is joined by its destructor.
  if (std::shared_ptr<Recording> self = weak_from_this().lock()) {
    detached_ = true;
    // A process that ends without BASS_Free (a test's) still waits for the
    // closes under way before its statics go: registered after the ones a
    // close uses were made, so it runs before they are destroyed.
    static const bool waitsAtExit = std::atexit([] { waitForClosedDevices(); }) == 0;
    (void)waitsAtExit;
    std::thread([self]() mutable {
      void (*const threadEnds)() = self->reads_.hooks.threadEnds;
      self->watch();  // returns once the recording is closed and its device with it
      self.reset();
      if (threadEnds != nullptr) threadEnds();
      std::lock_guard closing(closingMutex);
      --closingThreads;
      closingDone.notify_all();
    }).detach();
  } else {
    watcher_ = std::thread([this] {
      watch();
      if (reads_.hooks.threadEnds != nullptr) reads_.hooks.threadEnds();
    });
  }
  return true;
}

void Recording::watch() {
  std::unique_lock lock(controlMutex_);
  while (!closed_) {
    const unsigned before = changes_;
    settle(lock);
    // A change that came while the device opened or closed is seen to at once.
    if (!closed_ && changes_ == before) wake_.wait_for(lock, watchPeriod);
  }
  closeUnlocked(lock);
}

void Recording::settle(std::unique_lock<std::mutex>& lock) {
  if (opening_ || ended_.load(std::memory_order_acquire) || failed()) return;
  // A device that went away never delivers again; one paused on a server
  // driver goes, as the server would buffer the whole pause for it.
  const auto unwanted = [this] { return paused_.load() && reads_.reopenOnPause; };
  if (device_ && (stale_ || unwanted() || device_->gone())) {
    if (device_->gone()) lost_.store(true, std::memory_order_release);
    stale_ = false;
    closeUnlocked(lock);
  }
  if (closed_ || device_ || unwanted()) return;
  const Opened opened = openUnlocked(lock);
  if (opened != Opened::failed) return;
  // Never opened, and nothing says it may open later: told, and tried no more.
  if (!everOpened_ && (reads_.hooks.mayOpenLater == nullptr || !reads_.hooks.mayOpenLater())) {
    fail();
    return;
  }
  lost_.store(true, std::memory_order_release);
}

void Recording::fail() {
  failed_.store(true, std::memory_order_release);
  std::lock_guard lock(syncMutex_);
  for (const FailSync& s : failSyncs_) postSync(s.sync, handle(), 0, s.proc, s.user);
  failSyncs_.clear();
}

HSYNC Recording::addFailSync(SYNCPROC* proc, void* user) {
  const HSYNC sync = newHandle();
  if (sync == 0 || proc == nullptr) return 0;
  std::lock_guard lock(syncMutex_);
  if (failed())
    postSync(sync, handle(), 0, proc, user);
  else
    failSyncs_.push_back({sync, proc, user});
  return sync;
}

void Recording::waitForClosedDevices() {
  // Ends as the destructor's join does: each thread counted here has been
  // told to close, and ends after at most one open and one close.
  std::unique_lock lock(closingMutex);
  closingDone.wait(lock, [] { return closingThreads == 0; });
}

bool Recording::insideOwnCallback() const { return callbackOf == this; }

bool Recording::close() {
  if (insideOwnCallback()) return false;
  std::unique_lock lock(controlMutex_);
  if (closed_) return true;
  closed_ = true;
  ++changes_;
  paused_.store(true, std::memory_order_release);
  // From here no callback comes; the device closes on the recording's
  // thread, or at once on one that has none (it never started).
  fence();
  if (detached_) {
    // Counted while it closes, for waitForClosedDevices().
    std::lock_guard closing(closingMutex);
    ++closingThreads;
  } else if (!watcher_.joinable()) {
    closeUnlocked(lock);
  }
  lock.unlock();
  wake_.notify_all();
  return true;
}

bool Recording::pause() {
  // From inside the callback the pieces can only be refused: closing or
  // pausing the device there would wait for this very callback. Resume
  // reopens anyway.
  if (insideOwnCallback()) {
    paused_.store(true, std::memory_order_release);
    accepting_.store(0);
    return true;
  }
  std::unique_lock lock(controlMutex_);
  if (closed_) return false;
  ++changes_;
  paused_.store(true, std::memory_order_release);
  // A piece being taken in was captured before the pause, and goes into
  // its block; none after it.
  fence();
  if (device_ && !reads_.reopenOnPause) device_->pause(true);
  // On a server driver the recording's thread closes the device.
  lock.unlock();
  wake_.notify_all();
  return true;
}

bool Recording::play(bool) {
  if (insideOwnCallback()) return !paused_.load(std::memory_order_acquire);
  std::unique_lock lock(controlMutex_);
  if (closed_) return false;
  if (!paused_.load(std::memory_order_acquire)) return true;
  ++changes_;
  paused_.store(false, std::memory_order_release);
  if (reads_.reopenOnPause) {
    // What the server buffered while paused goes with the old device; the
    // recording's thread opens a fresh one. A device known gone is opened
    // once it is back.
    stale_ = device_ != nullptr;
    lock.unlock();
    wake_.notify_all();
    return !lost_.load(std::memory_order_acquire);
  }
  if (device_) {
    device_->pause(false);
    accepting_.store(feed_->epoch);
  }
  return true;
}

AfterPiece Recording::captured(void* fed, const uint8_t* bytes, size_t length) {
  const Feed& feed = *static_cast<const Feed*>(fed);
  Recording* recording = feed.recording;
  AfterPiece after;
  // Counted in before it looks, so a fence either sees it or it sees the fence.
  recording->inPiece_.fetch_add(1);
  if (recording->accepting_.load() == feed.epoch) {
    after.completedBlock = recording->assemble(bytes, length);
    // Without a live monitor the pieces of a block may pile up and be read
    // at once; a tapped one wants each as soon as it is there.
    after.eachPiece = recording->tap_.hearing();
    after.framesToBlock =
        (recording->block_.size() - recording->filled_) / recording->format().frameBytes();
  } else {
    // Refused, and the block is another device's: its reads go on as asked.
    after.eachPiece = feed.eachPiece;
  }
  if (recording->inPiece_.fetch_sub(1) == 1) recording->inPiece_.notify_all();
  return after;
}

bool Recording::assemble(const uint8_t* bytes, size_t length) {
  // A piece that comes while paused is dropped; the block it would have
  // gone on waits for the resume.
  if (paused_.load(std::memory_order_acquire) || ended_.load(std::memory_order_acquire))
    return false;
  bool completed = false;
  for (size_t at = 0, n = 0; at < length; at += n) {
    n = std::min(length - at, block_.size() - filled_);
    std::memcpy(block_.data() + filled_, bytes + at, n);
    tap_.piece(bytes + at, n);
    filled_ += n;
    if (filled_ < block_.size()) continue;
    filled_ = 0;
    completed = true;
    deliver(block_.data(), static_cast<int>(block_.size()));
  }
  return completed;
}

void Recording::deliver(const uint8_t* bytes, int length) {
  if (length <= 0 || paused_.load(std::memory_order_acquire) ||
      ended_.load(std::memory_order_acquire))
    return;
  constexpr size_t chunkFrames = 256;
  float floats[chunkFrames * maxChannels];
  const size_t frameBytes = format().frameBytes();
  const size_t frames = static_cast<size_t>(length) / frameBytes;
  for (size_t done = 0; done < frames;) {
    const size_t n = std::min(chunkFrames, frames - done);
    toFloat(format().type, bytes + done * frameBytes, n * format().channels, floats);
    writableHistory().append(floats, n);
    done += n;
  }
  delivered_.fetch_add(static_cast<QWORD>(length), std::memory_order_relaxed);
  // Heard again from the first block after the device came back: until then
  // the history holds what came before it went.
  if (lost_.load(std::memory_order_relaxed)) lost_.store(false, std::memory_order_release);
  callbackOf = this;
  tap_.callbackStarting(bytes, static_cast<size_t>(length));
  const BOOL more = proc_(handle(), bytes, static_cast<DWORD>(length), user_);
  tap_.callbackDone();
  callbackOf = nullptr;
  if (!more) ended_.store(true, std::memory_order_release);
}

}  // namespace sonavell::audio
