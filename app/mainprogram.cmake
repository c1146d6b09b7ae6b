# The main program of RMK (start-up, main loop, command table) with the count, and the
# RMK executable beside the shipped screens and menus in ${CMAKE_BINARY_DIR}/bin.
target_sources(rm_app PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/mainprogram.cpp
  ${CMAKE_CURRENT_LIST_DIR}/count.cpp)

add_executable(RMK ${CMAKE_CURRENT_LIST_DIR}/main.cpp)
target_include_directories(RMK PRIVATE ${PROJECT_SOURCE_DIR})
target_compile_options(RMK PRIVATE ${RM_WARNINGS})
target_link_libraries(RMK PRIVATE rm_app)
set_target_properties(RMK PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
install(TARGETS RMK RUNTIME DESTINATION bin)
