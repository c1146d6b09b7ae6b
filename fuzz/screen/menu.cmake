rm_fuzzer(fuzz_menufile SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_menufile.cpp DEPS rm_screen)
