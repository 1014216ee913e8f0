#pragma once
// A program started by the tool (ChromeDriver, or a browser asked for its version). It
// runs in a process group (POSIX) or job object (Windows) of its own, so that ending it
// also ends everything it started in turn, such as ChromeDriver's Chrome. That group or
// job ends with the tool too, however the tool ends (a crash, a kill): Windows closes
// the job's last handle, and on POSIX a guard process in the group ends it.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

struct child_process {
#ifdef _WIN32
    void* process = nullptr; // process handle
    void* job = nullptr;     // job object that kills its processes when closed
#else
    int pid = 0;         // 0 once its exit has been collected
    int group = 0;       // its process group, which may outlive it (its Chrome)
    int guard = 0;       // the guard that kills the group once the tool has ended
    int guard_pipe = -1; // the write end of the guard's pipe; only the tool holds it
#endif

    child_process() = default;
    child_process(child_process&& other) noexcept;
    child_process& operator=(child_process&& other) noexcept;
    child_process(const child_process&) = delete;
    child_process& operator=(const child_process&) = delete;
    // Kills what is still running (child_kill).
    ~child_process();
};

// Starts exe with args: standard input from the null device, standard output and error
// appended to the existing file output (run_output_file; never through a link). Nothing
// of the tool's own open files is passed on. On POSIX the group is recorded in the run
// folder (run_group_record) until the program is ended.
std::optional<child_process> child_start(const std::filesystem::path& exe,
                                         const std::vector<std::string>& args,
                                         const std::filesystem::path& output);

// True while the program runs; collects its exit once it has ended.
bool child_running(child_process& child);

// Waits up to tenths * 0.1 s of real time for the program to end; true when it has.
bool child_wait_exit(child_process& child, int tenths);

// Asks the program to end (POSIX: SIGTERM to its group; Windows: has no gentle form and
// ends it as child_kill does).
void child_terminate(child_process& child);

// Ends the program and every process left in its group or job, at once.
void child_kill(child_process& child);

// Runs exe with args to its end (at most about 10 s) and returns what it printed.
std::optional<std::string> child_output(const std::filesystem::path& exe,
                                        const std::vector<std::string>& args);
