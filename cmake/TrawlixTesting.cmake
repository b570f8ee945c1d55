# trawlix_add_test(name SOURCES ... [LIBS ...] [TIMEOUT s] [ENV ...] [LABELS ...])
# One Qt Test or GoogleTest executable, registered with ctest on the offscreen platform.
function(trawlix_add_test name)
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS;ENV;LABELS" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  qt_add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE Qt6::Test trawlix_options ${T_LIBS})
  # Shared test fixtures and fakes are included as "support/...", "dialup/fakedialupservice.h".
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_compile_definitions(${name} PRIVATE
    TRAWLIX_TEST_DATA="${PROJECT_SOURCE_DIR}/tests/data"
    TRAWLIX_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    TRAWLIX_BINARY_DIR="${PROJECT_BINARY_DIR}")
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;${T_ENV}")
  if(T_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}")
  endif()
endfunction()
