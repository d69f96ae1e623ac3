#!/usr/bin/python3
# SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
# SPDX-License-Identifier: GPL-3.0-or-later
# The program as a screen reader hears it: started on the test display with
# the accessibility bus on, its tree read through AT-SPI by a real client
# (pyatspi), as Orca reads it. Every control must be there with the role a
# reader speaks and its Chinese name; the readouts must follow their texts;
# the record button and the help link must work from the reader; the help
# window's pictures must be described.
#
#   accessibility_test.py PROGRAM    (on services from tools/services.sh accessibility)
import os
import subprocess
import sys
import time

import pyatspi

# Generous: a busy two-core machine may take its time, but a missing
# control must end as a named failure, never as a hung suite.
DEADLINE_S = 60

failures = []


def fail(message):
    failures.append(message)
    print("FAIL: " + message, flush=True)


def wait_for(what, probe):
    """probe() until it gives something truthy; None after the deadline."""
    end = time.monotonic() + DEADLINE_S
    while time.monotonic() < end:
        try:
            got = probe()
        except Exception:  # an object that went away while it was read
            got = None
        if got:
            return got
        time.sleep(0.1)
    fail("timed out waiting for " + what)
    return None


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


def check_readouts_follow(main):
    """The record button pressed from the reader: the readouts say what they show."""
    press(find(main, "push button", "开始录音"), "the record button")
    wait_for("the status readout to read 录制中", lambda: find(main, "text", "录制中"))
    wait_for("the record button to read 停止录音", lambda: find(main, "push button", "停止录音"))
    # The elapsed time moves on while it records.
    wait_for("the elapsed readout to move on",
             lambda: find_starting(main, "text", "录制时间 ") is not None
             and find(main, "text", "录制时间 00:00:00") is None)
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
            check_readouts_follow(main_window)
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
