// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "recorder/take.h"

#include <optional>

#include "platform/runtime_client.h"
#include "recorder/take_buffer.h"
#include "recorder/take_limit.h"

namespace sonavell::recorder::take {
namespace {

// Reserves nothing until the first recording starts.
std::optional<recorder::TakeBuffer>& slot() {
  static std::optional<recorder::TakeBuffer> take{std::in_place};
  return take;
}

recorder::TakeBuffer& buffer() { return *slot(); }

// Made-up limits of a test; the system's own, read afresh at each take, when
// there are none.
std::optional<recorder::MemorySources>& madeUpSources() {
  static std::optional<recorder::MemorySources> sources;
  return sources;
}

// What an earlier, longer take left past a completed one goes back to the
// system in steps this large, each posted after the last, so the window
// thread is never held long and the stop itself returns at once.
constexpr size_t kGiveBackStep = size_t{8} << 20;
// Chains of steps begun so far: a step stops when a later chain has begun.
uint32_t chains = 0;  // window thread

void giveBackStep(uint32_t chain) {
  if (chain != chains) return;
  if (buffer().giveBackSome(kGiveBackStep)) rt().post([chain] { giveBackStep(chain); });
}

}  // namespace

void empty(bool reserveNow) {
  buffer().watchMemory(recorder::MemoryRoom::open(
      madeUpSources() ? *madeUpSources() : recorder::MemorySources::ofThisProcess()));
  buffer().empty(reserveNow);
}
void setFrameBytes(uint32_t bytes) { buffer().setFrameBytes(bytes); }
bool append(const void* bytes, uint32_t length) { return buffer().append(bytes, length); }
uint32_t length() { return buffer().length(); }
TakeFull fullBecause() { return buffer().fullBecause(); }
const uint8_t* data() { return buffer().data(); }

void complete(uint32_t sampleRate, uint16_t bitsPerSample, uint16_t channels) {
  buffer().complete(sampleRate, bitsPerSample, channels);
}

void giveBackLater() {
  const uint32_t chain = ++chains;
  rt().post([chain] { giveBackStep(chain); });
}

void release() { buffer().release(); }

void setSampleByteLimit(uint32_t sampleByteLimit) {
  slot().reset();
  slot().emplace(sampleByteLimit ? sampleByteLimit : recorder::kTakeMaxSampleBytes);
}

void setMemorySources(const recorder::MemorySources& sources) { madeUpSources() = sources; }
void useSystemMemorySources() { madeUpSources().reset(); }

}  // namespace sonavell::recorder::take
