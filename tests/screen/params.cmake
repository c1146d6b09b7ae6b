# Start-up of the dialog module, the parameter setup file, the data directory argument
# and the settings block.
rm_test(screen_params_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/params_test.cpp DEPS rm_screen rm_testkit)
