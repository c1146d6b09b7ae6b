# The movie list window and its line builders.
target_sources(rm_app PRIVATE ${CMAKE_CURRENT_LIST_DIR}/movielist.cpp)
