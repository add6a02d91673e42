# The programs as installed (component "programs"; a plain cmake --install
# installs them with the kit):
#
#   <prefix>/libexec/zorodbc-oracle  the Oracle agent, which inetd starts
#   <prefix>/libexec/zorodbc-sybase  the Sybase agent
#   <prefix>/libexec/zorodbc         the Informix agent
#   <prefix>/libexec/zorload         the launcher inetd may start in front of it
#   <prefix>/bin/zorodbc-query       the query client
#   <prefix>/bin/oradmin, sybadmin, ifxadmin   the administration tools
#
# Nothing installed is writable by group or others, whatever the
# installer's umask.
set(ZOR_PROGRAM_MODE OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
    WORLD_READ WORLD_EXECUTE)
foreach(program zorodbc-oracle zorodbc-sybase zorodbc zorload)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION libexec PERMISSIONS ${ZOR_PROGRAM_MODE}
            COMPONENT programs)
  endif()
endforeach()
foreach(program zorodbc-query oradmin sybadmin ifxadmin)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION bin PERMISSIONS ${ZOR_PROGRAM_MODE}
            COMPONENT programs)
  endif()
endforeach()
