// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The handle table: 32-bit handles that count up and are never reused in a
// process, so a zero, stale or made-up handle finds nothing.
//
// Any thread may call these. findChannel() takes the table's lock only the
// first time a thread meets a handle (and again after seven others met
// since), so the capture callback, which looks up the same live monitor on
// every block, does not wait on the window thread.
#pragma once

#include <memory>
#include <mutex>

#include "platform/audio.h"
#include "platform/audio/core/channel.h"

namespace sonavell::audio {

// Registers the channel and gives its new handle (also stored in it); 0 when
// the handle space is used up.
DWORD registerChannel(std::shared_ptr<Channel> channel);

// The channel of a handle, or null.
std::shared_ptr<Channel> findChannel(DWORD handle);

// Takes the channel out of the table; null when the handle names none.
std::shared_ptr<Channel> unregisterChannel(DWORD handle);

// A new handle for something that is not a channel (a sync); never 0, never
// equal to any other handle given out.
DWORD newHandle();

namespace testing {
// Holds the table's lock until the result goes: a test shows who waits on it.
std::unique_lock<std::mutex> holdHandleTable();
}  // namespace testing

}  // namespace sonavell::audio
