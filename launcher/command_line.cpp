// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "launcher/command_line.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "launcher/os.h"
#include "platform/write_all.h"
#include "sonavell/version.h"

namespace sonavell::launcher {

std::optional<Answer> askedFor(std::span<char* const> arguments) {
  std::optional<Answer> asked;
  for (const char* argument : arguments) {
    const std::string_view text = argument ? argument : "";
    if (text == "--help") return Answer::Help;
    if (text == "--version") asked = Answer::Version;
  }
  return asked;
}

std::string answerText(Answer answer) {
  if (answer == Answer::Version)
    return "sonavell " SONAVELL_VERSION
           "\n"
           "Licence GPL-3.0-or-later: GNU GPL version 3 or later; there is NO WARRANTY.\n";
  return "Usage: sonavell [--help | --version]\n"
         "\n"
         "Sonavell is a desktop sound recorder. In its window you pick a capture device\n"
         "(a microphone, or the monitor of what the computer plays), a sample rate\n"
         "(8000 to 48000 Hz) and a format (8-bit, 16-bit or 32-bit float), record in\n"
         "two channels, listen live, play the take back and save it as a WAV file.\n"
         "Started without an option, it opens that window; other arguments are ignored.\n"
         "\n"
         "Options:\n"
         "  --help     show this text and exit\n"
         "  --version  show the version and licence and exit\n";
}

int printAnswer(Answer answer) {
  const std::string text = answerText(answer);
  errno = 0;
  if (platform::writeAll(STDOUT_FILENO, text.data(), text.size())) return 0;
  const int error = errno ? errno : EIO;
  os::printErrorLine("Error: standard output: " + std::string(std::strerror(error)));
  return 1;
}

}  // namespace sonavell::launcher
