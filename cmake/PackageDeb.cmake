# SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Makes the binary package (run by make-deb.cmake, which sets the values):
# stages the install, gives it the modes, owners and times dpkg's own tools
# would, writes its control files and leaves the archive to dpkg-deb, so
# that the same sources make the same bytes under any umask, folder, zone
# or language. Prints the package's path.
if(NOT DEFINED OUT)
  message(FATAL_ERROR "usage: cmake -DOUT=DIR -P make-deb.cmake")
endif()
get_filename_component(out "${OUT}" ABSOLUTE)
set(work ${out}/_deb)
set(stage ${work}/root)
file(REMOVE_RECURSE ${work})
file(MAKE_DIRECTORY ${stage}/DEBIAN)

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE output
                  ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    list(JOIN ARGN " " command)
    message(FATAL_ERROR "${command} failed:\n${output}")
  endif()
endfunction()

run(${CMAKE_COMMAND} -E env DESTDIR=${stage} ${CMAKE_COMMAND} --install ${build_dir} --prefix /usr)

# The time every file and folder carries: SOURCE_DATE_EPOCH when the caller
# gives one (dpkg-buildpackage sets it from the changelog), else the
# changelog's own date, which every tree of the same sources holds.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(epoch $ENV{SOURCE_DATE_EPOCH})
else()
  set(epoch ${release_epoch})
endif()
if(NOT epoch MATCHES "^[0-9]+$")
  message(FATAL_ERROR "SOURCE_DATE_EPOCH is not a number of seconds: ${epoch}")
endif()

# The package's dependencies: one dpkg-shlibdeps run over the launcher and
# the window runtime together, since the runtime is packed inside the
# program where no tool looks, gives each library once at the higher of the
# two versions they need; then what the runtime loads without linking it.
file(MAKE_DIRECTORY ${work}/shlibdeps/debian)
file(TOUCH ${work}/shlibdeps/debian/control)  # dpkg-shlibdeps wants a source package around it
execute_process(COMMAND ${dpkg_shlibdeps} -O ${launcher_executable} ${runtime_library}
  WORKING_DIRECTORY ${work}/shlibdeps
  OUTPUT_VARIABLE shlibdeps ERROR_VARIABLE shlibdeps_errors
  RESULT_VARIABLE result OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT result EQUAL 0 OR NOT shlibdeps MATCHES "^shlibs:Depends=")
  message(FATAL_ERROR "dpkg-shlibdeps failed on the program and its runtime: ${shlibdeps_errors}")
endif()
string(REGEX REPLACE "^shlibs:Depends=" "" depends "${shlibdeps}")

# Installed-Size as dpkg-gencontrol counts it: each file's size in KiB,
# rounded up, and one for each folder. The md5sums as dh_md5sums writes them.
file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE ${stage} ${stage}/*)
list(FILTER files EXCLUDE REGEX "^DEBIAN/")
list(SORT files)  # byte order, whatever the builder's language
file(GLOB_RECURSE folders LIST_DIRECTORIES true RELATIVE ${stage} ${stage}/*)
list(FILTER folders EXCLUDE REGEX "^DEBIAN(/|$)")
set(kib 0)
set(md5sums "")
foreach(f IN LISTS files)
  list(REMOVE_ITEM folders ${f})
  file(SIZE ${stage}/${f} size)
  math(EXPR kib "${kib} + (${size} + 1023) / 1024")
  file(MD5 ${stage}/${f} sum)
  string(APPEND md5sums "${sum}  ${f}\n")
endforeach()
list(LENGTH folders folder_count)
math(EXPR kib "${kib} + ${folder_count}")

string(REPLACE "\n" "\n " long_description "${description}")
file(WRITE ${stage}/DEBIAN/control
"Package: ${package_name}
Version: ${version}
Architecture: ${architecture}
Maintainer: ${maintainer}
Installed-Size: ${kib}
Depends: ${depends}, ${loaded_at_run_time}
Recommends: ${recommends}
Section: sound
Priority: optional
Homepage: ${homepage}
Description: ${summary}
 ${long_description}
")
file(WRITE ${stage}/DEBIAN/md5sums "${md5sums}")

# Modes as dh_fixperms leaves them: folders 0755, programs 0755, all else
# 0644; owners root (--root-owner-group); every time the one epoch.
file(GLOB_RECURSE everything LIST_DIRECTORIES true ${stage}/*)
foreach(path IN LISTS everything ITEMS ${stage})
  if(IS_DIRECTORY ${path})
    file(CHMOD ${path} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                   WORLD_READ WORLD_EXECUTE)
  elseif(path MATCHES "/usr/bin/[^/]+$")
    file(CHMOD ${path} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                   WORLD_READ WORLD_EXECUTE)
  else()
    file(CHMOD ${path} PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  endif()
endforeach()
run(find ${stage} -exec touch --no-dereference --date=@${epoch} {} +)

set(deb ${out}/${package_name}_${version}_${architecture}.deb)
run(${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${epoch}
    ${dpkg_deb} --root-owner-group --build ${stage} ${deb})
file(REMOVE_RECURSE ${work})
message(STATUS "${deb}")
