// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The recording channel: captures from one capture device (capture_device.h)
// in exactly the asked layout, in blocks of 100 ms, and hands each block to
// the capture callback on the device's thread.
//
// The device hands over pieces (about 20 ms from SDL's device, whatever the
// server sent from our own stream), and the blocks are assembled from them:
// a live monitor fed from the callback hears each piece as it comes
// (live_tap.h), while the callback, the history and the position see whole
// blocks only. A piece may straddle two blocks; it is split.
//
// Pausing must leave no trace: nothing captured while paused may arrive. A
// sound server keeps buffering a paused SDL device and hands the whole pause
// over in a burst on resume, so on a server driver pause closes the device
// and resume opens it again, under the same handle (our own stream too: what
// was on its way when the pause came goes with it). Other drivers (the disk
// driver, ALSA) stop reading while paused, so SDL's own pause serves.
//
// A device that goes away while it records (unplugged, its server's module
// unloaded) ends its delivery for good. A watcher notices that, shows the
// recording as hearing nothing, and opens that very device again as soon as
// it is back (devices.h: on a server by its stable name, so never another
// of its description); the blocks then go on into the same recording.
//
// Opening a device may wait for the sound server (up to its bound,
// pulse_connection.h), and is done with controlMutex_ let go: a stalled
// server then holds up only the thread that opens, never a pause, a stop or
// the watcher's next look. One device delivers at a time: no open starts
// while another open or a close is under way (opening_, closing_); a pause,
// resume or close meanwhile moves `changes_`, and the device that open
// brings is closed again rather than delivering past what was asked since.
// A recording started while the server does not answer starts with its
// device lost, and the watcher opens it once the server answers again.
//
// A pause keeps the part of a block assembled before it, and completes that
// block with what comes after the resume; only a piece that was on its way
// when the pause came may be lost. Closing drops it.
//
// On a server driver the reads are also spaced, so the capture thread wakes
// a few times per block rather than for every piece the server sends; with
// a live monitor tapped, about once per piece, as each piece is then wanted
// as soon as it is there (capture_device.h).
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio/core/backend_hooks.h"
#include "platform/audio/core/capture_device.h"
#include "platform/audio/core/channel.h"
#include "platform/audio/core/live_tap.h"

namespace sonavell::audio {

class Recording final : public Channel {
 public:
  // How the device is read.
  struct Reads {
    bool reopenOnPause = false;    // a server driver, which buffers a paused device
    bool paced = false;            // SDL's reads spaced on a server driver
    bool ownStream = false;        // our own stream on the server, where it can be had
    CaptureOpener open = nullptr;  // how a device is opened; none: the recording never starts
    BackendHooks hooks;            // what else the recording asks of the backends
  };
  // `device`: a listed capture device (devices.h), or nullopt for the default.
  Recording(Format format, std::optional<CaptureDeviceId> device, RECORDPROC* proc, void* user,
            Reads reads);
  ~Recording() override;

  // Opens the device and starts delivery; false when it fails.
  bool start();
  // Closes the device; no callback runs after it returns. Refused (false)
  // from inside this recording's own callback, where it could only deadlock.
  bool close();

  bool play(bool restart) override;  // resumes
  bool pause() override;
  // False while the device is gone: nothing is heard then.
  bool live() const override { return !lost_.load(std::memory_order_acquire); }
  std::optional<QWORD> positionBytes() const override {
    return delivered_.load(std::memory_order_relaxed);
  }
  std::optional<QWORD> lengthBytes() const override { return std::nullopt; }

  // The capture path of one block: history, position, the callback. Runs on
  // the device's thread (a benchmark drives it directly).
  void deliver(const uint8_t* bytes, int length);

  // The live tap, for pushes from inside this recording's callback.
  LiveTap& tap() { return tap_; }

  // Frames in a piece the device is read in, for `rate`.
  static size_t pieceFrames(DWORD rate) { return rate / 50 > 0 ? rate / 50 : 1; }
  // Which backend reads the device ("pulse", "sdl"); empty while none is open.
  std::string backend();

 private:
  static AfterPiece captured(void* self, const uint8_t* bytes, size_t length);
  // Adds a piece to the block being assembled, delivering each block it
  // completes; true when it completed one.
  bool assemble(const uint8_t* bytes, size_t length);
  // Opens the device with `lock` let go meanwhile and installs it, unless
  // a pause, resume or close came meanwhile; false when none was installed.
  bool openUnlocked(std::unique_lock<std::mutex>& lock);
  std::unique_ptr<CaptureDevice> openDevice();
  // Takes the device out and closes it with `lock` let go meanwhile.
  void closeUnlocked(std::unique_lock<std::mutex>& lock);
  bool insideOwnCallback() const;
  void watch();
  void revive(std::unique_lock<std::mutex>& lock);
  void stopWatching();

  const std::optional<CaptureDeviceId> chosen_;
  RECORDPROC* const proc_;
  void* const user_;
  const Reads reads_;

  // The capture thread's, or the controlling thread's while the device is closed.
  std::vector<uint8_t> block_;  // the block being assembled, one block long from the start
  size_t filled_ = 0;
  LiveTap tap_;

  std::mutex controlMutex_;  // orders open, close, pause and resume; never taken by the callback
  std::unique_ptr<CaptureDevice> device_;  // guarded by controlMutex_
  bool closed_ = false;                    // guarded by controlMutex_
  bool opening_ = false;                   // guarded by controlMutex_: an open under way
  int closing_ = 0;                        // guarded by controlMutex_: closes under way
  unsigned changes_ = 0;                   // guarded by controlMutex_: pauses, resumes, close
  std::condition_variable opened_;         // with controlMutex_: an open or close ended
  std::condition_variable wake_;  // with controlMutex_: the watcher's sleep, ended by close
  std::thread watcher_;           // started and joined on the controlling thread
  std::atomic<bool> paused_{false};
  std::atomic<bool> lost_{false};   // the device went away; no block has come since
  std::atomic<bool> ended_{false};  // the callback returned FALSE
  std::atomic<QWORD> delivered_{0};
};

// Whether the calling thread is inside a capture callback.
bool insideCaptureCallback();
// The live tap of the recording whose callback runs on this thread, or null.
LiveTap* captureCallbackTap();

}  // namespace sonavell::audio
