# Country information from the locale, shared memory, the program's own path.
target_sources(rm_platform PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/country.cpp
  ${CMAKE_CURRENT_LIST_DIR}/shm.cpp
  ${CMAKE_CURRENT_LIST_DIR}/progpath.cpp
)
