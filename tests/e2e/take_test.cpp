// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// A whole take as a user makes one, on the real program launched through its
// payload, under a real X display and sound server: pick the sink's monitor,
// the rate and the format in the lists, record a tone played into the sink,
// pause and resume, stop, listen back to the end, save through the dialog,
// read the message box. The saved file is then judged by libsndfile and by
// the tone itself.
#include <gtest/gtest.h>
#include <signal.h>
#include <sndfile.h>
#include <stdlib.h>

#include <QImage>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/size_text.h"
#include "tests/e2e/child_process.h"
#include "tests/e2e/desktop_user.h"
#include "tests/e2e/program_at_display.h"
#include "tests/e2e/tone.h"
#include "tests/e2e/wav_fields.h"

namespace sonavell::e2e {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr int kCanvasX = 31, kCanvasY = 24, kCanvasW = 505, kCanvasH = 96;

// The capture hands over blocks of 100 ms.
constexpr double kBlockSeconds = 0.1;
constexpr double kTimingSlack = 0.1 + kBlockSeconds;
// Between a click and the program acting on it lies the display's and the
// program's own latency, which a loaded machine stretches: times taken at the
// clicks are compared with this slack, still well short of the pause's second.
constexpr double kClickSlack = 0.5;
// A server's capture takes a moment to deliver its first block, longer on a
// loaded machine: a take may begin this much after the click that started it.
constexpr double kCaptureStartSlack = 1.5;
// Half a block: a lost or repeated block moves the tone's clock twice as far.
constexpr double kClockSlack = kBlockSeconds / 2;
// A break of the take and one of the reference recording this close in the
// tone's own time are the same break.
constexpr double kSameBreak = 0.3;

struct TakeFormat {
  const char* name;
  int rate;
  const char* rateKeys;  // typed into the open list: picks the entry starting so
  const char* formatKeys;
  uint16_t bits, formatTag;
  int sndfileSubtype;
};

const TakeFormat kFormats[] = {
    {"8000Hz_8bit", 8000, "8000", "8", 8, 1, SF_FORMAT_PCM_U8},
    {"22050Hz_16bit", 22050, "22050", "16", 16, 1, SF_FORMAT_PCM_16},
    {"48000Hz_32bit_float", 48000, "48000", "32", 32, 3, SF_FORMAT_FLOAT},
};

double since(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

void sleepUntil(Clock::time_point t) { std::this_thread::sleep_until(t); }

// Interleaved signed 16-bit frames, as the sound server's recorder writes them.
std::vector<float> readRawS16(const fs::path& p) {
  const std::string bytes = readText(p);
  std::vector<float> out(bytes.size() / 2);
  for (size_t i = 0; i < out.size(); ++i)
    out[i] = float(int16_t(uint8_t(bytes[2 * i]) | uint8_t(bytes[2 * i + 1]) << 8)) / 32768.0f;
  return out;
}

// Everything under a folder, files and folders, relative to it and sorted.
std::vector<std::string> everythingUnder(const fs::path& folder) {
  std::vector<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(folder))
    out.push_back(fs::relative(e.path(), folder));
  std::sort(out.begin(), out.end());
  return out;
}

ChildOptions stdinFrom(const fs::path& p) {
  ChildOptions o;
  o.stdinFile = p.string();
  return o;
}

ChildOptions stdoutTo(const fs::path& p) {
  ChildOptions o;
  o.stdoutFile = p.string();
  return o;
}

// Waits until the server's recorder has written its first bytes into
// `file`: it is under way. False after a generous fallback.
bool recordsInto(const fs::path& file) {
  const auto end = Clock::now() + std::chrono::seconds(10);
  while (!fs::exists(file) || fs::file_size(file) == 0) {
    if (Clock::now() >= end) return false;
    std::this_thread::sleep_for(milliseconds(20));
  }
  return true;
}

bool canvasShowsSomething(const QImage& shot) {
  for (int y = kCanvasY; y < kCanvasY + kCanvasH; ++y)
    for (int x = kCanvasX; x < kCanvasX + kCanvasW; ++x)
      if (qGray(shot.pixel(x, y)) > 40) return true;
  return false;
}

// A session ending or a user's kill asks the program to end with SIGTERM.
TEST_F(ProgramAtTheDisplay, EndsWhenAskedToTerminate) {
  ASSERT_NO_FATAL_FAILURE(launch());
  program_->signal(SIGTERM);
  EXPECT_EQ(program_->waitFor(std::chrono::seconds(20)), std::optional<int>(128 + SIGTERM));
}

// When the user pressed what, during the take, and what the window showed.
struct Timeline {
  Clock::time_point recorded, paused, resumed, stopped;
  QImage waveShot, barsShot;
  std::vector<float> reference;  // the sink's monitor as the server's own recorder heard it, left
  bool referenceChannelsEqual = true;  // whether the server kept the two channels alike
                                       // channel at 48000 Hz
  double pauseSeconds() const { return since(paused, resumed); }
  double takeSeconds() const {
    return since(recorded, stopped) - pauseSeconds();
  }  // recorded less paused
};

class TakeEndToEnd : public ProgramAtTheDisplay, public testing::WithParamInterface<TakeFormat> {
 protected:
  // The tone starts a moment after the recording and plays on through the
  // pause: three seconds of it, a second paused, one more second, stop. The
  // window is photographed in each spectrum style on the way. The server's
  // own recorder records the sink's monitor beside the program throughout:
  // where the player starved (a loaded machine), the tone itself broke, and
  // that recording shows it too.
  Timeline recordTone(const ToneShape& tone) {
    const fs::path toneFile = scratch_ / "tone.raw";
    const fs::path referenceFile = scratch_ / "reference.raw";
    EXPECT_TRUE(writeToneFile(toneFile.string(), tone));
    Timeline t;
    auto reference = std::make_unique<ChildProcess>(
        std::vector<std::string>{"parec", "--raw", "--device=test_sink.monitor",
                                 "--latency-msec=100", "--rate=48000", "--channels=2",
                                 "--format=s16le"},
        stdoutTo(referenceFile));
    // Under way before the take starts, so that its own start disturbs nothing.
    EXPECT_TRUE(recordsInto(referenceFile)) << "the reference recorder never began";
    click(at::kRecordButton);
    t.recorded = Clock::now();
    std::this_thread::sleep_for(milliseconds(300));
    // A player with a buffer that rides out a busy machine's scheduling delays.
    ChildProcess player({"pacat", "--playback", "--raw", "--device=test_sink", "--latency-msec=200",
                         "--rate=48000", "--channels=2", "--format=s16le"},
                        stdinFrom(toneFile));
    const auto toneStart = Clock::now();
    sleepUntil(toneStart + milliseconds(1000));
    t.waveShot = user_->grab(window_);
    click(at::kBarsRadio);
    sleepUntil(toneStart + milliseconds(2000));
    t.barsShot = user_->grab(window_);
    sleepUntil(toneStart + milliseconds(3000));
    click(at::kPauseButton);
    t.paused = Clock::now();
    sleepUntil(t.paused + milliseconds(1000));
    click(at::kPauseButton);
    t.resumed = Clock::now();
    sleepUntil(t.resumed + milliseconds(1000));
    click(at::kRecordButton);
    t.stopped = Clock::now();
    EXPECT_TRUE(player.waitFor(std::chrono::seconds(20)).has_value())
        << "the tone player did not finish";
    std::this_thread::sleep_for(milliseconds(300));  // the tone's tail through the server
    reference.reset();
    const std::vector<float> heard = readRawS16(referenceFile);
    t.reference = channel(heard, 2, 0);
    t.referenceChannelsEqual = t.reference == channel(heard, 2, 1);
    keepShot(t.waveShot, "waveform");
    keepShot(t.barsShot, "bars");
    return t;
  }

  // Plays the take back and records what the sink plays meanwhile, for as
  // long as the take lasts and a little more.
  std::vector<float> previewHeard(double seconds) {
    const fs::path heard = scratch_ / "preview.raw";
    {
      ChildProcess listener({"parec", "--raw", "--device=test_sink.monitor", "--latency-msec=20",
                             "--rate=48000", "--channels=2", "--format=s16le"},
                            stdoutTo(heard));
      EXPECT_TRUE(recordsInto(heard)) << "the sink's listener never began";
      click(at::kPreviewButton);
      std::this_thread::sleep_for(std::chrono::duration<double>(seconds + 2.5));
    }
    return channel(readRawS16(heard), 2, 0);
  }

  // Saves through the dialog under a name typed without extension, and
  // returns what the message box put on the clipboard.
  std::string saveAs(const std::string& name) {
    click(at::kSaveButton);
    const WindowId dialog = awaitOtherWindow("save dialog");
    if (dialog == 0) return "";
    user_->key("ctrl+a");
    user_->type(name);
    user_->key("Return");
    EXPECT_TRUE(user_->awaitHidden(dialog, std::chrono::seconds(20)))
        << "the save dialog did not close";
    const WindowId box = awaitOtherWindow("message box", "系统提示");
    if (box == 0) return "";
    return readAndClose(box, scratch_ / "message-box.png");
  }

  // A visible window of the program's other than the main window, with the
  // title given or any other: a dialog or a message box.
  WindowId awaitOtherWindow(const char* what, const std::string& title = "") {
    const WindowId id = awaitWindow(title, std::chrono::seconds(30));
    if (id == 0) ADD_FAILURE() << "no " << what << " appeared";
    return id;
  }

  void keepShot(const QImage& shot, const std::string& style) {
    shot.save(QString::fromStdString((scratch_ / ("recording-" + style + ".png")).string()));
    if (const char* dir = std::getenv("SONAVELL_SCREENSHOTS"))
      shot.save(QString::fromStdString(
          (fs::path(dir) / ("recording-" + style + "-" + GetParam().name + ".png")).string()));
  }
};

void expectHeader(const fs::path& saved, const TakeFormat& f) {
  const uint64_t fileBytes = fs::file_size(saved);
  const auto h = readWavFields(saved.string());
  ASSERT_TRUE(h);
  const uint16_t frameBytes = uint16_t(2 * f.bits / 8);
  EXPECT_EQ(h->riff, "RIFF");
  EXPECT_EQ(h->riffSize, fileBytes - 8);
  EXPECT_EQ(h->wave, "WAVE");
  EXPECT_EQ(h->fmt, "fmt ");
  EXPECT_EQ(h->fmtSize, 16u);
  EXPECT_EQ(h->formatTag, f.formatTag);
  EXPECT_EQ(h->channels, 2);
  EXPECT_EQ(h->sampleRate, uint32_t(f.rate));
  EXPECT_EQ(h->byteRate, uint32_t(f.rate) * frameBytes);
  EXPECT_EQ(h->blockAlign, frameBytes);
  EXPECT_EQ(h->bitsPerSample, f.bits);
  EXPECT_EQ(h->data, "data");
  EXPECT_EQ(h->dataSize, fileBytes - 44);
  EXPECT_EQ(h->dataSize % frameBytes, 0u);
}

// Whether the reference recording broke anywhere within the tone's times
// [from, to], give or take the slack of telling two breaks apart.
bool referenceBrokeWithin(const std::vector<double>& referenceBreaks, double from, double to) {
  return std::any_of(referenceBreaks.begin(), referenceBreaks.end(), [&](double b) {
    return b >= std::min(from, to) - kSameBreak && b <= std::max(from, to) + kSameBreak;
  });
}

// The tone's clock runs on evenly before and after the pause and jumps by
// the pause there: nothing lost, nothing repeated, no burst of the pause's audio.
// A break of the tone counts against the take only where the reference
// recording, made beside it, did not break at the same place in the tone;
// where the player broke the tone, its clock says nothing of the take there.
void expectPauseLeftNoTrace(const Envelope& e, const ToneSpan& span, const ToneShape& tone,
                            const Timeline& t, const std::vector<double>& referenceBreaks,
                            const std::string& name) {
  // Where the pause lies in the take, the tone's clock says itself: there it
  // jumps by about a second, further than anywhere else. (Times taken at the
  // clicks would misplace it by however late a loaded machine started the capture.)
  // Searched for from a second into the tone to where the clicks put the
  // pause, a capture's start later.
  const int clickedPause = int(since(t.recorded, t.paused) / e.windowSeconds);
  const int pauseWindow = whereLargestStep(e, span.first + int(1.0 / e.windowSeconds),
                                           clickedPause + int(0.5 / e.windowSeconds), tone.slope());
  ASSERT_GE(pauseWindow, 0);
  const int margin = int(0.3 / e.windowSeconds);
  const ClockFit before = fitClock(e, span.first + 1, pauseWindow - margin);
  const ClockFit after = fitClock(e, pauseWindow + margin, span.last);
  ASSERT_GT(before.windows, 50);
  ASSERT_GT(after.windows, 10);
  const double stepBefore = largestStep(e, span.first + 1, pauseWindow - margin, before.slope);
  const double stepAfter = largestStep(e, pauseWindow + margin, span.last, after.slope);
  const double threshold = tone.fromAmplitude / 2;
  const auto brokenBefore =
      breaks(e, span.first + 1, pauseWindow - margin, before.slope, tone, kClockSlack, threshold);
  const auto brokenAfter =
      breaks(e, pauseWindow + margin, span.last, after.slope, tone, kClockSlack, threshold);
  EXPECT_TRUE(unshared(brokenBefore, referenceBreaks, kSameBreak).empty())
      << "a stretch of the tone lost or repeated before the pause: clock step " << stepBefore
      << " s";
  EXPECT_TRUE(unshared(brokenAfter, referenceBreaks, kSameBreak).empty())
      << "a stretch of the tone lost or repeated after the pause: clock step " << stepAfter << " s";

  const auto toneAt = [&](int k) {
    return tone.timeAt(e.amplitude[std::clamp(k, 0, int(e.amplitude.size()) - 1)]);
  };
  const bool playerBrokeBefore =
      referenceBrokeWithin(referenceBreaks, toneAt(span.first + 1), toneAt(pauseWindow - margin));
  const bool playerBrokeAfter =
      referenceBrokeWithin(referenceBreaks, toneAt(pauseWindow + margin), toneAt(span.last));
  const bool playerBrokeAround = referenceBrokeWithin(referenceBreaks, toneAt(pauseWindow - margin),
                                                      toneAt(pauseWindow + margin));
  if (!playerBrokeBefore) {
    EXPECT_NEAR(before.slope / tone.slope(), 1.0, 0.15);
  }
  if (!playerBrokeAfter) {
    EXPECT_NEAR(after.slope / tone.slope(), 1.0, 0.15);
  }
  if (playerBrokeBefore || playerBrokeAfter || playerBrokeAround) {
    std::cout << name
              << ": the player broke the tone near the pause, as the reference shows; the pause's "
                 "skip is not judged\n";
    return;
  }
  const double jump = (after.intercept - before.intercept) / before.slope;
  EXPECT_NEAR(jump, t.pauseSeconds(), kClickSlack)
      << "the pause did not skip the tone's paused time";
  std::cout << name << ": skipped " << jump << " s over a pause of " << t.pauseSeconds() << " s\n";
  int offBoth = 0;
  for (int k = pauseWindow - margin; k < pauseWindow + margin; ++k) {
    const double at = k * e.windowSeconds;
    const double dA =
        std::abs(e.amplitude[k] - (before.intercept + before.slope * at)) / tone.slope();
    const double dB =
        std::abs(e.amplitude[k] - (after.intercept + after.slope * at)) / tone.slope();
    offBoth += std::min(dA, dB) > kClockSlack;
  }
  EXPECT_LE(offBoth, 1) << "the tone around the pause is neither before nor after it";
}

TEST_P(TakeEndToEnd, RecordPauseResumeStopPreviewSave) {
  const TakeFormat& f = GetParam();
  const ToneShape tone;
  ASSERT_NO_FATAL_FAILURE(launch());
  pick(at::kDeviceList, "Monitor");  // the null sink's monitor, its only capture device
  pick(at::kRateList, f.rateKeys);
  pick(at::kFormatList, f.formatKeys);

  const Timeline t = recordTone(tone);
  const std::vector<float> heard = previewHeard(t.takeSeconds());
  const std::string name = std::string("take-") + f.name;
  const std::string message = saveAs(name);
  user_->requestClose(window_);
  EXPECT_EQ(program_->waitFor(std::chrono::seconds(30)), std::optional<int>(0))
      << "stderr: " << readText(scratch_ / "sonavell.err");

  // While recording, the canvas showed the input, differently in each style.
  EXPECT_TRUE(canvasShowsSomething(t.waveShot))
      << "no waveform on the canvas while the tone played";
  EXPECT_TRUE(canvasShowsSomething(t.barsShot)) << "no bars on the canvas while the tone played";
  EXPECT_NE(t.waveShot.copy(kCanvasX, kCanvasY, kCanvasW, kCanvasH),
            t.barsShot.copy(kCanvasX, kCanvasY, kCanvasW, kCanvasH));

  // The dialog appended ".wav"; the message names the size of the take just saved.
  const fs::path saved = scratch_ / "home" / "Desktop" / (name + ".wav");
  ASSERT_TRUE(fs::exists(saved)) << "nothing saved as " << saved;
  const std::string expectedLine =
      "录音文件保存成功 , 文件大小 " + app::sizeText(fs::file_size(saved));
  EXPECT_NE(message.find("\n" + expectedLine + "\n"), std::string::npos)
      << "clipboard: " << message;

  // The session kept nothing in home but the take: no dialog history, no settings.
  EXPECT_EQ(everythingUnder(scratch_ / "home"),
            (std::vector<std::string>{"Desktop", "Desktop/" + name + ".wav"}));

  expectHeader(saved, f);
  const DecodedWav wav = decodeWav(saved.string());
  ASSERT_TRUE(wav.error.empty()) << wav.error;
  EXPECT_EQ(wav.format, SF_FORMAT_WAV | f.sndfileSubtype);
  EXPECT_EQ(wav.sampleRate, f.rate);
  EXPECT_EQ(wav.channels, 2);
  EXPECT_EQ(wav.frames, int64_t((fs::file_size(saved) - 44) / (2 * f.bits / 8)));
  const double takeSeconds = double(wav.frames) / f.rate;
  // No longer than the time recorded (nothing repeated, no burst of the
  // pause's audio), and short of it by no more than a capture's start on a
  // loaded machine.
  EXPECT_LE(takeSeconds, t.takeSeconds() + kClickSlack);
  EXPECT_GE(takeSeconds, t.takeSeconds() - kCaptureStartSlack);

  // The tone, in both channels, at its frequency, unbroken from its start to the stop.
  const std::vector<float> left = channel(wav.samples, 2, 0), right = channel(wav.samples, 2, 1);
  // A server that starves (the player broken up on a loaded machine) may
  // itself let the channels part for a moment, as the reference then shows.
  if (t.referenceChannelsEqual)
    EXPECT_EQ(left, right) << "the two channels of one tone differ";
  else
    std::printf("%s: the reference's channels differ too; the take's are not compared\n",
                name.c_str());
  const double threshold = tone.fromAmplitude / 2;
  const Envelope re = envelope(t.reference, 48000);
  const ToneSpan rs = toneSpan(re, threshold);
  ASSERT_GE(rs.first, 0) << "the reference recording holds no tone";
  const auto referenceBreaks =
      breaks(re, rs.first + 1, rs.last, tone.slope(), tone, kClockSlack / 2, threshold);
  const Envelope e = envelope(left, f.rate);
  const ToneSpan span = toneSpan(e, threshold);
  ASSERT_GE(span.first, 0) << "no tone in the take";
  const auto silences =
      breaks(e, span.first, span.last + 1, tone.slope(), tone, INFINITY, threshold);
  EXPECT_TRUE(unshared(silences, referenceBreaks, kSameBreak).empty())
      << "the tone has a silent stretch (the reference recording breaks " << referenceBreaks.size()
      << " times)";
  const size_t window = size_t(f.rate / 50);
  const std::span<const float> toneSamples(
      left.data() + size_t(span.first + 1) * window,
      size_t(std::max(0, span.last - span.first - 1)) * window);
  EXPECT_NEAR(dominantFrequency(toneSamples, f.rate), tone.frequency, 2.0);
  std::cout << f.name << ": take " << takeSeconds << " s, recorded less paused " << t.takeSeconds()
            << " s\n";
  expectPauseLeftNoTrace(e, span, tone, t, referenceBreaks, f.name);

  // The preview played the whole take and ended by itself. An output that a
  // loaded machine starves plays a moment of silence and then goes on where
  // it was: such gaps lose nothing, so the take's tone is judged by the
  // loud windows heard, which a lost or repeated stretch would change, and
  // each gap may cut the two windows at its edges.
  const Envelope he = envelope(heard, 48000);
  const ToneSpan hs = toneSpan(he, threshold);
  ASSERT_GE(hs.first, 0) << "the preview played nothing";
  const auto loudness = [&](const Envelope& x, const ToneSpan& within) {
    struct {
      double seconds = 0;
      int gaps = 0;
    } l;
    for (int k = within.first; k <= within.last; ++k) {
      l.seconds += x.amplitude[k] > threshold ? x.windowSeconds : 0;
      l.gaps += x.amplitude[k] <= threshold && x.amplitude[k - 1] > threshold;
    }
    return l;
  };
  const auto inTake = loudness(e, span), inPreview = loudness(he, hs);
  std::cout << f.name << ": the preview was heard for " << inPreview.seconds << " s of tone with "
            << inPreview.gaps << " silent gaps (the take: " << inTake.seconds << " s, "
            << inTake.gaps << ")\n";
  EXPECT_NEAR(inPreview.seconds, inTake.seconds,
              kTimingSlack + 2 * (inPreview.gaps + inTake.gaps) * he.windowSeconds)
      << "the preview lost or repeated a stretch of the take";
  EXPECT_LT(hs.last + 10, int(he.amplitude.size())) << "the preview had not ended";
  EXPECT_NEAR(dominantFrequency(heard, 48000), tone.frequency, 2.0);
}

INSTANTIATE_TEST_SUITE_P(Formats, TakeEndToEnd, testing::ValuesIn(kFormats),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace sonavell::e2e
