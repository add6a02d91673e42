# The relink kit as installed (component "kit"):
#
#   <prefix>/lib/zorodbc/kit/      the kit's relocatable objects, with the
#                                  end-of-send module (sendclose.o) and the
#                                  process-registry hooks (registry.o)
#   <prefix>/lib/zorodbc/oracle/   the Oracle client layer's libraries, the
#                                  stand-in for a site's client libraries
#   <prefix>/bin/zorodbc-relink    links the agent from the kit and a client
#                                  layer directory into zorodbc-oracle
#   <prefix>/share/doc/zorodbc/README.kit
#
# The kit holds no password, key or database.  Nothing installed is
# writable by group or others, whatever the installer's umask.

# The kit's relocatable objects, by name (relink/<name>.o).
set(ZOR_KIT_OBJECTS
  sqlgate hostloop gatekeep reqswitch test
  packfmt linkbook wireio bufpool errtable
  sendopen sendoctet sendpair sendquad sendchars sendlump sendreal sendflush
  sendabort senddirect
  recvopen recvmore recvoctet recvpair recvquad recvchars recvlump recvreal
  recvclose recvabort recvdirect recvready
  linkopen linkclose)

# The two modules the agent links besides the kit's objects, as objects of
# their own for the kit.
set(ZOR_KIT_MODULE_DIR ${CMAKE_BINARY_DIR}/kitmodules)
file(MAKE_DIRECTORY ${ZOR_KIT_MODULE_DIR})
set(ZOR_KIT_MODULES
  ${ZOR_KIT_MODULE_DIR}/sendclose.o
  ${ZOR_KIT_MODULE_DIR}/registry.o)
add_custom_command(
  OUTPUT ${ZOR_KIT_MODULE_DIR}/sendclose.o
  COMMAND ${CMAKE_LINKER} -r -o ${ZOR_KIT_MODULE_DIR}/sendclose.o $<TARGET_OBJECTS:msg_csendsen>
  DEPENDS msg_csendsen $<TARGET_OBJECTS:msg_csendsen>
  COMMAND_EXPAND_LISTS
  COMMENT "Relink kit module sendclose.o")
add_custom_command(
  OUTPUT ${ZOR_KIT_MODULE_DIR}/registry.o
  COMMAND ${CMAKE_LINKER} -r -o ${ZOR_KIT_MODULE_DIR}/registry.o $<TARGET_OBJECTS:zor_registry_obj>
  DEPENDS zor_registry_obj $<TARGET_OBJECTS:zor_registry_obj>
  COMMAND_EXPAND_LISTS
  COMMENT "Relink kit module registry.o")
add_custom_target(relink_modules ALL DEPENDS ${ZOR_KIT_MODULES})

# Every piece of the kit, for targets (the kit's tests) that need it built.
add_custom_target(zor_kit)
add_dependencies(zor_kit relink_modules zor_oci zor_oradict zor_dbcore)
foreach(piece IN LISTS ZOR_KIT_OBJECTS)
  add_dependencies(zor_kit relink_${piece})
endforeach()

set(ZOR_KIT_READ OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
set(ZOR_KIT_RUN OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
    WORLD_READ WORLD_EXECUTE)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS ${ZOR_KIT_RUN})

set(ZOR_KIT_FILES "")
foreach(piece IN LISTS ZOR_KIT_OBJECTS)
  list(APPEND ZOR_KIT_FILES ${ZOR_RELINK_DIR}/${piece}.o)
endforeach()
install(FILES ${ZOR_KIT_FILES} ${ZOR_KIT_MODULES}
  DESTINATION lib/zorodbc/kit PERMISSIONS ${ZOR_KIT_READ} COMPONENT kit)
install(FILES
  $<TARGET_FILE:zor_oci> $<TARGET_FILE:zor_oradict> $<TARGET_FILE:zor_dbcore>
  DESTINATION lib/zorodbc/oracle PERMISSIONS ${ZOR_KIT_READ} COMPONENT kit)
install(PROGRAMS ${CMAKE_SOURCE_DIR}/kit/zorodbc-relink
  DESTINATION bin PERMISSIONS ${ZOR_KIT_RUN} COMPONENT kit)
install(FILES ${CMAKE_SOURCE_DIR}/kit/README.kit
  DESTINATION share/doc/zorodbc PERMISSIONS ${ZOR_KIT_READ} COMPONENT kit)
