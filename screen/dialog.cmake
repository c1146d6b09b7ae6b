# The standard dialogs: message boxes, prompts, choose lists, help, device output.
target_sources(rm_screen PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/dialogs.cpp)
