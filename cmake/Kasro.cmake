# Shared helpers of the build: sources are picked up by folder, so adding a file needs no CMake edit.

# kasro_sources(<var> <dir>...): every .cpp/.h under the given folders.
function(kasro_sources out)
  set(files)
  foreach(dir IN LISTS ARGN)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS
      ${CMAKE_SOURCE_DIR}/${dir}/*.cpp ${CMAKE_SOURCE_DIR}/${dir}/*.h)
    list(APPEND files ${found})
  endforeach()
  set(${out} ${files} PARENT_SCOPE)
endfunction()

# Qt headers that nearly every file includes; precompiled so that CI stays fast.
set(KASRO_PCH_CORE <QtCore/QtCore> <nlohmann/json.hpp>)
set(KASRO_PCH_UI <QtCore/QtCore> <QtGui/QtGui> <QtWidgets/QtWidgets> <nlohmann/json.hpp>)
