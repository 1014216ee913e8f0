/*
 * Runs two loopback servers, each on its own thread, so that a test can send to them and then look
 * at what arrived. make_test_certificate writes the PEM files that both servers load when they
 * start. The HTTPS one records each POST and picks its reply from a list; the SMTP one takes
 * connections one after another, each driven by serve() over smtp_line_io. The server threads and
 * the test share the recorded lists, so both sides touch them only under the mutex. The
 * destructors stop the listening and then join the thread.
 */
#include "tests/browser/tls_servers.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>

namespace {

// The callback does the writing and returns whether it worked; a file that cannot be opened or
// written throws.
void write_pem(const std::filesystem::path& path, auto write) {
    FILE* f = std::fopen(path.c_str(), "w");
    if (!f || !write(f))
        throw std::runtime_error("cannot write " + path.string());
    std::fclose(f);
}

} // namespace

// Subject and issuer are the same name and the certificate's own key signs it, so a client accepts
// it only once it is told to trust this very file.
test_certificate make_test_certificate(const std::filesystem::path& folder) {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* cert = X509_new();
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    // Valid from an hour ago until 24 hours ahead, so make it afresh for a run instead of keeping
    // it.
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 24 * 3600);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    X509_set_issuer_name(cert, name);
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    for (const auto& [nid, value] : {std::pair{NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost"},
                                     std::pair{NID_basic_constraints, "critical,CA:TRUE"}}) {
        X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
        X509_add_ext(cert, ext, -1);
        X509_EXTENSION_free(ext);
    }
    // Signing comes last because the signature covers the names, dates and extensions set above.
    X509_sign(cert, key, EVP_sha256());
    test_certificate made{folder / "test_cert.pem", folder / "test_key.pem"};
    write_pem(made.cert, [cert](FILE* f) { return PEM_write_X509(f, cert) == 1; });
    write_pem(made.key, [key](FILE* f) {
        return PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
    });
    X509_free(cert);
    EVP_PKEY_free(key);
    return made;
}

https_receiver::https_receiver(const test_certificate& certificate)
    : server(certificate.cert.c_str(), certificate.key.c_str()) {
    // Runs on the server's own threads, hence the lock.
    server.Post(".*", [this](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard lock(mutex);
        requests.push_back({req.path, req.get_header_value("Content-Type"),
                            req.get_header_value("Authorization"), req.body});
        // The last answer is never removed: with 500 then 204 queued, the first POST gets 500 and
        // all later ones 204. The list must therefore hold at least one answer.
        const answer a = answers.size() > 1 ? answers.front() : answers.back();
        if (answers.size() > 1)
            answers.erase(answers.begin());
        res.status = a.status;
        if (!a.retry_after.empty())
            res.set_header("Retry-After", a.retry_after);
    });
    port = server.bind_to_any_port("127.0.0.1");
    thread = std::thread([this] { server.listen_after_bind(); });
    // Waits until the server runs, so that a stop() right after construction ends the thread and
    // join() returns.
    while (!server.is_running())
        std::this_thread::yield();
}

https_receiver::~https_receiver() {
    server.stop();
    thread.join();
}

std::string https_receiver::url(const std::string& path) const {
    return "https://127.0.0.1:" + std::to_string(port) + path;
}

std::vector<received_request> https_receiver::received() {
    std::lock_guard lock(mutex);
    return requests;
}

// Replaces whatever answers were left; pass at least one.
void https_receiver::answer_with(std::vector<answer> a) {
    std::lock_guard lock(mutex);
    answers = std::move(a);
}

namespace {

// One side of an SMTP session, plain or over TLS.
struct smtp_line_io {
    int fd;
    // Null while the connection is plain; once set, reading and writing both go through TLS.
    SSL* ssl = nullptr;
    std::string buffer;

    // Returns one line without its CRLF and keeps the rest for the next call: "QUIT\r\nNO" gives
    // "QUIT" and leaves "NO". False means the peer closed or reading failed.
    bool read_line(std::string& line) {
        for (;;) {
            if (const size_t end = buffer.find("\r\n"); end != std::string::npos) {
                line = buffer.substr(0, end);
                buffer.erase(0, end + 2);
                return true;
            }
            char chunk[4096];
            const int n = ssl ? SSL_read(ssl, chunk, sizeof chunk)
                              : static_cast<int>(::recv(fd, chunk, sizeof chunk, 0));
            if (n <= 0)
                return false;
            buffer.append(chunk, static_cast<size_t>(n));
        }
    }
    void write(const std::string& text) {
        const std::string out = text + "\r\n";
        if (ssl)
            SSL_write(ssl, out.data(), static_cast<int>(out.size()));
        else
            ::send(fd, out.data(), out.size(), 0);
    }
};

// "YWI=" decodes to 3 counted bytes, less 1 for padding, giving "ab". Malformed input gives an
// empty string.
std::string base64_decoded(const std::string& text) {
    std::string out(text.size(), '\0');
    const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(text.data()),
                                  static_cast<int>(text.size()));
    // EVP_DecodeBlock counts the padding's bytes too.
    const size_t padding = text.ends_with("==") ? 2 : text.ends_with('=') ? 1 : 0;
    out.resize(n < 0 ? 0 : static_cast<size_t>(n) - padding);
    return out;
}

// Answers commands until QUIT, a failed handshake or the client's disconnect, and returns what was
// gathered up to then. The caller keeps ownership of fd and closes it.
smtp_receiver::session serve(int fd, SSL_CTX* context) {
    smtp_receiver::session s;
    smtp_line_io io{fd, nullptr, {}};
    io.write("220 127.0.0.1 test SMTP");
    std::string line;
    while (io.read_line(line)) {
        const std::string verb = line.substr(0, line.find(' '));
        if (verb == "EHLO" || verb == "HELO") {
            // AUTH is offered only once TLS is up, so the client has to send EHLO again after
            // STARTTLS.
            io.write(s.tls ? "250-127.0.0.1\r\n250 AUTH PLAIN LOGIN"
                           : "250-127.0.0.1\r\n250 STARTTLS");
        } else if (verb == "STARTTLS") {
            io.write("220 go ahead");
            io.ssl = SSL_new(context);
            SSL_set_fd(io.ssl, fd);
            if (SSL_accept(io.ssl) != 1)
                break;
            s.tls = true;
            // Drops plain bytes that came in behind STARTTLS, so they are not read as commands
            // sent over TLS.
            io.buffer.clear();
        } else if (verb == "AUTH" && line.starts_with("AUTH PLAIN")) {
            // "AUTH PLAIN " is 11 characters; without credentials on the same line, an empty
            // challenge asks for them.
            std::string credentials = line.size() > 11 ? line.substr(11) : "";
            if (credentials.empty()) {
                io.write("334 ");
                io.read_line(credentials);
            }
            // PLAIN decodes to "\0user\0password"; dropping the first byte leaves
            // "user\0password".
            s.auth = base64_decoded(credentials).substr(1);
            io.write("235 ok");
        } else if (verb == "AUTH") {
            std::string user, password;
            io.write("334 VXNlcm5hbWU6");
            io.read_line(user);
            io.write("334 UGFzc3dvcmQ6");
            io.read_line(password);
            // Builds the same form as PLAIN. The NUL needs this constructor, since a "\0" literal
            // would add nothing.
            s.auth = base64_decoded(user) + std::string(1, '\0') + base64_decoded(password);
            io.write("235 ok");
        } else if (verb == "MAIL") {
            if (!s.tls) {
                io.write("530 STARTTLS first");
                // The session stays open, so the client can still go on to STARTTLS.
                continue;
            }
            // Skips the 10 characters of "MAIL FROM:", keeping the angle brackets.
            s.from = line.substr(10);
            io.write("250 ok");
        } else if (verb == "RCPT") {
            // A further RCPT replaces the earlier recipient.
            s.to = line.substr(8);
            io.write("250 ok");
        } else if (verb == "DATA") {
            io.write("354 go on");
            while (io.read_line(line) && line != ".")
                s.data += line + "\n";
            io.write("250 queued");
        } else if (verb == "QUIT") {
            io.write("221 bye");
            break;
        } else {
            io.write("250 ok");
        }
    }
    if (io.ssl) {
        SSL_shutdown(io.ssl);
        SSL_free(io.ssl);
    }
    return s;
}

} // namespace

smtp_receiver::smtp_receiver(const test_certificate& c) : certificate(c) {
    listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof at;
    if (::bind(listener, reinterpret_cast<sockaddr*>(&at), size) != 0 || ::listen(listener, 4) != 0)
        throw std::runtime_error("smtp_receiver cannot listen");
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&at), &size);
    // Binding to port 0 let the system choose; the real port is read back here.
    port = ntohs(at.sin_port);
    thread = std::thread([this] {
        SSL_CTX* context = SSL_CTX_new(TLS_server_method());
        SSL_CTX_use_certificate_file(context, certificate.cert.c_str(), SSL_FILETYPE_PEM);
        SSL_CTX_use_PrivateKey_file(context, certificate.key.c_str(), SSL_FILETYPE_PEM);
        for (;;) {
            const int fd = ::accept(listener, nullptr, nullptr);
            // The destructor's shutdown of the listener makes accept fail, which ends the loop.
            if (fd < 0)
                break;
            session s = serve(fd, context);
            ::close(fd);
            // Locked only after the session is over, so sessions() never waits on a client.
            std::lock_guard lock(mutex);
            done.push_back(std::move(s));
        }
        SSL_CTX_free(context);
    });
}

smtp_receiver::~smtp_receiver() {
    ::shutdown(listener, SHUT_RDWR);
    ::close(listener);
    thread.join();
}

std::string smtp_receiver::url() const {
    return "smtp://127.0.0.1:" + std::to_string(port);
}

// A session shows up here only after its connection has ended.
std::vector<smtp_receiver::session> smtp_receiver::sessions() {
    std::lock_guard lock(mutex);
    return done;
}
