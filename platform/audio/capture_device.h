// SPDX-License-Identifier: GPL-3.0-or-later
// The device a recording reads, as a small contract with one backend per
// file, chosen in one place (openCaptureDevice):
// - on a sound server, a record stream of our own on the server's client
//   library (PipeWire is reached the same way through pipewire-pulse): the
//   server hands over what its source produced, and our thread reads it at
//   the spacing the recording wants (pulse_capture.h);
// - SDL's capture device for every other driver (disk, ALSA), and where the
//   server cannot be reached or refuses the stream; on a server driver its
//   reads are paced (capture_pacing.h).
// SONAVELL_CAPTURE=sdl in the environment forces SDL's device (to compare
// the two on one machine).
//
// Threading: open, pause and close from any thread but the device's own;
// the piece function runs on the device's thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/audio/sample_format.h"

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
  // A device the user chose, and no other: false for the default device.
  bool chosen = false;
  // Where the chosen device is (devices.h): by the server's stable name for
  // our own stream, by SDL's name for SDL's device; a backend without its
  // name for it opens nothing.
  std::optional<std::string> serverName;
  std::optional<std::string> sdlName;
  size_t pieceFrames = 0;   // about 20 ms
  size_t blockFrames = 0;   // 100 ms
  bool eachPiece = false;   // as AfterPiece::eachPiece, from the start
  bool ownStream = false;   // on the server's client library, where it can be
  bool pacedReads = false;  // SDL's reads spaced to the block (or piece) time
};

// Opens the device and starts delivery at once. Null when it cannot open.
std::unique_ptr<CaptureDevice> openCaptureDevice(const CaptureRequest& request, PieceFunction piece,
                                                 void* user);

}  // namespace sonavell::audio
