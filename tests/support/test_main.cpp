// The one test main. A test program runs its tests in a child process of itself and watches it:
// - a test that crashes, runs past the per-test time-out or leaks memory names itself and fails
//   alone: the child stops there and a new child runs the tests that had not run yet;
// - `--kasro_shard=i/n` runs the i-th of n groups of whole test suites (CTest starts a few such
//   groups per program instead of one process per test);
// - the children's output is held back and printed when they are done: first a short block per
//   failed test (its failure lines, or why it stopped the process), then the whole output of each
//   failed test, then one line per passing test. A CI log cut after its first lines still names the
//   failure.
// The child runs Qt's offscreen platform with a QApplication and a data folder inside a temporary
// folder. `--gtest_list_tests`, `--gtest_repeat` and KASRO_TEST_DIRECT=1 (for a debugger, or to see
// every line as it comes) run the tests in this process; KASRO_TEST_TIMEOUT sets the per-test time-out in seconds (0:
// none).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/detached_task.h"
#include "core/notify.h"
#include "data/settings_seams.h"
#include "sync/store_hooks.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KASRO_TEST_LSAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(KASRO_TEST_LSAN)
#define KASRO_TEST_LSAN 1
#endif
#ifdef KASRO_TEST_LSAN
#include <sanitizer/lsan_interface.h>
#endif

extern char** environ;

namespace {

constexpr const char* kStatusVariable = "KASRO_TEST_STATUS";

int envInt(const char* name, int fallback) {
    const char* v = std::getenv(name);
    return v && *v ? std::atoi(v) : fallback;
}

// ---------------------------------------------------------------- child side

// Appends one line to the status file the watching process reads; a plain write, so that the line
// is there even when the process dies right after.
class StatusFile {
public:
    explicit StatusFile(const char* path) : m_fd(::open(path, O_WRONLY | O_APPEND | O_CLOEXEC)) {}
    void line(char kind, const std::string& name) const {
        if (m_fd < 0) return;
        const std::string text = std::string(1, kind) + ' ' + name + '\n';
        [[maybe_unused]] const auto written = ::write(m_fd, text.data(), text.size());
    }

private:
    int m_fd;
};

// Stops a test that runs longer than the time-out: names it, then aborts the main thread (under
// AddressSanitizer with handle_abort=1 the report shows where it hung).
class Watchdog {
public:
    Watchdog(const StatusFile* status, int seconds)
        : m_status(status), m_limit(seconds), m_main(pthread_self()), m_thread([this] { watch(); }) {}
    ~Watchdog() {
        {
            std::lock_guard lock(m_mutex);
            m_quit = true;
        }
        m_cv.notify_all();
        m_thread.join();
    }
    void started(const std::string& name) {
        std::lock_guard lock(m_mutex);
        m_test = name;
        m_since = std::chrono::steady_clock::now();
    }
    void ended() {
        std::lock_guard lock(m_mutex);
        m_test.clear();
    }

private:
    void watch() {
        std::unique_lock lock(m_mutex);
        while (!m_quit) {
            m_cv.wait_for(lock, std::chrono::seconds(1));
            if (m_quit || m_test.empty() || m_limit.count() <= 0 ||
                std::chrono::steady_clock::now() - m_since < m_limit)
                continue;
            if (m_status) m_status->line('T', m_test);
            std::fprintf(stderr, "\n[ TIMEOUT  ] %s ran longer than %d s: stopped\n", m_test.c_str(),
                         int(m_limit.count()));
            std::fflush(stderr);
            pthread_kill(m_main, SIGABRT);
            m_cv.wait_for(lock, std::chrono::seconds(20));
            _exit(124);  // the abort did not end the process
        }
    }

    const StatusFile* m_status;
    std::chrono::seconds m_limit;
    pthread_t m_main;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_quit = false;
    std::string m_test;
    std::chrono::steady_clock::time_point m_since;
    std::thread m_thread;
};

// Lets what a test left behind end (queued replies, deferred deletes, detached tasks) before the
// next test starts and before the leak check: a task that never ends is the test's own hang.
void settleAfterTest() {
    for (;;) {
        for (int round = 0; round < 4; ++round) {
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        if (kasro::detachedRunning() <= 0) return;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
}

class ChildListener : public ::testing::EmptyTestEventListener {
public:
    ChildListener(const StatusFile* status, Watchdog* watchdog) : m_status(status), m_watchdog(watchdog) {}

    void OnTestStart(const ::testing::TestInfo& info) override {
        const std::string name = fullName(info);
        if (m_status) m_status->line('S', name);
        m_watchdog->started(name);
    }

    void OnTestEnd(const ::testing::TestInfo& info) override {
        const std::string name = fullName(info);
        settleAfterTest();
#ifdef KASRO_TEST_LSAN
        // Memory the test lost fails this test alone: the report above names where it was made.
        if (__lsan_do_recoverable_leak_check() != 0) {
            if (m_status) m_status->line('L', name);
            std::fprintf(stderr, "[  LEAKED  ] %s\n", name.c_str());
            std::fflush(stdout);
            std::fflush(stderr);
            _exit(1);
        }
#endif
        m_watchdog->ended();
        if (m_status) m_status->line('E', name);
    }

private:
    static std::string fullName(const ::testing::TestInfo& info) {
        return std::string(info.test_suite_name()) + '.' + info.name();
    }
    const StatusFile* m_status;
    Watchdog* m_watchdog;
};

// The offscreen platform warns on every window that asks for size hints, which a screen test does
// hundreds of times; the warning says nothing about the test. Everything else goes on as before.
QtMessageHandler g_previousHandler = nullptr;
void dropPlatformNoise(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtWarningMsg && text == QLatin1String("This plugin does not support propagateSizeHints()")) return;
    if (g_previousHandler) g_previousHandler(type, context, text);
}

int runHere(int argc, char** argv, const char* statusPath) {
    // Line by line into the file the watching process reads, in order with what goes to stderr.
    if (statusPath) std::setvbuf(stdout, nullptr, _IOLBF, 0);
    g_previousHandler = qInstallMessageHandler(&dropPlatformNoise);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv(kasro::Notify::kTestRunVariable, "1");  // no desktop notices from a test run
    QStandardPaths::setTestModeEnabled(true);
    QTemporaryDir dataDir;
    qputenv("KASRO_DATA_DIR", dataDir.path().toUtf8());
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kasro"));
    kasro::installSettingsSeams();  // as the application does at start
    kasro::installNumberingSeam();
    kasro::installSessionSync();

    std::unique_ptr<StatusFile> status;
    if (statusPath) status = std::make_unique<StatusFile>(statusPath);
    // Ten minutes: a gallery test renders dozens of pages, and on a machine running several builds it
    // took over three; a test that hangs is still named well inside the lane's limit.
    Watchdog watchdog(status.get(), envInt("KASRO_TEST_TIMEOUT", 600));
    ::testing::UnitTest::GetInstance()->listeners().Append(new ChildListener(status.get(), &watchdog));
    const int result = RUN_ALL_TESTS();
    settleAfterTest();
    return result;
}

// ---------------------------------------------------------------- watching side

struct Suite {
    std::string name;
    int tests = 0;
};

// The suites of group `index` of `count`: whole suites, the largest first to the group with the
// fewest tests, so that the groups come out about even and the same in every process.
std::vector<std::string> groupSuites(int index, int count) {
    std::vector<Suite> suites;
    const auto* unit = ::testing::UnitTest::GetInstance();
    for (int i = 0; i < unit->total_test_suite_count(); ++i) {
        const auto* s = unit->GetTestSuite(i);
        suites.push_back({s->name(), s->total_test_count()});
    }
    std::stable_sort(suites.begin(), suites.end(), [](const Suite& a, const Suite& b) {
        return a.tests != b.tests ? a.tests > b.tests : a.name < b.name;
    });
    std::vector<int> load(count, 0);
    std::vector<std::string> mine;
    for (const Suite& s : suites) {
        const int g = int(std::min_element(load.begin(), load.end()) - load.begin());
        load[g] += s.tests;
        if (g == index) mine.push_back(s.name);
    }
    return mine;
}

std::string withExcluded(const std::string& filter, const std::vector<std::string>& excluded) {
    if (excluded.empty()) return filter;
    std::string out = filter.empty() ? "*" : filter;
    out += out.find('-') == std::string::npos ? "-" : ":";
    for (size_t i = 0; i < excluded.size(); ++i) out += (i ? ":" : "") + excluded[i];
    return out;
}

struct ChildEnd {
    int code = 0;  // exit code, or 128 + signal
    bool signalled = false;
};

// Runs this program again as a test process, its stdout and stderr both into `outputPath`.
ChildEnd runChild(const std::vector<std::string>& args, const std::string& statusPath, const std::string& outputPath) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, kStatusVariable, std::strlen(kStatusVariable)) != 0) env.emplace_back(*e);
    env.push_back(std::string(kStatusVariable) + '=' + statusPath);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    std::fflush(stdout);
    std::fflush(stderr);
    pid_t pid = 0;
    const int started = posix_spawn(&pid, "/proc/self/exe", &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0) {
        std::perror("test main: cannot start the test process");
        return {127, false};
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFSIGNALED(status)) return {128 + WTERMSIG(status), true};
    return {WEXITSTATUS(status), false};
}

std::vector<std::string> readLines(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

bool startsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

// gtest's line for the end of test `name`: "[  FAILED  ] name (3 ms)", or "name, where GetParam() = …".
bool endsTest(const std::string& line, const std::string& marker, const std::string& name) {
    const std::string head = marker + name;
    return startsWith(line, head) && line.size() > head.size() &&
           (line[head.size()] == ' ' || line[head.size()] == ',');
}

struct FailedTest {
    std::string name;
    std::string why;
    std::vector<std::string> output;  // from its "[ RUN      ]" line on
};

// The lines that say what went wrong: gtest's "file:line: Failure" with its message, the time-out
// notice, and each sanitizer report's headline with its first frames. Failing those, the last lines.
std::vector<std::string> failureLines(const std::vector<std::string>& output) {
    constexpr size_t kMessageLines = 12, kFrames = 8, kMost = 60;
    std::vector<std::string> picked;
    for (size_t i = 0; i < output.size() && picked.size() < kMost; ++i) {
        const std::string& line = output[i];
        const bool failure = line.size() > 9 && line.compare(line.size() - 9, 9, ": Failure") == 0;
        // A report with a stack of its own (the leak checker's headline has none: its leaks follow).
        const bool report = line.find("ERROR: AddressSanitizer") != std::string::npos ||
                            line.find("runtime error:") != std::string::npos || startsWith(line, "Direct leak of") ||
                            startsWith(line, "Indirect leak of");
        if (startsWith(line, "[ TIMEOUT  ]") || startsWith(line, "[  LEAKED  ]") || startsWith(line, "SUMMARY: ") ||
            line.find("ERROR: LeakSanitizer") != std::string::npos) {
            picked.push_back(line);
        } else if (failure) {
            picked.push_back(line);
            for (size_t k = 1; k <= kMessageLines && i + 1 < output.size(); ++k) {
                const std::string& next = output[i + 1];
                if (next.empty() || startsWith(next, "[ ")) break;
                picked.push_back(next);
                ++i;
            }
        } else if (report) {
            // The headline, then the first frames of its stack (a few notes may come between).
            picked.push_back(line);
            size_t k = i + 1;
            while (k < output.size() && k < i + 6 && !startsWith(output[k], "    #")) ++k;
            for (size_t frames = 0; k < output.size() && frames < kFrames && startsWith(output[k], "    #");
                 ++k, ++frames)
                picked.push_back(output[k]);
        }
    }
    if (picked.empty()) {
        const size_t from = output.size() > 15 ? output.size() - 15 : 0;
        picked.assign(output.begin() + std::ptrdiff_t(from), output.end());
    }
    return picked;
}

int watchChildren(const std::vector<std::string>& passThrough, const std::string& filter) {
    char statusTemplate[] = "/tmp/kasro-test-status.XXXXXX";
    char outputTemplate[] = "/tmp/kasro-test-output.XXXXXX";
    const int statusFd = mkstemp(statusTemplate);
    const int outputFd = mkstemp(outputTemplate);
    if (statusFd < 0 || outputFd < 0) {
        std::perror("test main: no status or output file");
        return 1;
    }
    ::close(statusFd);
    ::close(outputFd);
    const std::string statusPath = statusTemplate, outputPath = outputTemplate;

    std::vector<std::string> excluded;  // ended, crashed, timed out or leaked
    std::vector<std::string> passed;    // gtest's "[       OK ]" (or "[  SKIPPED ]") line of each
    std::vector<FailedTest> failedTests;
    std::vector<std::string> outside;  // a failure outside any test: that process's lines outside tests
    bool failed = false;
    for (;;) {
        if (FILE* f = std::fopen(statusPath.c_str(), "w")) std::fclose(f);
        std::vector<std::string> args = passThrough;
        args.push_back("--gtest_filter=" + withExcluded(filter, excluded));
        const ChildEnd end = runChild(args, statusPath, outputPath);

        std::string running;
        char verdict = 0;
        for (const std::string& line : readLines(statusPath)) {
            if (line.size() < 3) continue;
            const std::string name = line.substr(2);
            switch (line[0]) {
                case 'S':
                    running = name;
                    break;
                case 'E':
                    excluded.push_back(name);
                    running.clear();
                    break;
                case 'T':
                case 'L':
                    verdict = line[0];
                    break;
            }
        }

        // Each test's lines, from its "[ RUN      ]" line to its verdict; a test that stopped the
        // process owns everything from its start to the end (a leak is found after gtest's "OK").
        const std::vector<std::string> output = readLines(outputPath);
        const size_t failedBefore = failedTests.size();
        std::vector<std::string> between;  // lines outside any test
        std::string current;
        size_t currentStart = 0, runningStart = output.size();
        for (size_t i = 0; i < output.size(); ++i) {
            const std::string& line = output[i];
            if (current.empty() && !startsWith(line, "[ RUN      ] ")) between.push_back(line);
            if (startsWith(line, "[ RUN      ] ")) {
                current = line.substr(13);
                currentStart = i;
                if (current == running) runningStart = i;
            } else if (!current.empty() && current != running &&
                       (endsTest(line, "[       OK ] ", current) || endsTest(line, "[  SKIPPED ] ", current))) {
                passed.push_back(line);
                current.clear();
            } else if (!current.empty() && current != running && endsTest(line, "[  FAILED  ] ", current)) {
                failedTests.push_back(
                    {current,
                     "failed",
                     {output.begin() + std::ptrdiff_t(currentStart), output.begin() + std::ptrdiff_t(i) + 1}});
                current.clear();
            }
        }
        if (end.code == 0 && !end.signalled) break;
        failed = true;
        if (running.empty()) {
            // Failed tests (kept above) or a fault outside any test: nothing to resume.
            const bool namedFailures = !end.signalled && end.code == 1 && failedTests.size() > failedBefore;
            if (!namedFailures) {
                outside.push_back("[  FAILED  ] the test process ended with " +
                                  std::string(end.signalled ? "signal " : "exit code ") +
                                  std::to_string(end.signalled ? end.code - 128 : end.code) + " outside any test");
                outside.insert(outside.end(), between.begin(), between.end());
            }
            break;
        }
        const std::string what = verdict == 'T'   ? "timed out"
                                 : verdict == 'L' ? "leaked memory"
                                 : end.signalled  ? "crashed (signal " + std::to_string(end.code - 128) + ")"
                                                  : "ended the process (exit code " + std::to_string(end.code) + ")";
        failedTests.push_back({running,
                               what + "; the tests after it ran in a new process",
                               {output.begin() + std::ptrdiff_t(runningStart), output.end()}});
        excluded.push_back(running);
    }
    std::remove(statusPath.c_str());
    std::remove(outputPath.c_str());

    // What failed first, briefly; then each failed test's whole output; then one line per passed test.
    if (!failedTests.empty() || !outside.empty())
        std::printf("[  FAILED  ] %zu test(s) failed%s:\n", failedTests.size(),
                    outside.empty() ? "" : ", and the test process failed outside any test");
    for (const FailedTest& t : failedTests) {
        std::printf("[  FAILED  ] %s: %s\n", t.name.c_str(), t.why.c_str());
        for (const std::string& line : failureLines(t.output)) std::printf("    %s\n", line.c_str());
    }
    for (const std::string& line : outside) std::printf("%s\n", line.c_str());
    for (const FailedTest& t : failedTests) {
        std::printf("[==========] The whole output of %s:\n", t.name.c_str());
        for (const std::string& line : t.output) std::printf("%s\n", line.c_str());
    }
    for (const std::string& line : passed) std::printf("%s\n", line.c_str());
    std::printf("[==========] %zu test(s) passed, %zu failed.\n", passed.size(), failedTests.size());
    std::fflush(stdout);
    return failed ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> original(argv, argv + argc);
    ::testing::InitGoogleTest(&argc, argv);

    if (const char* statusPath = std::getenv(kStatusVariable)) return runHere(argc, argv, statusPath);

    int shard = -1, shards = 0;
    std::vector<std::string> passThrough;
    for (const std::string& a : original) {
        if (a.rfind("--kasro_shard=", 0) == 0) {
            std::sscanf(a.c_str() + 14, "%d/%d", &shard, &shards);
        } else if (a.rfind("--gtest_filter=", 0) != 0) {
            passThrough.push_back(a);
        }
    }
    if (GTEST_FLAG_GET(list_tests) || GTEST_FLAG_GET(repeat) != 1 || envInt("KASRO_TEST_DIRECT", 0) == 1) {
        // Our own flag is not Qt's nor gtest's: leave it out of what QApplication sees.
        int kept = 0;
        for (int i = 0; i < argc; ++i)
            if (std::strncmp(argv[i], "--kasro_shard=", 14) != 0) argv[kept++] = argv[i];
        argc = kept;
        return runHere(argc, argv, nullptr);
    }

    std::string filter = GTEST_FLAG_GET(filter);
    if (shards > 0) {
        if (shard < 0 || shard >= shards) {
            std::fprintf(stderr, "test main: --kasro_shard=i/n needs 0 <= i < n\n");
            return 2;
        }
        const std::vector<std::string> suites = groupSuites(shard, shards);
        if (suites.empty()) {
            std::printf("No test suite falls in group %d of %d.\n", shard, shards);
            return 0;
        }
        filter.clear();
        for (const auto& s : suites) filter += (filter.empty() ? "" : ":") + s + ".*";
    }
    return watchChildren(passThrough, filter);
}
