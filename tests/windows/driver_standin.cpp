// chromedriver.exe for zanoki.exe under Wine, put where the driver manager keeps a
// downloaded driver. Wine starts a Linux program from CreateProcess, but hands back no
// process handle for it: its end cannot be waited for and it cannot join a job object,
// so zanoki.exe could not start the Linux ChromeDriver itself. It starts this Windows
// program in its job instead, which runs the Linux ChromeDriver through driver_relay.py
// and lives exactly as long as it. Wine passes the relay a file for its standard output
// (the driver's output file, where the relay says its port as ChromeDriver does) but no
// pipe, so the two hold a loopback connection instead, each ending with the other:
//  - when zanoki.exe ends this program (the job), the connection ends and the relay ends
//    ChromeDriver and its Chrome;
//  - when ChromeDriver has ended (after /shutdown), the relay ends, and so does this program.
// The Python interpreter, the relay and the Linux ChromeDriver are named at build time.
#include <winsock2.h> // brings windows.h, after itself as it must
#include <ws2tcpip.h>

#include <string>

namespace {

// One argument in the command line form that CommandLineToArgvW and the C runtime read.
std::wstring quoted(const std::wstring& arg) {
    std::wstring out = L"\"";
    size_t slashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++slashes;
            continue;
        }
        out.append(c == L'"' ? slashes * 2 + 1 : slashes, L'\\');
        slashes = 0;
        out += c;
    }
    out.append(slashes * 2, L'\\');
    return out + L"\"";
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    WSADATA winsock;
    if (WSAStartup(MAKEWORD(2, 2), &winsock) != 0)
        return 1;
    SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int size = sizeof at;
    if (listener == INVALID_SOCKET || bind(listener, reinterpret_cast<sockaddr*>(&at), size) != 0 ||
        listen(listener, 1) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&at), &size) != 0)
        return 1;

    std::wstring command = quoted(LINUX_PYTHON) + L" " + quoted(DRIVER_RELAY) +
                           L" --stand-in-port=" + std::to_wstring(ntohs(at.sin_port)) + L" " +
                           quoted(LINUX_CHROMEDRIVER);
    for (int i = 1; i < argc; ++i)
        command += L" " + quoted(argv[i]);
    // zanoki.exe passes the driver's output file with leave to append only; Wine gives a
    // Linux program a handle's file only with leave to write, so it gets the same file
    // opened again for writing (it is empty yet: each start has a fresh one).
    wchar_t output_name[4096];
    const DWORD length = GetFinalPathNameByHandleW(GetStdHandle(STD_OUTPUT_HANDLE), output_name,
                                                   4096, FILE_NAME_NORMALIZED);
    if (length == 0 || length >= 4096)
        return 1;
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    HANDLE output = CreateFileW(output_name, GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherited,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (output == INVALID_HANDLE_VALUE)
        return 1;
    STARTUPINFOW start{};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    start.hStdOutput = output;
    start.hStdError = output;
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                        &start, &started))
        return 1;

    // The relay connects at once; a relay that never does has failed to start.
    fd_set waiting;
    FD_ZERO(&waiting);
    FD_SET(listener, &waiting);
    timeval limit{30, 0};
    if (select(0, &waiting, nullptr, nullptr, &limit) != 1)
        return 1;
    SOCKET relay = accept(listener, nullptr, nullptr);
    char buffer[64];
    while (relay != INVALID_SOCKET && recv(relay, buffer, sizeof buffer, 0) > 0) {
    }
    return 0;
}
