# Test and benchmark helpers shared by every folder.
include(GoogleTest)

set(CAFE_TEST_ENV
  "QT_QPA_PLATFORM=offscreen"
  "QT_QPA_FONTDIR=/usr/share/fonts"
  "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_string_checks=1"
  "LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_LIST_DIR}/lsan.supp:print_suppressions=0"
  "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")

# cafe_add_test(NAME SOURCES a.cpp ... LIBS x y [ENV K=V ...] [TIMEOUT s])
function(cafe_add_test name)
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS;ENV" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "${CAFE_TEST_ENV};${T_ENV}" TIMEOUT ${T_TIMEOUT})
endfunction()

# cafe_add_benchmark(NAME SOURCES a.cpp ... LIBS x y): built always, run once briefly by ctest
# so that it keeps working; real measurements are taken by running the binary by hand.
function(cafe_add_benchmark name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS;ARGS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark benchmark::benchmark_main)
  add_test(NAME ${name}.smoke COMMAND ${name} --benchmark_min_time=0.001 ${B_ARGS})
  set_tests_properties(${name}.smoke PROPERTIES ENVIRONMENT "${CAFE_TEST_ENV}" LABELS bench TIMEOUT 600)
endfunction()
