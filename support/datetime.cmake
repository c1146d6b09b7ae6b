# Country settings, dates, times, tones and waits; text and number functions.
target_sources(rm_support PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/datetime.cpp
  ${CMAKE_CURRENT_LIST_DIR}/text.cpp
)
