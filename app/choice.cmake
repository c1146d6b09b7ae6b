# Choosing the catalogue at start-up and by command 44.
target_sources(rm_app PRIVATE ${CMAKE_CURRENT_LIST_DIR}/choice.cpp)
