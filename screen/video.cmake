# The window manager: windows, composition, the hardware cursor and the notice box.
target_sources(rm_screen PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/video.cpp)
