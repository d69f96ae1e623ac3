// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/e2e/program_at_display.h"

#include <stdlib.h>

#include <QString>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace sonavell::e2e {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// What the clipboard holds, or nothing when no one offers it.
std::string clipboardOf(DesktopUser& user) {
  try {
    return user.clipboard();
  } catch (const std::runtime_error&) {
    // Empty reads as "not yet" in readAndClose's loop, so a clipboard without an owner means
    // another try and not an exception that ends the test.
    return "";
  }
}

}  // namespace

// A file that is missing or cannot be opened reads as empty text, so failure messages can quote a
// log that was never written.
std::string readText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A skip or a failed assertion returns from here at once, yet TearDown still runs: it has to cope
// with an empty scratch_ and a null user_.
void ProgramAtTheDisplay::SetUp() {
  if (!std::getenv("PULSE_SERVER") || !std::getenv("DISPLAY"))
    GTEST_SKIP() << "needs the test services: eval \"$(tools/services.sh start DIR)\"";
  // mkdtemp replaces the six X's in place, so the template must be a writable string that ends in
  // them.
  std::string pattern = (fs::temp_directory_path() / "sonavell-e2e.XXXXXX").string();
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  // Set only once the folder exists, since TearDown takes a non-empty scratch_ as a folder to
  // remove or report.
  scratch_ = pattern;
  fs::create_directories(scratch_ / "home" / "Desktop");
  fs::create_directories(scratch_ / "tmp");
  user_ = std::make_unique<DesktopUser>();
}

void ProgramAtTheDisplay::TearDown() {
  // The program goes before its home and TMPDIR are removed, so that it cannot write into a folder
  // being deleted.
  program_.reset();  // ends the program if it still runs
  user_.reset();
  if (!scratch_.empty() && !HasFailure())
    fs::remove_all(scratch_);
  else if (!scratch_.empty())
    std::cerr << "kept for inspection: " << scratch_ << "\n";
}

void ProgramAtTheDisplay::launch(const std::vector<std::string>& argv) {
  ChildOptions options;
  options.setEnv = {{"QT_QPA_PLATFORM", "xcb"},
                    {"HOME", (scratch_ / "home").string()},
                    {"TMPDIR", (scratch_ / "tmp").string()}};
  options.stdoutFile = (scratch_ / "sonavell.out").string();
  options.stderrFile = (scratch_ / "sonavell.err").string();
  // Held in program_ before the window is looked for, so TearDown also ends a program whose window
  // never came. The assertion below leaves only this method; callers wrap the call in
  // ASSERT_NO_FATAL_FAILURE to stop as well.
  program_ = std::make_unique<ChildProcess>(
      argv.empty() ? std::vector<std::string>{SONAVELL_PROGRAM} : argv, options);
  auto w = user_->findWindow("^Sonavell$", std::chrono::seconds(60), 568, 360);
  ASSERT_TRUE(w) << "no main window; stderr: " << readText(scratch_ / "sonavell.err");
  window_ = *w;
}

void ProgramAtTheDisplay::click(Point p) { user_->click(window_, p.x, p.y); }

std::vector<WindowId> ProgramAtTheDisplay::otherWindows(const std::string& name) {
  std::vector<std::string> argv = {"xdotool", "search", "--onlyvisible", "--pid",
                                   std::to_string(program_->pid())};
  if (!name.empty()) argv.insert(argv.end(), {"--name", name});
  std::string ids;
  try {
    ids = runCommand(argv);
  } catch (const std::runtime_error&) {  // none found
  }
  std::vector<WindowId> out;
  std::istringstream in(ids);
  // Reads ids until the text ends; after a failed search the text is empty and so is the result.
  for (WindowId id; in >> id;)
    if (id != window_) out.push_back(id);
  return out;
}

bool ProgramAtTheDisplay::awaitOtherWindows(size_t count) {
  const auto end = Clock::now() + std::chrono::seconds(30);
  // The count must match exactly: waiting for 1 goes on while 2 are open.
  while (otherWindows().size() != count)
    if (Clock::now() >= end)
      return false;
    else
      std::this_thread::sleep_for(milliseconds(50));
  return true;
}

void ProgramAtTheDisplay::pick(Point list, const std::string& keys) {
  // Counted relative to what is already open: with one dialog up, the open list makes 2 and the
  // closed one 1 again.
  const size_t shown = otherWindows().size();
  click(list);
  EXPECT_TRUE(awaitOtherWindows(shown + 1)) << "the list did not open";
  user_->type(keys);
  user_->key("Return");
  EXPECT_TRUE(awaitOtherWindows(shown)) << "the list did not close";
}

WindowId ProgramAtTheDisplay::awaitWindow(const std::string& title,
                                          std::chrono::milliseconds limit) {
  const auto end = Clock::now() + limit;
  // A program that has ended can open no more windows, so the wait stops early instead of using up
  // the limit.
  while (Clock::now() < end && program_->running()) {
    for (WindowId id : otherWindows("."))
      if (user_->geometry(id).width > 100) {
        // The title comes with a trailing newline, hence the "\n" in both comparisons.
        const std::string t = user_->title(id);
        if (title.empty() ? t != "Sonavell\n" : t == title + "\n") return id;
      }
    std::this_thread::sleep_for(milliseconds(50));
  }
  return 0;
}

std::string ProgramAtTheDisplay::readAndClose(WindowId box, const fs::path& shot) {
  // The box offers its text once it has taken the copy key: what the
  // clipboard held before is told apart from it.
  const std::string before = clipboardOf(*user_);
  user_->focus(box);
  user_->key("ctrl+c");
  std::string text;
  const auto end = Clock::now() + std::chrono::seconds(20);
  // Text equal to the earlier clipboard counts as not copied yet, so a box repeating that text
  // runs to the deadline and fails.
  while ((text = clipboardOf(*user_)).empty() || text == before) {
    if (Clock::now() >= end) break;
    std::this_thread::sleep_for(milliseconds(20));
  }
  // Photographed before Return, which closes the box.
  if (!shot.empty()) user_->grab(box).save(QString::fromStdString(shot.string()));
  EXPECT_FALSE(text.empty() || text == before) << "the message box put nothing on the clipboard";
  user_->key("Return");
  EXPECT_TRUE(user_->awaitHidden(box, std::chrono::seconds(20))) << "the message box did not close";
  return text;
}

}  // namespace sonavell::e2e
