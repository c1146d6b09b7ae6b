# The keyboard layer and the screen saver.
rm_test(screen_keyboard_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/keyboard_test.cpp DEPS rm_screen)
