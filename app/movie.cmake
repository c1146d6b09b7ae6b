# rm_movie: the movie record and its field table, pictures, value lists and keys, the
# catalogue's file names, memo chains and the setup record. Shared by RMK and AFFIX.
rm_library(rm_movie SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/movierecord.cpp
  ${CMAKE_CURRENT_LIST_DIR}/memochain.cpp
  ${CMAKE_CURRENT_LIST_DIR}/setuprecord.cpp
  DEPS rm_screen rm_engine)
