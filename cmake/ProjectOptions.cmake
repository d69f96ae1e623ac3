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
