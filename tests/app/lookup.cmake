# Browsing in index order, "Enter Key" and the movie list.
rm_test(app_lookup_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/lookup_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/movielist_test.cpp
  DEPS rm_app rm_testkit)
