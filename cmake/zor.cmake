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

# zor_source_options(<dir>): gives every source of the targets of <dir> and
# of its subfolders its compile options: ZOR_TEST_CODE_OPTIONS to the files
# under tests/, zor_code_options (ZOR_CODE_OPTIONS and the sanitizers') to
# every other.  Called once, after every folder is added.
function(zor_source_options dir)
  set(done "")
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|OBJECT_LIBRARY)$")
      continue()
    endif()
    get_target_property(base ${target} SOURCE_DIR)
    get_target_property(sources ${target} SOURCES)
    foreach(source IN LISTS sources)
      if(source MATCHES "^\\$<")
        continue()
      endif()
      cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${base} NORMALIZE OUTPUT_VARIABLE file)
      if(file IN_LIST done)
        continue()
      endif()
      list(APPEND done ${file})
      cmake_path(IS_PREFIX ZOR_TESTS_DIR ${file} NORMALIZE under_tests)
      if(under_tests)
        set(options ${ZOR_TEST_CODE_OPTIONS})
      else()
        set(options ${zor_code_options})
      endif()
      if(options)
        set_property(SOURCE ${file} DIRECTORY ${dir} APPEND PROPERTY COMPILE_OPTIONS ${options})
      endif()
    endforeach()
  endforeach()
  get_property(subfolders DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subfolder IN LISTS subfolders)
    zor_source_options(${subfolder})
  endforeach()
endfunction()

# zor_path_definitions(SOURCES <file>... DEFINITIONS <NAME=value>...)
# Gives each definition (typically a path in the build tree) only to those
# of the sources whose text names it, so that every other source compiles
# with the same command line in each build folder and the second build of
# the test command takes its object from the compiler cache.  The sources
# are read when CMake configures: a source that starts naming one of the
# names needs a new configure run.
function(zor_path_definitions)
  cmake_parse_arguments(A "" "" "SOURCES;DEFINITIONS" ${ARGN})
  foreach(source IN LISTS A_SOURCES)
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} OUTPUT_VARIABLE file)
    file(READ ${file} text)
    foreach(definition IN LISTS A_DEFINITIONS)
      string(REGEX REPLACE "=.*" "" name "${definition}")
      string(REGEX MATCH "(^|[^A-Za-z0-9_])${name}([^A-Za-z0-9_]|$)" named "${text}")
      if(named)
        set_property(SOURCE ${file} APPEND PROPERTY COMPILE_DEFINITIONS "${definition}")
      endif()
    endforeach()
  endforeach()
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
# counts.  The C++ runtime, the compiler's support library, SQLite and
# libcrypt (zor_sqlite, zor_crypt: where their archives are installed) are
# linked into the program; the C library stays shared (its name-service
# modules are loaded at run time).  Sanitizer builds keep the shared
# runtimes, which their own runtime expects to interpose.
function(zor_agent_link target)
  if(ZOR_SANITIZE)
    return()
  endif()
  target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc)
  set_target_properties(${target} PROPERTIES ZOR_STATIC_LIBS ON)
endfunction()

# zor_agent(<name> [OBJECTS <object library>...] [KIT <piece>...]
#           [LIBS <library>...] [HOST <library> | EARLY_HOST])
# An agent program: the given OBJECT libraries' objects, the relink kit's
# relocatable objects by piece name (KIT, each linked whole), then LIBS
# (its client layer and the shared libraries it needs), on a host:
#   - HOST <library>: a host library made by zor_host_variant (tests: its
#     console is a file); it brings its own registry hooks;
#   - EARLY_HOST: the earlier host of the Informix agent (no -who, no
#     registry calls);
#   - otherwise the kit's hostloop object when KIT lists it (with the
#     registry hooks beside it), else the current host library.
function(zor_agent name)
  cmake_parse_arguments(A "EARLY_HOST" "HOST" "OBJECTS;KIT;LIBS" ${ARGN})
  add_executable(${name})
  foreach(lib IN LISTS A_OBJECTS)
    target_sources(${name} PRIVATE $<TARGET_OBJECTS:${lib}>)
  endforeach()
  set(pieces "")
  foreach(piece IN LISTS A_KIT)
    list(APPEND pieces ${ZOR_RELINK_DIR}/${piece}.o)
    add_dependencies(${name} relink_${piece})
  endforeach()
  # Kit objects go to the linker as files: all of each is linked.
  if(pieces)
    target_link_libraries(${name} PRIVATE ${pieces})
    set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS ${pieces})
  endif()
  if(A_HOST)
    target_link_libraries(${name} PRIVATE ${A_HOST})
  elseif(A_EARLY_HOST)
    target_link_libraries(${name} PRIVATE zor_host_early)
  elseif("hostloop" IN_LIST A_KIT)
    target_sources(${name} PRIVATE $<TARGET_OBJECTS:zor_registry_obj>)
  else()
    target_link_libraries(${name} PRIVATE zor_host)
  endif()
  target_link_libraries(${name} PRIVATE ${A_LIBS})
  set_target_properties(${name} PROPERTIES LINKER_LANGUAGE CXX)
  zor_agent_link(${name})
endfunction()
