# Message boxes, prompts, choose lists, help and device output.
rm_test(screen_dialog_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/dialog_test.cpp DEPS rm_screen)
