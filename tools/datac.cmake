# datac: the data compiler (readable sources under data/ -> binary screen, menu and
# printer files). A library for the tests and the fuzz targets, and a thin program.
rm_library(rm_datac SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/datac/text.cpp
  ${CMAKE_CURRENT_LIST_DIR}/datac/compile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/datac/dump.cpp
  DEPS rm_reports)
add_executable(datac ${CMAKE_CURRENT_LIST_DIR}/datac/main.cpp)
target_include_directories(datac PRIVATE ${PROJECT_SOURCE_DIR})
target_compile_options(datac PRIVATE ${RM_WARNINGS})
target_link_libraries(datac PRIVATE rm_datac)

# rm_compile_data(TARGET name OUTPUT_DIR dir SOURCES a.src ...): compiles each source
# NAME.EXT.src into OUTPUT_DIR/NAME.EXT at build time, under a target built by default.
# Sets <name>_OUTPUTS in the caller's scope to the list of binary files.
function(rm_compile_data)
  cmake_parse_arguments(ARG "" "TARGET;OUTPUT_DIR" "SOURCES" ${ARGN})
  set(outputs)
  foreach(src ${ARG_SOURCES})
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
