# Launcher block, program path, search path and the heap-failure handler.
target_sources(rm_support PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/launcherblock.cpp
  ${CMAKE_CURRENT_LIST_DIR}/launcher.cpp
)
# The installed data directory closes the search path.
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/launcher.cpp PROPERTIES
  COMPILE_DEFINITIONS "RM_DATA_DIR=\"${CMAKE_INSTALL_PREFIX}/share/reelmark\"")
