# The file dialog over temporary directory trees, and the DOS error texts.
rm_test(screen_filedialog_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/filedialog_test.cpp DEPS rm_screen rm_testkit)
