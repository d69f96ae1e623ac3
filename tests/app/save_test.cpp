// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The save button through the real window runtime: the real save dialog, the
// real message boxes, the real file system. The take comes from a recording
// made with the record button over the scripted audio library.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>

#include "app/image.h"
#include "tests/platform/file/scratch_mounts.h"
#include "tests/support/modal_driver.h"
#include "tests/support/runtime_session.h"
#include "tests/support/scripted_audio.h"
#include "tests/support/take_maker.h"
#include "values/values.h"
#include "app/windows/main_window.h"

// The main window's controls, by their roles.
namespace main_window = sonavell::app::main_window;

namespace fs = std::filesystem;
using sonavell::test::ModalDriver;
using sonavell::test::RuntimeSession;
using sonavell::test::SeenMessage;
using sonavell::test::TakeRecipe;
using sonavell::testing::ScratchMount;
namespace scripted = sonavell::scripted;

namespace {

// Records a take, saves it through the dialog and compares the file on disk, the messages shown
// and the take still in memory. `record` feeds a generated tone between two presses of the record
// button; `save` presses the save button while a driver answers the modal windows, and gathers
// what they showed in an `Outcome`. `expectWritten` and `expectNotWritten` then judge that
// outcome, and the tests read the file itself. A take must be recorded before `save`. The window
// lives through a whole test, so a later save starts from the path chosen before it.
const QString kTitle = QStringLiteral("系统提示");
const QString kWrittenPrefix = QStringLiteral("录音文件保存成功 , ");
const QString kNotWritten = QStringLiteral("录音文件保存失败 , 文件可能被占用！");

// A missing file gives nullopt and an empty one an empty vector, so comparisons tell the two
// apart. Links are followed, and one that leads nowhere counts as missing.
std::optional<std::vector<uint8_t>> readFile(const fs::path& path) {
  if (!fs::is_regular_file(path)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
}

void writeJunk(const fs::path& path, size_t size) {
  // The stream is a temporary, so the file is flushed and closed by the end of this statement.
  std::ofstream(path, std::ios::binary) << std::string(size, 'j');
}

std::vector<std::string> namesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename());
  // A directory is listed in no set order. Sorting compares bytes, which puts names starting with
  // a quote first and Chinese ones after the ASCII letters.
  std::sort(names.begin(), names.end());
  return names;
}

// One field of soxi's report on `file`, without the line break.
std::string soxi(const char* field, const fs::path& file) {
  // The single quotes keep a path with spaces in one piece, but the path itself must not hold a
  // single quote. With error output dropped, a soxi that fails leaves an empty answer, which
  // matches no expected value.
  const std::string command = std::string("soxi ") + field + " '" + file.string() + "' 2>/dev/null";
  // The deleter closes the pipe on each way out and is not called when popen returned null.
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
  if (!pipe) return "(soxi did not run)";
  std::string out;
  char line[256];
  while (std::fgets(line, sizeof line, pipe.get())) out += line;
  if (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// What one press on the save button showed.
struct Outcome {
  bool dialogShown = false;
  QString proposedName, proposedFolder;  // what the dialog offered
  bool askedToReplace = false;
  // Holds the program's own messages; the dialog's question about replacing a file is noted in
  // `askedToReplace` instead.
  std::vector<SeenMessage> messages;
  bool timedOut = false;
};

class SaveFlow : public ::testing::Test {
 protected:
  void SetUp() override {
    scripted::reset();
    scripted::setDevices({"Microphone", "Monitor of TestSink"});
    sonavell::values::reset();
    session_ = std::make_unique<RuntimeSession>(*sonavell_image());
    // The process id keeps test programs running side by side out of each other's folders; what an
    // earlier process with the same id left is removed first.
    folder_ = fs::temp_directory_path() / ("sonavell-save-" + std::to_string(::getpid()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override {
    session_.reset();
    fs::remove_all(folder_);
  }

  sonavell::Runtime& rt() { return session_->runtime(); }
  void click(const char* button) {
    QTest::mouseClick(session_->widget<QPushButton>(button), Qt::LeftButton);
  }

  // A recording of `recipe`'s tone with the record button: the lists set to
  // the entries at `rateIndex` and `formatIndex`, the samples captured in
  // blocks of 100 ms. Returns the completed take.
  std::vector<uint8_t> record(int rateIndex, int formatIndex, const TakeRecipe& recipe) {
    // The entries must agree with the recipe, because the samples are delivered as raw bytes in
    // the recipe's format: entries 4 and 1, for instance, go with 44100 Hz and 16 bits.
    rt().setSelectedIndex(main_window::kRateList, rateIndex);
    rt().setSelectedIndex(main_window::kFormatList, formatIndex);
    click(main_window::kRecordButton);
    const auto samples = sonavell::test::toneSamples(recipe);
    // A tenth of a second of whole stereo frames: at 44100 Hz and 16 bits, 4410 * 2 * 2 = 17640
    // bytes. The last block is cut to what is left.
    const size_t block = (recipe.sampleRate / 10) * 2 * (recipe.bitsPerSample / 8);
    for (size_t at = 0; at < samples.size(); at += block)
      scripted::deliver(samples.data() + at, DWORD(std::min(block, samples.size() - at)));
    click(main_window::kRecordButton);
    return sonavell::test::takeBytes();
  }

  // Presses the save button and answers the dialog with `path`; nullopt
  // cancels it. A question whether to replace a file is answered yes.
  Outcome save(std::optional<fs::path> path) {
    Outcome out;
    // Set up before the press, so that it is there to answer whatever modal window the press
    // opens.
    ModalDriver driver([&](QWidget* modal) {
      if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
        // This is the object name Qt gives the name field in its own, non-native file dialog.
        auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
        out.dialogShown = true;
        out.proposedName = name->text();
        out.proposedFolder = dialog->directory().absolutePath();
        // The proposals are noted before this point, so a cancelled save still reports what the
        // dialog offered.
        if (!path) return dialog->reject();
        name->setText(QString::fromStdString(path->string()));
        // QFileDialog makes accept() protected, while QDialog has it public. The call is virtual,
        // so the file dialog's own checks still run, with the question about replacing a file
        // among them.
        return static_cast<QDialog*>(dialog)->accept();  // as the Save button does
      }
      if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        // The parent tells the two kinds of message box apart: the question about replacing
        // belongs to the file dialog, the program's messages do not.
        if (qobject_cast<QFileDialog*>(box->parentWidget())) {
          out.askedToReplace = true;
          return box->button(QMessageBox::Yes)->click();
        }
        out.messages.push_back({box->windowTitle(), box->text(), box->icon()});
        box->accept();
      }
    });
    click(main_window::kSaveButton);
    // Leaves time for a message box that comes after the dialog to be answered before the outcome
    // is read.
    RuntimeSession::pump(50);
    out.timedOut = driver.timedOut();
    return out;
  }

  void expectWritten(const Outcome& out) {
    EXPECT_FALSE(out.timedOut);
    // Exactly one message is expected. A failed ASSERT leaves only this helper, but it guards the
    // index below.
    ASSERT_EQ(out.messages.size(), 1u);
    EXPECT_EQ(out.messages[0].title, kTitle);
    // The success message ends with the text of the size box, so the two must agree, down to the
    // unit.
    EXPECT_EQ(out.messages[0].text, kWrittenPrefix + QString::fromStdString(rt().text(main_window::kTakeSizeBox)));
    EXPECT_EQ(out.messages[0].icon, QMessageBox::Information);
  }

  void expectNotWritten(const Outcome& out) {
    EXPECT_FALSE(out.timedOut);
    ASSERT_EQ(out.messages.size(), 1u);
    EXPECT_EQ(out.messages[0].title, kTitle);
    EXPECT_EQ(out.messages[0].text, kNotWritten);
    EXPECT_EQ(out.messages[0].icon, QMessageBox::Critical);
  }

  std::unique_ptr<RuntimeSession> session_;
  fs::path folder_;
};

TEST_F(SaveFlow, WritesTheTakeByteForByteUnderEachName) {
  const auto take = record(4, 1, {44100, 16, 1.0});
  // 44100 frames of 4 bytes make 176400 bytes of sound, plus the 44-byte header. Divided by 1024
  // that is 172.3, shown as 172 KB.
  ASSERT_EQ(take.size(), 176444u);
  ASSERT_EQ(rt().text(main_window::kTakeSizeBox), "文件大小 172 KB");

  struct Case {
    const char* name;
    // `typed` goes into the dialog as it stands, and `written` is where the file must appear; they
    // differ when a suffix is added or the folder is left out.
    fs::path typed, written;
    size_t existingSize;  // 0: no file there before
  };
  // The order matters for the name typed without a folder: it lands in `folder_` because the
  // earlier cases saved there and the dialog opens where the last save went.
  const Case cases[] = {
      {"a new name", folder_ / "first.wav", folder_ / "first.wav", 0},
      {"a second name gives an identical file", folder_ / "second.wav", folder_ / "second.wav", 0},
      {"a name without a suffix gets .wav", folder_ / "third", folder_ / "third.wav", 0},
      {"an existing longer file ends as long as the take", folder_ / "old.wav", folder_ / "old.wav",
       3 * take.size()},
      {"an existing shorter file grows to the take", folder_ / "small.wav", folder_ / "small.wav",
       10},
      // Qt's dialog reads quotes as a list of names; the name is taken whole.
      {"a name with a quote and a dollar", folder_ / "录音 'q\"$x.wav", folder_ / "录音 'q\"$x.wav",
       0},
      {"a quoted list of names is one name", folder_ / "\"a\" \"b\"", folder_ / "\"a\" \"b\".wav",
       0},
      {"a quoted name typed without a folder", "\"引号\"名", folder_ / "\"引号\"名.wav", 0},
      {"an existing file with a quote is replaced", folder_ / "旧\"的.wav", folder_ / "旧\"的.wav",
       7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.existingSize) writeJunk(c.written, c.existingSize);
    const Outcome out = save(c.typed);
    expectWritten(out);
    // The question must come exactly when a file was there before, including for names Qt would
    // split at their quotes.
    EXPECT_EQ(out.askedToReplace, c.existingSize != 0);
    // A missing file reads as nullopt, which is unequal to the take, so this also proves that the
    // file exists.
    EXPECT_EQ(readFile(c.written), take);
    EXPECT_EQ(sonavell::test::takeBytes(), take) << "saving changed the take";
  }
  EXPECT_EQ(readFile(folder_ / "first.wav"), readFile(folder_ / "second.wav"));
  // Nothing was saved under a piece of a name.
  EXPECT_EQ(namesIn(folder_),
            (std::vector<std::string>{"\"a\" \"b\".wav", "\"引号\"名.wav", "first.wav", "old.wav",
                                      "second.wav", "small.wav", "third.wav", "录音 'q\"$x.wav",
                                      "旧\"的.wav"}));
}

TEST_F(SaveFlow, DialogProposesRecordFirstThenThePathChosenLast) {
  record(2, 1, {22050, 16, 0.3});
  const Outcome first = save(folder_ / "kept.wav");
  EXPECT_EQ(first.proposedName, "Record");
  // Cancelling is enough here, as the proposals are read before the dialog is answered.
  const Outcome second = save(std::nullopt);
  EXPECT_EQ(second.proposedName, "kept.wav");
  EXPECT_EQ(second.proposedFolder, QString::fromStdString(folder_.string()));
}

TEST_F(SaveFlow, CancelledDialogWritesAndShowsNothing) {
  const auto take = record(2, 1, {22050, 16, 0.3});
  const auto before = namesIn(folder_);
  const Outcome out = save(std::nullopt);
  // Without this, a press that did nothing at all would pass the checks below.
  EXPECT_TRUE(out.dialogShown);
  EXPECT_FALSE(out.timedOut);
  EXPECT_TRUE(out.messages.empty());
  EXPECT_EQ(namesIn(folder_), before);
  EXPECT_EQ(sonavell::test::takeBytes(), take);
}

TEST_F(SaveFlow, FailedWriteSaysSoKeepsTheTakeAndASecondTryElsewhereWorks) {
  // Kept outside the table because the mount must outlast the lambda that makes it, through the
  // save and the retry.
  std::optional<ScratchMount> mount;
  struct Case {
    const char* name;
    std::function<std::optional<fs::path>(std::string& skip)>
        target;  // nullopt: cannot be made here
  };
  const Case cases[] = {
      {"a folder that does not exist",
       [&](std::string&) { return folder_ / "missing" / "take.wav"; }},
      {"a read-only folder",
       [&](std::string& skip) -> std::optional<fs::path> {
         mount.emplace(64, ScratchMount::Mode::ReadOnly);
         // The comma expression stores the reason and then returns nullopt, which the loop takes
         // as a case to skip.
         if (!mount->ok()) return skip = mount->error(), std::nullopt;
         return fs::path(mount->path()) / "take.wav";
       }},
      // The link lies in a writable folder; the save must go where it leads.
      {"a link into a read-only folder",
       [&](std::string& skip) -> std::optional<fs::path> {
         mount.emplace(64, ScratchMount::Mode::ReadOnly);
         if (!mount->ok()) return skip = mount->error(), std::nullopt;
         fs::remove(folder_ / "linked.wav");
         // The link points to a file that does not exist yet, so a save that replaced the link
         // would succeed in the writable folder and be caught by the link check.
         fs::create_symlink(fs::path(mount->path()) / "take.wav", folder_ / "linked.wav");
         return folder_ / "linked.wav";
       }},
      {"a full disk, over an existing file",
       [&](std::string& skip) -> std::optional<fs::path> {
         mount.emplace(64, ScratchMount::Mode::Writable);
         if (!mount->ok()) return skip = mount->error(), std::nullopt;
         // The old file must be written before the disk is filled, while there is still room for
         // it.
         writeJunk(fs::path(mount->path()) / "take.wav", 1000);
         if (!mount->fill()) return skip = "could not fill the scratch disk", std::nullopt;
         return fs::path(mount->path()) / "take.wav";
       }},
  };
  const auto take = record(4, 1, {44100, 16, 1.0});  // larger than the scratch disks
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Drops the previous case's mount before the next target is made.
    mount.reset();
    std::string skip;
    const auto target = c.target(skip);
    if (!target) {
      // Only this case is passed over; the others still run, and the test is not marked as
      // skipped.
      std::printf("[ SKIPPED  ] %s: %s\n", c.name, skip.c_str());
      continue;
    }
    // Where there was no file this is nullopt, so the later comparison also catches a partial file
    // left by the failed save. On the full disk it holds the 1000 old bytes.
    const auto before = readFile(*target);
    const bool link = fs::is_symlink(*target);
    expectNotWritten(save(*target));
    EXPECT_EQ(readFile(*target), before) << "the file that was there changed";
    EXPECT_EQ(fs::is_symlink(*target), link) << "the link was replaced";
    EXPECT_EQ(sonavell::test::takeBytes(), take);

    // The case's index in the table gives each retry a new name, from retry-0.wav on, so no
    // question about replacing comes up.
    const fs::path elsewhere =
        folder_ / (std::string("retry-") + std::to_string(&c - cases) + ".wav");
    expectWritten(save(elsewhere));
    EXPECT_EQ(readFile(elsewhere), take);
  }
}

TEST_F(SaveFlow, SavingDuringAPreviewLeavesThePlaybackAlone) {
  const auto take = record(2, 1, {22050, 16, 2.0});
  click(main_window::kPreviewButton);
  const DWORD stream = sonavell::values::previewStream.load();
  ASSERT_TRUE(scripted::streamPlaying(stream));
  expectWritten(save(folder_ / "during.wav"));
  EXPECT_EQ(readFile(folder_ / "during.wav"), take);
  EXPECT_TRUE(scripted::streamPlaying(stream));
  // The same handle as before shows that the preview was not stopped and started anew around the
  // save.
  EXPECT_EQ(sonavell::values::previewStream.load(), stream);
  EXPECT_EQ(rt().text(main_window::kPreviewButton), "停止试听");
}

// The saved files as the usual WAV readers see them.
TEST_F(SaveFlow, SavedFileReadsBackInLibsndfileAndSox) {
  struct Case {
    // The list entries and the recipe describe the same format twice, as `record` needs, and the
    // three rows cover the 8-bit, 16-bit and float formats.
    int rateIndex, formatIndex;
    TakeRecipe recipe;
    int subtype;           // libsndfile's
    const char* encoding;  // as soxi -e names it
  };
  const Case cases[] = {
      {0, 0, {8000, 8, 0.5}, SF_FORMAT_PCM_U8, "Unsigned Integer PCM"},
      {4, 1, {44100, 16, 0.5}, SF_FORMAT_PCM_16, "Signed Integer PCM"},
      {5, 2, {48000, 32, 0.5}, SF_FORMAT_FLOAT, "Floating Point PCM"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.recipe.sampleRate);
    const auto take = record(c.rateIndex, c.formatIndex, c.recipe);
    const fs::path file = folder_ / ("read-" + std::to_string(c.recipe.sampleRate) + ".wav");
    expectWritten(save(file));

    SF_INFO info{};
    SNDFILE* f = sf_open(file.c_str(), SFM_READ, &info);
    // With a null handle libsndfile reports why the last open failed.
    ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
    EXPECT_EQ(info.samplerate, int(c.recipe.sampleRate));
    EXPECT_EQ(info.channels, 2);
    // Compared whole, so a file with the extensible WAV header would fail: libsndfile reports that
    // as another major format.
    EXPECT_EQ(info.format, SF_FORMAT_WAV | c.subtype);
    // Frames count both channels as one: half a second at 44100 Hz is 22050.
    EXPECT_EQ(info.frames, sf_count_t(c.recipe.seconds * c.recipe.sampleRate));
    // The left channel's first peak, a quarter of a 1 kHz period in.
    std::vector<double> frames(size_t(info.frames) * 2);
    EXPECT_EQ(sf_readf_double(f, frames.data(), info.frames), info.frames);
    sf_close(f);
    // A quarter period of 1 kHz is 1/4000 s, so the peak is at frame 2, 11 or 12 for 8000, 44100
    // and 48000 Hz. At 44100 Hz the exact place is 11.025; the tolerance covers the cut and the
    // coarse 8-bit steps.
    const size_t peak = c.recipe.sampleRate / 4000;
    EXPECT_NEAR(frames[2 * peak], 1.0, 0.05);
    // Frames are interleaved, left then right. The right channel has half the left one's height,
    // so swapped channels would be noticed.
    EXPECT_NEAR(frames[2 * peak + 1], 0.5, 0.05);

    // sox warns that a float format chunk lacks its extension, and reads on.
    EXPECT_EQ(soxi("-r", file), std::to_string(c.recipe.sampleRate));
    EXPECT_EQ(soxi("-c", file), "2");
    EXPECT_EQ(soxi("-b", file), std::to_string(c.recipe.bitsPerSample));
    EXPECT_EQ(soxi("-e", file), c.encoding);
    // soxi counts samples per channel here, which is the same as libsndfile's frames.
    EXPECT_EQ(soxi("-s", file), std::to_string(info.frames));
  }
}

}  // namespace
