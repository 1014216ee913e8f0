#include "tests/browser/process_scan.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

std::string read_all(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

std::vector<std::string> processes_left(const std::string& text) {
    std::vector<std::string> found;
    const std::string me = std::to_string(getpid());
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
        const std::string pid = entry.path().filename().string();
        if (pid.empty() || !std::all_of(pid.begin(), pid.end(), ::isdigit) || pid == me)
            continue;
        // /proc/N/stat: "pid (comm) state ppid ..."; comm may hold spaces.
        const std::string stat = read_all(entry.path() / "stat");
        const size_t close = stat.rfind(')');
        if (close == std::string::npos)
            continue;
        std::istringstream rest(stat.substr(close + 1));
        std::string state, ppid;
        rest >> state >> ppid;
        if (state == "Z" || state == "X")
            continue;
        std::string cmdline = read_all(entry.path() / "cmdline");
        std::replace(cmdline.begin(), cmdline.end(), '\0', ' ');
        if (ppid == me || (!text.empty() && cmdline.find(text) != std::string::npos))
            found.push_back(pid + ": " + cmdline.substr(0, 200));
    }
    return found;
}
