# rmdemo: the screen kit's demonstration on a real terminal (windows, frames, shadows,
# glyphs, key codes, clock), also the program the idle benchmark measures.
add_executable(rmdemo
  ${CMAKE_CURRENT_LIST_DIR}/demo/main.cpp
  ${CMAKE_CURRENT_LIST_DIR}/demo/demo.cpp
  ${CMAKE_CURRENT_LIST_DIR}/demo/keys.cpp)
target_include_directories(rmdemo PRIVATE ${PROJECT_SOURCE_DIR})
target_compile_options(rmdemo PRIVATE ${RM_WARNINGS})
target_link_libraries(rmdemo PRIVATE rm_screen)
set_target_properties(rmdemo PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
