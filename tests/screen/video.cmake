# The window manager.
rm_test(screen_video_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/video_test.cpp DEPS rm_screen)
