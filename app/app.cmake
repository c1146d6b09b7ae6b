# rm_app: the rest of RMK. The catalogue state and file set are here; every other module
# adds its sources (target_sources on rm_app) in its own fragment.
rm_library(rm_app SOURCES ${CMAKE_CURRENT_LIST_DIR}/catalogue.cpp DEPS rm_movie rm_reports)
foreach(part form memoedit lookup movielist setup choice mainprogram)
  include(${CMAKE_CURRENT_LIST_DIR}/${part}.cmake OPTIONAL)
endforeach()
