#include "browser/child_process.h"

#include "base/clock.h"
#include "browser/run_folder.h"

#include <fstream>
#include <sstream>
#include <utility>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
extern char** environ;
#endif

namespace {

#ifdef _WIN32

std::wstring widen(const std::string& utf8) {
    if (utf8.empty())
        return {};
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
    return out;
}

// One argument quoted as the C runtime of the started program splits its command line.
std::wstring quoted(const std::wstring& arg) {
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos)
        return arg;
    std::wstring out = L"\"";
    size_t backslashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"')
            out.append(backslashes * 2 + 1, L'\\');
        else
            out.append(backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, L'\\');
    return out + L"\"";
}

HANDLE inheritable_file(const std::wstring& name, DWORD access, DWORD creation) {
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    return CreateFileW(name.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       &sa, creation, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// A job object whose processes all end when its last handle closes.
HANDLE killing_job() {
    HANDLE job = CreateJobObjectW(nullptr, nullptr);
    if (!job)
        return nullptr;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION info{};
    info.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    SetInformationJobObject(job, JobObjectExtendedLimitInformation, &info, sizeof info);
    return job;
}

#endif

} // namespace

child_process::child_process(child_process&& other) noexcept {
    *this = std::move(other);
}

child_process& child_process::operator=(child_process&& other) noexcept {
    if (this != &other) {
        child_kill(*this);
#ifdef _WIN32
        process = std::exchange(other.process, nullptr);
        job = std::exchange(other.job, nullptr);
#else
        pid = std::exchange(other.pid, 0);
        group = std::exchange(other.group, 0);
        guard = std::exchange(other.guard, 0);
        guard_pipe = std::exchange(other.guard_pipe, -1);
#endif
    }
    return *this;
}

child_process::~child_process() {
    child_kill(*this);
}

#ifdef _WIN32

std::optional<child_process> child_start(const std::filesystem::path& exe,
                                         const std::vector<std::string>& args,
                                         const std::filesystem::path& output) {
    std::wstring command = quoted(exe.wstring());
    for (const auto& arg : args)
        command += L" " + quoted(widen(arg));

    HANDLE out = inheritable_file(output.wstring(), FILE_APPEND_DATA, OPEN_EXISTING);
    HANDLE in = inheritable_file(L"NUL", GENERIC_READ, OPEN_EXISTING);
    HANDLE job = killing_job();
    std::optional<child_process> started;
    if (out != INVALID_HANDLE_VALUE && in != INVALID_HANDLE_VALUE && job) {
        // Only these two handles are passed on, none of the tool's own.
        HANDLE passed[] = {in, out};
        SIZE_T size = 0;
        InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        std::vector<char> list_bytes(size);
        auto list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(list_bytes.data());
        STARTUPINFOEXW si{};
        si.StartupInfo.cb = sizeof si;
        si.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
        si.StartupInfo.hStdInput = in;
        si.StartupInfo.hStdOutput = out;
        si.StartupInfo.hStdError = out;
        PROCESS_INFORMATION pi{};
        if (InitializeProcThreadAttributeList(list, 1, 0, &size) &&
            UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, passed,
                                      sizeof passed, nullptr, nullptr)) {
            si.lpAttributeList = list;
            if (CreateProcessW(exe.wstring().c_str(), command.data(), nullptr, nullptr, TRUE,
                               CREATE_SUSPENDED | CREATE_NO_WINDOW | EXTENDED_STARTUPINFO_PRESENT,
                               nullptr, nullptr, &si.StartupInfo, &pi)) {
                // Outside the job, ending the driver would leave its browsers running: a
                // process that cannot join it is ended before it ever runs.
                if (AssignProcessToJobObject(job, pi.hProcess)) {
                    ResumeThread(pi.hThread);
                    started.emplace();
                    started->process = pi.hProcess;
                    started->job = std::exchange(job, nullptr);
                } else {
                    TerminateProcess(pi.hProcess, 1);
                    CloseHandle(pi.hProcess);
                }
                CloseHandle(pi.hThread);
            }
            DeleteProcThreadAttributeList(list);
        }
    }
    if (out != INVALID_HANDLE_VALUE)
        CloseHandle(out);
    if (in != INVALID_HANDLE_VALUE)
        CloseHandle(in);
    if (job)
        CloseHandle(job);
    return started;
}

bool child_running(child_process& child) {
    return child.process && WaitForSingleObject(child.process, 0) == WAIT_TIMEOUT;
}

void child_terminate(child_process& child) {
    child_kill(child);
}

void child_kill(child_process& child) {
    if (child.job) {
        TerminateJobObject(child.job, 1);
        CloseHandle(std::exchange(child.job, nullptr));
    }
    if (child.process) {
        WaitForSingleObject(child.process, 5000);
        CloseHandle(std::exchange(child.process, nullptr));
    }
}

#else

namespace {

// Descriptors from first on are closed (in a forked child: no allocation, no lock).
void close_from(int first, long open_max) {
#if defined(__GLIBC__) && (__GLIBC__ > 2 || __GLIBC_MINOR__ >= 34)
    if (::close_range(static_cast<unsigned>(first), ~0U, 0) == 0)
        return;
#endif
    for (long fd = first; fd < open_max; ++fd)
        ::close(static_cast<int>(fd));
}

// A pipe whose ends no program started later inherits.
bool private_pipe(int fds[2]) {
#ifdef __linux__
    return ::pipe2(fds, O_CLOEXEC) == 0;
#else
    if (::pipe(fds) != 0)
        return false;
    ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    ::fcntl(fds[1], F_SETFD, FD_CLOEXEC);
    return true;
#endif
}

// Starts the guard of the child's group: a process forked into the group that waits on a
// pipe whose only writer is the tool. The pipe reports its end when the tool's last
// descriptor of it closes: at child_kill, or when the tool ends in any way, whichever
// thread started the child. The guard then kills the group, itself with it. Being in
// the group, it keeps the group's number from being reused while it lives, and signals
// sent to the tool's own group (a terminal's Ctrl+C) do not reach it. The tool has
// other threads, so the forked guard makes only async-signal-safe calls.
bool guard_start(child_process& child) {
    int fds[2];
    if (!private_pipe(fds))
        return false;
    const int group = child.group;
    const long open_max = ::sysconf(_SC_OPEN_MAX);
    const pid_t guard = ::fork();
    if (guard == 0) {
        sigset_t all;
        sigfillset(&all);
        ::sigprocmask(SIG_SETMASK, &all, nullptr); // only SIGKILL ends it
        ::setpgid(0, group);
        ::dup2(fds[0], 3);
        if (fds[1] != 3)
            ::close(fds[1]);
        close_from(4, open_max); // other guards' write ends, and all else
        char byte;
        while (::read(3, &byte, 1) < 0 && errno == EINTR) {
        }
        ::kill(-group, SIGKILL);
        ::_exit(0);
    }
    ::close(fds[0]);
    if (guard < 0) {
        ::close(fds[1]);
        return false;
    }
    ::setpgid(guard, group); // from this side too, so that no kill of the group misses it
    child.guard = guard;
    child.guard_pipe = fds[1];
    return true;
}

} // namespace

std::optional<child_process> child_start(const std::filesystem::path& exe,
                                         const std::vector<std::string>& args,
                                         const std::filesystem::path& output) {
    int out = ::open(output.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
    if (out < 0)
        return std::nullopt;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out, 1);
    posix_spawn_file_actions_adddup2(&actions, out, 2);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || __GLIBC_MINOR__ >= 34)
    // Sockets and files of the tool (its test servers' too) stay with the tool.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
#endif

    // A process group of its own, with the usual reaction to a closed pipe.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t no_signals, default_signals;
    sigemptyset(&no_signals);
    sigemptyset(&default_signals);
    sigaddset(&default_signals, SIGPIPE);
    posix_spawnattr_setsigmask(&attr, &no_signals);
    posix_spawnattr_setsigdefault(&attr, &default_signals);
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK |
                                        POSIX_SPAWN_SETSIGDEF);

    std::vector<std::string> words{exe.string()};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    pid_t pid = 0;
    int failed = posix_spawn(&pid, exe.c_str(), &actions, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out);
    if (failed)
        return std::nullopt;
    child_process child;
    child.pid = pid;
    child.group = pid;
    // A program that could outlive the tool is not left running.
    if (!guard_start(child))
        return std::nullopt;
    run_group_record(child.group);
    return child;
}

bool child_running(child_process& child) {
    if (child.pid == 0)
        return false;
    int status = 0;
    if (waitpid(child.pid, &status, WNOHANG) == 0)
        return true;
    child.pid = 0; // collected; its group may still hold its Chrome
    return false;
}

void child_terminate(child_process& child) {
    if (child.group)
        kill(-child.group, SIGTERM);
}

void child_kill(child_process& child) {
    if (child.group)
        kill(-child.group, SIGKILL); // the program, what it started, and the guard
    if (child.pid)
        waitpid(child.pid, nullptr, 0);
    if (child.guard) {
        kill(child.guard, SIGKILL); // in case it had not yet joined the group
        waitpid(child.guard, nullptr, 0);
    }
    if (child.guard_pipe >= 0)
        ::close(child.guard_pipe);
    if (child.group)
        run_group_forget(child.group);
    child.pid = 0;
    child.group = 0;
    child.guard = 0;
    child.guard_pipe = -1;
}

#endif

bool child_wait_exit(child_process& child, int tenths) {
    for (int i = 0; i < tenths; ++i) {
        if (!child_running(child))
            return true;
        clock_sleep_real(std::chrono::milliseconds(100));
    }
    return !child_running(child);
}

std::optional<std::string> child_output(const std::filesystem::path& exe,
                                        const std::vector<std::string>& args) {
    const auto output = run_output_file("output");
    if (output.empty())
        return std::nullopt;
    std::optional<std::string> printed;
    if (auto child = child_start(exe, args, output)) {
        if (child_wait_exit(*child, 100)) {
            std::ifstream in(output, std::ios::binary);
            std::stringstream text;
            text << in.rdbuf();
            printed = text.str();
        }
        child_kill(*child);
    }
    std::error_code ignored;
    std::filesystem::remove(output, ignored);
    return printed;
}
