# The service tests run the real kasro-service program.
add_dependencies(kasro_service_tests kasro-service)
target_compile_definitions(kasro_service_tests PRIVATE KASRO_SERVICE_FILE="$<TARGET_FILE:kasro-service>")

# A headless device for the two-device tests: one process per device, driven on stdin.
add_executable(kasro-test-device ${CMAKE_CURRENT_LIST_DIR}/device_program.cpp)
target_include_directories(kasro-test-device PRIVATE ${CMAKE_CURRENT_LIST_DIR}/..)
target_link_libraries(kasro-test-device PRIVATE kasro_core)
add_dependencies(kasro_service_tests kasro-test-device)
target_compile_definitions(kasro_service_tests PRIVATE KASRO_DEVICE_FILE="$<TARGET_FILE:kasro-test-device>")

# The start of the built program against the service.
add_dependencies(kasro_service_tests Kasro app kasro_data_assets)
target_compile_definitions(kasro_service_tests PRIVATE KASRO_PROGRAM_FILE="$<TARGET_FILE:Kasro>")
