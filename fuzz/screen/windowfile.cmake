rm_fuzzer(fuzz_windowfile SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_windowfile.cpp DEPS rm_screen)
