# SPDX-License-Identifier: GPL-3.0-or-later
# Run by cpack (through CPACK_PROJECT_CONFIG_FILE): the package's Depends.
# The window runtime is packed inside the executable, where no tool looks for
# it, so CPack's own dpkg-shlibdeps run over the package's files would see
# only the launcher. One run over the launcher and the runtime together gives
# each library once, at the higher of the two versions they need; the
# hand-typed run-time needs follow.
if(CPACK_GENERATOR STREQUAL "DEB")
  set(work ${CPACK_PACKAGE_DIRECTORY}/_CPack_Packages/shlibdeps)
  file(MAKE_DIRECTORY ${work}/debian)
  file(TOUCH ${work}/debian/control)  # dpkg-shlibdeps wants a source package around it
  execute_process(COMMAND dpkg-shlibdeps -O ${sonavell_launcher_executable} ${sonavell_runtime_library}
    WORKING_DIRECTORY ${work}
    OUTPUT_VARIABLE shlibdeps ERROR_VARIABLE shlibdeps_errors
    RESULT_VARIABLE result OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT result EQUAL 0 OR NOT shlibdeps MATCHES "^shlibs:Depends=")
    message(FATAL_ERROR "dpkg-shlibdeps failed on the program and its runtime: ${shlibdeps_errors}")
  endif()
  string(REGEX REPLACE "^shlibs:Depends=" "" computed_depends "${shlibdeps}")
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "${computed_depends}, ${sonavell_loaded_at_run_time}")
endif()
