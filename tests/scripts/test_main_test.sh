#!/usr/bin/env bash
# Runs the probe test program (one passing test with chatter, one failing expectation, one crash, one
# leak where the build checks for leaks, one test after them) and checks what the test main prints: its first lines name both failures
# with their reason and source line, a passing test is one line, the platform's size-hints warning
# is gone while other warnings stay with the failing test's output.
set -uo pipefail
probe=$1
fails=0
say() { echo "test_main_test: $*" >&2; fails=$((fails + 1)); }

out=$(QT_QPA_PLATFORM=offscreen "$probe" 2>&1)
status=$?
[ "$status" -ne 0 ] || say "the probe passed; expected it to fail"

head=$(printf '%s\n' "$out" | head -60)
expect_head() {
    printf '%s\n' "$head" | grep -qE "$1" || say "the first lines lack /$1/"
}
# With the leak checker the leak is a third failure; without it that test is skipped.
if printf '%s\n' "$out" | grep -q '^\[  SKIPPED \] RunnerProbe\.LosesMemory'; then
    failed=2 passed=3
else
    failed=3 passed=2
    expect_head '^\[  FAILED  \] RunnerProbe\.LosesMemory: leaked memory'
    expect_head '^    Direct leak of'
fi
expect_head "^\\[  FAILED  \\] $failed test\\(s\\) failed"
expect_head '^\[  FAILED  \] RunnerProbe\.FailsAnExpectation: failed$'
expect_head '^    .*runner_probe\.cpp:[0-9]+: Failure$'
expect_head 'the planted failure'
expect_head '^\[  FAILED  \] RunnerProbe\.StopsItsProcess: (crashed|ended the process).*new process$'
expect_head 'runner_probe\.cpp'

count() { printf '%s\n' "$out" | grep -cE "$1"; }
[ "$(count '^\[       OK \] RunnerProbe\.PassesWithChatter \([0-9]+ ms\)$')" -eq 1 ] ||
    say "the passing test is not one OK line"
[ "$(count '^\[       OK \] RunnerProbe\.RunsAfterTheStop \([0-9]+ ms\)$')" -eq 1 ] ||
    say "the test after the crash did not run"
[ "$(count 'chatter of a passing test|a warning the test main passes on')" -eq 0 ] ||
    say "a passing test's output was printed"
[ "$(count 'propagateSizeHints')" -eq 0 ] || say "the size-hints warning was printed"
[ "$(count '^said by the failing test$')" -eq 1 ] || say "the failing test's whole output is missing"
printf '%s\n' "$out" | grep -qE "^\\[==========\\] $passed test\\(s\\) passed, $failed failed\\.\$" ||
    say "no closing count"

# Another warning is passed on: seen in the output of a test run in this process.
direct=$(KASRO_TEST_DIRECT=1 QT_QPA_PLATFORM=offscreen "$probe" --gtest_filter=RunnerProbe.PassesWithChatter 2>&1)
printf '%s\n' "$direct" | grep -q 'a warning the test main passes on' || say "other warnings were dropped"
printf '%s\n' "$direct" | grep -q 'propagateSizeHints' && say "the size-hints warning was printed in this process"

if [ "$fails" -ne 0 ]; then
    echo "--- the probe's output:" >&2
    printf '%s\n' "$out" >&2
    exit 1
fi
