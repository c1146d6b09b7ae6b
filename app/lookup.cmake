# Browsing in index order, repositioning and "Enter Key".
target_sources(rm_app PRIVATE ${CMAKE_CURRENT_LIST_DIR}/lookup.cpp)
