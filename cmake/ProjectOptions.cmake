# SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
# SPDX-License-Identifier: GPL-3.0-or-later
# A user's or packager's build reports warnings without stopping on them: a
# newer compiler's new warning must not keep anyone from building a release.
# ./test and CI turn this on, so warnings are still fixed, never left.
option(SONAVELL_WERROR "Treat warnings in the project's own code as errors" OFF)

# Warnings for the project's own code only; third-party headers come in as
# system includes through their imported targets.
function(sonavell_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra $<$<BOOL:${SONAVELL_WERROR}>:-Werror>)
endfunction()

# Sanitizer builds: -DSONAVELL_SANITIZE=address (ASan + UBSan) or =thread (TSan).
set(SONAVELL_SANITIZE "" CACHE STRING "address, thread or empty")
if(SONAVELL_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
elseif(SONAVELL_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

# Tests that use the shared sound server or display one at a time.
# Usage: sonavell_gtest(name SOURCES a.cpp ... LIBS lib ... [LOCKS pulse] [NO_MAIN])
# NO_MAIN: the suite brings its own main() (a Qt suite that needs a QApplication).
function(sonavell_gtest name)
  cmake_parse_arguments(T "NO_MAIN" "" "SOURCES;LIBS;LOCKS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  sonavell_warnings(${name})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock)
  foreach(lib IN LISTS T_LIBS)
    if(lib STREQUAL "sonavell_audio" OR lib STREQUAL "sonavell_audio_scripted")
      sonavell_audio_library(${name} ${lib})
    endif()
  endforeach()
  if(NOT T_NO_MAIN)
    target_link_libraries(${name} PRIVATE GTest::gtest_main)
  endif()
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES TIMEOUT 300
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  if(T_LOCKS)
    set_tests_properties(${name} PROPERTIES RESOURCE_LOCK "${T_LOCKS}")
  endif()
  if(T_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}")
  endif()
endfunction()

# A subsystem's headers are included as "<folder>/<file>.h". Each folder gets an
# include root of its own (under the build tree, holding a link to that folder
# alone), so a target sees only the headers of the subsystems it links, and
# an include that runs up the layers does not build.
function(sonavell_header_root folder out)
  set(root ${CMAKE_BINARY_DIR}/include/${folder})
  sonavell_header_link(${root}/${folder} ${PROJECT_SOURCE_DIR}/${folder})
  set(${out} ${root} PARENT_SCOPE)
endfunction()

# One link of an include root, made anew only when it points elsewhere.
function(sonavell_header_link link target)
  set(points_to "")
  if(IS_SYMLINK ${link})
    file(READ_SYMLINK ${link} points_to)
  endif()
  if(NOT points_to STREQUAL "${target}")
    get_filename_component(parent ${link} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(REMOVE ${link})
    file(CREATE_LINK ${target} ${link} SYMBOLIC)
  endif()
endfunction()

# An include root that shows only some entries of a folder (its contract
# headers, say), not the subfolders that are rooms of their own.
function(sonavell_header_entries target folder)
  set(root ${CMAKE_BINARY_DIR}/include/${folder}-entries)
  foreach(entry ${ARGN})
    sonavell_header_link(${root}/${folder}/${entry} ${PROJECT_SOURCE_DIR}/${folder}/${entry})
  endforeach()
  target_include_directories(${target} INTERFACE ${root})
endfunction()

function(sonavell_headers target folder)
  sonavell_header_root(${folder} root)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE ${root})
  else()
    target_include_directories(${target} PUBLIC ${root})
  endif()
endfunction()

# The layers that call the audio library (recorder, preview, spectrum) link
# none: each program says which one it is built with, the real one or the
# scripted stand-in, and the layers' calls are resolved against that.
function(sonavell_audio_library target lib)
  target_link_libraries(${target} PRIVATE ${lib})
  set_property(TARGET ${target} PROPERTY SONAVELL_AUDIO ${lib})
endfunction()

# For a layer that calls the audio library: the one its program chose.
function(sonavell_calls_audio target)
  target_link_libraries(${target} INTERFACE $<TARGET_PROPERTY:SONAVELL_AUDIO>)
endfunction()
