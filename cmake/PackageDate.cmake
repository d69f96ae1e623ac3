# SPDX-License-Identifier: GPL-3.0-or-later
# Run by cpack (through CPACK_PROJECT_CONFIG_FILE): the one time stamp every
# file and member of the package carries, so that two builds of one commit
# make the same bytes. A SOURCE_DATE_EPOCH already set (dpkg-buildpackage
# sets it from the changelog) is kept; otherwise it is the last commit's
# time, or outside a git checkout the release date's midnight (UTC).
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  execute_process(COMMAND git -C ${sonavell_source_dir} log -1 --format=%ct
    OUTPUT_VARIABLE commit_time RESULT_VARIABLE result
    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(result EQUAL 0 AND commit_time MATCHES "^[0-9]+$")
    set(ENV{SOURCE_DATE_EPOCH} ${commit_time})
  else()
    set(ENV{SOURCE_DATE_EPOCH} ${sonavell_release_epoch})
  endif()
endif()
