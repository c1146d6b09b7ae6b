# Byte layouts of the window definition files and the menu file.
target_sources(rm_screen PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/windowfile_format.cpp
  ${CMAKE_CURRENT_LIST_DIR}/menufile_format.cpp
)
