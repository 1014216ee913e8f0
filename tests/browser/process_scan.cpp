/*
 * Walks the numeric folders of /proc and picks processes by parent, by id or by command line. The
 * searches share one parser of the stat file and one test for ended processes, so a zombie counts
 * as gone in each of them. A process may vanish between the listing and the reading; its stat then
 * reads as empty, fails to parse and is skipped.
 */
#include "tests/browser/process_scan.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

namespace {

std::string read_all(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

struct process_stat {
    std::string name;
    std::string state;
    std::string ppid;
};

// /proc/N/stat: "pid (name) state ppid ..."; the name may hold spaces and parentheses.
std::optional<process_stat> stat_of(const std::filesystem::path& proc_dir) {
    const std::string stat = read_all(proc_dir / "stat");
    const size_t open = stat.find('(');
    // The last parenthesis closes the name, since the name may hold some itself: "12 (a) b) S 1"
    // gives the name "a) b", state S and parent 1.
    const size_t close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open)
        return std::nullopt;
    process_stat found;
    found.name = stat.substr(open + 1, close - open - 1);
    std::istringstream rest(stat.substr(close + 1));
    rest >> found.state >> found.ppid;
    return found;
}

// Z is a zombie, ended but not yet collected by its parent; X is dead.
bool is_ended(const process_stat& stat) {
    return stat.state == "Z" || stat.state == "X";
}

bool is_pid(const std::string& name) {
    return !name.empty() && std::all_of(name.begin(), name.end(), ::isdigit);
}

} // namespace

std::vector<process_child> process_children(int parent) {
    std::vector<process_child> found;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
        const std::string pid = entry.path().filename().string();
        if (!is_pid(pid))
            continue;
        const auto stat = stat_of(entry.path());
        if (stat && !is_ended(*stat) && stat->ppid == std::to_string(parent))
            found.push_back({std::stoi(pid), stat->name});
    }
    return found;
}

bool process_running(int pid) {
    const auto stat = stat_of("/proc/" + std::to_string(pid));
    return stat && !is_ended(*stat);
}

std::vector<std::string> processes_left(const std::string& text) {
    std::vector<std::string> found;
    const std::string me = std::to_string(getpid());
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
        const std::string pid = entry.path().filename().string();
        // This process is left out, as its own command line may hold the text too.
        if (!is_pid(pid) || pid == me)
            continue;
        const auto stat = stat_of(entry.path());
        if (!stat || is_ended(*stat))
            continue;
        std::string cmdline = read_all(entry.path() / "cmdline");
        // The arguments in cmdline are separated by NUL bytes; spaces make them searchable and
        // printable as one line.
        std::replace(cmdline.begin(), cmdline.end(), '\0', ' ');
        // An empty text would be found in every command line, so it selects by parent alone.
        if (stat->ppid == me || (!text.empty() && cmdline.find(text) != std::string::npos))
            found.push_back(pid + ": " + cmdline.substr(0, 200));
    }
    return found;
}
