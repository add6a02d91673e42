# Oracle dictionary and SQL dialect over SQLite, used by the OCI layer: the
# statement rewriting, expression typing and functions (dialect/), the SYS
# dictionary tables (catalog/) and the error table.
if(NOT TARGET zor_oradict)
  set(ZOR_OCI_DIR ${CMAKE_CURRENT_LIST_DIR})
  file(GLOB zor_oradict_sources CONFIGURE_DEPENDS ${ZOR_OCI_DIR}/dialect/*.cpp
       ${ZOR_OCI_DIR}/catalog/*.cpp)
  list(APPEND zor_oradict_sources ${ZOR_OCI_DIR}/oraerror.cpp ${ZOR_OCI_DIR}/sqlerror.cpp)
  add_library(zor_oradict STATIC ${zor_oradict_sources})
  target_include_directories(zor_oradict PUBLIC ${ZOR_OCI_DIR}/include
                             PRIVATE ${ZOR_OCI_DIR}/dialect ${ZOR_OCI_DIR}/catalog)
  target_link_libraries(zor_oradict PUBLIC zor_dbcore zor_sqlite)
endif()
