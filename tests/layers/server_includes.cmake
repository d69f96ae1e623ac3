# SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Fails when a source of the program outside the server room
# (platform/audio/pulse) includes the server's client library, or one outside
# the PipeWire room (platform/audio/pipewire) PipeWire's (or its SPA headers). The suites are
# not scanned: they reach the server through its command-line tools.
file(GLOB_RECURSE sources RELATIVE ${ROOT}
  ${ROOT}/app/*.cpp ${ROOT}/app/*.h ${ROOT}/recorder/*.cpp ${ROOT}/recorder/*.h
  ${ROOT}/preview/*.cpp ${ROOT}/preview/*.h ${ROOT}/spectrum/*.cpp ${ROOT}/spectrum/*.h
  ${ROOT}/values/*.cpp ${ROOT}/values/*.h ${ROOT}/launcher/*.cpp ${ROOT}/launcher/*.h
  ${ROOT}/platform/*.cpp ${ROOT}/platform/*.h)
set(offenders "")
set(pipewire_offenders "")
foreach(source ${sources})
  if(NOT source MATCHES "^platform/audio/pulse/")
    file(STRINGS ${ROOT}/${source} lines REGEX "^#include <pulse/")
    if(lines)
      list(APPEND offenders ${source})
    endif()
  endif()
  if(NOT source MATCHES "^platform/audio/pipewire/")
    file(STRINGS ${ROOT}/${source} lines REGEX "^#include <(pipewire|spa)/")
    if(lines)
      list(APPEND pipewire_offenders ${source})
    endif()
  endif()
endforeach()
if(offenders)
  message(FATAL_ERROR "outside the server room, these include <pulse/...>: ${offenders}")
endif()
if(pipewire_offenders)
  message(FATAL_ERROR "outside the PipeWire room, these include <pipewire/...> or <spa/...>: ${pipewire_offenders}")
endif()
message(STATUS "only platform/audio/pulse includes <pulse/...>, only platform/audio/pipewire <pipewire/...>")
