// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Writing a whole file safely: the bytes go to a temporary file beside the
// target, which is renamed over it only once everything is written and
// flushed, so a failure halfway leaves an existing file as it was. An existing
// target's permission bits are kept. A path that is a symbolic link is saved
// through: the file it leads to is replaced (or created), the link stays.
//
// Threading: any thread; one writer of a path at a time.
#pragma once

#include <cstddef>
#include <span>
#include <string>

namespace sonavell::platform {

// True when `path` now holds exactly `bytes`. On false, `error` (if given)
// says why, and nothing at `path` has changed.
bool writeFileReplacing(const std::string& path, std::span<const std::byte> bytes,
                        std::string* error = nullptr);

}  // namespace sonavell::platform
