# The entry form: showing a movie, the edit loop, add, copy, edit and delete.
target_sources(rm_app PRIVATE ${CMAKE_CURRENT_LIST_DIR}/entryform.cpp)
