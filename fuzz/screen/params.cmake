rm_fuzzer(fuzz_paramfile SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_paramfile.cpp DEPS rm_screen)
