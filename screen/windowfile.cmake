# Window definition files: the loader with its buffered reader, the status placements.
target_sources(rm_screen PRIVATE ${CMAKE_CURRENT_LIST_DIR}/windowfile.cpp)
