# mkdemo: builds the demo catalogue from data/demo/movies.txt. A library for the tests
# and a thin program; the source text is compiled into both.
set(RM_DEMO_SOURCE ${PROJECT_SOURCE_DIR}/data/demo/movies.txt)
set(RM_DEMO_EMBEDDED ${CMAKE_CURRENT_BINARY_DIR}/mkdemo_source.cpp)
add_custom_command(OUTPUT ${RM_DEMO_EMBEDDED}
  COMMAND ${CMAKE_COMMAND} -DSOURCE=${RM_DEMO_SOURCE} -DOUTPUT=${RM_DEMO_EMBEDDED}
          -P ${CMAKE_CURRENT_LIST_DIR}/mkdemo/embed.cmake
  DEPENDS ${RM_DEMO_SOURCE} ${CMAKE_CURRENT_LIST_DIR}/mkdemo/embed.cmake
  COMMENT "embedding the demo catalogue source"
  VERBATIM)
rm_library(rm_mkdemo SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/mkdemo/parse.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mkdemo/build.cpp
  ${RM_DEMO_EMBEDDED}
  DEPS rm_movie)
add_executable(mkdemo ${CMAKE_CURRENT_LIST_DIR}/mkdemo/main.cpp)
target_include_directories(mkdemo PRIVATE ${PROJECT_SOURCE_DIR})
target_compile_options(mkdemo PRIVATE ${RM_WARNINGS})
target_link_libraries(mkdemo PRIVATE rm_mkdemo)
