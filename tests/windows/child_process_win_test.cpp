// The Windows side of the child process: the command line that CreateProcess gets, the job
// object that ends ChromeDriver together with the Chrome it started, and the handles that a
// child receives. child_helper.exe, built beside this program, stands in for ChromeDriver.
#include "base/paths.h"
#include "browser/child_process.h"
#include "tests/windows/check.h"

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

fs::path beside_this_program(const wchar_t* name) {
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    return fs::path(self).parent_path() / name;
}

const fs::path glb_helper = beside_this_program(L"child_helper.exe");

// A new empty file in the working folder, for a program's output (child_start appends).
fs::path fresh_file(const std::string& name) {
    const fs::path file = fs::current_path() / name;
    std::ofstream{file};
    return file;
}

// Each argument reaches the program exactly: spaces, quotes, backslashes before a quote
// or at the end, an empty one, and Japanese text.
void arguments_arrive_as_given() {
    const std::vector<std::string> args = {
        "plain",  "two words",         "",          "say \"hi\"",   "trailing\\",
        "a\\\\b", "back\\\\\"slash\\", "tab\there", "ザノキ 出品中"};
    std::vector<std::string> command = {"echo"};
    command.insert(command.end(), args.begin(), args.end());
    std::string expected;
    for (const auto& arg : args)
        expected += arg + "\n";
    const auto printed = child_output(glb_helper, command);
    if (CHECK(printed.has_value()))
        CHECK(*printed == expected);
}

// The process id that a "tree" helper wrote for the copy it started; 0 when none came.
DWORD grandchild_id(const fs::path& pid_file) {
    for (int i = 0; i < 100; ++i) {
        std::ifstream in(pid_file);
        unsigned long id = 0;
        if (in >> id)
            return static_cast<DWORD>(id);
        Sleep(100);
    }
    return 0;
}

bool ends_within_seconds(HANDLE process, DWORD seconds) {
    return process && WaitForSingleObject(process, seconds * 1000) == WAIT_OBJECT_0;
}

// However the tool lets go of ChromeDriver, the Chrome it started goes with it.
void every_way_of_ending_ends_the_whole_tree() {
    const std::vector<std::pair<const char*, std::function<void(std::optional<child_process>&)>>>
        ways = {
            {"child_kill", [](auto& child) { child_kill(*child); }},
            {"child_terminate", [](auto& child) { child_terminate(*child); }},
            {"destructor", [](auto& child) { child.reset(); }},
        };
    for (const auto& [way, end] : ways) {
        std::printf("ending by %s\n", way);
        const fs::path pid_file = fs::current_path() / "pid.txt";
        const fs::path output = fresh_file("tree.txt");
        auto child = child_start(glb_helper, {"tree", path_text(pid_file)}, output);
        if (!CHECK(child.has_value()))
            continue;
        HANDLE own = OpenProcess(SYNCHRONIZE, FALSE, GetProcessId(child->process));
        HANDLE grandchild = OpenProcess(SYNCHRONIZE, FALSE, grandchild_id(pid_file));
        CHECK(grandchild != nullptr);
        CHECK(child_running(*child));
        end(child);
        CHECK(ends_within_seconds(own, 5));
        CHECK(ends_within_seconds(grandchild, 5));
        if (child)
            CHECK(!child_running(*child));
        for (HANDLE h : {own, grandchild})
            if (h)
                CloseHandle(h);
        fs::remove(pid_file);
        fs::remove(output);
    }
}

// A file that the tool holds open with an inheritable handle is not passed on: once the
// tool closes it, the file can be opened exclusively again while the child still runs.
void passes_on_no_handle_of_the_tool() {
    const fs::path held = fs::current_path() / "held.txt";
    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    HANDLE file = CreateFileW(held.c_str(), GENERIC_WRITE, 0, &inheritable, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (!CHECK(file != INVALID_HANDLE_VALUE))
        return;
    const fs::path output = fresh_file("sleep.txt");
    auto child = child_start(glb_helper, {"sleep"}, output);
    CloseHandle(file);
    CHECK(child.has_value());
    HANDLE again = CreateFileW(held.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    if (CHECK(again != INVALID_HANDLE_VALUE))
        CloseHandle(again);
    child.reset();
    fs::remove(held);
    fs::remove(output);
}

// A program that is not there is a failed start, not a child.
void missing_program_is_no_start() {
    const fs::path missing = beside_this_program(L"no_such_program.exe");
    const fs::path output = fresh_file("missing.txt");
    CHECK(!child_start(missing, {}, output).has_value());
    CHECK(!child_output(missing, {"--version"}).has_value());
    fs::remove(output);
}

} // namespace

int main() {
    // The tool's data folder, where child_output keeps what a program prints.
    const fs::path work = fs::temp_directory_path() / "zanoki_child_process_win_test";
    fs::remove_all(work);
    fs::create_directories(work);
    fs::current_path(work);
    paths_fix();
    startup_create_folders();

    arguments_arrive_as_given();
    every_way_of_ending_ends_the_whole_tree();
    passes_on_no_handle_of_the_tool();
    missing_program_is_no_start();

    fs::current_path(fs::temp_directory_path());
    fs::remove_all(work);
    return check_summary("child_process_win_test");
}
