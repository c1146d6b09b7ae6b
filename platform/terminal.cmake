# The terminal side of the layer: the key decoder, the ncursesw console, the key
# input, the signals, the wall clock and the speaker. ncurses stays inside these
# sources: its headers and flags are private to them.
find_package(PkgConfig REQUIRED)
pkg_check_modules(NCURSESW REQUIRED ncursesw)
target_sources(rm_platform PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/keydecoder.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/terminal.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/terminal_console.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/terminal_input.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/terminal_signals.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/wallclock.cpp
)
target_include_directories(rm_platform PRIVATE ${NCURSESW_INCLUDE_DIRS})
target_link_libraries(rm_platform PRIVATE ${NCURSESW_LINK_LIBRARIES})
