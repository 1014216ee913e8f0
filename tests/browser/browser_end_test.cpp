// ChromeDriver and Chrome end with the tool, however it ends: a session started on a
// thread that then ends lives on while the process lives; a process killed outright
// (SIGKILL, SIGTERM) while its session runs leaves nothing behind; a Chrome that an
// earlier run left holding the profile is ended at the next start, and one that the
// tool cannot prove its own is named in the start-failure message.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>
#include <thread>

#include "base/clock.h"
#include "base/config.h"
#include "base/paths.h"
#include "browser/child_process.h"
#include "browser/driver_manager.h"
#include "browser/run_folder.h"
#include "browser/session.h"
#include "tests/browser/browser_scene.h"
#include "tests/browser/process_scan.h"
#include "tests/browser/test_env.h"
#include "tests/support/headless_ui.h"
#include "tests/support/saved_values.h"
#include "tests/support/wait_until.h"
#include "tests/support/workdir.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const char* const chromedriver = "/usr/bin/chromedriver";
const char* const profile_in_use_message =
    "[エラー]他のChromeがプロファイルを使用中です\nそのChromeを閉じてからやり直して下さい";

// A session holder (session_holder.cpp) whose session is running.
struct holder {
    child_process process;
    int driver = 0; // its ChromeDriver
};

class BrowserEnd : public browser_scene {
  protected:
    std::vector<std::string> left() { return processes_left(workdir.dir.string()); }
    bool none_left() {
        return wait_until([&] { return left().empty(); }, 20s);
    }
    static start_result start() { return wd_start(chromedriver, chrome_options_build()); }

    holder holder_start() {
        holder h;
        const fs::path output = run_output_file("holder");
        auto started = child_start(session_holder(), {workdir.dir.string()}, output);
        EXPECT_TRUE(started);
        if (!started)
            return h;
        h.process = std::move(*started);
        EXPECT_TRUE(
            wait_until([&] { return file_bytes(output).find("ready") != std::string::npos; }, 60s))
            << file_bytes(output);
        for (const auto& child : process_children(h.process.pid))
            if (child.name == "chromedriver")
                h.driver = child.pid;
        EXPECT_NE(h.driver, 0);
        return h;
    }

    // Ends the holder with signal, collects it, and ends this test's guard of it.
    static void holder_end(holder& h, int signal) {
        ::kill(h.process.pid, signal);
        EXPECT_TRUE(child_wait_exit(h.process, 100));
        child_kill(h.process);
    }
};

// Headless Chromium on the profile, started as a user might, in a process group of its
// own and recorded nowhere.
pid_t user_chrome() {
    std::vector<std::string> words{"/usr/bin/chromium"};
    std::istringstream extra(headless_chromium_args);
    for (std::string word; extra >> word;)
        words.push_back(word);
    words.push_back("--user-data-dir=" + glb_cpro_path);
    words.push_back("about:blank");
    std::vector<char*> argv;
    for (auto& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    pid_t pid = 0;
    const int failed = posix_spawn(&pid, argv[0], &actions, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    return failed ? 0 : pid;
}

} // namespace

TEST_F(BrowserEnd, ASessionEndsWithItsProcessAndLivesWhileItLives) {
    // Killed outright while its session runs, a process takes ChromeDriver and Chrome
    // with it.
    for (int signal : {SIGKILL, SIGTERM}) {
        holder h = holder_start();
        EXPECT_FALSE(left().empty());
        holder_end(h, signal);
        EXPECT_TRUE(none_left()) << signal << testing::PrintToString(left());
        EXPECT_TRUE(wait_until([&] { return !process_running(h.driver); }));
    }

    // The profile is free for the next start, here on a thread that then ends, as a job's
    // session is: the session lives on with the process.
    std::unique_ptr<chrome_session> session;
    start_failure failure;
    std::thread([&] {
        start_result started = start();
        session = std::move(started.session);
        failure = started.failure;
    }).join();
    ASSERT_NE(session, nullptr) << failure.message;
    wd_get(*session, "about:blank");
    EXPECT_EQ(wd_execute(*session, "return 1;", {}), 1);

    // A second start meanwhile names the Chrome that holds the profile and leaves it be.
    const start_result second = start();
    EXPECT_EQ(second.session, nullptr);
    EXPECT_EQ(second.failure.kind, start_failure_kind::profile_in_use);
    EXPECT_EQ(second.failure.message, profile_in_use_message);
    EXPECT_EQ(wd_execute(*session, "return 2;", {}), 2);
    session.reset();
    EXPECT_TRUE(none_left()) << testing::PrintToString(left());
}

TEST_F(BrowserEnd, ALeftoverOfAnEarlierRunIsEndedAndAnotherChromeIsNamed) {
    // Everything of a run but its browser's process group dies at once (its guards too):
    // ChromeDriver and Chrome live on, holding the profile.
    holder h = holder_start();
    for (const auto& child : process_children(h.process.pid))
        if (child.name != "chromedriver")
            ::kill(child.pid, SIGKILL);
    holder_end(h, SIGKILL);
    EXPECT_FALSE(left().empty());
    EXPECT_TRUE(process_running(h.driver));

    // The next start ends them, as they are provably the tool's, and starts.
    start_result next = start();
    ASSERT_NE(next.session, nullptr)
        << start_failure_kind_name(next.failure.kind) << ": " << next.failure.message;
    EXPECT_FALSE(process_running(h.driver));
    EXPECT_EQ(wd_execute(*next.session, "return 1;", {}), 1);
    next.session.reset();
    EXPECT_TRUE(none_left()) << testing::PrintToString(left());

    // A Chrome that the user started on the profile is named, with either driver source,
    // and left running.
    const pid_t other = user_chrome();
    ASSERT_NE(other, 0);
    EXPECT_TRUE(
        wait_until([] { return fs::is_symlink(fs::path(glb_cpro_path) / "SingletonLock"); }, 30s));
    saved_values<driver_source> saved_driver{glb_cdriver_type};
    glb_program_dir = (workdir.dir / "program").string();
    fs::create_directories(glb_program_dir);
    fs::create_symlink(chromedriver, fs::path(glb_program_dir) / "chromedriver");
    use_clock(clock_make_local(2024, 5, 1, 10, 0, 0));
    for (driver_source source : {driver_source::bundled, driver_source::manager}) {
        glb_cdriver_type = source;
        headless_ui_install();
        fs::path driver;
        EXPECT_EQ(chrome_start(chrome_options_build(), driver), nullptr);
        EXPECT_EQ(shown_texts(), std::vector<std::string>{profile_in_use_message});
    }
    clock_use_real();
    EXPECT_TRUE(process_running(other));
    ::kill(-other, SIGKILL);
    ::waitpid(other, nullptr, 0);
    EXPECT_TRUE(none_left()) << testing::PrintToString(left());
}

// Chrome gone before its window is closed (it crashed, or ended before it answered): the
// window close fails, and ending the session goes on and leaves nothing behind.
TEST_F(BrowserEnd, EndingASessionWhoseChromeIsGoneLeavesNothing) {
    start_result started = start();
    chrome session = std::move(started.session);
    ASSERT_NE(session, nullptr) << started.failure.message;
    const std::vector<process_child> browsers = process_children(session->driver.pid);
    ASSERT_FALSE(browsers.empty());
    for (const process_child& browser : browsers)
        ::kill(browser.pid, SIGKILL);
    ASSERT_TRUE(wait_until([&] {
        for (const process_child& browser : browsers)
            if (process_running(browser.pid))
                return false;
        return true;
    }));

    EXPECT_NO_THROW(chrome_end(session));
    EXPECT_EQ(session, nullptr);
    EXPECT_TRUE(none_left()) << testing::PrintToString(left());
}
