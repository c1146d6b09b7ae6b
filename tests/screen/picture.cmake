# Field pictures and the field editor.
rm_test(screen_picture_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/picture_test.cpp DEPS rm_screen)
rm_test(screen_fieldeditor_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/fieldeditor_test.cpp DEPS rm_screen)
