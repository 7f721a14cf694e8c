# Narrow literals in GBK, with any compiler.
#
# The program's texts are GBK bytes, and its sources are UTF-8. Instead of a
# compiler's own execution-charset switch (GCC has one, Clang has none), every
# C++ source and header of the project is compiled from a copy under
# <build>/gbk whose ordinary narrow string and character literals have been
# rewritten as GBK octal escapes by tools/gbk_literals. The copies begin with
# a #line directive, so diagnostics, __FILE__ and debug information name the
# real file; u8, u, U and L literals are left alone. A character GBK lacks in
# a narrow literal stops the build with the file and line.
#
# Nothing is asked of a target: once the whole tree is configured, every
# target built from the project's sources is pointed at the copies (sources
# and include folders), so targets added anywhere later get this for free.
# Only the converter itself is built from the sources as written.

set(MORVANE_GBK_TREE ${PROJECT_BINARY_DIR}/gbk)

add_executable(morvane_gbk_literals
  ${PROJECT_SOURCE_DIR}/tools/gbk_literals/main.cpp
  ${PROJECT_SOURCE_DIR}/tools/gbk_literals/literal_converter.cpp)

# True when FILE (absolute) is one of the project's own files, not a file of
# this or another build tree inside the source folder.
function(_morvane_is_project_file file result)
  set(${result} FALSE PARENT_SCOPE)
  cmake_path(IS_PREFIX PROJECT_SOURCE_DIR "${file}" NORMALIZE inside_source)
  cmake_path(IS_PREFIX PROJECT_BINARY_DIR "${file}" NORMALIZE inside_build)
  if(NOT inside_source OR inside_build)
    return()
  endif()
  file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} "${file}")
  if(relative MATCHES "^(build[^/]*|\\.[^/]*)/")
    return()
  endif()
  set(${result} TRUE PARENT_SCOPE)
endfunction()

# The copy's path for a project file, and the file noted for conversion.
function(_morvane_gbk_copy_of file result)
  file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} "${file}")
  set_property(GLOBAL APPEND PROPERTY MORVANE_GBK_FILES "${relative}")
  set(${result} ${MORVANE_GBK_TREE}/${relative} PARENT_SCOPE)
endfunction()

function(_morvane_all_targets directory result)
  get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirectories DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
  foreach(subdirectory IN LISTS subdirectories)
    _morvane_all_targets(${subdirectory} more)
    list(APPEND targets ${more})
  endforeach()
  set(${result} ${targets} PARENT_SCOPE)
endfunction()

function(_morvane_redirect_sources target)
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  set(redirected)
  foreach(source IN LISTS sources)
    if(source MATCHES "\\$<" OR NOT source MATCHES "\\.(c|cc|cpp|cxx|h|hh|hpp|hxx|inc|ipp)$")
      list(APPEND redirected "${source}")
      continue()
    endif()
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${source_dir} NORMALIZE OUTPUT_VARIABLE absolute)
    _morvane_is_project_file("${absolute}" ours)
    if(ours)
      _morvane_gbk_copy_of("${absolute}" copy)
      set_source_files_properties(${copy} TARGET_DIRECTORY ${target} PROPERTIES GENERATED TRUE)
      list(APPEND redirected ${copy})
    else()
      list(APPEND redirected "${source}")
    endif()
  endforeach()
  set_property(TARGET ${target} PROPERTY SOURCES ${redirected})
endfunction()

# Include folders of the project point into the copies, so that an #include
# finds the converted header (a quoted #include searches the including
# copy's own folder first, which is inside the copies anyway).
function(_morvane_redirect_includes target property)
  get_target_property(folders ${target} ${property})
  if(NOT folders)
    return()
  endif()
  set(redirected)
  foreach(folder IN LISTS folders)
    set(inner "${folder}")
    if(folder MATCHES "^\\$<BUILD_INTERFACE:(.*)>$")
      set(inner "${CMAKE_MATCH_1}")
    endif()
    if(NOT inner MATCHES "\\$<" AND IS_ABSOLUTE "${inner}")
      _morvane_is_project_file("${inner}/" ours)
      if(ours)
        file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} "${inner}")
        string(REPLACE "${inner}" "${MORVANE_GBK_TREE}/${relative}" folder "${folder}")
      endif()
    endif()
    list(APPEND redirected "${folder}")
  endforeach()
  set_property(TARGET ${target} PROPERTY ${property} ${redirected})
endfunction()

# Every header of the project, so that each one included gets its copy.
function(_morvane_note_headers)
  file(GLOB top_entries LIST_DIRECTORIES true RELATIVE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/*)
  foreach(entry IN LISTS top_entries)
    if(NOT IS_DIRECTORY ${PROJECT_SOURCE_DIR}/${entry} OR entry MATCHES "^(build|\\.)")
      continue()
    endif()
    file(GLOB_RECURSE headers CONFIGURE_DEPENDS
      ${PROJECT_SOURCE_DIR}/${entry}/*.h ${PROJECT_SOURCE_DIR}/${entry}/*.hh ${PROJECT_SOURCE_DIR}/${entry}/*.hpp
      ${PROJECT_SOURCE_DIR}/${entry}/*.inc ${PROJECT_SOURCE_DIR}/${entry}/*.ipp)
    foreach(header IN LISTS headers)
      _morvane_is_project_file("${header}" ours)
      if(ours)
        _morvane_gbk_copy_of("${header}" ignored)
      endif()
    endforeach()
  endforeach()
endfunction()

function(_morvane_convert_all_targets)
  _morvane_all_targets(${PROJECT_SOURCE_DIR} targets)
  set(compiled)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(target STREQUAL "morvane_gbk_literals" OR NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
      continue()
    endif()
    _morvane_redirect_sources(${target})
    _morvane_redirect_includes(${target} INCLUDE_DIRECTORIES)
    _morvane_redirect_includes(${target} INTERFACE_INCLUDE_DIRECTORIES)
    list(APPEND compiled ${target})
  endforeach()

  _morvane_note_headers()
  get_property(files GLOBAL PROPERTY MORVANE_GBK_FILES)
  list(REMOVE_DUPLICATES files)
  set(copies)
  foreach(relative IN LISTS files)
    add_custom_command(OUTPUT ${MORVANE_GBK_TREE}/${relative}
      COMMAND morvane_gbk_literals ${PROJECT_SOURCE_DIR}/${relative} ${MORVANE_GBK_TREE}/${relative}
      DEPENDS ${PROJECT_SOURCE_DIR}/${relative} morvane_gbk_literals
      COMMENT "GBK literals: ${relative}"
      VERBATIM)
    list(APPEND copies ${MORVANE_GBK_TREE}/${relative})
  endforeach()
  add_custom_target(morvane_gbk_copies DEPENDS ${copies})
  foreach(target IN LISTS compiled)
    add_dependencies(${target} morvane_gbk_copies)
  endforeach()
endfunction()

cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL _morvane_convert_all_targets)
