# Start-up of the dialog module, the parameter setup file and the settings block.
target_sources(rm_screen PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/params.cpp)
