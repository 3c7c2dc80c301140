# Helpers shared by every folder's CMakeLists.txt.

set(DRAXIL_INCLUDE_DIRS ${CMAKE_SOURCE_DIR}/engine/include ${CMAKE_SOURCE_DIR}/platform)

# draxil_module(<name> <sources...>): one engine module, a static library of its own.
# Every module is linked into the program through the group target draxil_engine.
function(draxil_module name)
  add_library(${name} STATIC ${ARGN})
  target_include_directories(${name} PUBLIC ${DRAXIL_INCLUDE_DIRS})
  target_link_libraries(${name} PUBLIC platform)
  set_property(GLOBAL APPEND PROPERTY DRAXIL_MODULES ${name})
endfunction()

# draxil_test(<name> SOURCES <files...> [LIBS <targets...>]): a GoogleTest program run by CTest
# from its own source folder, so that fixtures beside the test are found by relative path.
function(draxil_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  if(NOT T_LIBS)
    set(T_LIBS draxil_engine)
  endif()
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${DRAXIL_INCLUDE_DIRS} ${CMAKE_SOURCE_DIR}/tests/common)
  target_compile_definitions(${name} PRIVATE
    DRAXIL_TEST_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}"
    DRAXIL_RUN_DIR="${DRAXIL_RUN_DIR}"
    DRAXIL_DATA_DIR="${DRAXIL_DATA_DIR}"
    DRAXIL_TOOL_DIR="${DRAXIL_TOOL_DIR}")
  gtest_discover_tests(${name} WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} DISCOVERY_TIMEOUT 60)
endfunction()

# draxil_tool(<name> <sources...>): one of the project's data tools, built into build/bin.
function(draxil_tool name)
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE draxil_engine)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${DRAXIL_TOOL_DIR})
endfunction()
