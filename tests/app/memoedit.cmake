# The memo display and the memo editor on a form window, with a real data file.
rm_test(app_memoedit_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/memoedit_test.cpp
  DEPS rm_app rm_testkit)
