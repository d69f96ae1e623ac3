// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/audio/core/handles.h"

#include <array>
#include <mutex>
#include <unordered_map>

namespace sonavell::audio {

namespace {

std::mutex tableMutex;
std::unordered_map<DWORD, std::shared_ptr<Channel>>& table() {
  static std::unordered_map<DWORD, std::shared_ptr<Channel>> channels;
  return channels;
}
DWORD lastHandle = 0;  // guarded by tableMutex

DWORD nextHandleLocked() {
  // After 2^32 - 1 handles the space is spent; refusing beats reusing.
  if (lastHandle == 0xFFFFFFFFu) return 0;
  return ++lastHandle;
}

// The capture callback looks up the live monitor on every block, and the
// window thread takes the table's lock on every tick: so each thread
// remembers the channels it met last, and takes the lock only for a handle
// it has not met. Since a handle never names another channel, a remembered
// one is right for as long as that channel is still in the table, which the
// channel itself tells without a lock.
struct Remembered {
  DWORD handle = 0;
  std::weak_ptr<Channel> channel;
};
constexpr size_t rememberedPerThread = 8;
thread_local std::array<Remembered, rememberedPerThread> remembered;

Remembered& slotOf(DWORD handle) { return remembered[handle % rememberedPerThread]; }

}  // namespace

DWORD registerChannel(std::shared_ptr<Channel> channel) {
  if (!channel) return 0;
  std::lock_guard lock(tableMutex);
  const DWORD handle = nextHandleLocked();
  if (handle == 0) return 0;
  channel->setHandle(handle);
  channel->setInTable(true);
  table().emplace(handle, std::move(channel));
  return handle;
}

std::shared_ptr<Channel> findChannel(DWORD handle) {
  if (handle == 0) return nullptr;
  Remembered& slot = slotOf(handle);
  if (slot.handle == handle) {
    std::shared_ptr<Channel> channel = slot.channel.lock();
    return channel && channel->inTable() ? channel : nullptr;
  }
  std::shared_ptr<Channel> channel;
  {
    std::lock_guard lock(tableMutex);
    auto it = table().find(handle);
    if (it == table().end()) return nullptr;
    channel = it->second;
  }
  slot = Remembered{handle, channel};
  return channel;
}

std::shared_ptr<Channel> unregisterChannel(DWORD handle) {
  std::lock_guard lock(tableMutex);
  auto it = table().find(handle);
  if (it == table().end()) return nullptr;
  auto channel = std::move(it->second);
  channel->setInTable(false);
  table().erase(it);
  return channel;
}

DWORD newHandle() {
  std::lock_guard lock(tableMutex);
  return nextHandleLocked();
}

namespace testing {
std::unique_lock<std::mutex> holdHandleTable() { return std::unique_lock(tableMutex); }
}  // namespace testing

}  // namespace sonavell::audio
