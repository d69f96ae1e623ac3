// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "spectrum/module.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "platform/audio.h"
#include "platform/runtime_client.h"
#include "sonavell/version.h"
#include "spectrum/palette.h"
#include "spectrum/state.h"
#include "tests/spectrum/frame_check.h"
#include "tests/spectrum/recording_runtime.h"
#include "tests/support/scripted_audio.h"

namespace sonavell::spectrum {
namespace {

using testing::across;
using testing::differences;
using testing::frameOf;

// Drives the spectrum module against a scripted audio library and a recording runtime, then checks
// the shared moduleState, the log of audio calls and the painted frames. Init has to come first:
// it sizes the named canvas and stores its handle and the bitmap description in moduleState, and a
// draw call without it does nothing. A draw call picks the frame by style, 0 for the waveform and
// 1 for the bars, queries the channel and paints the whole image even when the query fails.
constexpr CanvasHandle kCanvas = 0xC0FFEE;
constexpr CanvasHandle kOtherCanvas = 0xBEEF;

class SpectrumModuleTest : public ::testing::Test {
 protected:
  // The log is cleared after BASS_Init so that a test starts with an empty one, and the runtime is
  // bound before the module is loaded. Neither canvas starts with a side of 505 or 96, so those
  // sizes can only come from init.
  void SetUp() override {
    scripted::reset();
    BASS_Init(-1, 44100, 0, nullptr, nullptr);
    scripted::clearCalls();
    runtime.addCanvas("画板2", kCanvas, {300, 40});
    runtime.addCanvas("画板9", kOtherCanvas, {700, 200});
    bindRuntime(runtime);
    // moduleState is not a fixture member and outlives the test. Without the reset, a canvas left
    // by an earlier test would let NothingIsDrawnBeforeInit paint.
    moduleState = {};  // as the module is when loaded
    module = loadModule("BASS");
    ASSERT_NE(module, nullptr);
  }

  // Creating a stream is a library call of its own, so call this before scripted::clearCalls()
  // when the log is to be checked.
  HSTREAM stream(DWORD chans) {
    return BASS_StreamCreate(44100, chans, BASS_SAMPLE_FLOAT, STREAMPROC_PUSH, nullptr);
  }

  // Samples of a stereo channel whose first channel sits at +1, the second at -1.
  static std::vector<float> apart() {
    std::vector<float> v;
    for (int x = 0; x < 512; ++x) v.insert(v.end(), {1.0f, -1.0f});
    return v;
  }

  std::vector<std::string> callNames() {
    std::vector<std::string> names;
    for (const auto& c : scripted::calls()) names.push_back(c.name);
    return names;
  }

  testing::RecordingRuntime runtime;
  const SpectrumModule* module = nullptr;
};

TEST(SpectrumModuleName, OnlyBassGivesTheModule) {
  EXPECT_NE(loadModule("BASS"), nullptr);
  using namespace std::string_view_literals;
  // "BAS" and "BASS " catch a comparison that stops at the shorter length. The last name is five
  // characters long, as the sv literal keeps the embedded zero, and a C string comparison would
  // take it for "BASS".
  for (std::string_view name : {""sv, "bass"sv, "BASS "sv, "BAS"sv, "BASS\0"sv})
    EXPECT_EQ(loadModule(name), nullptr) << name;
}

TEST_F(SpectrumModuleTest, InitSizesTheCanvasHeightFirstAndKeepsItsHandle) {
  module->初始化频谱("画板2");
  // 505 is 28 bars × 18 columns plus the closing gap column, while the image itself stays 512
  // wide. The whole log is compared, so a swapped order or an extra write fails.
  EXPECT_EQ(runtime.sizeWrites, (std::vector<std::string>{"height 画板2 96", "width 画板2 505"}));
  EXPECT_EQ(runtime.width("画板2"), 505);
  EXPECT_EQ(runtime.height("画板2"), 96);
  EXPECT_EQ(moduleState.canvas, kCanvas);
  EXPECT_EQ(moduleState.barCount, 28);
  EXPECT_EQ(moduleState.imageHeight, 96);
  EXPECT_EQ(moduleState.imageWidth, 512);
  EXPECT_TRUE(scripted::calls().empty()) << "init asks the audio library nothing";
}

TEST_F(SpectrumModuleTest, InitDescribesABottomUp8BitImage) {
  module->初始化频谱("画板2");
  const BitmapDescription& d = moduleState.description;
  // 40 is the header alone, without the colours after it. A row of an 8-bit bitmap has to fill a
  // multiple of 4 bytes, which 512 does without padding, and a positive height means bottom-up.
  EXPECT_EQ(d.size, 40u);
  EXPECT_EQ(d.width, 512);
  EXPECT_EQ(d.height, 96);
  EXPECT_EQ(d.planes, 1);
  EXPECT_EQ(d.bitCount, 8);
  EXPECT_EQ(d.compression, 0u);
  EXPECT_EQ(d.sizeImage, 0u);
  EXPECT_EQ(d.xPelsPerMeter, 0);
  EXPECT_EQ(d.yPelsPerMeter, 0);
  EXPECT_EQ(d.clrUsed, 256u);
  EXPECT_EQ(d.clrImportant, 256u);
}

TEST_F(SpectrumModuleTest, ColourTableRampsFromGreenToRed) {
  module->初始化频谱("画板2");
  struct Entry {
    int index, red, green;
  };
  // The entries picked from 1 to 127 follow red = 2i and green = 256 - 2i, so 95 gives 190 and 66.
  // Entry 0 is the background and stays black; the formula would give it a green of 256, which
  // does not fit a byte.
  for (Entry e : {Entry{1, 2, 254}, Entry{64, 128, 128}, Entry{95, 190, 66}, Entry{127, 254, 2},
                  Entry{0, 0, 0}, Entry{128, 0, 0}, Entry{255, 0, 0}}) {
    const PaletteEntry& p = moduleState.description.colours[e.index];
    EXPECT_EQ(p.red, e.red) << "entry " << e.index;
    EXPECT_EQ(p.green, e.green) << "entry " << e.index;
    EXPECT_EQ(p.blue, 0) << "entry " << e.index;
    EXPECT_EQ(p.reserved, 0) << "entry " << e.index;
  }
}

// Compares member by member, so padding bytes cannot make equal states differ. A member added to
// either struct goes unchecked until it is listed here.
bool sameState(const ModuleState& a, const ModuleState& b) {
  const BitmapDescription &x = a.description, &y = b.description;
  bool same = a.barCount == b.barCount && a.imageHeight == b.imageHeight &&
              a.imageWidth == b.imageWidth && a.canvas == b.canvas && x.size == y.size &&
              x.width == y.width && x.height == y.height && x.planes == y.planes &&
              x.bitCount == y.bitCount && x.compression == y.compression &&
              x.sizeImage == y.sizeImage && x.xPelsPerMeter == y.xPelsPerMeter &&
              x.yPelsPerMeter == y.yPelsPerMeter && x.clrUsed == y.clrUsed &&
              x.clrImportant == y.clrImportant;
  for (int i = 0; i < 256; ++i) {
    const PaletteEntry &p = x.colours[i], &q = y.colours[i];
    same = same && p.blue == q.blue && p.green == q.green && p.red == q.red &&
           p.reserved == q.reserved;
  }
  return same;
}

TEST_F(SpectrumModuleTest, InitTwiceLeavesTheSameStateAndTheLatestCanvas) {
  module->初始化频谱("画板2");
  const ModuleState once = moduleState;
  module->初始化频谱("画板2");
  EXPECT_TRUE(sameState(moduleState, once));
  EXPECT_EQ(runtime.width("画板2"), 505);
  EXPECT_EQ(runtime.height("画板2"), 96);

  module->初始化频谱("画板9");
  EXPECT_EQ(moduleState.canvas, kOtherCanvas);
  EXPECT_EQ(runtime.width("画板9"), 505);
  EXPECT_EQ(runtime.height("画板9"), 96);
}

TEST_F(SpectrumModuleTest, OtherStylesDoNothing) {
  module->初始化频谱("画板2");
  const HSTREAM h = stream(2);
  scripted::clearCalls();
  // The low byte of 256 is 0, so a style narrowed to a byte would draw the waveform here.
  for (int32_t style : {2, -1, 3, 256, INT32_MIN, INT32_MAX}) {
    module->开始绘制频谱(h, style);
    EXPECT_TRUE(scripted::calls().empty()) << "style " << style;
    EXPECT_TRUE(runtime.painted.empty()) << "style " << style;
  }
}

TEST_F(SpectrumModuleTest, NothingIsDrawnBeforeInit) {
  // The stream exists, so the missing init alone has to stop both styles, and before the audio
  // library is asked anything.
  const HSTREAM h = stream(2);
  scripted::clearCalls();
  module->开始绘制频谱(h, 0);
  module->开始绘制频谱(h, 1);
  EXPECT_TRUE(scripted::calls().empty());
  EXPECT_TRUE(runtime.painted.empty());
}

TEST_F(SpectrumModuleTest, WaveformFrameIsPaintedWholeAtTheCanvas) {
  module->初始化频谱("画板2");
  const HSTREAM h = stream(2);
  scripted::setFloatData(h, apart());
  scripted::clearCalls();
  module->开始绘制频谱(h, 0);

  ASSERT_EQ(runtime.painted.size(), 1u);
  const testing::Painted& p = runtime.painted[0];
  EXPECT_EQ(p.canvas, kCanvas);
  EXPECT_EQ(p.width, 512);
  EXPECT_EQ(p.height, 96);
  EXPECT_TRUE(p.bottomUp);
  // The first channel is drawn with value 127 and the second with 1. Rows fit (1 - v) × 48: +1
  // gives row 0, 0.5 gives 24, silence gives 48, and -1 would give 96 but is held to the last row,
  // 95.
  EXPECT_EQ(differences(p.pixels, frameOf({across(0, 0, 511, 127), across(95, 0, 511, 1)})), "");
  const auto table = colourTable();
  for (int i = 0; i < 256; ++i) {
    EXPECT_EQ(p.palette[i].red, table[i].red) << i;
    EXPECT_EQ(p.palette[i].green, table[i].green) << i;
  }
  const auto calls = scripted::calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].name, "BASS_ChannelGetInfo");
  EXPECT_EQ(calls[0].args[0], h);
  EXPECT_EQ(calls[1].name, "BASS_ChannelGetData");
  EXPECT_EQ(calls[1].args[0], h);
  // 512 sample frames × 2 channels × 4 bytes is 4096, combined with the float flag in one
  // argument.
  EXPECT_EQ(calls[1].args[2], BASS_DATA_FLOAT | (2 * 512 * 4));
}

TEST_F(SpectrumModuleTest, WaveformAsksForTheChannelsOwnCount) {
  module->初始化频谱("画板2");
  const HSTREAM mono = stream(1);
  scripted::setFloatData(mono, std::vector<float>(512, 0.5f));
  scripted::clearCalls();
  module->开始绘制频谱(mono, 0);
  ASSERT_EQ(runtime.painted.size(), 1u);
  EXPECT_EQ(differences(runtime.painted[0].pixels, frameOf({across(24, 0, 511, 127)})), "");
  const auto data = scripted::callsNamed("BASS_ChannelGetData");
  ASSERT_EQ(data.size(), 1u);
  EXPECT_EQ(data[0].args[2], BASS_DATA_FLOAT | (512 * 4));
}

TEST_F(SpectrumModuleTest, RecordingChannelIsDrawnFromItsData) {
  module->初始化频谱("画板2");
  ASSERT_TRUE(BASS_RecordInit(-1));
  // The callback returns TRUE because FALSE would stop the recording.
  const HRECORD rec = BASS_RecordStart(
      44100, 2, 0, [](HRECORD, const void*, DWORD, void*) -> BOOL { return TRUE; }, nullptr);
  ASSERT_NE(rec, 0u);
  scripted::setFloatData(rec, apart());
  module->开始绘制频谱(rec, 0);
  ASSERT_EQ(runtime.painted.size(), 1u);
  EXPECT_EQ(differences(runtime.painted[0].pixels,
                        frameOf({across(0, 0, 511, 127), across(95, 0, 511, 1)})),
            "");
}

TEST_F(SpectrumModuleTest, BarFrameAsksForTheFftAndPaintsTheBars) {
  module->初始化频谱("画板2");
  const HSTREAM h = stream(2);
  std::vector<float> fft(1024, 0.0f);
  fft[0] = 1.0f;  // the DC bin alone is bar 0
  scripted::setFftData(h, fft);
  scripted::clearCalls();
  module->开始绘制频谱(h, 1);

  // No channel info is asked for: unlike the waveform's byte count, the FFT request does not
  // depend on the number of channels.
  EXPECT_EQ(callNames(), std::vector<std::string>{"BASS_ChannelGetData"});
  EXPECT_EQ(scripted::calls()[0].args[2], static_cast<int64_t>(BASS_DATA_FFT2048));
  ASSERT_EQ(runtime.painted.size(), 1u);
  std::vector<testing::Run> bar;
  // Row 0 of the bar holds 0, the same as the background, so the bar is visible from row 1 up.
  for (int r = 0; r < 96; ++r) bar.push_back(across(r, 1, 17, static_cast<uint8_t>(r)));
  EXPECT_EQ(differences(runtime.painted[0].pixels, frameOf(bar)), "");
}

TEST_F(SpectrumModuleTest, EachFrameIsEntirelyItsOwnStyleAndChannel) {
  module->初始化频谱("画板2");
  const HSTREAM a = stream(2), b = stream(1);
  scripted::setFloatData(a, apart());
  scripted::setFftData(b, std::vector<float>(1024, 0.0f));
  scripted::setFloatData(b, std::vector<float>(512, 0.5f));
  // Pixels left over from an earlier call would show: the bars of a silent channel have to erase
  // rows 0 and 95 of the first waveform.
  module->开始绘制频谱(a, 0);
  module->开始绘制频谱(b, 1);
  module->开始绘制频谱(b, 0);
  ASSERT_EQ(runtime.painted.size(), 3u);
  EXPECT_EQ(differences(runtime.painted[1].pixels, frameOf({})), "");
  EXPECT_EQ(differences(runtime.painted[2].pixels, frameOf({across(24, 0, 511, 127)})), "");
}

// A channel that cannot be queried still gets its frame painted, so the
// canvas is cleared to the background.
struct FailCase {
  const char* name;
  int32_t style;
  // TooManyChannels stands for 600000 channels, whose request would be 600000 × 512 × 4 =
  // 1228800000 bytes. That is above 2^30, the bit BASS_DATA_FLOAT occupies, so the size would run
  // into the flag.
  enum Channel { Zero, NeverIssued, Freed, DataFails, TooManyChannels } channel;
  std::vector<testing::Run> expected;
  std::vector<std::string> calls;
};

// The fixture already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class SpectrumFailedQuery : public SpectrumModuleTest,
                            public ::testing::WithParamInterface<FailCase> {};

TEST_P(SpectrumFailedQuery, PaintsTheBackgroundOrAFlatLine) {
  const FailCase& c = GetParam();
  module->初始化频谱("画板2");
  DWORD h = 0;
  switch (c.channel) {
    case FailCase::Zero: h = 0; break;
    case FailCase::NeverIssued: h = 12345; break;
    case FailCase::Freed:
      h = stream(2);
      BASS_StreamFree(h);
      break;
    case FailCase::DataFails:
      h = stream(2);
      scripted::failData(h, true);
      break;
    // Its sample request could not be told apart from other kinds of request.
    case FailCase::TooManyChannels: h = stream(600000); break;
  }
  // The other handles get full-scale samples, so that a blank frame or a flat line shows the data
  // was not used rather than that there was none.
  if (c.channel != FailCase::Zero && c.channel != FailCase::NeverIssued)
    scripted::setFloatData(h, apart());
  scripted::clearCalls();
  module->开始绘制频谱(h, c.style);
  ASSERT_EQ(runtime.painted.size(), 1u);
  EXPECT_EQ(runtime.painted[0].canvas, kCanvas);
  EXPECT_EQ(differences(runtime.painted[0].pixels, frameOf(c.expected)), "");
  EXPECT_EQ(callNames(), c.calls);
}

// When the info query fails there is no channel count to size a waveform request with, so no data
// call follows.
const std::vector<std::string> kInfoOnly{"BASS_ChannelGetInfo"};
const std::vector<std::string> kInfoAndData{"BASS_ChannelGetInfo", "BASS_ChannelGetData"};
const std::vector<std::string> kDataOnly{"BASS_ChannelGetData"};

// An empty run list means an all-background frame. When only the data call fails, the two channels
// are known and both are drawn as silence on row 48; the second is drawn last, so its value 1
// covers the 127 of the first.
INSTANTIATE_TEST_SUITE_P(
    Channels, SpectrumFailedQuery,
    ::testing::Values(FailCase{"WaveformZeroHandle", 0, FailCase::Zero, {}, kInfoOnly},
                      FailCase{"WaveformUnknownHandle", 0, FailCase::NeverIssued, {}, kInfoOnly},
                      FailCase{"WaveformFreedStream", 0, FailCase::Freed, {}, kInfoOnly},
                      FailCase{"WaveformDataFailsFlatLinePerChannel",
                               0,
                               FailCase::DataFails,
                               {across(48, 0, 511, 1)},
                               kInfoAndData},
                      FailCase{
                          "WaveformTooManyChannels", 0, FailCase::TooManyChannels, {}, kInfoOnly},
                      FailCase{"BarsZeroHandle", 1, FailCase::Zero, {}, kDataOnly},
                      FailCase{"BarsUnknownHandle", 1, FailCase::NeverIssued, {}, kDataOnly},
                      FailCase{"BarsFreedStream", 1, FailCase::Freed, {}, kDataOnly},
                      FailCase{"BarsDataFails", 1, FailCase::DataFails, {}, kDataOnly}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SpectrumModuleTest, AboutBoxNamesTheProjectAndItsVersion) {
  module->弹出关于窗口(0x1234);
  ASSERT_EQ(runtime.shown.size(), 1u);
  const testing::Shown& s = runtime.shown[0];
  // SONAVELL_VERSION is joined on as a string literal, so the expected text follows a version
  // change by itself.
  EXPECT_EQ(s.text,
            "作者：Sonavell "
            "\r\nQQ：sonavell\r\nEMail：sonavell@example.org\r\n\r\n版本：" SONAVELL_VERSION);
  EXPECT_EQ(s.style, 0x40);
  EXPECT_EQ(s.title, "关于作者");
  EXPECT_EQ(s.owner, 0x1234u);
}

}  // namespace
}  // namespace sonavell::spectrum
