/*
 * Keeps the table from handles to shared channels and deals out new handles, all under one mutex.
 * Registered channels and newHandle() draw on one rising counter, so no number is given twice.
 * Zero means failure.
 */
#include "platform/audio/handles.h"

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

}  // namespace

DWORD registerChannel(std::shared_ptr<Channel> channel) {
  if (!channel) return 0;
  std::lock_guard lock(tableMutex);
  const DWORD handle = nextHandleLocked();
  if (handle == 0) return 0;
  // Set before the table holds the channel, so a thread that finds it sees its handle.
  channel->setHandle(handle);
  table().emplace(handle, std::move(channel));
  return handle;
}

std::shared_ptr<Channel> findChannel(DWORD handle) {
  std::lock_guard lock(tableMutex);
  auto it = table().find(handle);
  return it == table().end() ? nullptr : it->second;
}

// Of two threads removing the same handle, only the first gets the channel; the other gets null.
std::shared_ptr<Channel> unregisterChannel(DWORD handle) {
  std::lock_guard lock(tableMutex);
  auto it = table().find(handle);
  if (it == table().end()) return nullptr;
  auto channel = std::move(it->second);
  table().erase(it);
  return channel;
}

DWORD newHandle() {
  std::lock_guard lock(tableMutex);
  return nextHandleLocked();
}

}  // namespace sonavell::audio
