#!/usr/bin/python3
# SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
# SPDX-License-Identifier: GPL-3.0-or-later
# The program as a screen reader hears it: started on the test display with
# the accessibility bus on, its tree read through AT-SPI by a real client
# (pyatspi), as Orca reads it. Every control must be there with the role a
# reader speaks and its Chinese name; the readouts must follow their texts;
# the record button and the help link must work from the reader; the help
# window's pictures must be described. What a reader says after a change is
# judged by the events it is sent: a list changed with the keyboard must tell
# its new entry, a readout must tell its new text, and the list's and the
# readout's text must then read the same. The window must carry its icon for
# the taskbar (_NET_WM_ICON, read with xprop).
#
#   accessibility_test.py PROGRAM    (on services from tools/services.sh accessibility)
import os
import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib

# Generous: a busy two-core machine may take its time (an unanswered
# registry call alone waits 25 s before it gives up), but a missing control
# must end as a named failure, never as a hung suite.
DEADLINE_S = 100

failures = []


def fail(message):
    failures.append(message)
    print("FAIL: " + message, flush=True)


def pump_events():
    """Delivers the AT-SPI events that have arrived to their listeners."""
    context = GLib.MainContext.default()
    while context.pending():
        context.iteration(False)


def wait_for(what, probe):
    """probe() until it gives something truthy; None after the deadline."""
    end = time.monotonic() + DEADLINE_S
    while time.monotonic() < end:
        pump_events()
        try:
            got = probe()
        except Exception:  # an object that went away while it was read
            got = None
        if got:
            return got
        time.sleep(0.1)
    fail("timed out waiting for " + what)
    return None


class Heard:
    """The events a screen reader is sent, as it receives them."""
    KINDS = ("object:text-changed", "object:property-change:accessible-name",
             "object:selection-changed")

    def __init__(self):
        self.events = []
        pyatspi.Registry.registerEventListener(self.take, *self.KINDS)

    def take(self, event):
        try:
            source = (event.source.getRoleName(), event.source.name)
        except Exception:  # gone meanwhile
            source = (None, None)
        data = event.any_data
        self.events.append((event.type, source, data if isinstance(data, str) else None))

    def clear(self):
        pump_events()
        self.events = []

    def said(self, kind, source_role, text):
        """An event of kind from an object of source_role carrying text."""
        return [e for e in self.events
                if e[0].startswith(kind) and e[1][0] == source_role and e[2] == text]

    def close(self):
        pyatspi.Registry.deregisterEventListener(self.take, *self.KINDS)


def tree(acc):
    """Every accessible under acc, itself first."""
    out = [acc]
    for i in range(acc.childCount):
        child = acc.getChildAtIndex(i)
        if child is not None:
            out.extend(tree(child))
    return out


def find_app(pid):
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and app.get_process_id() == pid:
            return app
    return None


def window(app, role, name):
    for i in range(app.childCount):
        w = app.getChildAtIndex(i)
        if w is not None and w.getRoleName() == role and w.name == name:
            return w
    return None


def find(root, role, name):
    for acc in tree(root):
        if acc.getRoleName() == role and acc.name == name:
            return acc
    return None


def find_starting(root, role, prefix):
    for acc in tree(root):
        if acc.getRoleName() == role and acc.name.startswith(prefix):
            return acc
    return None


def press(acc, what):
    action = acc.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    for i, name in enumerate(names):
        if name.lower() in ("press", "click", "activate", "jump"):
            action.doAction(i)
            return
    fail("%s offers no press action (%s)" % (what, names))


# Role and name of every control of the main window, as a reader says them.
MAIN_WINDOW = [
    ("canvas", "频谱图"),
    ("label", "等待录音中"),
    ("label", "录音设备："),
    ("combo box", "录音设备："),
    ("label", "录音质量："),
    ("combo box", "录音质量："),
    ("label", "输出位率："),
    ("combo box", "输出位率："),
    ("check box", "实时回放录音"),
    ("link", "如何录制电脑声音？"),
    ("radio button", "波浪频谱图"),
    ("radio button", "柱形频谱图"),
    ("push button", "开始录音"),
    ("push button", "暂停录音"),
    ("push button", "试听录音"),
    ("push button", "保存录音"),
    ("canvas", "状态栏"),
    ("text", "停止中"),
    ("text", "录制时间 00:00:00"),
    ("text", "每帧大小 0 字节"),
    ("text", "文件大小 0 字节"),
]


def check_main_window(main):
    heard = [(a.getRoleName(), a.name) for a in tree(main)]
    for role, name in MAIN_WINDOW:
        if (role, name) not in heard:
            fail("no %s named %r; heard %r" % (role, name, heard))
    unnamed = [role for role, name in heard if not name and role not in ("list", "list item")]
    if unnamed:
        fail("controls without a name: %r" % unnamed)
    canvas = find(main, "canvas", "频谱图")
    if canvas is not None and not canvas.description:
        fail("the spectrum canvas has no description")
    waveform = find(main, "radio button", "波浪频谱图")
    if waveform is not None and not waveform.getState().contains(pyatspi.STATE_CHECKED):
        fail("the waveform radio button is not read as selected")
    for caption in ("录音设备：", "录音质量：", "输出位率："):
        listed = find(main, "combo box", caption)
        if listed is None:
            continue
        labels = [r for r in listed.getRelationSet()
                  if r.getRelationType() == pyatspi.RELATION_LABELLED_BY]
        if not labels or labels[0].getTarget(0).name != caption:
            fail("the list %r is not labelled by its caption" % caption)


def text_of(acc):
    """What a reader reads as the object's text; None where it offers none."""
    try:
        return acc.queryText().getText(0, -1)
    except NotImplementedError:
        return None


# A list changed with the keyboard, entry by entry, as a reader's user does.
KEYBOARD_CHANGES = [
    # (list, key, the entry it then shows)
    ("录音质量：", "Down", "32000 Hz (MP3播放器音质)"),
    ("录音质量：", "Down", "44100 Hz (CD光盘音质)"),
    ("录音质量：", "Home", "8000 Hz (电话通话音质)"),
    ("录音质量：", "End", "48000 Hz (录音室音质)"),
    ("录音质量：", "Up", "44100 Hz (CD光盘音质)"),
    ("录音质量：", "Up", "32000 Hz (MP3播放器音质)"),
    ("录音质量：", "Up", "22050 Hz (FM调频广播音质)"),
    ("输出位率：", "Up", "8 Bit"),
    ("输出位率：", "End", "32 Bit"),
    ("输出位率：", "Up", "16 Bit"),
]

# What each list shows when the window opens; the changes above end there,
# so that the take below records at the defaults.
OPENING_ENTRIES = [("录音质量：", "22050 Hz (FM调频广播音质)"), ("输出位率：", "16 Bit")]


def main_window_id():
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Sonavell$"],
                           capture_output=True, text=True).stdout.split()
    return found[0] if found else None


def focus(acc, what):
    # With no window manager on the display, the window is made the one
    # the keyboard goes to first, as a click on it would.
    window_id = main_window_id()
    if window_id is not None:
        subprocess.run(["xdotool", "windowfocus", "--sync", window_id], check=True)
    acc.queryComponent().grabFocus()
    return wait_for(what + " to have the focus",
                    lambda: acc.getState().contains(pyatspi.STATE_FOCUSED))


def key(name):
    subprocess.run(["xdotool", "key", name], check=True)


def check_lists_tell_their_entry(main, heard):
    """Each list reads its entry as its text, and tells a keyboard change."""
    for caption, entry in OPENING_ENTRIES:
        listed = find(main, "combo box", caption)
        if listed is not None and text_of(listed) != entry:
            fail("the list %r reads %r as its text, not its entry %r"
                 % (caption, text_of(listed), entry))
    for caption, pressed, entry in KEYBOARD_CHANGES:
        listed = find(main, "combo box", caption)
        if listed is None or not focus(listed, "the list " + caption):
            continue
        heard.clear()
        key(pressed)
        told = wait_for("the list %r to tell its new entry %r after %s" % (caption, entry, pressed),
                        lambda: heard.said("object:text-changed:insert", "combo box", entry))
        if told and text_of(listed) != entry:
            fail("after %s the list %r tells %r but reads %r"
                 % (pressed, caption, entry, text_of(listed)))
    for caption, entry in OPENING_ENTRIES:
        listed = find(main, "combo box", caption)
        if listed is not None and text_of(listed) != entry:
            fail("the list %r is not back at %r" % (caption, entry))


def check_readouts_read_only(main):
    """A readout reads as text the user cannot edit, and not as disabled."""
    for name in ("停止中", "录制时间 00:00:00", "每帧大小 0 字节", "文件大小 0 字节"):
        readout = find(main, "text", name)
        if readout is None:
            continue
        state = readout.getState()
        if not state.contains(pyatspi.STATE_READ_ONLY) or state.contains(pyatspi.STATE_EDITABLE):
            fail("the readout %r does not read as read-only text" % name)
        if not state.contains(pyatspi.STATE_SENSITIVE) or not state.contains(pyatspi.STATE_ENABLED):
            fail("the readout %r reads as disabled" % name)
        if text_of(readout) != name:
            fail("the readout %r reads %r as its text" % (name, text_of(readout)))


def check_readouts_follow(main, heard):
    """The record button pressed from the reader: the readouts say what they show."""
    heard.clear()
    press(find(main, "push button", "开始录音"), "the record button")
    wait_for("the status readout to read 录制中", lambda: find(main, "text", "录制中"))
    wait_for("the record button to read 停止录音", lambda: find(main, "push button", "停止录音"))
    # The elapsed time moves on while it records, and says so.
    wait_for("the elapsed readout to move on",
             lambda: find_starting(main, "text", "录制时间 ") is not None
             and find(main, "text", "录制时间 00:00:00") is None)
    wait_for("the elapsed readout to tell 录制时间 00:00:01",
             lambda: heard.said("object:text-changed:insert", "text", "录制时间 00:00:01"))
    # A name change carries no text to the listener: the reader asks anew.
    wait_for("the elapsed readout to tell its name changed",
             lambda: [e for e in heard.events
                      if e[0] == "object:property-change:accessible-name"
                      and e[1][0] == "text" and e[1][1].startswith("录制时间 ")])
    elapsed = find_starting(main, "text", "录制时间 ")
    if elapsed is not None and text_of(elapsed) != elapsed.name:
        fail("the elapsed readout's name %r is not its text %r" % (elapsed.name, text_of(elapsed)))
    press(find(main, "push button", "停止录音"), "the stop button")
    wait_for("the status readout to read 停止中", lambda: find(main, "text", "停止中"))
    size = wait_for("the take-size readout to show the take",
                    lambda: find_starting(main, "text", "文件大小 ")
                    if find(main, "text", "文件大小 0 字节") is None else None)
    if size is not None and size.queryText().getText(0, -1) != size.name:
        fail("the take-size readout's name %r is not its text" % size.name)


def check_help_window(app, main):
    press(find(main, "link", "如何录制电脑声音？"), "the help link")
    help_window = wait_for("the help window", lambda: window(app, "dialog", "如何录制电脑声音"))
    if help_window is None:
        return
    heard = [(a.getRoleName(), a.name) for a in tree(help_window)]
    for role, name in [("label", "1. 点击任务栏的喇叭看下设备名称"),
                       ("label", "2. 选择刚才的设备名称即可")]:
        if (role, name) not in heard:
            fail("the help window has no %s named %r; heard %r" % (role, name, heard))
    pictures = [a for a in tree(help_window) if a.getRoleName() == "image"]
    if len(pictures) != 2:
        fail("the help window has %d pictures, not 2: %r" % (len(pictures), heard))
    for picture in pictures:
        if not picture.name or not picture.description:
            fail("a help picture without a name or a description: %r" % picture.name)


def icon_sizes(xprop_output):
    """The (width, height) of each picture in _NET_WM_ICON, and whether each shows anything."""
    if "=" not in xprop_output:
        return []
    numbers = [int(n) for n in xprop_output.split("=", 1)[1].replace(",", " ").split()]
    pictures = []
    while len(numbers) >= 2:
        width, height = numbers[0], numbers[1]
        pixels = numbers[2:2 + width * height]
        if width <= 0 or height <= 0 or len(pixels) != width * height:
            return pictures + [("malformed", width, height)]
        # ARGB: a picture that is all transparent shows nothing.
        pictures.append((width, height, any(p >> 24 for p in pixels)))
        numbers = numbers[2 + width * height:]
    return pictures


def check_window_icon():
    window_id = main_window_id()
    if window_id is None:
        fail("no window named Sonavell on the display")
        return
    # As numbers: by default xprop draws the pictures as text.
    got = subprocess.run(["xprop", "-id", window_id, "-notype",
                          "-f", "_NET_WM_ICON", "32c", " = $0+\n", "_NET_WM_ICON"],
                         capture_output=True, text=True).stdout
    pictures = icon_sizes(got)
    sizes = {(p[0], p[1]) for p in pictures if p[0] != "malformed"}
    for size in ((16, 16), (32, 32), (48, 48)):
        if size not in sizes:
            fail("the window's icon has no %dx%d picture: %r" % (size + (got[:80],)))
    if any(p[0] == "malformed" or not p[2] for p in pictures):
        fail("the window's icon has a malformed or empty picture: %r" % pictures)


def main():
    program = sys.argv[1]
    env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_QPA_PLATFORM="xcb")
    child = subprocess.Popen([program], env=env, stdin=subprocess.DEVNULL)
    try:
        app = wait_for("the program on the accessibility bus", lambda: find_app(child.pid))
        main_window = app and wait_for("the main window", lambda: window(app, "frame", "Sonavell"))
        if main_window is not None:
            # Built and shown: the last control is in the tree.
            wait_for("the main window's controls", lambda: find(main_window, "text", "文件大小 0 字节"))
            check_main_window(main_window)
            check_window_icon()
            check_readouts_read_only(main_window)
            heard = Heard()
            check_lists_tell_their_entry(main_window, heard)
            check_readouts_follow(main_window, heard)
            heard.close()
            check_help_window(app, main_window)
    finally:
        child.terminate()
        try:
            child.wait(timeout=DEADLINE_S)
        except subprocess.TimeoutExpired:
            child.kill()
            child.wait()
    if failures:
        print("%d failures" % len(failures))
        return 1
    print("every control is heard with its role and name")
    return 0


if __name__ == "__main__":
    sys.exit(main())
