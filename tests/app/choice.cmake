# Choosing the catalogue at start-up and by command 44.
rm_test(choice_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/choice_test.cpp
  DEPS rm_app rm_rmk_harness rm_testkit rm_mkdemo)
