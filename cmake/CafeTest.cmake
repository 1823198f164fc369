# Test and benchmark helpers shared by every folder.
include(GoogleTest)

# Captured at include time: inside a function CMAKE_CURRENT_LIST_DIR names the caller's folder.
set(CAFE_CMAKE_DIR ${CMAKE_CURRENT_LIST_DIR})

# One main for all test binaries: offscreen Qt and the sanitizer settings (see testmain.cpp).
if(NOT TARGET cafe_testmain)
  add_library(cafe_testmain STATIC ${CMAKE_CURRENT_LIST_DIR}/testmain.cpp)
  target_link_libraries(cafe_testmain PUBLIC GTest::gtest GTest::gmock)
  target_include_directories(cafe_testmain PRIVATE ${CMAKE_CURRENT_LIST_DIR}/..)
  target_compile_definitions(cafe_testmain PRIVATE CAFE_LSAN_SUPP="${CMAKE_CURRENT_LIST_DIR}/lsan.supp")
endif()

# cafe_add_test(NAME SOURCES a.cpp ... LIBS x y [TIMEOUT s] [LOCK resource] [PREFIX text]
#               [ENV VAR=value])
# LOCK names one resource that tests of different binaries must not use at once (ports and the
# instance lock need none: every test process has its own, see platform/core/test_ports.h).
# PREFIX goes in front of every test name (for one test source built into several binaries).
function(cafe_add_test name)
  cmake_parse_arguments(T "" "TIMEOUT;LOCK;PREFIX;ENV" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} cafe_testmain)
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set(props TIMEOUT ${T_TIMEOUT})
  if(T_LOCK)
    list(APPEND props RESOURCE_LOCK ${T_LOCK})
  endif()
  if(T_ENV)
    list(APPEND props ENVIRONMENT ${T_ENV})
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 DISCOVERY_MODE PRE_TEST TEST_PREFIX "${T_PREFIX}"
                       PROPERTIES ${props})
endfunction()

# cafe_add_output_test(NAME PASS regex [FAIL regex] COMMAND cmd args...): a test of a program's
# output that also requires exit status 0 (a PASS_REGULAR_EXPRESSION alone ignores it).
function(cafe_add_output_test name)
  cmake_parse_arguments(O "" "PASS;FAIL" "COMMAND" ${ARGN})
  add_test(NAME ${name} COMMAND ${CMAKE_COMMAND} "-DPASS=${O_PASS}" "-DFAIL=${O_FAIL}"
           -P ${CAFE_CMAKE_DIR}/CheckOutput.cmake -- ${O_COMMAND})
endfunction()

# cafe_add_benchmark(NAME SOURCES a.cpp ... LIBS x y [ARGS ...]): built always and run once
# briefly by ctest so that it keeps working; measurements are taken by running it by hand.
function(cafe_add_benchmark name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS;ARGS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark benchmark::benchmark_main)
  add_test(NAME ${name}.smoke COMMAND ${name} --benchmark_min_time=0.001 ${B_ARGS})
  set_tests_properties(${name}.smoke PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LSAN_OPTIONS=suppressions=${CAFE_CMAKE_DIR}/lsan.supp"
    LABELS bench TIMEOUT 600)
endfunction()
