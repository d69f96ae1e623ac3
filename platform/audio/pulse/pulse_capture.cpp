// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/audio/pulse/pulse_capture.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <optional>
#include <string>

#include "platform/audio/pulse/pulse_lease.h"

namespace sonavell::audio {

namespace {

using Clock = PulseConnection::Clock;

// How the reads are spaced. The recording wants each block as soon as it is
// complete, and with a live monitor each piece's worth as well. The server
// sends pieces of its own size: a monitor follows its sink, which another
// client may hold at a few milliseconds whatever we ask for. Reading each as
// it comes wakes the thread for every one, so when they are small beside
// what is wanted, the thread waits after a read before it goes back to the
// socket, and then reads what came meanwhile at once: until the block is
// complete and one more of the server's pieces has surely come (the one
// that completes it), or with a monitor a piece's time if the block ends
// later. Pieces about as large as what is wanted (a source at the latency
// asked for) are read as they come. The pieces are judged by the largest of
// late, since the server splits some in two.
Clock::duration waitAfterRead(Clock::duration wanted, Clock::duration toBlock,
                              Clock::duration largestPiece) {
  if (largestPiece * 4 >= wanted * 3) return Clock::duration::zero();
  return toBlock <= wanted ? toBlock + largestPiece : wanted;
}

// With a live monitor the server is asked for fragments of this much: the
// monitor hears a sound no sooner than the fragment it came in is complete.
// At the recording's 20 ms pieces a click came back 12 ms later at worst
// than at 5 ms (31 ms beside 19 ms on the server suite's echo), for a
// quarter of the wake-ups; the tap hears whatever the server sends, so the
// callback's blocks are the same either way.
constexpr size_t monitorFragmentMs = 5;

// Lets an operation go on without waiting for it (none: the call failed,
// and the stream goes on as it was).
void forget(pa_operation* operation) {
  if (operation != nullptr) pa_operation_unref(operation);
}

pa_sample_format_t pulseFormat(SampleType type) {
  switch (type) {
    case SampleType::u8: return PA_SAMPLE_U8;
    case SampleType::s16: return PA_SAMPLE_S16LE;
    case SampleType::f32: return PA_SAMPLE_FLOAT32LE;
  }
  return PA_SAMPLE_S16LE;
}

class PulseCapture final : public CaptureDevice {
 public:
  PulseCapture(const CaptureRequest& request, PieceFunction piece, void* user)
      : piece_(piece),
        user_(user),
        format_(request.format),
        pieceFrames_(request.pieceFrames),
        blockFrames_(request.blockFrames),
        eachPiece_(request.eachPiece) {}
  ~PulseCapture() override { close(); }

  bool open(const CaptureRequest& request);
  void close() override;
  void pause(bool paused) override;
  bool gone() const override { return gone_.load(std::memory_order_acquire); }
  const char* name() const override { return "pulse"; }

 private:
  bool connectStream(PulseConnection::Waiter& server, const char* source);
  // The server sends fragments of the spacing's size (where it can).
  uint32_t fragmentBytes() const {
    return static_cast<uint32_t>(wantedFrames() * format_.frameBytes());
  }
  // What the recording wants at a time: a block, or with a monitor a
  // fragment of its own, no longer than a piece.
  Clock::duration wanted() const { return durationOf(wantedFrames() * format_.frameBytes()); }
  size_t wantedFrames() const {
    if (!eachPiece_) return blockFrames_;
    return std::clamp<size_t>(format_.rate * monitorFragmentMs / 1000, 1, pieceFrames_);
  }
  // Hands over `length` bytes, of the server's or of silence (a hole in
  // what the server has), and follows what the recording wants after them.
  void handOver(const uint8_t* bytes, size_t length);
  void silence(size_t length);
  Clock::duration durationOf(size_t bytes) const {
    return std::chrono::microseconds(static_cast<std::int64_t>(bytes / format_.frameBytes()) *
                                     1000000 / format_.rate);
  }

  static void onStreamState(pa_stream* stream, void* self);
  static void onRead(pa_stream* stream, size_t bytes, void* self);

  const PieceFunction piece_;
  void* const user_;
  const Format format_;
  const size_t pieceFrames_;
  const size_t blockFrames_;
  PulseLease server_;
  pa_stream* stream_ = nullptr;
  bool eachPiece_;                  // the loop's thread's while open
  size_t framesToBlock_ = 0;        // the loop's thread's: as the recording last said
  Clock::duration largestPiece_{};  // the loop's thread's: of late, fading by an eighth a read
  std::atomic<bool> gone_{false};
};

bool PulseCapture::connectStream(PulseConnection::Waiter& server, const char* source) {
  const pa_sample_spec layout{pulseFormat(format_.type), format_.rate,
                              static_cast<uint8_t>(format_.channels)};
  if (!pa_sample_spec_valid(&layout)) return false;
  stream_ = pa_stream_new(server_->context(), "Capture", &layout, nullptr);
  if (stream_ == nullptr) return false;
  pa_stream_set_state_callback(stream_, onStreamState, this);
  pa_stream_set_read_callback(stream_, onRead, this);
  // With the latency adjusted, the source runs at the fragment's latency
  // where it can (a monitor follows its sink), and the server sends each
  // fragment once it is there.
  pa_buffer_attr attributes{};
  attributes.maxlength = static_cast<uint32_t>(-1);
  attributes.fragsize = fragmentBytes();
  // A chosen source that goes away ends the stream, as the server would
  // otherwise move it to another source and the take would go on from a
  // device nobody chose; the watcher opens the chosen one again once it is
  // back. The default source may move: it follows the server's default.
  const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY |
                                                    (source != nullptr ? PA_STREAM_DONT_MOVE : 0));
  return pa_stream_connect_record(stream_, source, &attributes, flags) >= 0 &&
         server.ready(stream_);
}

bool PulseCapture::open(const CaptureRequest& request) {
  if (request.chosen && !request.serverName) return false;
  // The capture thread is raised as SDL raises its own capture threads.
  if (!PulseLease::take(server_, PulseRole::capture, ThreadPriority::high)) return false;
  PulseConnection::Waiter server(*server_);
  // A capture closed on this connection before ended its spacing for good.
  server->allowSpacing();
  // The chosen source by its stable name, which no other source has: one
  // that is not there fails the stream.
  return connectStream(server, request.serverName ? request.serverName->c_str() : nullptr);
}

void PulseCapture::close() {
  if (!server_) return;
  server_->lock();
  server_->endSpacing();
  server_->closeStream(stream_);
  server_->unlock();
  server_.release();
}

void PulseCapture::pause(bool paused) {
  server_->lock();
  if (paused) server_->endSpacing();
  // A corked stream gets nothing from the server; what was on its way when
  // the pause came was captured before it, and the recording drops it.
  if (stream_ != nullptr) forget(pa_stream_cork(stream_, paused ? 1 : 0, nullptr, nullptr));
  if (!paused) server_->allowSpacing();
  server_->unlock();
}

void PulseCapture::onStreamState(pa_stream* stream, void* self) {
  auto* me = static_cast<PulseCapture*>(self);
  // The source went away (the server kills its streams), or the server.
  if (!PA_STREAM_IS_GOOD(pa_stream_get_state(stream)))
    me->gone_.store(true, std::memory_order_release);
  me->server_->signal();
}

void PulseCapture::onRead(pa_stream* stream, size_t readable, void* self) {
  auto* me = static_cast<PulseCapture*>(self);
  const Clock::time_point arrived = Clock::now();
  me->largestPiece_ -= me->largestPiece_ / 8;
  // Read what the server says is there and no further: a last look that
  // finds nothing would cost the library a system call for each piece.
  for (size_t taken = 0; taken < readable;) {
    const void* data = nullptr;
    size_t length = 0;
    if (pa_stream_peek(stream, &data, &length) < 0 || length == 0) break;
    taken += length;
    me->largestPiece_ = std::max(me->largestPiece_, me->durationOf(length));
    if (data != nullptr)
      me->handOver(static_cast<const uint8_t*>(data), length);
    else
      me->silence(length);
    pa_stream_drop(stream);
  }
  const Clock::duration wait =
      waitAfterRead(me->wanted(), me->durationOf(me->framesToBlock_ * me->format_.frameBytes()),
                    me->largestPiece_);
  if (wait > Clock::duration::zero()) me->server_->spaceUntil(arrived + wait);
}

void PulseCapture::handOver(const uint8_t* bytes, size_t length) {
  const AfterPiece after = piece_(user_, bytes, length);
  framesToBlock_ = after.framesToBlock;
  if (after.eachPiece == eachPiece_ || stream_ == nullptr) return;
  // A live monitor began or ended: the server is asked for fragments of
  // the new size (the reads' spacing follows at once).
  eachPiece_ = after.eachPiece;
  pa_buffer_attr attributes{};
  attributes.maxlength = static_cast<uint32_t>(-1);
  attributes.fragsize = fragmentBytes();
  forget(pa_stream_set_buffer_attr(stream_, &attributes, nullptr, nullptr));
}

void PulseCapture::silence(size_t length) {
  // The server had nothing for this stretch; the recording keeps its time.
  const uint8_t quiet = format_.type == SampleType::u8 ? 0x80 : 0;
  uint8_t zeros[4096];
  std::memset(zeros, quiet, sizeof zeros);
  const size_t step = sizeof zeros / format_.frameBytes() * format_.frameBytes();
  for (size_t done = 0; done < length;) {
    const size_t n = std::min(step, length - done);
    handOver(zeros, n);
    done += n;
  }
}

}  // namespace

std::unique_ptr<CaptureDevice> openPulseCapture(const CaptureRequest& request, PieceFunction piece,
                                                void* user) {
  auto device = std::make_unique<PulseCapture>(request, piece, user);
  if (!device->open(request)) return nullptr;
  return device;
}

}  // namespace sonavell::audio
