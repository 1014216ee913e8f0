// A small program that the Windows child process tests start in place of ChromeDriver.
//   child_helper echo ARG...   prints each argument as it arrived, one per line, in UTF-8
//   child_helper tree FILE     starts a copy of itself that sleeps (as ChromeDriver starts
//                              Chrome), writes that copy's process id to FILE, then sleeps
//   child_helper sleep         sleeps for a minute
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

std::string narrow(const wchar_t* text) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
    out.resize(static_cast<size_t>(n) - 1);
    return out;
}

void print(const std::string& text) {
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text.data(), static_cast<DWORD>(text.size()),
              &written, nullptr);
}

int sleep_a_minute() {
    Sleep(60'000);
    return 0;
}

int start_sleeping_copy(const wchar_t* pid_file) {
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring command = L"\"" + std::wstring(self) + L"\" sleep";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(self, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                        &pi))
        return 2;
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    // Written under another name first, so that the test never reads half a number.
    const std::wstring part = std::wstring(pid_file) + L".part";
    if (FILE* out = _wfopen(part.c_str(), L"w")) {
        std::fprintf(out, "%lu", static_cast<unsigned long>(pi.dwProcessId));
        std::fclose(out);
        MoveFileW(part.c_str(), pid_file);
    }
    return sleep_a_minute();
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    const std::wstring mode = argc > 1 ? argv[1] : L"";
    if (mode == L"echo") {
        for (int i = 2; i < argc; ++i)
            print(narrow(argv[i]) + "\n");
        return 0;
    }
    if (mode == L"tree" && argc == 3)
        return start_sleeping_copy(argv[2]);
    if (mode == L"sleep")
        return sleep_a_minute();
    return 1;
}
