# scripts/check-rules: quiet on a clean tree, one finding with its file and line for a planted break
# of each rule.
add_test(NAME check_rules COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/check_rules_test.sh ${PROJECT_SOURCE_DIR})

# The test main: what it prints for a group with a failed and a crashed test (runner_probe.cpp).
add_executable(kasro-runner-probe ${CMAKE_CURRENT_LIST_DIR}/runner_probe.cpp)
target_link_libraries(kasro-runner-probe PRIVATE kasro_test_support)
add_test(NAME test_main COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/test_main_test.sh $<TARGET_FILE:kasro-runner-probe>)
