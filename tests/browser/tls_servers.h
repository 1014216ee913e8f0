#pragma once
// Loopback servers that speak the phone messages' protocols over TLS, on a certificate
// the test makes for itself (for 127.0.0.1 and localhost): an HTTPS receiver for the
// webhook, ntfy and LINE forms, and an SMTP server that takes mail only after STARTTLS.
#include <httplib.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A self-signed certificate and its key, written as PEM files into folder.
struct test_certificate {
    std::filesystem::path cert;
    std::filesystem::path key;
};
test_certificate make_test_certificate(const std::filesystem::path& folder);

struct received_request {
    std::string path;
    std::string content_type;
    std::string authorization;
    std::string body;
};

// An HTTPS server on 127.0.0.1 that keeps every POST and answers each with the next of
// its answers (the last one once they run out).
struct https_receiver {
    struct answer {
        int status = 204;
        std::string retry_after;
    };
    explicit https_receiver(const test_certificate& certificate);
    ~https_receiver();
    std::string url(const std::string& path) const;
    std::vector<received_request> received();
    void answer_with(std::vector<answer> answers);

    httplib::SSLServer server;
    int port = 0;
    std::thread thread;
    std::mutex mutex;
    std::vector<received_request> requests;
    std::vector<answer> answers{{204, ""}};
};

// An SMTP server on 127.0.0.1 for one session at a time: it offers STARTTLS and AUTH
// PLAIN/LOGIN, refuses MAIL before TLS, and keeps what each session said and sent.
struct smtp_receiver {
    explicit smtp_receiver(const test_certificate& certificate);
    ~smtp_receiver();
    std::string url() const; // smtp://127.0.0.1:{port}
    struct session {
        bool tls = false;
        std::string auth; // the AUTH line's credentials, decoded: "user\0password"
        std::string from, to, data;
    };
    std::vector<session> sessions();

    test_certificate certificate;
    int listener = -1;
    int port = 0;
    std::thread thread;
    std::mutex mutex;
    std::vector<session> done;
};
