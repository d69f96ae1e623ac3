// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/audio/pipewire/pipewire_output.h"

#include <pipewire/extensions/metadata.h>
#include <pipewire/pipewire.h>
#include <spa/param/audio/format-utils.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/audio/core/output_mixer.h"

namespace sonavell::audio {

namespace {

// The graph's cycle the stream asks for, in frames at 48000 Hz (the graph
// runs the shortest cycle any of its nodes asks for):
// - while a live monitor is in the mix, 256: what pipewire-pulse gives its
//   own streams at the shortest (its pulse.min.quantum), so the graph runs no
//   faster for us than for a capture through it, and the data thread wakes
//   188 times a second;
// - otherwise (a preview, a stream filled ahead) nobody hears the delay:
//   1024, the graph's own default cycle.
constexpr uint32_t monitorCycle = 256;
constexpr uint32_t playbackCycle = 1024;
constexpr uint32_t cycleRate = 48000;

constexpr size_t frameBytes = 2 * sizeof(float);

// How long one answer of the daemon is waited for: the library's bound for
// one wait on a sound server.
constexpr int64_t answerNs = 3'000'000'000;

struct Sink {
  uint32_t id = 0;
  std::string name;
  std::string description;
  DWORD rate = 0;
};

// The value of "name" in a metadata value such as {"name":"test_sink"}.
std::string nameIn(const char* json) {
  if (json == nullptr) return {};
  const std::string value(json);
  const auto key = value.find("\"name\"");
  if (key == std::string::npos) return {};
  const auto open = value.find('"', value.find(':', key));
  if (open == std::string::npos) return {};
  const auto close = value.find('"', open + 1);
  if (close == std::string::npos) return {};
  return value.substr(open + 1, close - open - 1);
}

DWORD rateIn(const char* text) {
  if (text == nullptr) return 0;
  char* end = nullptr;
  const long rate = std::strtol(text, &end, 10);
  return end != text && rate >= 8000 && rate <= 384000 ? static_cast<DWORD>(rate) : 0;
}

void initOnce() {
  static std::once_flag once;
  std::call_once(once, [] { pw_init(nullptr, nullptr); });
}

class PipeWireOutput final : public OutputBackend {
 public:
  PipeWireOutput(DWORD rate, MixFunction mix) : mix_(mix), rate_(rate) {}
  ~PipeWireOutput() override { close(); }

  bool open(const char* sinkDescription, bool sinkRate);
  void close() override;
  // A live monitor's: the push stream holds its fill by the cycles it is
  // played in, and the output plays in these while one is in the mix.
  size_t periodFrames() const override { return framesOf(monitorCycle); }
  const char* name() const override { return "pipewire"; }
  DWORD rate() const override { return rate_; }
  bool gone() const override { return gone_.load(std::memory_order_acquire); }

 private:
  size_t framesOf(uint32_t cycle) const {
    return std::max<size_t>(static_cast<size_t>(rate_) * cycle / cycleRate, 16);
  }
  std::string latencyOf(uint32_t cycle) const {
    return std::to_string(framesOf(cycle)) + "/" + std::to_string(rate_);
  }
  // Under the loop's lock: waits until `done()` or the bound; false on the bound.
  template <typename Done>
  bool await(Done done);
  // Under the loop's lock: one round trip to the daemon, so every event it
  // sent before is in.
  bool roundTrip();
  std::optional<Sink> findSink(const char* description);
  bool connectStream(const Sink& sink);
  // On the data thread, after each mix: the cycle follows whether a live
  // monitor is in the mix now.
  void followMix();

  static const pw_core_events& coreEvents();
  static const pw_registry_events& registryEvents();
  static const pw_metadata_events& metadataEvents();
  static const pw_stream_events& streamEvents();
  static void onGlobal(void* self, uint32_t id, uint32_t, const char* type, uint32_t,
                       const spa_dict* props);
  static void onGlobalRemove(void* self, uint32_t id);
  static int onMetadata(void* self, uint32_t subject, const char* key, const char*,
                        const char* value);
  static void onCoreDone(void* self, uint32_t id, int seq);
  static void onCoreError(void* self, uint32_t id, int seq, int res, const char* message);
  static void onStreamState(void* self, pw_stream_state old, pw_stream_state state,
                            const char* error);
  static void onProcess(void* self);
  static int updateLatency(spa_loop*, bool, uint32_t, const void*, size_t, void* self);

  MixFunction mix_;
  // Set while opening, before the stream starts.
  DWORD rate_ = 0;

  pw_thread_loop* loop_ = nullptr;
  pw_context* context_ = nullptr;
  pw_core* core_ = nullptr;
  pw_registry* registry_ = nullptr;
  pw_metadata* defaults_ = nullptr;
  pw_metadata* settings_ = nullptr;
  pw_stream* stream_ = nullptr;
  spa_hook coreListener_{};
  spa_hook registryListener_{};
  spa_hook defaultsListener_{};
  spa_hook settingsListener_{};
  spa_hook streamListener_{};

  // The loop's thread's, read under its lock while opening.
  std::vector<Sink> sinks_;
  std::string defaultSink_;
  DWORD graphRate_ = 0;
  int syncSeq_ = -1;
  int doneSeq_ = -1;
  uint32_t sinkId_ = SPA_ID_INVALID;  // the sink played into, watched for its removal
  bool failed_ = false;               // the daemon said no, or went away

  // The mix runs under mixMutex_, and not once closed_ is set: close() takes
  // it to know no mix runs now or later.
  std::mutex mixMutex_;
  bool closed_ = false;
  bool forMonitor_ = false;  // the data thread's
  std::atomic<bool> gone_{false};
};

const pw_core_events& PipeWireOutput::coreEvents() {
  static const pw_core_events events = [] {
    pw_core_events e{};
    e.version = PW_VERSION_CORE_EVENTS;
    e.done = onCoreDone;
    e.error = onCoreError;
    return e;
  }();
  return events;
}

const pw_registry_events& PipeWireOutput::registryEvents() {
  static const pw_registry_events events = [] {
    pw_registry_events e{};
    e.version = PW_VERSION_REGISTRY_EVENTS;
    e.global = onGlobal;
    e.global_remove = onGlobalRemove;
    return e;
  }();
  return events;
}

const pw_metadata_events& PipeWireOutput::metadataEvents() {
  static const pw_metadata_events events = [] {
    pw_metadata_events e{};
    e.version = PW_VERSION_METADATA_EVENTS;
    e.property = onMetadata;
    return e;
  }();
  return events;
}

const pw_stream_events& PipeWireOutput::streamEvents() {
  static const pw_stream_events events = [] {
    pw_stream_events e{};
    e.version = PW_VERSION_STREAM_EVENTS;
    e.state_changed = onStreamState;
    e.process = onProcess;
    return e;
  }();
  return events;
}

void PipeWireOutput::onGlobal(void* self, uint32_t id, uint32_t, const char* type, uint32_t,
                              const spa_dict* props) {
  auto* me = static_cast<PipeWireOutput*>(self);
  if (props == nullptr) return;
  if (std::strcmp(type, PW_TYPE_INTERFACE_Node) == 0) {
    const char* mediaClass = spa_dict_lookup(props, PW_KEY_MEDIA_CLASS);
    const char* name = spa_dict_lookup(props, PW_KEY_NODE_NAME);
    if (mediaClass == nullptr || name == nullptr || std::strcmp(mediaClass, "Audio/Sink") != 0)
      return;
    const char* description = spa_dict_lookup(props, PW_KEY_NODE_DESCRIPTION);
    me->sinks_.push_back(Sink{id, name, description != nullptr ? description : "",
                              rateIn(spa_dict_lookup(props, "audio.rate"))});
  } else if (std::strcmp(type, PW_TYPE_INTERFACE_Metadata) == 0) {
    const char* which = spa_dict_lookup(props, PW_KEY_METADATA_NAME);
    if (which == nullptr) return;
    const bool defaults = std::strcmp(which, "default") == 0;
    if (!defaults && std::strcmp(which, "settings") != 0) return;
    pw_metadata*& metadata = defaults ? me->defaults_ : me->settings_;
    if (metadata != nullptr) return;
    metadata = static_cast<pw_metadata*>(
        pw_registry_bind(me->registry_, id, PW_TYPE_INTERFACE_Metadata, PW_VERSION_METADATA, 0));
    if (metadata != nullptr)
      pw_metadata_add_listener(metadata, defaults ? &me->defaultsListener_ : &me->settingsListener_,
                               &metadataEvents(), me);
  }
}

void PipeWireOutput::onGlobalRemove(void* self, uint32_t id) {
  auto* me = static_cast<PipeWireOutput*>(self);
  // The sink went away (its server ended, or it was unloaded): the stream
  // would be moved to another sink nobody chose, or left unlinked.
  if (id == me->sinkId_) me->gone_.store(true, std::memory_order_release);
  std::erase_if(me->sinks_, [id](const Sink& s) { return s.id == id; });
}

int PipeWireOutput::onMetadata(void* self, uint32_t subject, const char* key, const char*,
                               const char* value) {
  auto* me = static_cast<PipeWireOutput*>(self);
  if (subject != PW_ID_CORE || key == nullptr) return 0;
  if (std::strcmp(key, "default.audio.sink") == 0) me->defaultSink_ = nameIn(value);
  if (std::strcmp(key, "clock.rate") == 0) me->graphRate_ = rateIn(value);
  return 0;
}

void PipeWireOutput::onCoreDone(void* self, uint32_t id, int seq) {
  auto* me = static_cast<PipeWireOutput*>(self);
  if (id == PW_ID_CORE && seq == me->syncSeq_) {
    me->doneSeq_ = seq;
    pw_thread_loop_signal(me->loop_, false);
  }
}

void PipeWireOutput::onCoreError(void* self, uint32_t id, int, int res, const char*) {
  auto* me = static_cast<PipeWireOutput*>(self);
  // The connection broke (the daemon ended): nothing plays any more.
  if (id == PW_ID_CORE || res == -EPIPE) {
    me->failed_ = true;
    me->gone_.store(true, std::memory_order_release);
  }
  pw_thread_loop_signal(me->loop_, false);
}

void PipeWireOutput::onStreamState(void* self, pw_stream_state, pw_stream_state state,
                                   const char*) {
  auto* me = static_cast<PipeWireOutput*>(self);
  if (state == PW_STREAM_STATE_ERROR) {
    me->failed_ = true;
    me->gone_.store(true, std::memory_order_release);
  }
  pw_thread_loop_signal(me->loop_, false);
}

// On the stream's data thread, once a cycle: the graph asks for what it
// plays now, and gets it mixed at once.
void PipeWireOutput::onProcess(void* self) {
  auto* me = static_cast<PipeWireOutput*>(self);
  pw_buffer* buffer = pw_stream_dequeue_buffer(me->stream_);
  if (buffer == nullptr) return;
  spa_data& data = buffer->buffer->datas[0];
  if (data.data == nullptr) {
    pw_stream_queue_buffer(me->stream_, buffer);
    return;
  }
  size_t frames = data.maxsize / frameBytes;
  if (buffer->requested != 0) frames = std::min<size_t>(frames, buffer->requested);
  {
    std::lock_guard lock(me->mixMutex_);
    if (me->closed_)
      std::memset(data.data, 0, frames * frameBytes);
    else
      me->mix_(static_cast<float*>(data.data), frames);
    if (!me->closed_) me->followMix();
  }
  data.chunk->offset = 0;
  data.chunk->stride = frameBytes;
  data.chunk->size = static_cast<uint32_t>(frames * frameBytes);
  pw_stream_queue_buffer(me->stream_, buffer);
}

void PipeWireOutput::followMix() {
  const bool monitor = liveMonitorInMix();
  if (monitor == forMonitor_) return;
  forMonitor_ = monitor;
  // The stream's properties change on the loop's thread; this one must not
  // wait for it.
  pw_loop_invoke(pw_thread_loop_get_loop(loop_), updateLatency, 0, nullptr, 0, false, this);
}

int PipeWireOutput::updateLatency(spa_loop*, bool, uint32_t, const void*, size_t, void* self) {
  auto* me = static_cast<PipeWireOutput*>(self);
  // Gone already when close() overtook it.
  if (me->stream_ == nullptr) return 0;
  bool monitor;
  {
    std::lock_guard lock(me->mixMutex_);
    monitor = me->forMonitor_;
  }
  const std::string latency = me->latencyOf(monitor ? monitorCycle : playbackCycle);
  const spa_dict_item item = SPA_DICT_ITEM_INIT(PW_KEY_NODE_LATENCY, latency.c_str());
  const spa_dict dict = SPA_DICT_INIT(&item, 1);
  pw_stream_update_properties(me->stream_, &dict);
  return 0;
}

template <typename Done>
bool PipeWireOutput::await(Done done) {
  timespec deadline{};
  pw_thread_loop_get_time(loop_, &deadline, answerNs);
  while (!done()) {
    if (failed_) return false;
    if (pw_thread_loop_timed_wait_full(loop_, &deadline) != 0) return done();
  }
  return true;
}

bool PipeWireOutput::roundTrip() {
  syncSeq_ = pw_core_sync(core_, PW_ID_CORE, syncSeq_);
  return await([this] { return doneSeq_ == syncSeq_; }) && !failed_;
}

std::optional<Sink> PipeWireOutput::findSink(const char* description) {
  registry_ = pw_core_get_registry(core_, PW_VERSION_REGISTRY, 0);
  if (registry_ == nullptr) return std::nullopt;
  pw_registry_add_listener(registry_, &registryListener_, &registryEvents(), this);
  // The first trip brings the globals (and binds the metadata), the second
  // the metadata's properties.
  if (!roundTrip() || !roundTrip()) return std::nullopt;
  for (const Sink& sink : sinks_) {
    if (description != nullptr ? sink.description == description : sink.name == defaultSink_)
      return sink;
  }
  return std::nullopt;
}

bool PipeWireOutput::connectStream(const Sink& sink) {
  const std::string latency = latencyOf(playbackCycle);
  pw_properties* props = pw_properties_new(PW_KEY_MEDIA_TYPE, "Audio", PW_KEY_MEDIA_CATEGORY,
                                           "Playback", PW_KEY_MEDIA_ROLE, "Music", PW_KEY_APP_NAME,
                                           "Sonavell", PW_KEY_NODE_LATENCY, latency.c_str(),
                                           PW_KEY_TARGET_OBJECT, sink.name.c_str(),
                                           // Played into this sink or none: the sink going away
                                           // ends the output, which the library then opens anew, as
                                           // it does on the server's own client library.
                                           PW_KEY_NODE_DONT_RECONNECT, "true", nullptr);
  stream_ = pw_stream_new(core_, "Playback", props);
  if (stream_ == nullptr) return false;
  pw_stream_add_listener(stream_, &streamListener_, &streamEvents(), this);

  uint8_t podBytes[1024];
  spa_pod_builder builder = SPA_POD_BUILDER_INIT(podBytes, sizeof(podBytes));
  spa_audio_info_raw layout{};
  layout.format = SPA_AUDIO_FORMAT_F32;
  layout.rate = rate_;
  layout.channels = 2;
  layout.position[0] = SPA_AUDIO_CHANNEL_FL;
  layout.position[1] = SPA_AUDIO_CHANNEL_FR;
  const spa_pod* params[1] = {spa_format_audio_raw_build(&builder, SPA_PARAM_EnumFormat, &layout)};
  const auto flags = static_cast<pw_stream_flags>(
      PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS | PW_STREAM_FLAG_RT_PROCESS);
  if (pw_stream_connect(stream_, PW_DIRECTION_OUTPUT, PW_ID_ANY, flags, params, 1) < 0)
    return false;
  sinkId_ = sink.id;
  // Ready once the daemon made its node (it then pauses or plays it).
  return await([this] {
    const pw_stream_state state = pw_stream_get_state(stream_, nullptr);
    return state == PW_STREAM_STATE_PAUSED || state == PW_STREAM_STATE_STREAMING;
  });
}

bool PipeWireOutput::open(const char* sinkDescription, bool sinkRate) {
  initOnce();
  loop_ = pw_thread_loop_new("sonavell-pw", nullptr);
  if (loop_ == nullptr) return false;
  // PipeWire's configuration for audio clients: it raises the data thread,
  // which must mix within each cycle of the graph, to real time where the
  // system allows (as the graph's own threads are); at a plain priority a
  // busy machine held it past its cycle now and then, and the sink played
  // the cycle silent.
  context_ = pw_context_new(pw_thread_loop_get_loop(loop_),
                            pw_properties_new(PW_KEY_CONFIG_NAME, "client-rt.conf", nullptr), 0);
  if (context_ == nullptr || pw_thread_loop_start(loop_) < 0) return false;
  pw_thread_loop_lock(loop_);
  bool ok = false;
  // No daemon on this desktop (a PulseAudio one): the connect fails at once.
  core_ = pw_context_connect(context_, nullptr, 0);
  if (core_ != nullptr) {
    pw_core_add_listener(core_, &coreListener_, &coreEvents(), this);
    if (const std::optional<Sink> sink = findSink(sinkDescription)) {
      const DWORD own = sink->rate != 0 ? sink->rate : graphRate_;
      if (sinkRate && own != 0) rate_ = own;
      ok = connectStream(*sink);
    }
  }
  pw_thread_loop_unlock(loop_);
  return ok;
}

void PipeWireOutput::close() {
  if (loop_ == nullptr) return;
  {
    std::lock_guard lock(mixMutex_);
    closed_ = true;
  }
  pw_thread_loop_lock(loop_);
  if (stream_ != nullptr) pw_stream_destroy(stream_);
  stream_ = nullptr;
  if (defaults_ != nullptr) pw_proxy_destroy(reinterpret_cast<pw_proxy*>(defaults_));
  if (settings_ != nullptr) pw_proxy_destroy(reinterpret_cast<pw_proxy*>(settings_));
  if (registry_ != nullptr) pw_proxy_destroy(reinterpret_cast<pw_proxy*>(registry_));
  defaults_ = settings_ = nullptr;
  registry_ = nullptr;
  if (core_ != nullptr) pw_core_disconnect(core_);
  core_ = nullptr;
  pw_thread_loop_unlock(loop_);
  pw_thread_loop_stop(loop_);
  if (context_ != nullptr) pw_context_destroy(context_);
  context_ = nullptr;
  pw_thread_loop_destroy(loop_);
  loop_ = nullptr;
}

}  // namespace

std::unique_ptr<OutputBackend> openPipeWireOutput(const char* sinkDescription, DWORD rate,
                                                  MixFunction mix, bool sinkRate) {
  auto output = std::make_unique<PipeWireOutput>(rate, mix);
  if (!output->open(sinkDescription, sinkRate)) return nullptr;
  return output;
}

}  // namespace sonavell::audio
