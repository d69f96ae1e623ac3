// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// What every channel (a recording, a push stream, a memory stream) offers the
// calls on channels. Channels live in the handle table as shared pointers, so
// a call that found one keeps it alive while another thread frees it.
#pragma once

#include <atomic>
#include <optional>

#include "platform/audio.h"
#include "platform/audio/core/history.h"
#include "platform/audio/core/sample_format.h"

namespace sonavell::audio {

enum class ChannelKind : DWORD { recording = 1, pushStream = 2, memoryStream = 3 };

class Channel {
 public:
  Channel(ChannelKind kind, Format format)
      : kind_(kind), format_(format), history_(format.channels) {}
  virtual ~Channel() = default;
  Channel(const Channel&) = delete;
  Channel& operator=(const Channel&) = delete;

  ChannelKind kind() const { return kind_; }
  const Format& format() const { return format_; }
  const History& history() const { return history_; }

  DWORD handle() const { return handle_.load(std::memory_order_acquire); }
  void setHandle(DWORD h) { handle_.store(h, std::memory_order_release); }
  // Whether the handle table still holds the channel: set and cleared by the
  // table, read by a lookup that remembered the channel from before.
  bool inTable() const { return inTable_.load(std::memory_order_acquire); }
  void setInTable(bool in) { inTable_.store(in, std::memory_order_release); }

  virtual bool play(bool restart) = 0;
  virtual bool pause() = 0;
  // Whether what the history holds is what is heard (or captured) now.
  virtual bool live() const = 0;
  virtual std::optional<QWORD> positionBytes() const = 0;
  virtual std::optional<QWORD> lengthBytes() const = 0;

 protected:
  History& writableHistory() { return history_; }

 private:
  const ChannelKind kind_;
  const Format format_;
  History history_;
  std::atomic<DWORD> handle_{0};
  std::atomic<bool> inTable_{false};
};

}  // namespace sonavell::audio
