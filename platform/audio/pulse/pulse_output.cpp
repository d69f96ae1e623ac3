// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/audio/pulse/pulse_output.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <optional>

#include "platform/audio/core/output_mixer.h"
#include "platform/audio/pulse/pulse_lease.h"

namespace sonavell::audio {

namespace {

// The server asks for a period at a time, and the thread wakes once for
// each. The delay is the stream's whole latency: the server gives the sink's
// buffer (latency - 2 periods) / 2 of it and keeps the rest queued, so it
// has latency - period left when it asks, which is what rides out a late
// wake-up. Two settings, switched while the stream plays:
// - while a live monitor is in the mix it hears all of that latency: at 20
//   ms periods within 50 ms a click came back 59 ms after it was played, at
//   5 within 15 ms 19 ms after, as near as the server's own loopback at 20
//   ms (bench_audio_monitor_tap); 10 within 20 ms came back at 39 ms, as the
//   null sink then settles on a longer latency of its own. The thread wakes
//   200 times a second for it, and 10 ms are left when the server asks;
// - otherwise (a preview, a stream filled ahead) nobody hears the delay:
//   periods of 20 ms within 50 ms wake the thread 50 times a second, every
//   wake-up costing about as much as mixing a period, and leave 30 ms when
//   the server asks (with 20 ms left a heavily loaded machine let it run dry
//   now and then).
// On a busy machine the thread is sometimes woken later than the 10 ms a
// live monitor leaves, and the server runs dry: every time it does, the
// listener hears a gap. Each time it ran dry while the monitor plays, the
// monitor's latency grows by a step, up to a bound, so a machine that keeps
// waking the thread late is met with a margin it can keep, rather than a
// break every few seconds (with every core loaded the server ran dry 4-13
// times in 25 s, about one break each). It stays there while the monitor
// plays: a delay that moves back and forth is heard as much as a break. A
// quiet machine never runs dry, and keeps the shortest. What the server
// reports in the first requests after the switch to the monitor's
// buffering is the switch's own, not the machine's, and is not counted.
struct Buffering {
  size_t periodMs;
  size_t latencyMs;
};
constexpr Buffering forMonitor{5, 15};
constexpr Buffering forPlayback{20, 50};
constexpr size_t monitorStepMs = 5;
constexpr size_t monitorMostMs = 40;
constexpr uint64_t settlingRequests = 20;

constexpr size_t frameBytes = 2 * sizeof(float);

class PulseOutput final : public OutputBackend {
 public:
  PulseOutput(DWORD rate, MixFunction mix) : mix_(mix) { setRate(rate); }
  ~PulseOutput() override { close(); }

  bool open(const char* sinkDescription, bool sinkRate);
  void close() override;
  // A live monitor's: the push stream holds its fill by the periods it is
  // played in, and the output plays in these while one is in the mix.
  size_t periodFrames() const override { return framesOf(forMonitor.periodMs); }
  const char* name() const override { return "pulse"; }
  DWORD rate() const override { return rate_; }
  uint64_t underflows() const override { return underflows_.load(std::memory_order_relaxed); }
  size_t monitorLatencyMs() const override {
    return monitorLatencyMs_.load(std::memory_order_relaxed);
  }
  bool gone() const override { return gone_.load(std::memory_order_acquire); }

 private:
  struct Sink {
    std::string name;
    DWORD rate = 0;
  };
  // The sink of that description, or the default sink for null.
  std::optional<Sink> findSink(PulseConnection::Waiter& server, const char* description);
  void setRate(DWORD rate) { rate_ = rate; }
  size_t framesOf(size_t ms) const { return std::max<size_t>(rate_ * ms / 1000, 64); }
  pa_buffer_attr attributes(const Buffering& buffering) const;
  bool connectStream(PulseConnection::Waiter& server, const char* sink);
  // On the loop's thread, after each mix: the buffering follows whether a
  // live monitor is in the mix now.
  void followMix(pa_stream* stream);
  // On the loop's thread: asks the server for `buffering`.
  void ask(pa_stream* stream, const Buffering& buffering);
  // On the loop's thread: queues `frames` of silence on the server.
  void queueSilence(pa_stream* stream, size_t frames);

  static void onStreamState(pa_stream* stream, void* self);
  static void onWrite(pa_stream* stream, size_t bytes, void* self);
  static void onUnderflow(pa_stream* stream, void* self);

  MixFunction mix_;
  // Set while opening, before the stream starts.
  DWORD rate_ = 0;
  bool forMonitor_ = false;  // the loop's thread's once the stream runs
  // The loop's thread's: requests served since the switch to the monitor's
  // buffering (counted up to settlingRequests).
  uint64_t monitorRequests_ = 0;
  // Written on the loop's thread alone.
  std::atomic<size_t> monitorLatencyMs_{forMonitor.latencyMs};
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
  me->followMix(stream);
}

void PulseOutput::followMix(pa_stream* stream) {
  const bool monitor = liveMonitorInMix();
  if (monitor && monitorRequests_ < settlingRequests) ++monitorRequests_;
  if (monitor == forMonitor_) return;
  forMonitor_ = monitor;
  // A monitor that starts again starts at the shortest.
  monitorRequests_ = 0;
  monitorLatencyMs_.store(forMonitor.latencyMs, std::memory_order_relaxed);
  ask(stream, monitor ? forMonitor : forPlayback);
}

void PulseOutput::ask(pa_stream* stream, const Buffering& buffering) {
  const pa_buffer_attr wanted = attributes(buffering);
  if (pa_operation* o = pa_stream_set_buffer_attr(stream, &wanted, nullptr, nullptr))
    pa_operation_unref(o);
  server_->expectRequests(std::chrono::microseconds(framesOf(buffering.periodMs) * 1000000 / rate_));
}

void PulseOutput::onUnderflow(pa_stream* stream, void* self) {
  auto* me = static_cast<PulseOutput*>(self);
  me->underflows_.fetch_add(1, std::memory_order_relaxed);
  if (!me->forMonitor_ || me->monitorRequests_ < settlingRequests) return;
  const size_t now = me->monitorLatencyMs_.load(std::memory_order_relaxed);
  if (now >= monitorMostMs) return;
  const size_t wider = std::min(now + monitorStepMs, monitorMostMs);
  me->monitorLatencyMs_.store(wider, std::memory_order_relaxed);
  me->ask(stream, {forMonitor.periodMs, wider});
  // The server now keeps that much more queued. Were it taken from the mix,
  // the monitor's queue would fall by as much at once, which its fill reads
  // as a clock that drifted, and answers with a change of pitch: it is
  // silence instead, heard as part of the gap the listener just heard.
  me->queueSilence(stream, me->framesOf(wider - now));
}

void PulseOutput::queueSilence(pa_stream* stream, size_t frames) {
  size_t bytes = frames * frameBytes;
  while (bytes >= frameBytes) {
    void* data = nullptr;
    size_t length = bytes;
    if (pa_stream_begin_write(stream, &data, &length) < 0 || data == nullptr) return;
    length = std::min(length, bytes) / frameBytes * frameBytes;
    if (length == 0) {
      pa_stream_cancel_write(stream);
      return;
    }
    std::memset(data, 0, length);
    if (pa_stream_write(stream, data, length, nullptr, 0, PA_SEEK_RELATIVE) < 0) return;
    bytes -= length;
  }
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

pa_buffer_attr PulseOutput::attributes(const Buffering& buffering) const {
  // With the latency adjusted, tlength is the stream's whole latency and
  // minreq how much the server asks for at a time.
  const size_t period = framesOf(buffering.periodMs);
  pa_buffer_attr out{};
  out.maxlength = static_cast<uint32_t>(-1);
  out.tlength = static_cast<uint32_t>(
      std::max(framesOf(buffering.latencyMs), 2 * period) * frameBytes);
  out.prebuf = static_cast<uint32_t>(-1);
  out.minreq = static_cast<uint32_t>(period * frameBytes);
  out.fragsize = static_cast<uint32_t>(-1);
  return out;
}

bool PulseOutput::connectStream(PulseConnection::Waiter& server, const char* sink) {
  const pa_sample_spec layout{PA_SAMPLE_FLOAT32NE, rate_, 2};
  stream_ = pa_stream_new(server_->context(), "Playback", &layout, nullptr);
  if (stream_ == nullptr) return false;
  pa_stream_set_state_callback(stream_, onStreamState, this);
  pa_stream_set_write_callback(stream_, onWrite, this);
  pa_stream_set_underflow_callback(stream_, onUnderflow, this);
  const pa_buffer_attr buffering = attributes(forPlayback);
  return pa_stream_connect_playback(stream_, sink, &buffering, PA_STREAM_ADJUST_LATENCY, nullptr,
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
  if (ok)
    server->expectRequests(
        std::chrono::microseconds(framesOf(forPlayback.periodMs) * 1000000 / rate_));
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
