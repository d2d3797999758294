# pelvora_add_test(NAME SOURCES src... [LIBS lib...])
# One Qt Test program per call, registered with CTest. The environment keeps
# every test away from the real display and the real user's settings even
# when ctest is started by hand.
function(pelvora_add_test name)
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/bin)
  target_link_libraries(${name} PRIVATE pelvora_test_support Qt5::Test ${T_LIBS})
  add_test(NAME ${name} COMMAND ${name})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  if(PELVORA_SANITIZER)
    # Sanitized code runs many times slower (the address build unwinds every
    # allocation in full): the same waits, with room for that.
    math(EXPR T_TIMEOUT "${T_TIMEOUT} * 3")
  endif()
  # Qt Test's own watchdog gives a whole function (all its rows) 5 minutes,
  # which a function of many rows on a busy machine reaches without any
  # fault: the program's time-out is the one bound.
  set(env "QT_QPA_PLATFORM=offscreen" "LC_ALL=C.UTF-8" "QTEST_FUNCTION_TIMEOUT=${T_TIMEOUT}000")
  if(PELVORA_SANITIZER STREQUAL "address")
    # Full unwinding, so that the suppressions see which library allocated.
    list(APPEND env "ASAN_OPTIONS=fast_unwind_on_malloc=0"
                    "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp")
  elseif(PELVORA_SANITIZER STREQUAL "thread")
    list(APPEND env "TSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/tsan.supp halt_on_error=1 second_deadlock_stack=1")
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT} ENVIRONMENT "${env}")
endfunction()
