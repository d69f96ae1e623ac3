# SPDX-License-Identifier: GPL-3.0-or-later
# Run by cpack (through CPACK_PROJECT_CONFIG_FILE): the window runtime is packed
# inside the executable, so dpkg-shlibdeps, which CPack runs on the package's
# files, cannot see the Qt libraries it needs. Ask dpkg-shlibdeps about the
# runtime library itself and declare the answer beside the hand-typed
# run-time needs; CPack adds the executable's own computed ones after these.
if(CPACK_GENERATOR STREQUAL "DEB")
  set(work ${CPACK_PACKAGE_DIRECTORY}/_CPack_Packages/runtime-shlibdeps)
  file(MAKE_DIRECTORY ${work}/debian)
  file(TOUCH ${work}/debian/control)  # dpkg-shlibdeps wants a source package around it
  execute_process(COMMAND dpkg-shlibdeps -O ${sonavell_runtime_library}
    WORKING_DIRECTORY ${work}
    OUTPUT_VARIABLE shlibdeps ERROR_VARIABLE shlibdeps_errors
    RESULT_VARIABLE result OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT result EQUAL 0 OR NOT shlibdeps MATCHES "^shlibs:Depends=")
    message(FATAL_ERROR "dpkg-shlibdeps failed on the window runtime: ${shlibdeps_errors}")
  endif()
  string(REGEX REPLACE "^shlibs:Depends=" "" runtime_depends "${shlibdeps}")
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "${runtime_depends}, ${sonavell_loaded_at_run_time}")
endif()
