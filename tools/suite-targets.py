#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
# SPDX-License-Identifier: GPL-3.0-or-later
# What a selection of a configured tree's suites needs built, so ./test
# builds that and no more.
#   tools/suite-targets.py BUILD-DIR [--real-audio] [CTEST SELECTION...]
# Prints two lines: the names of the selected suites, then the Ninja
# targets they run (the programs named in their commands), or "all" when
# one of them is handed the build tree itself (the install checks read it
# whole). A suite whose command names nothing built (the layer checks
# compile a probe of their own) needs nothing.
# --real-audio keeps only the suites whose programs link the real audio
# library, and those that need nothing built: the others run the same
# whatever backends the library was built with.
import json
import os
import re
import subprocess
import sys


def main():
    args = sys.argv[1:]
    if not args:
        sys.exit("usage: suite-targets.py BUILD-DIR [--real-audio] [CTEST SELECTION...]")
    tree = os.path.realpath(args.pop(0))
    real_audio = bool(args) and args[0] == "--real-audio"
    if real_audio:
        args.pop(0)
    listing = subprocess.run(["ctest", "--test-dir", tree, "--show-only=json-v1", *args],
                             check=True, capture_output=True, text=True).stdout
    # Each build statement's outputs and inputs, explicit and implicit: a
    # program's link libraries are among its inputs.
    inputs = {}
    with open(os.path.join(tree, "build.ninja"), encoding="utf-8") as manifest:
        for line in manifest:
            if not line.startswith("build "):
                continue
            line = line[len("build "):].rstrip("\n").replace("$ ", "\0")
            outs, _, rest = line.partition(": ")
            ins = rest.split(" ", 1)[1] if " " in rest else ""
            ins = ins.split("||")[0].replace("|", " ").split()
            for out in outs.replace("|", " ").split():
                inputs[out.replace("\0", " ").replace("$:", ":")] = [i.replace("\0", " ") for i in ins]

    def links_real_audio(target):
        return "platform/audio/calls/libsonavell_audio.a" in inputs.get(target, [])

    # The suites' commands as CMake wrote them: CTest's own listing leaves
    # out a command whose program is not built yet.
    commands = {}
    for folder, _, files in os.walk(tree):
        if "CTestTestfile.cmake" not in files:
            continue
        with open(os.path.join(folder, "CTestTestfile.cmake"), encoding="utf-8") as listed:
            for line in listed:
                added = re.match(r'add_test\(\[=\[(.+?)\]=\]\s+(.*)\)\s*$', line)
                if added:
                    commands[added.group(1)] = [
                        re.sub(r'\\(.)', r'\1', a) for a in re.findall(r'"((?:[^"\\]|\\.)*)"', added.group(2))]

    names, targets, whole = [], [], False
    for test in json.loads(listing).get("tests", []):
        built, hands_tree = [], False
        for arg in commands.get(test["name"], test.get("command", [])):
            # A path is an argument of its own or a value (-DPROGRAM=...).
            for word in {arg, arg.split("=", 1)[-1]}:
                path = os.path.realpath(word) if os.path.isabs(word) else None
                if path == tree:
                    hands_tree = True
                elif path and path.startswith(tree + os.sep):
                    relative = os.path.relpath(path, tree)
                    if relative in inputs and relative not in built:
                        built.append(relative)
        if real_audio and built and not any(links_real_audio(t) for t in built):
            continue
        names.append(test["name"])
        whole = whole or hands_tree
        targets += [t for t in built if t not in targets]
    print(" ".join(names))
    print("all" if whole else " ".join(targets))


if __name__ == "__main__":
    main()
