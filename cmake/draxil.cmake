# Helpers shared by every folder's CMakeLists.txt.

set(DRAXIL_INCLUDE_DIRS ${CMAKE_SOURCE_DIR}/engine/include ${CMAKE_SOURCE_DIR}/platform)

# draxil_module(<name> <sources...>): one engine module, a static library of its own.
# Every module is linked into the program through the target draxil_engine.
function(draxil_module name)
  add_library(${name} STATIC ${ARGN})
  target_include_directories(${name} PUBLIC ${DRAXIL_INCLUDE_DIRS})
  target_link_libraries(${name} PUBLIC platform)
  set_property(GLOBAL APPEND PROPERTY DRAXIL_MODULES ${name})
endfunction()

# draxil_module_calls(<name> <modules...>): the modules below it that a module calls.
# A static library links whatever the program provides, so beside each module the
# build links a shared library of all its objects against those modules alone
# (and what they call in turn) with no undefined symbol allowed: a call to a
# module that is not named, or that sits above it, fails to build.
function(draxil_module_calls name)
  target_link_libraries(${name} PUBLIC ${ARGN})
  add_library(${name}_calls SHARED $<TARGET_OBJECTS:${name}>)
  target_link_libraries(${name}_calls PRIVATE $<TARGET_PROPERTY:${name},LINK_LIBRARIES>)
  target_link_options(${name}_calls PRIVATE -Wl,--no-undefined)
endfunction()

# draxil_test(<name> SOURCES <files...> [LIBS <targets...>] [PROGRAM]): a GoogleTest program run
# by CTest from its own source folder, so that fixtures beside the test are found by relative
# path. Its tests carry the label `unit`, or `program` with PROGRAM for tests that start the real
# program (or another of the built programs); those wait for what the program logs, not for the
# clock, and run beside the others (`ctest -L unit` runs the quick ones alone).
function(draxil_test name)
  cmake_parse_arguments(T "PROGRAM" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  if(NOT T_LIBS)
    set(T_LIBS draxil_engine)
  endif()
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${DRAXIL_INCLUDE_DIRS} ${CMAKE_SOURCE_DIR}/tests/common)
  target_compile_definitions(${name} PRIVATE
    DRAXIL_TEST_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}"
    DRAXIL_TEST_BINARY_DIR="${CMAKE_CURRENT_BINARY_DIR}"
    DRAXIL_RUN_DIR="${DRAXIL_RUN_DIR}"
    DRAXIL_DATA_DIR="${DRAXIL_DATA_DIR}"
    DRAXIL_TOOL_DIR="${DRAXIL_TOOL_DIR}")
  if(T_PROGRAM)
    gtest_discover_tests(${name} WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} DISCOVERY_TIMEOUT 60
                         PROPERTIES PROCESSORS 2 LABELS program)
  else()
    gtest_discover_tests(${name} WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} DISCOVERY_TIMEOUT 60
                         PROPERTIES LABELS unit)
  endif()
endfunction()

# draxil_test_texts(<library> TEST <test> [GAME] [TABLES <tables...>]): a localisation library
# built by msggen from text tables, beside the test program where the loader looks for it under
# the name the test opens. GAME puts in the game's own texts, sorted as the program's library
# has them; TABLES adds a test's own tables.
function(draxil_test_texts name)
  cmake_parse_arguments(L "GAME" "TEST" "TABLES" ${ARGN})
  set(tables ${L_TABLES})
  if(L_GAME)
    file(GLOB game_tables CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/messages/texts/*.txt)
    list(SORT game_tables)
    list(PREPEND tables ${game_tables})
  endif()
  set(table ${CMAKE_CURRENT_BINARY_DIR}/${name}_table.cpp)
  add_custom_command(OUTPUT ${table} COMMAND msggen ${table} ${tables} DEPENDS msggen ${tables})
  add_library(${name} SHARED ${CMAKE_SOURCE_DIR}/messages/messages.cpp ${table})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/messages)
  set_target_properties(${name} PROPERTIES PREFIX "" SUFFIX ".so"
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR} CXX_VISIBILITY_PRESET hidden)
  draxil_library_checksum(${name})
  add_dependencies(${L_TEST} ${name})
endfunction()

# draxil_library_checksum(<target>): writes the checksum beside a shared library
# that the program loads, which checks it first.
function(draxil_library_checksum target)
  add_custom_command(TARGET ${target} POST_BUILD COMMAND libsum $<TARGET_FILE:${target}> VERBATIM)
  add_dependencies(${target} libsum)
endfunction()

# draxil_tool(<name> <sources...>): one of the project's data tools, built into build/bin.
function(draxil_tool name)
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE draxil_engine)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${DRAXIL_TOOL_DIR})
endfunction()

# Demo data, from the text sources under data/ into the run folder.
#
# draxil_qrd(<source> [LOOSE <folder>...] [ARCHIVE <archive>...])
#   Compiles the text tree <source> (named <entry>.txt: detail.qrd.txt gives the
#   entry detail.qrd) with qrdc. LOOSE copies the tree to run/data/<folder>/<entry>;
#   ARCHIVE packs it into run/game/<archive> (for example qbd/qrdr.qbd).
# draxil_data_file(<file> [NAME <entry>] [LOOSE <folder>...] [ARCHIVE <archive>...])
#   The same for a file used as it is (sound samples, images); the entry is the
#   file's name unless NAME gives one.
# Both are called from data/CMakeLists.txt, in any order: each archive is packed
# by qar once all its entries are known, at the end of that folder.
function(draxil_qrd source)
  get_filename_component(file ${source} NAME)
  if(NOT file MATCHES "^(.+)\\.txt$")
    message(FATAL_ERROR "draxil_qrd: ${source} must be named <entry>.txt")
  endif()
  set(entry ${CMAKE_MATCH_1})
  get_filename_component(src ${source} ABSOLUTE)
  file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR}/data ${src})
  set(out ${CMAKE_BINARY_DIR}/data-trees/${rel})
  string(REGEX REPLACE "\\.txt$" "" out ${out})
  get_filename_component(outDir ${out} DIRECTORY)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${outDir}
    COMMAND qrdc compile ${src} ${out}
    DEPENDS qrdc ${src}
    COMMENT "qrdc ${rel}")
  _draxil_data_place(${out} ${entry} ${ARGN})
endfunction()

function(draxil_data_file source)
  cmake_parse_arguments(F "" "NAME" "" ${ARGN})
  get_filename_component(src ${source} ABSOLUTE)
  get_filename_component(entry ${source} NAME)
  if(F_NAME)
    set(entry ${F_NAME})
  endif()
  _draxil_data_place(${src} ${entry} ${F_UNPARSED_ARGUMENTS})
endfunction()

function(_draxil_data_place file entry)
  cmake_parse_arguments(P "" "" "LOOSE;ARCHIVE" ${ARGN})
  if(NOT CMAKE_CURRENT_SOURCE_DIR STREQUAL "${CMAKE_SOURCE_DIR}/data")
    message(FATAL_ERROR "demo data is declared in data/CMakeLists.txt or a file it include()s")
  endif()
  get_property(deferred GLOBAL PROPERTY DRAXIL_DATA_DEFERRED)
  if(NOT deferred)
    set_property(GLOBAL PROPERTY DRAXIL_DATA_DEFERRED ON)
    cmake_language(DEFER CALL _draxil_data_finish)
  endif()
  set_property(GLOBAL APPEND PROPERTY DRAXIL_DATA_OUTPUTS ${file})
  foreach(folder ${P_LOOSE})
    set(dest ${DRAXIL_DATA_DIR}/${folder}/${entry})
    add_custom_command(OUTPUT ${dest}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${DRAXIL_DATA_DIR}/${folder}
      COMMAND ${CMAKE_COMMAND} -E copy ${file} ${dest}
      DEPENDS ${file}
      COMMENT "data/${folder}/${entry}")
    set_property(GLOBAL APPEND PROPERTY DRAXIL_DATA_OUTPUTS ${dest})
  endforeach()
  foreach(archive ${P_ARCHIVE})
    string(MAKE_C_IDENTIFIER ${archive} id)
    get_property(known GLOBAL PROPERTY DRAXIL_DATA_ARCHIVES)
    if(NOT archive IN_LIST known)
      set_property(GLOBAL APPEND PROPERTY DRAXIL_DATA_ARCHIVES ${archive})
    endif()
    set_property(GLOBAL APPEND PROPERTY DRAXIL_DATA_ARCHIVE_${id} "${entry}=${file}")
    set_property(GLOBAL APPEND PROPERTY DRAXIL_DATA_ARCHIVE_FILES_${id} ${file})
  endforeach()
endfunction()

function(_draxil_data_finish)
  get_property(archives GLOBAL PROPERTY DRAXIL_DATA_ARCHIVES)
  get_property(outputs GLOBAL PROPERTY DRAXIL_DATA_OUTPUTS)
  foreach(archive ${archives})
    string(MAKE_C_IDENTIFIER ${archive} id)
    get_property(entries GLOBAL PROPERTY DRAXIL_DATA_ARCHIVE_${id})
    get_property(files GLOBAL PROPERTY DRAXIL_DATA_ARCHIVE_FILES_${id})
    set(dest ${DRAXIL_RUN_DIR}/${archive})
    get_filename_component(destDir ${dest} DIRECTORY)
    add_custom_command(OUTPUT ${dest}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${destDir}
      COMMAND qar create ${dest} ${entries}
      DEPENDS qar ${files}
      COMMENT "qar ${archive}")
    list(APPEND outputs ${dest})
  endforeach()
  add_custom_target(demo_data_files DEPENDS ${outputs})
  add_dependencies(demo_data demo_data_files)
endfunction()

# Fuzz targets: libFuzzer with ASan and UBSan, in a clang build configured with
# -DDRAXIL_FUZZ=ON (tools/run-fuzz does it). draxil_fuzz(<name> SOURCES <harness>
# INSTRUMENT <sources under test>) builds build/fuzz/<name>; the sources under
# test are compiled into it with the fuzzer's coverage.
option(DRAXIL_FUZZ "Build the libFuzzer targets (needs clang)" OFF)
if(DRAXIL_FUZZ AND NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "DRAXIL_FUZZ needs clang: -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++")
endif()

function(draxil_fuzz name)
  cmake_parse_arguments(F "" "" "SOURCES;INSTRUMENT" ${ARGN})
  add_executable(${name} ${F_SOURCES} ${F_INSTRUMENT})
  set(flags -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_compile_options(${name} PRIVATE ${flags})
  target_link_options(${name} PRIVATE ${flags})
  target_link_libraries(${name} PRIVATE draxil_engine)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/common)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
endfunction()
