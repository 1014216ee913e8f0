// A stand-in ChromeDriver for the start-failure tests, for failures that a real driver
// cannot be made to show. It prints the real start-up line with its port, answers
// /status as ready, and answers the new-session request with the W3C error named by
// ZANOKI_STANDIN_ERROR ("invalid argument", "session not created", ...), its stack trace
// in the message as some drivers send it. ZANOKI_STANDIN_ERROR=exit: it ends at once,
// as a driver that cannot start. ZANOKI_STANDIN_PORT_TAKEN names a file: the first start
// makes it and ends as ChromeDriver does when the port it picked is taken on the other
// address family. "--version" prints "ChromeDriver {ZANOKI_STANDIN_VERSION}".
// ZANOKI_STANDIN_BROWSER_VERSION names the browser's version: a stand-in kept in a folder
// of that name opens a session; any other refuses it with "session not created", naming
// that version as ChromeDriver does.
#include <httplib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include <nlohmann/json.hpp>

namespace {

std::string env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "--version") {
        std::cout << "ChromeDriver " << env("ZANOKI_STANDIN_VERSION") << " (stand-in)" << std::endl;
        return 0;
    }
    if (const std::string taken = env("ZANOKI_STANDIN_PORT_TAKEN");
        !taken.empty() && !std::filesystem::exists(taken)) {
        std::ofstream{taken};
        std::cout << "Starting ChromeDriver 0.0.0.0 (stand-in) on port 0\n"
                  << "IPv4 port not available. Exiting..." << std::endl;
        return 1;
    }
    std::string error = env("ZANOKI_STANDIN_ERROR");
    const std::string browser = env("ZANOKI_STANDIN_BROWSER_VERSION");
    const bool matching =
        !browser.empty() &&
        std::filesystem::read_symlink("/proc/self/exe").parent_path().filename() == browser;
    std::string message = error + ": stand-in";
    if (!browser.empty() && !matching) {
        error = "session not created";
        message = "session not created: This version of ChromeDriver only supports Chrome "
                  "version 120\nCurrent browser version is " +
                  browser + " with binary path /usr/bin/chromium";
    }
    if (error == "exit") {
        std::cout << "[SEVERE]: bind() failed: Cannot assign requested address (99)" << std::endl;
        return 1;
    }

    httplib::Server server;
    server.Get("/status", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(R"({"value":{"ready":true,"message":"stand-in ready"}})",
                        "application/json");
    });
    server.Post("/session", [&](const httplib::Request&, httplib::Response& res) {
        if (matching) {
            res.set_content(R"({"value":{"sessionId":"standin","capabilities":{}}})",
                            "application/json");
            return;
        }
        res.status = error == "invalid argument" ? 400 : 500;
        const nlohmann::json body = {
            {"value",
             {{"error", error},
              {"message", message + "\nStacktrace:\n#0 0x55d5c1e2 <unknown>"},
              {"stacktrace", "#0 0x55d5c1e2 <unknown>\n#1 0x55d5c1f3 <unknown>"}}}};
        res.set_content(body.dump(), "application/json");
    });
    server.Delete(R"(/session/standin(/window)?)",
                  [](const httplib::Request&, httplib::Response& res) {
                      res.set_content(R"({"value":null})", "application/json");
                  });
    server.Get("/shutdown", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(R"({"value":null})", "application/json");
        server.stop();
    });
    const int port = server.bind_to_any_port("127.0.0.1");
    std::cout << "Starting ChromeDriver 0.0.0.0 (stand-in) on port 0\n"
              << "ChromeDriver was started successfully on port " << port << "." << std::endl;
    server.listen_after_bind();
    return 0;
}
