// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The sound server killed while the output plays: a server of the case's
// own (tools/services.sh run pulseaudio starts it, and CTest sets
// SONAVELL_SERVER_OF_MY_OWN=1 beside it), never the shared one. Nothing
// hangs or crashes, the streams stop being heard, and BASS_Free returns.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/audio.h"
#include "platform/audio/core/output_mixer.h"
#include "tests/platform/audio/audio_fixtures.h"
#include "tests/platform/audio/wav_image.h"
#include "tests/support/own_server.h"

namespace sonavell::audio::test {
namespace {

using namespace std::chrono_literals;

TEST(PulseServerGone, WhileTheOutputPlaysNothingHangsAndBassFreeReturns) {
  sonavell::test::OwnServer server;
  if (!server.present())
    GTEST_SKIP() << "needs a server of its own: tools/services.sh run pulseaudio with "
                    "SONAVELL_SERVER_OF_MY_OWN=1 and SONAVELL_SERVICES_SCRIPT";
  ASSERT_TRUE(usePulseDriver());
  ASSERT_TRUE(BASS_Init(-1, 48000, 0, nullptr, nullptr));
  const auto image = wavImage(encode(sine(1000.0, 0.5, 48000, 48000 * 20), 2), 48000, 2);
  const HSTREAM memory = BASS_StreamCreateFile(TRUE, image.data(), 0, image.size(), 0);
  ASSERT_NE(memory, 0u);
  std::atomic<int> ends{0};
  ASSERT_NE(countEnds(memory, ends), 0u);
  const HSTREAM push = BASS_StreamCreate(48000, 2, 0, STREAMPROC_PUSH, nullptr);
  ASSERT_NE(push, 0u);
  ASSERT_TRUE(BASS_ChannelPlay(memory, FALSE));
  ASSERT_TRUE(BASS_ChannelPlay(push, FALSE));
  ASSERT_TRUE(
      waitUntil([&] { return BASS_ChannelGetPosition(memory, BASS_POS_BYTE) > 48000 * 2; }, 10s));

  ASSERT_TRUE(server.kill9());
  std::this_thread::sleep_for(500ms);
  // Every call still answers; pushing goes on into a queue nobody plays.
  const std::vector<uint8_t> block(4800 * 4, 0);
  EXPECT_NE(BASS_StreamPutData(push, block.data(), static_cast<DWORD>(block.size())),
            static_cast<DWORD>(-1));
  EXPECT_NE(BASS_ChannelGetPosition(memory, BASS_POS_BYTE), static_cast<QWORD>(-1));
  EXPECT_TRUE(BASS_ChannelPlay(push, FALSE));
  EXPECT_TRUE(BASS_StreamFree(push));
  EXPECT_TRUE(BASS_Free());
  // The 20 s stream was cut off after about a second: whether that counts as
  // its end is the output's to say, but an end fires once at most.
  EXPECT_LE(ends.load(), 1) << "end syncs of the 20 s stream on " << outputBackendName();
  EXPECT_FALSE(BASS_Init(-1, 48000, 0, nullptr, nullptr)) << "no server: no output";
}

}  // namespace
}  // namespace sonavell::audio::test
