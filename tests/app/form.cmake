# The entry form: display, the field walk, list fields, add, copy, edit and delete; one
# scenario on the shipped main screen and its help windows.
rm_test(app_form_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/form_test.cpp DEPS rm_app rm_testkit)
add_dependencies(app_form_test rm_data)
target_compile_definitions(app_form_test PRIVATE RM_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
