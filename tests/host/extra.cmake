# The host tests: the host's own code and the plugins linked in, and a stand-in application
# library (the real engine with a probe application that reports what it saw and closes its
# window after the first frame).
file(GLOB kasro_engine_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/app/*.cpp ${PROJECT_SOURCE_DIR}/src/app/*.h)
list(FILTER kasro_engine_sources EXCLUDE REGEX ".*/app_main\\.cpp$")
add_library(kasro_test_app SHARED ${kasro_engine_sources} ${CMAKE_CURRENT_LIST_DIR}/probe_app.cpp)
target_link_libraries(kasro_test_app PRIVATE kasro_ui)
target_link_options(kasro_test_app PRIVATE -Wl,--exclude-libs,ALL)
set_target_properties(kasro_test_app PROPERTIES
  PREFIX "" OUTPUT_NAME probe_app SUFFIX ".so"
  LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/tests/host
  CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)

target_link_libraries(kasro_host_tests PRIVATE kasro_host
  kasro_plugin_short_sounds kasro_plugin_camera kasro_plugin_file_picker kasro_plugin_secure_storage
  kasro_plugin_printing kasro_plugin_sharing kasro_plugin_link_launcher)
add_dependencies(kasro_host_tests Kasro app kasro_test_app kasro_data_assets)
target_compile_definitions(kasro_host_tests PRIVATE
  KASRO_PROGRAM_FILE="$<TARGET_FILE:Kasro>"
  KASRO_APP_FILE="$<TARGET_FILE:app>"
  KASRO_PROBE_APP_FILE="$<TARGET_FILE:kasro_test_app>"
  KASRO_ASSETS_DIR="${PROJECT_SOURCE_DIR}/assets/data")
