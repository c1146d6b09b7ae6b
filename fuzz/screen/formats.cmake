# The window-file and menu-file decoders on arbitrary bytes, with the data compiler's
# printing back checked on whatever decodes.
rm_fuzzer(fuzz_window_file SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_window_file.cpp DEPS rm_datac)
rm_fuzzer(fuzz_menu_file SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_menu_file.cpp DEPS rm_datac)
