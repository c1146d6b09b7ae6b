# The keyboard layer: the key entries, the idle hook, the case tables and the screen saver.
target_sources(rm_screen PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/keyboard.cpp)
