# The record engine: data files, B-tree index files, the page stack, errors and start-up.
rm_library(rm_engine SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/errors.cpp
  ${CMAKE_CURRENT_LIST_DIR}/datafile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pagestack.cpp
  ${CMAKE_CURRENT_LIST_DIR}/indexfile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/blockio.cpp
  ${CMAKE_CURRENT_LIST_DIR}/indexbuild.cpp
  DEPS rm_support)
