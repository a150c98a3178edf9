# Shared build helpers.

# vantorell_library(<target> SOURCES <file>...)
# A subsystem library made of the files that its CMakeLists.txt lists (sources, headers,
# forms and resources, relative to its folder): a class is added by listing its files there.
function(vantorell_library target)
  cmake_parse_arguments(ARG "" "" "SOURCES" ${ARGN})
  if(NOT ARG_SOURCES OR ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "vantorell_library(${target} SOURCES <file>...)")
  endif()
  add_library(${target} STATIC ${ARG_SOURCES})
  target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR})
endfunction()

# vantorell_add_test(<name> SOURCES ... LIBS ... LABELS ... [TIMEOUT s] [FIXTURES ...]
#                    [DETECT_LEAKS])
# A QtTest executable run by CTest through tests/support/run-test.sh, which gives every
# test a private HOME, settings and working directory and a headless display. Every test
# links the shared test library (tests/support).
# LABELS: one or two of those in vantorell_test_labels, so that `ctest -L <label>` picks a
# kind of test: unit (fast, in this process, no servers: the quick inner loop), network
# (stand-in, prosody, HTTP or SMTP servers on loopback), interface (widgets, pages), e2e (the
# real executable), install (the installed console and the package).
# DETECT_LEAKS: in the sanitizer build, anything still allocated at exit fails the test
# (LeakSanitizer; the libraries' own leaks are listed in tests/support/lsan.supp).
set(vantorell_test_labels unit network interface e2e install)
function(vantorell_add_test name)
  cmake_parse_arguments(ARG "DETECT_LEAKS" "TIMEOUT" "SOURCES;LIBS;LABELS;FIXTURES;ARGS" ${ARGN})
  if(NOT ARG_LABELS)
    message(FATAL_ERROR "vantorell_add_test(${name}): LABELS missing (one of: ${vantorell_test_labels})")
  endif()
  foreach(label ${ARG_LABELS})
    if(NOT label IN_LIST vantorell_test_labels)
      message(FATAL_ERROR "vantorell_add_test(${name}): unknown label ${label} (known: ${vantorell_test_labels})")
    endif()
  endforeach()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} VantorellTestSupport Qt5::Test)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests)
  target_compile_definitions(${name} PRIVATE
    VANTORELL_SOURCE_DIR="${CMAKE_SOURCE_DIR}" VANTORELL_BINARY_DIR="${CMAKE_BINARY_DIR}")
  add_test(NAME ${name}
           COMMAND ${CMAKE_SOURCE_DIR}/tests/support/run-test.sh $<TARGET_FILE:${name}> ${ARG_ARGS})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT})
  set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}")
  if(ARG_FIXTURES)
    set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED "${ARG_FIXTURES}")
  endif()
  if(ARG_DETECT_LEAKS)
    set_tests_properties(${name} PROPERTIES ENVIRONMENT
      "ASAN_OPTIONS=detect_leaks=1:abort_on_error=1;LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/support/lsan.supp:print_suppressions=0")
  endif()
endfunction()

# Adds every immediate subfolder of the current folder that has a CMakeLists.txt.
function(vantorell_add_subfolders)
  file(GLOB children LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child ${children})
    if(IS_DIRECTORY ${child} AND EXISTS ${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()
