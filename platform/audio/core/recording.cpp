// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/audio/core/recording.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>

namespace sonavell::audio {

namespace {

// How often the watcher looks at the device: a gone device is noticed, and
// one that is back again opened, within this time.
constexpr std::chrono::milliseconds watchPeriod{200};

// The recording whose callback runs on this thread, if any.
thread_local Recording* callbackOf = nullptr;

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
  stopWatching();
  std::unique_lock lock(controlMutex_);
  closeUnlocked(lock);
}

std::unique_ptr<CaptureDevice> Recording::openDevice() {
  CaptureRequest request;
  request.format = format();
  request.device = chosen_;
  request.pieceFrames = pieceFrames(format().rate);
  request.blockFrames = block_.size() / format().frameBytes();
  // A live monitor's pieces are wanted as they come again after a reopen.
  request.eachPiece = tap_.hearing();
  request.ownStream = reads_.ownStream;
  request.pacedReads = reads_.paced;
  if (reads_.open == nullptr) return nullptr;
  return reads_.open(request, captured, this);
}

bool Recording::openUnlocked(std::unique_lock<std::mutex>& lock) {
  // Only one device delivers at a time, as the pieces go into one block:
  // with an open under way its device, or the watcher's next look, serves.
  if (closed_ || opening_ || closing_ > 0 || device_) return device_ != nullptr;
  opening_ = true;
  const unsigned changesBefore = changes_;
  lock.unlock();
  std::unique_ptr<CaptureDevice> fresh = openDevice();
  lock.lock();
  const bool keep = fresh && changes_ == changesBefore && !closed_;
  if (keep) {
    device_ = std::move(fresh);
  } else if (fresh) {
    lock.unlock();
    fresh->close();
    fresh.reset();
    lock.lock();
  }
  opening_ = false;
  opened_.notify_all();
  return keep;
}

void Recording::closeUnlocked(std::unique_lock<std::mutex>& lock) {
  std::unique_ptr<CaptureDevice> closing = std::move(device_);
  if (!closing) return;
  ++closing_;
  lock.unlock();
  closing->close();
  closing.reset();
  lock.lock();
  --closing_;
  opened_.notify_all();
}

std::string Recording::backend() {
  std::lock_guard lock(controlMutex_);
  return device_ ? device_->name() : "";
}

bool Recording::start() {
  std::unique_lock lock(controlMutex_);
  if (closed_ || device_ || opening_ || watcher_.joinable()) return false;
  if (!openUnlocked(lock)) {
    // A server that does not answer may answer later: the watcher opens
    // the device then, and the take begins there.
    if (closed_ || reads_.hooks.mayOpenLater == nullptr || !reads_.hooks.mayOpenLater())
      return false;
    lost_.store(true, std::memory_order_release);
  }
  watcher_ = std::thread([this] { watch(); });
  return true;
}

void Recording::watch() {
  std::unique_lock lock(controlMutex_);
  while (!closed_) {
    wake_.wait_for(lock, watchPeriod);
    if (!closed_) revive(lock);
  }
  if (reads_.hooks.threadEnds != nullptr) reads_.hooks.threadEnds();
}

void Recording::revive(std::unique_lock<std::mutex>& lock) {
  if (opening_ || closing_ > 0 || paused_.load(std::memory_order_acquire) ||
      ended_.load(std::memory_order_acquire))
    return;
  // A device that went away never delivers again.
  if (device_ && !device_->gone()) return;
  lost_.store(true, std::memory_order_release);
  closeUnlocked(lock);
  if (!closed_ && !paused_.load(std::memory_order_acquire)) openUnlocked(lock);
}

void Recording::stopWatching() {
  {
    std::lock_guard lock(controlMutex_);
    closed_ = true;
    ++changes_;
  }
  wake_.notify_all();
  if (!watcher_.joinable()) return;
  if (watcher_.get_id() == std::this_thread::get_id())
    watcher_.detach();
  else
    watcher_.join();
}

bool Recording::insideOwnCallback() const { return callbackOf == this; }

bool Recording::close() {
  if (insideOwnCallback()) return false;
  stopWatching();
  std::unique_lock lock(controlMutex_);
  paused_.store(true, std::memory_order_release);
  // An open under way closes what it brings, as closed_ is set; a close
  // under way (a pause's) is waited for, so no callback comes after this.
  opened_.wait(lock, [this] { return !opening_ && closing_ == 0; });
  closeUnlocked(lock);
  return true;
}

bool Recording::pause() {
  // From inside the callback only the flag can be set: closing or pausing the
  // device there would wait for this very callback. Resume reopens anyway.
  if (insideOwnCallback()) {
    paused_.store(true, std::memory_order_release);
    return true;
  }
  std::unique_lock lock(controlMutex_);
  if (closed_) return false;
  ++changes_;
  if (device_) {
    if (reads_.reopenOnPause)
      closeUnlocked(lock);
    else
      device_->pause(true);
  }
  // Only now: a piece the callback is taking in while the device pauses was
  // captured before the pause, and goes into its block.
  paused_.store(true, std::memory_order_release);
  return true;
}

bool Recording::play(bool) {
  if (insideOwnCallback()) return !paused_.load(std::memory_order_acquire);
  std::unique_lock lock(controlMutex_);
  if (closed_) return false;
  if (!paused_.load(std::memory_order_acquire)) return true;
  ++changes_;
  if (reads_.reopenOnPause) {
    // What the server buffered while paused goes with the old device.
    closeUnlocked(lock);
    paused_.store(false, std::memory_order_release);
    if (openUnlocked(lock)) return true;
    // Gone meanwhile, or its server does not answer: the watcher opens it
    // once it is back.
    lost_.store(true, std::memory_order_release);
    return false;
  }
  paused_.store(false, std::memory_order_release);
  if (device_) device_->pause(false);
  return true;
}

AfterPiece Recording::captured(void* self, const uint8_t* bytes, size_t length) {
  auto* recording = static_cast<Recording*>(self);
  AfterPiece after;
  after.completedBlock = recording->assemble(bytes, length);
  // Without a live monitor the pieces of a block may pile up and be read at
  // once; a tapped one wants each as soon as it is there.
  after.eachPiece = recording->tap_.hearing();
  after.framesToBlock =
      (recording->block_.size() - recording->filled_) / recording->format().frameBytes();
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
