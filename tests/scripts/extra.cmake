# scripts/check-rules: quiet on a clean tree, one finding with its file and line for a planted break
# of each rule.
add_test(NAME check_rules COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/check_rules_test.sh ${PROJECT_SOURCE_DIR})
