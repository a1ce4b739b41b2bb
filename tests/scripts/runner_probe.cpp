// A test program with one test of each kind the test main must report: one that passes with chatter
// on its output (and the offscreen platform's size-hints warning), one whose expectation fails, one
// that crashes its process, one that loses memory (under the leak checker), and one that passes after
// them in a new process. Run only by test_main_test.sh, which reads what the test main prints.
#include <gtest/gtest.h>

#include <QtGlobal>
#include <cstdio>

TEST(RunnerProbe, PassesWithChatter) {
    std::printf("chatter of a passing test\n");
    for (int i = 0; i < 3; ++i) qWarning("This plugin does not support propagateSizeHints()");
    qWarning("a warning the test main passes on");
    SUCCEED();
}

TEST(RunnerProbe, FailsAnExpectation) {
    std::printf("said by the failing test\n");
    const int counted = 2;
    EXPECT_EQ(counted, 3) << "the planted failure";
}

TEST(RunnerProbe, StopsItsProcess) {
    volatile int* nowhere = nullptr;
    *nowhere = 1;
}

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PROBE_LEAK_CHECKED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(PROBE_LEAK_CHECKED)
#define PROBE_LEAK_CHECKED 1
#endif

int* volatile g_kept = nullptr;

TEST(RunnerProbe, LosesMemory) {
#ifdef PROBE_LEAK_CHECKED
    g_kept = new int[4]{1, 2, 3, 4};
    g_kept = nullptr;
#else
    GTEST_SKIP() << "no leak checker in this build";
#endif
}

TEST(RunnerProbe, RunsAfterTheStop) { SUCCEED(); }
