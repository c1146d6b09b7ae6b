# The memo display and the memo editor.
target_sources(rm_app PRIVATE ${CMAKE_CURRENT_LIST_DIR}/memoedit.cpp)
