# zor_relink_object(NAME <objlib> [<objlib> ...])
# Combines the object files of the given OBJECT libraries into one relocatable
# object ${ZOR_RELINK_DIR}/NAME.o (ld -r), a piece of the relink kit. The
# object is built with the default target.
function(zor_relink_object name)
  set(objs "")
  foreach(lib IN LISTS ARGN)
    list(APPEND objs $<TARGET_OBJECTS:${lib}>)
  endforeach()
  set(out ${ZOR_RELINK_DIR}/${name}.o)
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_LINKER} -r -o ${out} ${objs}
    DEPENDS ${ARGN} ${objs}
    COMMAND_EXPAND_LISTS
    COMMENT "Relink kit object ${name}.o")
  add_custom_target(relink_${name} ALL DEPENDS ${out})
endfunction()

# zor_add_subfolders(): adds every subfolder of the current source folder
# that has a CMakeLists.txt, in name order.
function(zor_add_subfolders)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} *)
  list(SORT children)
  foreach(child IN LISTS children)
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child}
       AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# zor_agent_link(<target>)
# Links an agent program for a quick start: inetd starts one agent process
# per client connection, so what the dynamic loader does at every start
# counts.  The C++ runtime and the compiler's support library are linked
# into the program; the C library stays shared (its name-service modules
# are loaded at run time).  Sanitizer builds keep the shared runtimes,
# which their own runtime expects to interpose.
function(zor_agent_link target)
  if(ZOR_SANITIZE)
    return()
  endif()
  target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc)
endfunction()
