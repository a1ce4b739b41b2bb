# The service tests run the real kasro-service program.
add_dependencies(kasro_service_tests kasro-service)
target_compile_definitions(kasro_service_tests PRIVATE KASRO_SERVICE_FILE="$<TARGET_FILE:kasro-service>")
# The start of the built program against the service.
add_dependencies(kasro_service_tests Kasro app kasro_data_assets)
target_compile_definitions(kasro_service_tests PRIVATE KASRO_PROGRAM_FILE="$<TARGET_FILE:Kasro>")
