# The setup screen in the running program.
rm_test(setup_screen_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/setup_screen_test.cpp
  DEPS rm_app rm_rmk_harness rm_testkit)
