// Downloads from the network are bounded: a body longer than the bound is refused,
// whether its length is declared or not, and a transfer that stalls is cut off. A file
// download goes to disk as it comes.
#include <gtest/gtest.h>
#include <httplib.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "browser/http.h"
#include "tests/support/workdir.h"

namespace {

namespace fs = std::filesystem;

// 1 << 20 is 1048576 bytes. The refusal text expected in ABodyPastTheBoundIsRefused spells that
// number out, so the two must change together.
constexpr curl_off_t bound = 1 << 20;

// A server on 127.0.0.1 with a body of each kind.
struct body_server {
    httplib::Server server;
    std::thread thread;
    int port = 0;
    std::mutex mutex;
    std::condition_variable wake;
    // Guarded by mutex. It is set once, in the destructor, so that a stalled handler can return.
    bool released = false;

    body_server() {
        server.Get("/small", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(std::string(1000, 's'), "application/octet-stream");
        });
        // One byte over the bound, 1048577, sent with its Content-Length, so the excess can be
        // seen before the body arrives.
        server.Get("/declared", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(std::string(bound + 1, 'd'), "application/octet-stream");
        });
        // Chunked, so no length is announced and only counting the bytes as they arrive shows the
        // excess.
        server.Get("/undeclared", [](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("application/octet-stream",
                                             [](size_t offset, httplib::DataSink& sink) {
                                                 const std::string piece(64 << 10, 'u');
                                                 sink.write(piece.data(), piece.size());
                                                 // offset is what earlier calls have sent. 64 pieces
                                                 // of 65536 bytes make exactly 4 * bound, which is
                                                 // not past it, so the body ends with the call at 65
                                                 // pieces, far over the bound for a client that reads
                                                 // on.
                                                 if (offset > 4 * bound)
                                                     sink.done();
                                                 return true;
                                             });
        });
        server.Get("/stall", [this](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("application/octet-stream",
                                             [this](size_t offset, httplib::DataSink& sink) {
                                                 // The first call sends five bytes, so the transfer
                                                 // has truly begun. The next call, at offset 5,
                                                 // blocks without sending more.
                                                 if (offset == 0) {
                                                     sink.write("begun", 5);
                                                     return true;
                                                 }
                                                 std::unique_lock lock(mutex);
                                                 // The predicate covers a release that comes before
                                                 // the wait begins; returning false then breaks the
                                                 // transfer off.
                                                 wake.wait(lock, [this] { return released; });
                                                 return false;
                                             });
        });
        // The system picks a free port, known here before the listening thread starts, so url() is
        // right from the first test line on.
        port = server.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { server.listen_after_bind(); });
        while (!server.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The stalled handler is released first: the listening thread cannot finish while a handler
    // still waits, and join would then hang.
    ~body_server() {
        {
            std::lock_guard lock(mutex);
            released = true;
        }
        wake.notify_all();
        server.stop();
        thread.join();
    }
    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port) + path;
    }
};

struct Download : testing::Test {
    scoped_workdir workdir;
    body_server server;
    // Initialised from workdir, which must therefore stay declared above it.
    fs::path file = workdir.dir / "download.part";
    const http_download_limits limits{30'000, bound, 1};
};

} // namespace

TEST_F(Download, ABodyWithinTheBoundArrives) {
    const http_reply into_memory = http_download(server.url("/small"), limits);
    EXPECT_TRUE(into_memory.answered) << into_memory.error;
    EXPECT_EQ(into_memory.body, std::string(1000, 's'));

    const http_reply into_file = http_download_file(server.url("/small"), file, limits);
    EXPECT_TRUE(into_file.answered) << into_file.error;
    // A download to disk leaves the reply's body empty; the bytes are in the file alone.
    EXPECT_EQ(into_file.body, "");
    EXPECT_EQ(file_bytes(file), std::string(1000, 's'));
}

TEST_F(Download, ABodyPastTheBoundIsRefused) {
    for (const char* path : {"/declared", "/undeclared"}) {
        const http_reply reply = http_download_file(server.url(path), file, limits);
        EXPECT_FALSE(reply.answered) << path;
        EXPECT_EQ(reply.error, "ファイルが大きすぎます(上限1048576バイト)") << path;
        // file_size throws when there is no file, so this also requires the part that was fetched
        // to be on disk after the refusal. Both paths write to the same file.
        EXPECT_LE(fs::file_size(file), static_cast<std::uintmax_t>(bound)) << path;

        const http_reply in_memory = http_download(server.url(path), limits);
        EXPECT_FALSE(in_memory.answered) << path;
        EXPECT_LE(in_memory.body.size(), static_cast<size_t>(bound)) << path;
    }
}

TEST_F(Download, AStalledTransferIsCutOff) {
    const auto before = std::chrono::steady_clock::now();
    const http_reply reply = http_download_file(server.url("/stall"), file, limits);
    EXPECT_FALSE(reply.answered);
    EXPECT_NE(reply.error, "");
    // The server holds the stalled handler until the fixture is destroyed, so only the client can
    // end this transfer. The steady clock keeps the measure free of changes to the system time.
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(10));
}

// A server that does not speak TLS stands for any failed handshake or certificate: the
// reply says it is one, naming the host, in words the status line can show.
TEST_F(Download, AFailedSecureConnectionIsNamedAsSuch) {
    // url() gives plain http, so the https form of the same port is built by hand.
    const std::string url = "https://127.0.0.1:" + std::to_string(server.port) + "/small";
    const http_reply reply = http_download(url, limits);
    EXPECT_FALSE(reply.answered);
    EXPECT_TRUE(reply.tls_failed);
    EXPECT_TRUE(reply.error.starts_with("127.0.0.1との安全な接続(TLS)を確立できません"))
        << reply.error;

    // No server is expected on port 1. However this plain connection fails, it must not be
    // reported as a TLS failure.
    const http_reply plain = http_download("http://127.0.0.1:1/small", limits);
    EXPECT_FALSE(plain.tls_failed) << plain.error;
}
