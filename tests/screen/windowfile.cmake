# The window definition file loader, on fixtures compiled by datac from readable sources.
file(GLOB RM_WINDOWFILE_FIXTURES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/windowfile_fixtures/*.src)
rm_compile_data(TARGET windowfile_fixtures OUTPUT_DIR ${CMAKE_CURRENT_BINARY_DIR}/windowfile_fixtures
                SOURCES ${RM_WINDOWFILE_FIXTURES})
rm_test(screen_windowfile_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/windowfile_test.cpp DEPS rm_screen rm_testkit)
target_compile_definitions(screen_windowfile_test PRIVATE
  WINDOWFILE_FIXTURES="${CMAKE_CURRENT_BINARY_DIR}/windowfile_fixtures")
add_dependencies(screen_windowfile_test windowfile_fixtures)
