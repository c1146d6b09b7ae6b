# The setup screen (command 52).
target_sources(rm_app PRIVATE ${CMAKE_CURRENT_LIST_DIR}/setupscreen.cpp)
