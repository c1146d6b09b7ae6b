# Common compile settings and small helpers for every target of the project.

set(RM_WARNINGS -Wall -Wextra -Wno-missing-field-initializers)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  list(APPEND RM_WARNINGS -Wshadow=local)
  # g++ 12 and 13 at -O3 report -Wrestrict inside libstdc++'s own string code wherever a
  # literal is prepended to a temporary string ("x" + std::string(...)): a false positive
  # of the compiler that never points at a fault of ours, fixed in later releases.
  if(CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12 AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 14)
    list(APPEND RM_WARNINGS -Wno-restrict)
  endif()
endif()
if(RM_WERROR AND NOT RM_SANITIZE AND NOT RM_FUZZ)
  list(APPEND RM_WARNINGS -Werror)
endif()

if(RM_SANITIZE)
  # The sanitizer build also checks every assert, whatever the build type.
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined -UNDEBUG)
  add_link_options(-fsanitize=address,undefined)
endif()
if(RM_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# rm_library(name SOURCES ... DEPS ...): a layer library with the project's warnings.
function(rm_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_compile_options(${name} PRIVATE ${RM_WARNINGS})
  if(ARG_DEPS)
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  endif()
  if(ARG_PRIVATE_DEPS)
    target_link_libraries(${name} PRIVATE ${ARG_PRIVATE_DEPS})
  endif()
endfunction()

# rm_test(name SOURCES ... DEPS ... [LABELS ...]): a GoogleTest executable run by CTest.
# Its main() (tests/common/gtest_main.cpp) ends with 77 when a test was skipped and none
# failed: CTest then shows the program as skipped, never as passed.
function(rm_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;DEPS;LABELS" ${ARGN})
  find_package(GTest REQUIRED)
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_options(${name} PRIVATE ${RM_WARNINGS})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} rm_gtest_main GTest::gtest GTest::gmock)
  add_test(NAME ${name} COMMAND ${name} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 600)
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT} SKIP_RETURN_CODE 77)
  if(ARG_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}")
  endif()
endfunction()

# rm_compile_data(TARGET name OUTPUT_DIR dir SOURCES a.src ...): compiles each source
# NAME.EXT.src into OUTPUT_DIR/NAME.EXT at build time with the data compiler (the datac
# target), under a target built by default. Sets <name>_OUTPUTS in the caller's scope to
# the list of binary files.
function(rm_compile_data)
  cmake_parse_arguments(ARG "" "TARGET;OUTPUT_DIR" "SOURCES" ${ARGN})
  set(outputs)
  foreach(src ${ARG_SOURCES})
    if(NOT EXISTS ${src})
      message(FATAL_ERROR "rm_compile_data: ${src} does not exist")
    endif()
    get_filename_component(name ${src} NAME)
    string(REGEX REPLACE "\\.src$" "" binary ${name})
    set(out ${ARG_OUTPUT_DIR}/${binary})
    add_custom_command(OUTPUT ${out}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${ARG_OUTPUT_DIR}
      COMMAND datac compile ${src} -o ${out}
      DEPENDS datac ${src}
      COMMENT "datac ${name}"
      VERBATIM)
    list(APPEND outputs ${out})
  endforeach()
  add_custom_target(${ARG_TARGET} ALL DEPENDS ${outputs})
  set(${ARG_TARGET}_OUTPUTS ${outputs} PARENT_SCOPE)
endfunction()
