# SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
# SPDX-License-Identifier: GPL-3.0-or-later
# A Release build is hardened as Debian builds its packages: fortified
# functions, stack protector, format checks, RELRO with immediate binding,
# position-independent executables. The flags are dpkg-buildflags' own, so
# they follow the distribution's choice; elsewhere the same set is mirrored.
# Its file prefix maps, and one for the build tree, keep this machine's paths
# out of the files, so two builds in different folders make the same bytes.
# CMake's own Release flags (-O3 -DNDEBUG) come after these and still decide
# the optimisation. Sanitizer builds are left alone: fortified functions and
# the sanitizers' interceptors get in each other's way.
if(NOT CMAKE_BUILD_TYPE STREQUAL "Release" OR SONAVELL_SANITIZE)
  return()
endif()

find_program(DPKG_BUILDFLAGS dpkg-buildflags)
function(sonavell_buildflags kind out)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                          ${DPKG_BUILDFLAGS} --get ${kind}
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    OUTPUT_VARIABLE flags RESULT_VARIABLE result OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "dpkg-buildflags --get ${kind} failed")
  endif()
  set(${out} "${flags}" PARENT_SCOPE)
endfunction()

if(DPKG_BUILDFLAGS)
  sonavell_buildflags(CPPFLAGS cppflags)
  sonavell_buildflags(CFLAGS cflags)
  sonavell_buildflags(CXXFLAGS cxxflags)
  sonavell_buildflags(LDFLAGS ldflags)
else()
  set(cppflags "-Wdate-time -D_FORTIFY_SOURCE=2")
  set(cflags "-g -O2 -ffile-prefix-map=${PROJECT_SOURCE_DIR}=. -fstack-protector-strong -Wformat -Werror=format-security")
  set(cxxflags "${cflags}")
  set(ldflags "-Wl,-z,relro -Wl,-z,now")
endif()
set(build_tree_map "-ffile-prefix-map=${PROJECT_BINARY_DIR}=build")
# Ninja names each source by its path from the build folder, which no
# absolute map matches: "../src/x.cpp" beside the sources, "../../else/x.cpp"
# elsewhere. That path is mapped too, so every build folder names it alike.
file(RELATIVE_PATH source_from_build ${PROJECT_BINARY_DIR} ${PROJECT_SOURCE_DIR})
string(REGEX REPLACE "/$" "" source_from_build "${source_from_build}")
if(source_from_build MATCHES "^\\.\\.")
  string(APPEND build_tree_map " -ffile-prefix-map=${source_from_build}/=./")
endif()

string(APPEND CMAKE_C_FLAGS " ${cppflags} ${cflags} ${build_tree_map}")
string(APPEND CMAKE_CXX_FLAGS " ${cppflags} ${cxxflags} ${build_tree_map}")
foreach(kind EXE SHARED MODULE)
  string(APPEND CMAKE_${kind}_LINKER_FLAGS " ${ldflags}")
endforeach()

# Executables linked as PIE even where the compiler does not default to it.
include(CheckPIESupported)
check_pie_supported(LANGUAGES C CXX)
