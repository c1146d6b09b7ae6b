# Menus: the menu file loader, drawing, selection, the chain of menus, item help.
target_sources(rm_screen PRIVATE ${CMAKE_CURRENT_LIST_DIR}/menus.cpp)
