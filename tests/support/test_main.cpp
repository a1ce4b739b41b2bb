// The one test main. A test program runs its tests in a child process of itself and watches it:
// - a test that crashes, runs past the per-test time-out or leaks memory names itself and fails
//   alone: the child stops there and a new child runs the tests that had not run yet;
// - `--kasro_shard=i/n` runs the i-th of n groups of whole test suites (CTest starts a few such
//   groups per program instead of one process per test).
// The child runs Qt's offscreen platform with a QApplication and a data folder inside a temporary
// folder. `--gtest_list_tests`, `--gtest_repeat` and KASRO_TEST_DIRECT=1 (for a debugger) run the
// tests in this process; KASRO_TEST_TIMEOUT sets the per-test time-out in seconds (0: none).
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

int runHere(int argc, char** argv, const char* statusPath) {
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
    Watchdog watchdog(status.get(), envInt("KASRO_TEST_TIMEOUT", 180));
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

ChildEnd runChild(const std::vector<std::string>& args, const std::string& statusPath) {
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

    std::fflush(stdout);
    std::fflush(stderr);
    pid_t pid = 0;
    if (posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, argv.data(), envp.data()) != 0) {
        std::perror("test main: cannot start the test process");
        return {127, false};
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFSIGNALED(status)) return {128 + WTERMSIG(status), true};
    return {WEXITSTATUS(status), false};
}

int watchChildren(const std::vector<std::string>& passThrough, const std::string& filter) {
    char pathTemplate[] = "/tmp/kasro-test-status.XXXXXX";
    const int fd = mkstemp(pathTemplate);
    if (fd < 0) {
        std::perror("test main: no status file");
        return 1;
    }
    ::close(fd);
    const std::string statusPath = pathTemplate;

    std::vector<std::string> excluded;                      // ended, crashed, timed out or leaked
    std::vector<std::pair<std::string, std::string>> lost;  // test, what happened
    bool failed = false;
    for (;;) {
        if (FILE* f = std::fopen(statusPath.c_str(), "w")) std::fclose(f);
        std::vector<std::string> args = passThrough;
        args.push_back("--gtest_filter=" + withExcluded(filter, excluded));
        const ChildEnd end = runChild(args, statusPath);

        std::ifstream in(statusPath);
        std::string line, running;
        char verdict = 0;
        while (std::getline(in, line)) {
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
        if (end.code == 0 && !end.signalled) break;
        failed = true;
        if (running.empty()) {
            // Failed tests (gtest lists them above) or a fault outside any test: nothing to resume.
            if (end.signalled || (end.code != 1))
                std::printf("[  FAILED  ] the test process ended with %s %d outside any test\n",
                            end.signalled ? "signal" : "exit code", end.signalled ? end.code - 128 : end.code);
            break;
        }
        const std::string what = verdict == 'T'   ? "timed out"
                                 : verdict == 'L' ? "leaked memory"
                                 : end.signalled  ? "crashed (signal " + std::to_string(end.code - 128) + ")"
                                                  : "ended the process (exit code " + std::to_string(end.code) + ")";
        std::printf("[  FAILED  ] %s %s; the tests after it run in a new process\n", running.c_str(), what.c_str());
        lost.emplace_back(running, what);
        excluded.push_back(running);
    }
    std::remove(statusPath.c_str());
    if (!lost.empty()) {
        std::printf("[  FAILED  ] %zu test(s) stopped their process:\n", lost.size());
        for (const auto& [name, what] : lost) std::printf("[  FAILED  ] %s (%s)\n", name.c_str(), what.c_str());
    }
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
