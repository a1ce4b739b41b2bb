# Shared helpers of the build: sources are picked up by folder, so adding a file needs no CMake edit.

# kasro_sources(<var> <dir>...): every .cpp/.h under the given folders.
function(kasro_sources out)
  set(files)
  foreach(dir IN LISTS ARGN)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS
      ${PROJECT_SOURCE_DIR}/${dir}/*.cpp ${PROJECT_SOURCE_DIR}/${dir}/*.h)
    list(APPEND files ${found})
  endforeach()
  set(${out} ${files} PARENT_SCOPE)
endfunction()


# Source lists come from globs, and AUTOMOC does not notice a newly added Q_OBJECT header on an
# incremental build. When a target's list of files changes, its autogen stamp is removed at configure
# time (a glob change re-runs configure), so moc runs again.
function(kasro_autogen_follows_sources target)
  get_target_property(srcs ${target} SOURCES)
  list(SORT srcs)
  string(REPLACE ";" "\n" text "${srcs}")
  set(list_file ${PROJECT_BINARY_DIR}/autogen-sources/${target}.txt)
  set(old "")
  if(EXISTS ${list_file})
    file(READ ${list_file} old)
  endif()
  if(NOT old STREQUAL "${text}\n")
    file(WRITE ${list_file} "${text}\n")
    file(REMOVE ${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/timestamp)
  endif()
endfunction()
