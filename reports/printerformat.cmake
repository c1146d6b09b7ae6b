# Byte layout of the printer configuration records.
target_sources(rm_reports PRIVATE ${CMAKE_CURRENT_LIST_DIR}/printer_format.cpp)
