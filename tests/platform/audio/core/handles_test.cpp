// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The handle table as the capture callback and the window thread use it at
// once: lookups that remember what they met must never give back a channel
// the table no longer holds, nor another channel's, and a lookup of a
// channel already met must not wait on the table's lock.
#include "platform/audio/core/handles.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <thread>
#include <vector>

namespace sonavell::audio {
namespace {

class Plain final : public Channel {
 public:
  Plain() : Channel(ChannelKind::pushStream, Format{48000, 2, SampleType::f32}) {}
  bool play(bool) override { return true; }
  bool pause() override { return true; }
  bool live() const override { return false; }
  std::optional<QWORD> positionBytes() const override { return 0; }
  std::optional<QWORD> lengthBytes() const override { return 0; }
};

// More channels than a thread remembers, so some share a place in its memory.
TEST(HandleTable, LookupsFollowRegisteringAndUnregisteringWhateverTheyMetBefore) {
  std::vector<std::shared_ptr<Channel>> channels;
  std::vector<DWORD> handles;
  for (int i = 0; i < 21; ++i) {
    channels.push_back(std::make_shared<Plain>());
    handles.push_back(registerChannel(channels.back()));
    ASSERT_NE(handles.back(), 0u);
  }
  for (int round = 0; round < 2; ++round)
    for (size_t i = 0; i < handles.size(); ++i)
      EXPECT_EQ(findChannel(handles[i]), channels[i]) << "handle " << handles[i];

  for (size_t i = 0; i < handles.size(); i += 2)
    EXPECT_EQ(unregisterChannel(handles[i]), channels[i]);
  for (size_t i = 0; i < handles.size(); ++i) {
    if (i % 2 == 0)
      EXPECT_EQ(findChannel(handles[i]), nullptr) << "handle " << handles[i] << " came back";
    else
      EXPECT_EQ(findChannel(handles[i]), channels[i]) << "handle " << handles[i];
  }
  EXPECT_EQ(findChannel(0), nullptr);
  EXPECT_EQ(findChannel(handles.back() + 1000), nullptr);
  for (size_t i = 1; i < handles.size(); i += 2) unregisterChannel(handles[i]);
}

// Unregistered on the window thread while the capture thread still holds
// the channel: the capture thread's next lookup finds nothing.
TEST(HandleTable, AChannelUnregisteredOnAnotherThreadIsGoneForAThreadThatMetIt) {
  auto channel = std::make_shared<Plain>();
  const DWORD handle = registerChannel(channel);
  std::promise<void> met, unregistered;
  std::future<bool> foundAfter = std::async(std::launch::async, [&] {
    const bool before = findChannel(handle) == channel;
    met.set_value();
    unregistered.get_future().wait();
    return before && findChannel(handle) == nullptr;
  });
  met.get_future().wait();
  unregisterChannel(handle);
  unregistered.set_value();
  EXPECT_TRUE(foundAfter.get());
}

TEST(HandleTable, AChannelAlreadyMetIsFoundWhileAnotherThreadHoldsTheTable) {
  auto channel = std::make_shared<Plain>();
  const DWORD handle = registerChannel(channel);
  std::promise<void> met;
  std::promise<void> tableHeld;
  std::future<std::shared_ptr<Channel>> found = std::async(std::launch::async, [&] {
    findChannel(handle);
    met.set_value();
    tableHeld.get_future().wait();
    return findChannel(handle);
  });
  met.get_future().wait();
  {
    auto hold = testing::holdHandleTable();
    tableHeld.set_value();
    // Only a guard against hanging the suite: a lookup that waits on the
    // lock never ends while it is held.
    ASSERT_EQ(found.wait_for(std::chrono::seconds(60)), std::future_status::ready)
        << "the lookup waited for the table's lock";
  }
  EXPECT_EQ(found.get(), channel);
  unregisterChannel(handle);
}

}  // namespace
}  // namespace sonavell::audio
