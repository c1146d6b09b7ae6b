// The reports layer is built from the modules listed in CMakeLists.txt.
