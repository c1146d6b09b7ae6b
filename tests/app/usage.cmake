# RMK used the way a user uses it: headless scenarios through the test kit's harness,
# each one guarding a fault found by walking through the program.
rm_test(rmk_usage_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/rmk_usage_test.cpp
  DEPS rm_app rm_rmk_harness rm_testkit rm_mkdemo)
