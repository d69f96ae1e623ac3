// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/audio/pulse/pulse_output.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <optional>

#include "platform/audio/pulse/pulse_lease.h"

namespace sonavell::audio {

namespace {

// The server asks for a period at a time, and the thread wakes once for
// each: every wake-up costs about as much as mixing a period, so the period
// is as long as the delay allows. The delay is the stream's whole latency:
// the server gives the sink's buffer (latency - 2 periods) / 2 of it and
// keeps the rest queued, so it has latency - period left when it asks, which
// is what rides out a busy machine's late wake-up (with 20 ms left a heavily
// loaded machine let it run dry now and then). Periods of 20 ms within 50 ms
// cost the live monitor about a sixth less CPU than 15 within 40 did (50
// wake-ups a second instead of 64), for 10 ms more delay; the sink keeps the
// same 5 ms, and 30 ms are left when the server asks.
constexpr size_t periodMs = 20;
constexpr size_t latencyMs = 50;

constexpr size_t frameBytes = 2 * sizeof(float);

class PulseOutput final : public OutputBackend {
 public:
  PulseOutput(DWORD rate, MixFunction mix) : mix_(mix) { setRate(rate); }
  ~PulseOutput() override { close(); }

  bool open(const char* sinkDescription, bool sinkRate);
  void close() override;
  size_t periodFrames() const override { return periodFrames_; }
  const char* name() const override { return "pulse"; }
  DWORD rate() const override { return rate_; }
  uint64_t underflows() const override { return underflows_.load(std::memory_order_relaxed); }
  bool gone() const override { return gone_.load(std::memory_order_acquire); }

 private:
  struct Sink {
    std::string name;
    DWORD rate = 0;
  };
  // The sink of that description, or the default sink for null.
  std::optional<Sink> findSink(PulseConnection::Waiter& server, const char* description);
  void setRate(DWORD rate) {
    rate_ = rate;
    periodFrames_ = std::max<size_t>(rate * periodMs / 1000, 64);
  }
  bool connectStream(PulseConnection::Waiter& server, const char* sink);

  static void onStreamState(pa_stream* stream, void* self);
  static void onWrite(pa_stream* stream, size_t bytes, void* self);
  static void onUnderflow(pa_stream* stream, void* self);

  MixFunction mix_;
  // Set while opening, before the stream starts.
  size_t periodFrames_ = 0;
  DWORD rate_ = 0;
  PulseLease server_;
  pa_stream* stream_ = nullptr;
  std::atomic<uint64_t> underflows_{0};
  std::atomic<bool> gone_{false};
};

void PulseOutput::onStreamState(pa_stream* stream, void* self) {
  auto* me = static_cast<PulseOutput*>(self);
  // The sink went away (the server kills its streams), or the server.
  if (!PA_STREAM_IS_GOOD(pa_stream_get_state(stream)))
    me->gone_.store(true, std::memory_order_release);
  me->server_->signal();
}

// Runs on the loop's thread under its lock, so close() cannot overtake it.
void PulseOutput::onWrite(pa_stream* stream, size_t bytes, void* self) {
  auto* me = static_cast<PulseOutput*>(self);
  me->server_->requestCame(PulseConnection::Clock::now());
  while (bytes >= frameBytes) {
    void* data = nullptr;
    size_t length = bytes;
    if (pa_stream_begin_write(stream, &data, &length) < 0 || data == nullptr) return;
    length = std::min(length, bytes) / frameBytes * frameBytes;
    if (length == 0) {
      pa_stream_cancel_write(stream);
      return;
    }
    me->mix_(static_cast<float*>(data), length / frameBytes);
    if (pa_stream_write(stream, data, length, nullptr, 0, PA_SEEK_RELATIVE) < 0) return;
    bytes -= length;
  }
}

void PulseOutput::onUnderflow(pa_stream*, void* self) {
  static_cast<PulseOutput*>(self)->underflows_.fetch_add(1, std::memory_order_relaxed);
}

std::optional<PulseOutput::Sink> PulseOutput::findSink(PulseConnection::Waiter& server,
                                                       const char* description) {
  struct Search {
    PulseConnection* server;
    const char* description;
    std::optional<Sink> sink;
  } search{&*server_, description, std::nullopt};
  const auto found = [](pa_context*, const pa_sink_info* info, int last, void* user) {
    auto* s = static_cast<Search*>(user);
    if (last == 0 && info != nullptr && !s->sink &&
        (s->description == nullptr ||
         (info->description != nullptr && std::string(info->description) == s->description)))
      s->sink = Sink{info->name, info->sample_spec.rate};
    if (last != 0) s->server->signal();
  };
  pa_context* context = server_->context();
  if (!server.finish(
          description == nullptr
              ? pa_context_get_sink_info_by_name(context, "@DEFAULT_SINK@", found, &search)
              : pa_context_get_sink_info_list(context, found, &search)))
    return std::nullopt;
  return search.sink;
}

bool PulseOutput::connectStream(PulseConnection::Waiter& server, const char* sink) {
  const pa_sample_spec layout{PA_SAMPLE_FLOAT32NE, rate_, 2};
  stream_ = pa_stream_new(server_->context(), "Playback", &layout, nullptr);
  if (stream_ == nullptr) return false;
  pa_stream_set_state_callback(stream_, onStreamState, this);
  pa_stream_set_write_callback(stream_, onWrite, this);
  pa_stream_set_underflow_callback(stream_, onUnderflow, this);
  // With the latency adjusted, tlength is the stream's whole latency (see
  // latencyMs) and minreq how much the server asks for at a time.
  const auto period = static_cast<uint32_t>(periodFrames_ * frameBytes);
  const auto latency = static_cast<uint32_t>(
      std::max<size_t>(rate_ * latencyMs / 1000, 2 * periodFrames_) * frameBytes);
  pa_buffer_attr attributes{};
  attributes.maxlength = static_cast<uint32_t>(-1);
  attributes.tlength = latency;
  attributes.prebuf = static_cast<uint32_t>(-1);
  attributes.minreq = period;
  attributes.fragsize = static_cast<uint32_t>(-1);
  return pa_stream_connect_playback(stream_, sink, &attributes, PA_STREAM_ADJUST_LATENCY, nullptr,
                                    nullptr) >= 0 &&
         server.ready(stream_);
}

bool PulseOutput::open(const char* sinkDescription, bool sinkRate) {
  // The thread that mixes is raised as SDL raises its own output threads.
  if (!PulseLease::take(server_, PulseRole::output, ThreadPriority::timeCritical)) return false;
  PulseConnection::Waiter server(*server_);
  const std::optional<Sink> sink = findSink(server, sinkDescription);
  // A default sink the server cannot name still plays: the server picks.
  bool ok = sink.has_value() || sinkDescription == nullptr;
  if (ok && sinkRate && sink && sink->rate >= 8000 && sink->rate <= 384000) setRate(sink->rate);
  ok = ok && connectStream(server, sinkDescription != nullptr ? sink->name.c_str() : nullptr);
  // A capture on the same connection wakes the thread for these requests,
  // and reads what came for it in the same wake-up.
  if (ok) server->expectRequests(std::chrono::microseconds(periodFrames_ * 1000000 / rate_));
  return ok;
}

void PulseOutput::close() {
  if (!server_) return;
  server_->lock();
  server_->noRequests();
  server_->closeStream(stream_);
  server_->unlock();
  server_.release();
}

}  // namespace

std::unique_ptr<OutputBackend> openPulseOutput(const char* sinkDescription, DWORD rate,
                                               MixFunction mix, bool sinkRate) {
  auto output = std::make_unique<PulseOutput>(rate, mix);
  if (!output->open(sinkDescription, sinkRate)) return nullptr;
  return output;
}

}  // namespace sonavell::audio
