# Field pictures and the field editor.
target_sources(rm_screen PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/picture.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/fieldeditor.cpp)
