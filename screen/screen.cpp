// The screen and input kit is built from the modules listed in CMakeLists.txt.
