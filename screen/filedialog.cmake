# The file dialog and the DOS error texts.
target_sources(rm_screen PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/filedialog.cpp)
