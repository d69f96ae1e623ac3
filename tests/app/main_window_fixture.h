// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The real main window on the real Qt runtime, over the scripted audio
// library: a fresh window, fresh audio script and fresh program-wide values
// for every test.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QTest>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/image.h"
#include "platform/runtime_client.h"
#include "recorder/take.h"
#include "recorder/take_limit.h"
#include "tests/support/runtime_session.h"
#include "tests/support/scripted_audio.h"
#include "values/values.h"

namespace sonavell::test {

class MainWindowTest : public testing::Test {
 protected:
  // Capture devices the library reports when the window opens.
  virtual std::vector<std::optional<std::string>> devices() { return {"Mic A", "Mic B", "Mic C"}; }
  // The sample bytes a take holds at most; 0: the largest take.
  virtual uint32_t takeLimit() { return 0; }
  // Whether the library cannot read its device list when the window opens.
  virtual bool listingFailsAtStart() { return false; }

  void SetUp() override {
    scripted::reset();
    scripted::setDevices(devices());
    scripted::failListing(listingFailsAtStart());
    values::reset();
    recorder::take::setSampleByteLimit(takeLimit());
    recorder::take::useSystemMemorySources();
    session_ = std::make_unique<RuntimeSession>(*sonavell_image());
  }

  void TearDown() override { session_->close(); }

  RuntimeSession& session() { return *session_; }
  Runtime& ui() { return session_->runtime(); }

  void click(const char* control) {
    auto* button = session_->widget<QAbstractButton>(control);
    ASSERT_NE(button, nullptr) << control;
    ASSERT_TRUE(button->isEnabled()) << control << " is disabled";
    QTest::mouseClick(button, Qt::LeftButton);
  }

  // A block of `length` bytes whose values run on from byte `from` of the take.
  static std::vector<uint8_t> block(uint32_t length, uint32_t from = 0) {
    std::vector<uint8_t> b(length);
    for (uint32_t i = 0; i < length; ++i) b[i] = uint8_t((from + i) * 13 + 5);
    return b;
  }

  // Delivers a block on a capture thread of its own, as the library would.
  static bool deliver(const std::vector<uint8_t>& bytes) {
    return scripted::deliverOnThread(bytes.data(), uint32_t(bytes.size())) == TRUE;
  }

  std::vector<uint8_t> takeBytes() {
    const uint8_t* d = recorder::take::data();
    return d ? std::vector<uint8_t>(d, d + recorder::take::length()) : std::vector<uint8_t>{};
  }

 private:
  std::unique_ptr<RuntimeSession> session_;
};

}  // namespace sonavell::test
