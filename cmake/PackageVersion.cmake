# SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
# SPDX-License-Identifier: GPL-3.0-or-later
# The version and its release date, read from the latest entry of
# debian/changelog: the one place both are written, present in a checkout,
# an exported tree and a source package alike, and the one Debian's own
# tools read (dpkg-parsechangelog). Included before project(), which takes
# the version from here.
#   SONAVELL_CHANGELOG_VERSION  the entry's version, "2.0.12"
#   SONAVELL_RELEASE_DATE       its day, "2026-12-20" (UTC)
#   SONAVELL_RELEASE_EPOCH      its time in seconds since 1970
#   SONAVELL_CONTACT            who signed it, "Name <address>"
set(sonavell_changelog ${CMAKE_CURRENT_LIST_DIR}/../debian/changelog)
file(STRINGS ${sonavell_changelog} sonavell_changelog_lines ENCODING UTF-8)
set(sonavell_entry_header "")
set(sonavell_entry_trailer "")
foreach(line IN LISTS sonavell_changelog_lines)
  if(sonavell_entry_header STREQUAL "" AND line MATCHES "^sonavell \\(([^)]+)\\) ")
    set(sonavell_entry_header "${line}")
    set(SONAVELL_CHANGELOG_VERSION "${CMAKE_MATCH_1}")
  elseif(NOT sonavell_entry_header STREQUAL "" AND line MATCHES "^ -- (.+ <[^>]+>)  (.+)$")
    set(sonavell_entry_trailer "${line}")
    set(sonavell_changelog_signer "${CMAKE_MATCH_1}")
    set(sonavell_changelog_date "${CMAKE_MATCH_2}")
    break()
  endif()
endforeach()
if(sonavell_entry_trailer STREQUAL "" OR NOT SONAVELL_CHANGELOG_VERSION MATCHES "^[0-9]+(\\.[0-9]+)*$")
  message(FATAL_ERROR "${sonavell_changelog}: no latest entry with a version of numbers and dots, "
                      "a signer and a date")
endif()

# The date as dpkg-parsechangelog reads it, in UTC whatever the builder's
# zone and language.
execute_process(COMMAND ${CMAKE_COMMAND} -E env TZ=UTC LC_ALL=C
                        date -u +%s -d "${sonavell_changelog_date}"
  OUTPUT_VARIABLE SONAVELL_RELEASE_EPOCH RESULT_VARIABLE date_result
  OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
if(NOT date_result EQUAL 0 OR NOT SONAVELL_RELEASE_EPOCH MATCHES "^[0-9]+$")
  message(FATAL_ERROR "${sonavell_changelog}: the latest entry's date is not a date: "
                      "${sonavell_changelog_date}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E env TZ=UTC LC_ALL=C
                        date -u +%Y-%m-%d -d @${SONAVELL_RELEASE_EPOCH}
  OUTPUT_VARIABLE SONAVELL_RELEASE_DATE OUTPUT_STRIP_TRAILING_WHITESPACE)
set(SONAVELL_CONTACT "${sonavell_changelog_signer}")
