// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The device a recording reads: the contract every capture backend keeps
// (sdl/sdl_capture.h, pulse/pulse_capture.h). A recording knows a backend
// only through it, and opens one through the opener it is given
// (calls/open_devices.h chooses).
//
// Threading: open, pause and close from any thread but the device's own;
// the piece function runs on the device's thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/audio/core/sample_format.h"

namespace sonavell::audio {

// What the recording wants of the reads after a piece.
struct AfterPiece {
  bool completedBlock = false;  // the piece completed a block
  bool eachPiece = false;       // each piece is wanted as soon as it is there (a live monitor)
  size_t framesToBlock = 0;     // frames still missing from the block being assembled
};

// Takes what the device captured, in the recording's exact layout: any
// whole number of frames. On the device's thread; never called again once
// close() has returned.
using PieceFunction = AfterPiece (*)(void* user, const uint8_t* bytes, size_t length);

class CaptureDevice {
 public:
  virtual ~CaptureDevice() = default;
  // Waits for a running piece function; none starts after it returns.
  // Idempotent.
  virtual void close() = 0;
  // Stops or starts delivery; nothing captured while paused arrives.
  virtual void pause(bool paused) = 0;
  // Whether delivery ended for good: the device went away, or its server.
  virtual bool gone() const = 0;
  // "pulse" or "sdl": which backend this is.
  virtual const char* name() const = 0;
};

// A device as the list named it, to be found again when it is opened.
struct CaptureDeviceId {
  std::string shown;
  // The server's stable name, where the list came from the server; the
  // device is then this one and no other of its description.
  std::optional<std::string> serverName;
};

struct CaptureRequest {
  Format format;
  // The device the user chose, as the list named it, or nullopt for the
  // default: what the recording was asked for, kept across reopens.
  std::optional<CaptureDeviceId> device;
  // Filled in by the opener (calls/open_devices.h) from `device`, found
  // afresh at each open.
  // A device the user chose, and no other: false for the default device.
  bool chosen = false;
  // Where the chosen device is: by the server's stable name for our own
  // stream, by SDL's name for SDL's device; a backend without its name for
  // it opens nothing.
  std::optional<std::string> serverName;
  std::optional<std::string> sdlName;
  size_t pieceFrames = 0;   // about 20 ms
  size_t blockFrames = 0;   // 100 ms
  bool eachPiece = false;   // as AfterPiece::eachPiece, from the start
  bool ownStream = false;   // on the server's client library, where it can be
  bool pacedReads = false;  // SDL's reads spaced to the block (or piece) time
};

// Opens the device and starts delivery at once. Null when it cannot open
// (the device the request names, by the server's name or SDL's, is not there
// now).
using CaptureOpener = std::unique_ptr<CaptureDevice> (*)(const CaptureRequest& request,
                                                         PieceFunction piece, void* user);

}  // namespace sonavell::audio
