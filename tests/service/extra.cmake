# The service tests run the real kasro-service program.
add_dependencies(kasro_service_tests kasro-service)
target_compile_definitions(kasro_service_tests PRIVATE KASRO_SERVICE_FILE="$<TARGET_FILE:kasro-service>")
