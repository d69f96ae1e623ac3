// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The preview's exact behaviour through the real window runtime, over the
// scripted audio library: which calls it makes, what every control shows,
// and what an end of playback does when it comes late or meets a press.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <memory>

#include "app/image.h"
#include "recorder/take.h"
#include "tests/support/runtime_session.h"
#include "tests/support/scripted_audio.h"
#include "tests/support/take_maker.h"
#include "values/values.h"
#include "app/windows/main_window.h"

// The main window's controls, by their roles.
namespace main_window = sonavell::app::main_window;

using sonavell::test::RuntimeSession;
namespace scripted = sonavell::scripted;
namespace values = sonavell::values;

namespace {

// Drives the preview button in a window opened anew for each test, with a take already in memory.
// A press runs the window's handler, which calls the scripted library and updates
// `values::previewStream`, the shared value that holds the current stream, or 0 when none runs.
// The end of playback is reported from another thread and takes effect once the test pumps the
// window's events. A test therefore notes the stream before stopping it, presses or fires the end,
// pumps, and then compares the call log with the controls. The log grows until `clearCalls`, so
// counts cover all presses since then.
constexpr const char* kParkedTime = "录制时间 00:00:12";

// The first argument of the stream calls counted here is the stream handle, so this tells one
// preview's calls from another's. A call logged without arguments is passed over before args[0] is
// read.
size_t countNamed(const std::string& name, int64_t firstArg) {
  const auto calls = scripted::callsNamed(name);
  return size_t(std::count_if(calls.begin(), calls.end(), [&](const scripted::Call& c) {
    return !c.args.empty() && c.args[0] == firstArg;
  }));
}

class Preview : public ::testing::Test {
 protected:
  void SetUp() override {
    scripted::reset();
    // The devices must be set before the session is made, because the window reads the list as it
    // opens.
    scripted::setDevices({"Microphone", "Monitor of TestSink"});
    values::reset();
    session_ = std::make_unique<RuntimeSession>(*sonavell_image());
    // As a stopped recording of 12.5 s leaves the window.
    sonavell::test::makeTake({22050, 16, 12.5});
    // The take was made without pressing the record button, so the controls a recording would have
    // changed are set by hand.
    rt().setText(main_window::kElapsedBox, kParkedTime);
    rt().setEnabled(main_window::kPreviewButton, true);
    rt().setEnabled(main_window::kSaveButton, true);
    // Comes last so that calls made while the window opened do not count: in a test, entry 0 of a
    // call name is the first preview's.
    scripted::clearCalls();
  }
  void TearDown() override { session_.reset(); }

 public:  // for the cases' table
  // The table's lambdas reach the fixture through a `Preview&`, and a test class derived from it
  // may not use protected members through a base reference.
  sonavell::Runtime& rt() { return session_->runtime(); }
  void click(const char* control) {
    QTest::mouseClick(session_->widget<QAbstractButton>(control), Qt::LeftButton);
  }
  QTimer* previewTimer() { return session_->window()->findChild<QTimer*>(main_window::kPreviewTimer); }

  void expectPreviewing() {
    EXPECT_EQ(rt().text(main_window::kPreviewButton), "停止试听");
    EXPECT_TRUE(previewTimer()->isActive());
    EXPECT_EQ(previewTimer()->interval(), 30);
    EXPECT_FALSE(rt().enabled(main_window::kRecordButton));
    EXPECT_EQ(rt().text(main_window::kStatusBox), "试听中");
    EXPECT_EQ(values::spectrumActive, 1);
    EXPECT_TRUE(rt().enabled(main_window::kSaveButton)) << "saving stays possible";
  }

  void expectStopped() {
    EXPECT_EQ(rt().text(main_window::kPreviewButton), "试听录音");
    EXPECT_FALSE(previewTimer()->isActive());
    EXPECT_TRUE(rt().enabled(main_window::kRecordButton));
    EXPECT_EQ(rt().text(main_window::kStatusBox), "停止中");
    // Ticks overwrite this box with the time left, so finding the parked time here shows that the
    // stop put it back.
    EXPECT_EQ(rt().text(main_window::kElapsedBox), kParkedTime);
    EXPECT_EQ(values::spectrumActive, 0);
    EXPECT_EQ(values::previewStream.load(), 0u);
  }

 protected:
  std::unique_ptr<RuntimeSession> session_;
};

TEST_F(Preview, StartsAStreamOverTheTakeInPlaceAndPlaysItFromTheBeginning) {
  click(main_window::kPreviewButton);
  expectPreviewing();
  const DWORD stream = values::previewStream.load();
  ASSERT_NE(stream, 0u);
  EXPECT_TRUE(scripted::streamPlaying(stream));
  // While the preview runs, the recording's time waits in the box's tag, as the box itself shows
  // the time left.
  EXPECT_EQ(rt().tag(main_window::kElapsedBox), kParkedTime);

  std::vector<std::string> order;
  // Other calls, such as those for drawing, are left out so that the comparison is about the order
  // of these three alone. The end notice has to be set before playing starts, or a very short take
  // could finish unnoticed.
  for (const auto& c : scripted::calls())
    if (c.name == "BASS_StreamCreateFile" || c.name == "BASS_ChannelSetSync" ||
        c.name == "BASS_ChannelPlay")
      order.push_back(c.name);
  EXPECT_EQ(order, (std::vector<std::string>{"BASS_StreamCreateFile", "BASS_ChannelSetSync",
                                             "BASS_ChannelPlay"}));
  const auto create = scripted::callsNamed("BASS_StreamCreateFile").at(0).args;
  // The arguments are: play from memory, the take's own address, offset 0, the whole length with
  // its header, no flags. An equal address proves that the take is not copied.
  EXPECT_EQ(create,
            (std::vector<int64_t>{1, int64_t(reinterpret_cast<uintptr_t>(sonavell::recorder::take::data())),
                                  0, int64_t(sonavell::recorder::take::length()), 0}));
  const auto sync = scripted::callsNamed("BASS_ChannelSetSync").at(0).args;
  EXPECT_EQ(sync[0], stream);
  EXPECT_EQ(sync[1], BASS_SYNC_END);
  EXPECT_NE(sync[3], 0) << "no callback";
  // TRUE asks the library to restart from the beginning.
  EXPECT_EQ(scripted::callsNamed("BASS_ChannelPlay").at(0).args,
            (std::vector<int64_t>{stream, TRUE}));
}

// A press on "停止试听" and the end of the take have the same effect, and
// either frees the stream once.
TEST_F(Preview, StopsTheSameWayByButtonOrAtTheEndOfTheTake) {
  struct Case {
    const char* name;
    void (*stop)(Preview&, DWORD stream);
  };
  const Case cases[] = {
      {"the button", [](Preview& t, DWORD) { t.click(main_window::kPreviewButton); }},
      {"the end, notified on a library thread",
       [](Preview&, DWORD stream) {
         // A failed ASSERT returns from this lambda only; the checks after `c.stop` still run and
         // fail in their turn.
         ASSERT_TRUE(scripted::fireEndSyncOnThread(stream));
         // The notice is only posted by the library's thread, so the stop happens while this
         // thread pumps events.
         RuntimeSession::pumpUntil([] { return values::previewStream.load() == 0; }, 1000);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    click(main_window::kPreviewButton);
    // Must be read before the stop, which sets the shared value back to 0.
    const DWORD stream = values::previewStream.load();
    c.stop(*this, stream);
    expectStopped();
    EXPECT_FALSE(scripted::streamAlive(stream));
    // The log is not cleared between cases, so a count of 1 also relies on each preview having a
    // handle of its own.
    EXPECT_EQ(countNamed("BASS_StreamFree", stream), 1u);
    // Gives a second stop, if one were still queued, time to run and show up as another free.
    RuntimeSession::pump(50);
    EXPECT_EQ(countNamed("BASS_StreamFree", stream), 1u);
  }
}

TEST_F(Preview, AnEndThatArrivesLateDoesNothing) {
  struct Case {
    const char* name;
    bool startAnother;  // a new preview runs when the old end arrives
  };
  for (const Case& c : {Case{"after a stop", false}, Case{"during the next preview", true}}) {
    SCOPED_TRACE(c.name);
    click(main_window::kPreviewButton);
    const DWORD first = values::previewStream.load();
    click(main_window::kPreviewButton);
    // Three presses in all: start, stop, start. `now` is then the second stream, while in the
    // other case it is 0.
    if (c.startAnother) click(main_window::kPreviewButton);
    const DWORD now = values::previewStream.load();
    // Taken as a baseline because the log runs on: 1 create in the first case, 3 in the second.
    const size_t creates = scripted::callsNamed("BASS_StreamCreateFile").size();

    // Fired for a stream that was already stopped, so the result is not asserted as it is for a
    // live one.
    scripted::fireEndSyncOnThread(first);
    RuntimeSession::pump(60);

    EXPECT_EQ(countNamed("BASS_StreamFree", first), 1u);
    EXPECT_EQ(scripted::callsNamed("BASS_StreamCreateFile").size(), creates)
        << "a stale end started a preview";
    if (c.startAnother) {
      expectPreviewing();
      EXPECT_EQ(values::previewStream.load(), now);
      EXPECT_TRUE(scripted::streamPlaying(now));
      click(main_window::kPreviewButton);
    } else {
      expectStopped();
    }
  }
}

// The end is posted while the user's press is already on its way: the press
// stops the preview, and the end that follows it must not start another.
TEST_F(Preview, EndAndPressMeetingStopOnceAndStartNothing) {
  click(main_window::kPreviewButton);
  const DWORD stream = values::previewStream.load();
  ASSERT_TRUE(scripted::fireEndSyncOnThread(stream));  // posted, not yet run
  // Nothing has pumped events since the notice was posted, so the press is handled first and the
  // notice meets a stopped preview.
  click(main_window::kPreviewButton);
  RuntimeSession::pump(60);
  expectStopped();
  EXPECT_EQ(countNamed("BASS_StreamFree", stream), 1u);
  // If the late end acted like another press of the button, it would start a preview and make this
  // 2.
  EXPECT_EQ(scripted::callsNamed("BASS_StreamCreateFile").size(), 1u);
}

TEST_F(Preview, TickShowsTheTimeLeftCutToWholeSeconds) {
  // 22050 frames a second, each of 2 channels of 2 bytes: 88200 bytes. The 12.5 s take thus holds
  // 1102500 bytes of sound.
  constexpr QWORD kBytesPerSecond = 22050 * 4;
  struct Case {
    const char* name;
    QWORD position;
    const char* shown;
  };
  // Half a second in is byte 44100 and leaves exactly 12 s. One frame of 4 bytes more leaves
  // slightly less than 12 s, which is cut to 11, not rounded. Past the end the time stays at 0 and
  // does not go negative.
  const Case cases[] = {
      {"at the start of 12.5 s", 0, "剩余时间 00:00:12"},
      {"half a second in", kBytesPerSecond / 2, "剩余时间 00:00:12"},
      {"just over half a second in", kBytesPerSecond / 2 + 4, "剩余时间 00:00:11"},
      {"in the last second", kBytesPerSecond * 12, "剩余时间 00:00:00"},
      {"at the end", kBytesPerSecond * 25 / 2, "剩余时间 00:00:00"},
      {"past the end", kBytesPerSecond * 14, "剩余时间 00:00:00"},
  };
  click(main_window::kPreviewButton);
  const DWORD stream = values::previewStream.load();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    scripted::setPosition(stream, c.position);
    // Emptied so that the wait below ends on a fresh tick; the first two cases show the same text,
    // and a leftover would pass for a new one.
    rt().setText(main_window::kElapsedBox, "");
    EXPECT_TRUE(RuntimeSession::pumpUntil([&] { return !rt().text(main_window::kElapsedBox).empty(); }, 500));
    EXPECT_EQ(rt().text(main_window::kElapsedBox), c.shown);
  }
  click(main_window::kPreviewButton);
  EXPECT_EQ(rt().text(main_window::kElapsedBox), kParkedTime) << "the recording's time comes back";
}

// Each tick draws the playing stream, in the style the radio buttons choose
// at that moment.
TEST_F(Preview, StyleSwitchedDuringAPreviewChangesTheNextFrame) {
  click(main_window::kPreviewButton);
  const DWORD stream = values::previewStream.load();
  // Clears the log and waits for the next drawing of this stream, so the request returned was made
  // after the latest switch of style. Argument 2 is the length, which also carries the format
  // flags.
  auto nextFrameRequest = [&]() -> int64_t {
    scripted::clearCalls();
    RuntimeSession::pumpUntil([&] { return countNamed("BASS_ChannelGetData", stream) > 0; }, 500);
    const auto calls = scripted::callsNamed("BASS_ChannelGetData");
    return calls.empty() ? -1 : calls.front().args.at(2);
  };
  // A waveform request combines the float flag with a byte count, so the flag is masked out; the
  // bars' request is the bare FFT flag and can be compared whole.
  EXPECT_EQ(nextFrameRequest() & BASS_DATA_FLOAT, BASS_DATA_FLOAT) << "the waveform first";
  click(main_window::kBarsRadio);
  EXPECT_EQ(nextFrameRequest(), int64_t(BASS_DATA_FFT2048));
  click(main_window::kWaveformRadio);
  EXPECT_EQ(nextFrameRequest() & BASS_DATA_FLOAT, BASS_DATA_FLOAT);
  click(main_window::kPreviewButton);
}

TEST_F(Preview, ANewPreviewPlaysTheTakeOfTheLatestRecording) {
  click(main_window::kPreviewButton);
  // Stops the first preview before the take is replaced, since its stream reads the take's memory
  // in place.
  click(main_window::kPreviewButton);
  sonavell::test::makeTake({8000, 8, 0.5});
  click(main_window::kPreviewButton);
  const auto creates = scripted::callsNamed("BASS_StreamCreateFile");
  ASSERT_EQ(creates.size(), 2u);
  EXPECT_EQ(creates[1].args[1], int64_t(reinterpret_cast<uintptr_t>(sonavell::recorder::take::data())));
  EXPECT_EQ(creates[1].args[3], int64_t(sonavell::recorder::take::length()));
  // 8000 frames a second of 2 one-byte channels for half a second give 8000 bytes, plus the
  // 44-byte header: 8044.
  EXPECT_EQ(sonavell::recorder::take::length(), 8000u * 2 / 2 + 44);
  click(main_window::kPreviewButton);
}

}  // namespace
