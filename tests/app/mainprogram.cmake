# RMK as a whole: headless scenarios through the test kit's harness, and the real
# program in tmux.
rm_test(rmk_scenario_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/rmk_scenario_test.cpp
  DEPS rm_app rm_rmk_harness rm_testkit rm_mkdemo rm_datac)
target_compile_definitions(rmk_scenario_test PRIVATE RMK_DATA_SOURCES="${PROJECT_SOURCE_DIR}/data")

rm_test(rmk_terminal_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/rmk_terminal_test.cpp
  DEPS rm_app rm_test_tmux rm_testkit rm_rmk_harness
  LABELS terminal TIMEOUT 300)
target_compile_definitions(rmk_terminal_test PRIVATE
  RMK_PROGRAM="$<TARGET_FILE:RMK>" RMK_SHIPPED_DATA="${CMAKE_BINARY_DIR}/bin")
add_dependencies(rmk_terminal_test RMK rm_data)
