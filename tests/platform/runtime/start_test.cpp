// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// What the runtime refuses to start, and its exported entry.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <stdexcept>
#include <string_view>

#include "platform/runtime.h"
#include "tests/platform/runtime/test_window.h"

namespace sonavell::test {
namespace {

// The table test spoils a valid test image in one way per row and expects the runtime to throw
// with a matching message before a handler runs. The other tests go through the entry that
// GetNewSock returns, which reports a refusal as exit code 1 and otherwise runs the window until
// it closes. Handlers write to the record behind seen(), which outlives a single test, so a test
// that reads it clears it first.
void nothing() {}
void nothingAt(int, int, int) {}

struct Refusal {
  const char* why;     // what the case breaks
  const char* reason;  // a piece of the runtime's message
  void (*spoil)(std::vector<layout::Control>& controls, std::vector<layout::Binding>& bindings,
                AppImage& image);
};

// Rows rely on the order in testControls: c[1] is 标签B, which sits on 画板A, and c.back() is the save
// dialog. 外形A exists but comes after c[1], so that row breaks only the rule that a parent precedes
// its children.
const Refusal kRefusals[] = {
    {"version", "version 2", [](auto&, auto&, AppImage& i) { i.version = 2; }},
    {"no window", "no main window", [](auto&, auto&, AppImage& i) { i.mainWindow = nullptr; }},
    {"duplicate name", "two controls are named 按钮A",
     [](auto& c, auto&, AppImage&) { c[1].name = "按钮A"; }},
    {"unknown parent", "names the parent 无",
     [](auto& c, auto&, AppImage&) { c[1].parent = "无"; }},
    {"parent laid out later", "names the parent 外形A",
     [](auto& c, auto&, AppImage&) { c[1].parent = "外形A"; }},
    {"parent is no container", "cannot hold controls",
     [](auto& c, auto&, AppImage&) { c.back().parent = "按钮A"; }},
    {"caption of an unknown control", "caption of the unknown control 无",
     [](auto& c, auto&, AppImage&) {
       for (auto& control : c)
         if (std::string_view(control.name) == "标签A") control.captionOf = "无";
     }},
    {"caption that is no label", "is the caption of a control but not a label",
     [](auto& c, auto&, AppImage&) {
       // 标签A is a real control, so the only fault left is that a button acts as the caption.
       for (auto& control : c)
         if (std::string_view(control.name) == "按钮A") control.captionOf = "标签A";
     }},
    {"binding to unknown", "unknown control 无",
     [](auto&, auto& b, AppImage&) {
       b.push_back({"无", layout::Event::Click, nothing});
     }},
    {"wrong event", "has no such event",
     [](auto&, auto& b, AppImage&) {
       b.push_back({"标签A", layout::Event::Click, nothing});
     }},
    {"list opening on a label", "has no such event",
     [](auto&, auto& b, AppImage&) {
       b.push_back({"标签A", layout::Event::ListOpening, nothing});
     }},
    {"tick on a button", "has no such event",
     [](auto&, auto& b, AppImage&) {
       b.push_back({"按钮A", layout::Event::Tick, nothing});
     }},
    {"click on the window", "only creation and destruction",
     [](auto&, auto& b, AppImage&) {
       // A null control name binds to the window itself.
       b.push_back({nullptr, layout::Event::Click, nothing});
     }},
    {"no handler", "has no handler",
     [](auto&, auto& b, AppImage&) {
       b.push_back({"按钮A", layout::Event::Click});
     }},
    {"release without mouse handler", "has no handler",
     [](auto&, auto& b, AppImage&) {
       // A release handler takes x, y and modifiers and belongs in the binding's fourth field.
       // Here only the plain handler is given, which does not count for this event.
       b.push_back({"标签A", layout::Event::LabelLeftRelease, nothing});
     }},
};

TEST(Start, FaultyImagesAreRefusedWithTheirReasonAndRunNothing) {
  for (const Refusal& r : kRefusals) {
    SCOPED_TRACE(r.why);
    std::vector<layout::Control> controls = testControls("");
    std::vector<layout::Binding> bindings(testBindings().begin(), testBindings().end());
    // The mouse handler goes in the fourth field, with the plain one null.
    bindings.push_back({"标签A", layout::Event::LabelLeftRelease, nullptr, nothingAt});
    AppImage image;
    layout::Window window = testWindow(controls);
    image.mainWindow = &window;
    // spoil may null mainWindow or grow the bindings vector, which can move its storage. The views
    // in window and image are therefore set after it; the image sees the window's change through
    // its pointer.
    r.spoil(controls, bindings, image);
    window.controls = controls;
    image.bindings = bindings;
    seen() = {};
    try {
      // Construction itself must throw; reaching the next line fails the row, and the loop still
      // goes on to the others.
      RuntimeSession s(image);
      ADD_FAILURE() << "started";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(r.reason), std::string::npos) << e.what();
    }
    // The bindings include a Created handler, so even a window that was only created would leave
    // an event here.
    EXPECT_TRUE(seen().events.empty());
  }
}

TEST(Start, TheExportGivesTheEntryForVersion1000Only) {
  EXPECT_EQ(GetNewSock(999), nullptr);
  EXPECT_EQ(GetNewSock(0), nullptr);
  void* e = GetNewSock(1000);
  ASSERT_NE(e, nullptr);
  // The entry refuses a faulty image at once, without entering the event loop.
  AppImage stale;
  // Version 0 stands for an image the runtime does not accept; the default that AppImage starts
  // with is the accepted one.
  stale.version = 0;
  EXPECT_EQ(reinterpret_cast<RuntimeEntry>(e)(&stale), 1);
  EXPECT_EQ(reinterpret_cast<RuntimeEntry>(e)(nullptr), 1);
}

void created() { seen().events.push_back("created"); }
void destroying() { seen().events.push_back("destroying"); }
void ended() { seen().events.push_back("atExit"); }
// Closing from inside the handler is what lets the entry return. The visibility check keeps an
// already closed window from being closed again.
void tick() {
  seen().events.push_back("tick");
  // The user closes the window after the first tick.
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == QStringLiteral("测试窗口") && w->isVisible()) w->close();
}

TEST(Start, TheEntryRunsTheWindowUntilItIsClosedThenEndsTheProgram) {
  std::vector<layout::Control> controls = testControls("");
  controls.back().initialFolder = nullptr;
  // Both 时钟A and 时钟B get 50 ms, but only 时钟A has a binding, so the recorded ticks are its own.
  for (auto& c : controls)
    if (c.kind == layout::Kind::Timer) c.interval = 50;
  const layout::Window window = testWindow(controls);
  const layout::Binding bindings[] = {{nullptr, layout::Event::Created, created},
                                      {nullptr, layout::Event::Destroying, destroying},
                                      {"时钟A", layout::Event::Tick, tick}};
  AppImage image;
  image.mainWindow = &window;
  image.bindings = bindings;
  image.atExit = ended;
  seen() = {};
  // A stuck loop must not hang the suite; the guard goes with the test.
  QTimer guard;
  guard.setSingleShot(true);
  // Exit code 7 differs from the expected 0, so a run ended by the guard after 10 seconds fails
  // the test.
  QObject::connect(&guard, &QTimer::timeout, [] { QApplication::exit(7); });
  guard.start(10000);
  auto entry = reinterpret_cast<RuntimeEntry>(GetNewSock(1000));
  // Blocks in the event loop until tick closes the window.
  EXPECT_EQ(entry(&image), 0);
  // Exactly one tick is expected, and atExit comes only after the window's Destroying handler.
  const std::vector<std::string> expected = {"created", "tick", "destroying", "atExit"};
  EXPECT_EQ(seen().events, expected);
}

}  // namespace
}  // namespace sonavell::test
