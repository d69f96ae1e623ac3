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
// pulse_connection.h). On a server driver the window must never wait for
// it, so there start() returns at once and the recording's own thread opens
// the device: the take begins with the first block once the device is
// there, and nothing is made up for the time before. A device that cannot
// be opened at all (gone, busy, the format refused) is told through the
// recording's failure syncs (addFailSync). On other drivers (the disk
// driver, ALSA) the open is quick and start() opens the device itself, so a
// device that fails fails the start.
//
// Closing and pausing never wait for a device either: the device's pieces
// are fenced off on our side at once (a running piece is waited for, none
// is taken in after), and the device itself is closed on the recording's
// thread, which a shared recording keeps alive until then. One device
// delivers at a time: its pieces are taken in only while it is the one
// installed and the recording runs (accepting_), so a device still closing
// after a pause or a stop, or one brought by an open that a pause, resume or
// close overtook (`changes_`), adds nothing. A recording started while the
// server does not answer starts with its device lost, and its thread opens
// it once the server answers again.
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
#include <memory>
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

class Recording final : public Channel, public std::enable_shared_from_this<Recording> {
 public:
  // How the device is read.
  struct Reads {
    bool reopenOnPause = false;    // a server driver, which buffers a paused device
    bool paced = false;            // SDL's reads spaced on a server driver
    bool ownStream = false;        // our own stream on the server, where it can be had
    CaptureOpener open = nullptr;  // how a device is opened; none: the recording never starts
    BackendHooks hooks;            // what else the recording asks of the backends
    bool background = false;       // the device opens on the recording's thread, start() never waits
  };
  // `device`: a listed capture device (devices.h), or nullopt for the default.
  Recording(Format format, std::optional<CaptureDeviceId> device, RECORDPROC* proc, void* user,
            Reads reads);
  ~Recording() override;

  // Opens the device and starts delivery; false when it fails. With
  // Reads::background it only starts the recording's thread, which opens
  // the device; held by a shared pointer, the recording lives on until
  // that thread has closed its device.
  bool start();
  // Ends the recording: no callback runs after it returns, and it waits for
  // nothing but a running callback. The device is closed on the
  // recording's thread (at once on a recording that has none). Refused
  // (false) from inside this recording's own callback, where it could only
  // deadlock.
  bool close();
  // `proc(sync, handle, 0, user)` runs once on the sync thread (sync.h)
  // when the device could not be opened for this recording; at once if
  // that happened already.
  HSYNC addFailSync(SYNCPROC* proc, void* user);
  // Whether the device could not be opened (the fail syncs have run or
  // are on their way).
  bool failed() const { return failed_.load(std::memory_order_acquire); }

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

  // Waits until every recording closed so far has closed its device, for
  // what goes away after it (SDL's audio, the output). Each takes at most
  // one open under way, which the server's answer bound ends, and a close.
  static void waitForClosedDevices();

 private:
  // What a device's pieces are handed over with: which open brought it.
  struct Feed {
    Recording* recording;
    unsigned epoch;
    bool eachPiece;  // as the device was asked to read
  };
  enum class Opened { installed, failed, overtaken };
  static AfterPiece captured(void* feed, const uint8_t* bytes, size_t length);
  // Adds a piece to the block being assembled, delivering each block it
  // completes; true when it completed one.
  bool assemble(const uint8_t* bytes, size_t length);
  // Opens the device with `lock` let go meanwhile and installs it, unless
  // a pause, resume or close came meanwhile (overtaken: it is closed again).
  Opened openUnlocked(std::unique_lock<std::mutex>& lock);
  std::unique_ptr<CaptureDevice> openDevice(Feed* feed);
  // Takes the device out and closes it with `lock` let go meanwhile.
  void closeUnlocked(std::unique_lock<std::mutex>& lock);
  // No piece is taken in from here on; waits for one being taken in.
  void fence();
  bool insideOwnCallback() const;
  // The recording's thread: opens, reopens and at last closes the device.
  void watch();
  void settle(std::unique_lock<std::mutex>& lock);
  void fail();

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
  std::unique_ptr<Feed> feed_;             // guarded by controlMutex_: device_'s
  bool closed_ = false;                    // guarded by controlMutex_
  bool opening_ = false;                   // guarded by controlMutex_: an open under way
  bool stale_ = false;    // guarded by controlMutex_: device_ to be reopened (a resume)
  bool everOpened_ = false;  // guarded by controlMutex_
  bool detached_ = false;    // guarded by controlMutex_: the thread holds the recording
  unsigned changes_ = 0;     // guarded by controlMutex_: pauses, resumes, close
  unsigned epochs_ = 0;      // guarded by controlMutex_: opens so far
  std::condition_variable wake_;  // with controlMutex_: the thread's sleep, ended by a change
  std::thread watcher_;           // joined by the destructor where it is not detached
  // The epoch of the device whose pieces are taken in; 0: none (paused,
  // closed, or no device). With inPiece_ it fences the pieces off: a piece
  // counts itself in before it looks, a fence clears this before it waits
  // for the count to reach zero (both sequentially consistent).
  std::atomic<unsigned> accepting_{0};
  std::atomic<int> inPiece_{0};
  std::atomic<bool> paused_{false};
  std::atomic<bool> lost_{false};    // the device went away; no block has come since
  std::atomic<bool> ended_{false};   // the callback returned FALSE
  std::atomic<bool> failed_{false};  // the device could not be opened
  std::atomic<QWORD> delivered_{0};
  std::mutex syncMutex_;
  struct FailSync {
    HSYNC sync;
    SYNCPROC* proc;
    void* user;
  };
  std::vector<FailSync> failSyncs_;  // guarded by syncMutex_
};

// Whether the calling thread is inside a capture callback.
bool insideCaptureCallback();
// The live tap of the recording whose callback runs on this thread, or null.
LiveTap* captureCallbackTap();

}  // namespace sonavell::audio
