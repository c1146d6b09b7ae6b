# The menus: the menu file loader and the menu operations, on fixtures compiled by datac.
file(GLOB RM_MENU_FIXTURES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/menu_fixtures/*.src)
rm_compile_data(TARGET menu_fixtures OUTPUT_DIR ${CMAKE_CURRENT_BINARY_DIR}/menu_fixtures
                SOURCES ${RM_MENU_FIXTURES})
rm_test(screen_menu_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/menu_test.cpp DEPS rm_screen rm_testkit)
target_compile_definitions(screen_menu_test PRIVATE
  MENU_FIXTURES="${CMAKE_CURRENT_BINARY_DIR}/menu_fixtures")
add_dependencies(screen_menu_test menu_fixtures)
