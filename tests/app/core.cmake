# The movie record, keys, memo chains, setup record, the catalogue file set, the
# catalogue checker of the test kit and the demo catalogue tool.
rm_test(app_core_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/movierecord_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/memochain_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/setuprecord_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/catalogue_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/catalogue_check_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/mkdemo_test.cpp
  DEPS rm_app rm_mkdemo rm_testkit)
add_dependencies(app_core_test mkdemo)
target_compile_definitions(app_core_test PRIVATE MKDEMO_PROGRAM="$<TARGET_FILE:mkdemo>")
