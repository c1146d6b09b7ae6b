# Files and names: the POSIX file layer, its fault-injecting side, the errno mapping.
target_sources(rm_platform PRIVATE ${CMAKE_CURRENT_LIST_DIR}/files.cpp)
