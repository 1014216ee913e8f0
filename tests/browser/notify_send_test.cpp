// Each phone channel against a loopback server that speaks its protocol over TLS, on a
// certificate the test makes and gives to libcurl itself.
#include "base/paths.h"
#include "browser/http.h"
#include "browser/notify_send.h"
#include "tests/browser/tls_servers.h"
#include "tests/support/wait_until.h"
#include "tests/support/workdir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

const std::string message = "【ザノキ】対応が必要です 01/02 03:04\nメルカリに出品制限のお知らせ";

struct notify_send_fixture : ::testing::Test {
    scoped_workdir work;
    test_certificate certificate = make_test_certificate(work.dir);
    std::string line_url = glb_line_push_url;

    notify_send_fixture() { glb_http_test_ca = certificate.cert.string(); }
    ~notify_send_fixture() override {
        glb_http_test_ca.clear();
        glb_line_push_url = line_url;
    }
};

// The three webhook forms and LINE's push, each as its service documents it.
TEST_F(notify_send_fixture, WebhooksNtfyAndLineArePostedInTheirOwnForms) {
    https_receiver receiver(certificate);
    glb_line_push_url = receiver.url("/v2/bot/message/push");
    notify_settings s;
    s.discord_webhook = receiver.url("/api/webhooks/1/discord-secret");
    s.slack_webhook = receiver.url("/services/T0/B0/slack-secret");
    s.ntfy_url = receiver.url("/zanoki-topic-secret");
    s.line_channel_token = "line-token-secret";
    s.line_user_id = "U0123";
    const std::vector<notify_channel> channels = notify_channels_set(s);
    ASSERT_EQ(channels.size(), 4u);
    for (notify_channel channel : channels)
        EXPECT_TRUE(notify_send(channel, s, "件名", message).sent) << notify_channel_name(channel);

    const std::vector<received_request> got = receiver.received();
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0].path, "/api/webhooks/1/discord-secret");
    EXPECT_EQ(nlohmann::json::parse(got[0].body), (nlohmann::json{{"content", message}}));
    EXPECT_EQ(got[1].path, "/services/T0/B0/slack-secret");
    EXPECT_EQ(nlohmann::json::parse(got[1].body), (nlohmann::json{{"text", message}}));
    EXPECT_EQ(got[2].path, "/zanoki-topic-secret");
    EXPECT_EQ(got[2].body, message);
    EXPECT_EQ(got[3].authorization, "Bearer line-token-secret");
    EXPECT_EQ(
        nlohmann::json::parse(got[3].body),
        (nlohmann::json{{"to", "U0123"}, {"messages", {{{"type", "text"}, {"text", message}}}}}));
    for (const received_request& each : got)
        EXPECT_NE(each.content_type.find("charset=utf-8"), std::string::npos);
}

// A 429 says how long to wait; a refused request is not tried again; a server whose
// certificate the system does not trust gets nothing; plain http goes to this machine
// only.
TEST_F(notify_send_fixture, AnswersAndRefusals) {
    https_receiver receiver(certificate);
    notify_settings s;
    s.discord_webhook = receiver.url("/api/webhooks/1/x");
    receiver.answer_with({{429, "17"}});
    notify_reply busy = notify_send(notify_channel::discord, s, "", message);
    EXPECT_FALSE(busy.sent);
    EXPECT_TRUE(busy.retry);
    EXPECT_EQ(busy.retry_after_seconds, 17);
    receiver.answer_with({{404, ""}});
    EXPECT_FALSE(notify_send(notify_channel::discord, s, "", message).retry);

    glb_http_test_ca.clear(); // the system's trust alone: the test's certificate is unknown
    const notify_reply untrusted = notify_send(notify_channel::discord, s, "", message);
    EXPECT_FALSE(untrusted.sent);
    EXPECT_EQ(receiver.received().size(), 2u);

    s.discord_webhook = "http://discord.example/api/webhooks/1/x";
    const notify_reply plain = notify_send(notify_channel::discord, s, "", message);
    EXPECT_FALSE(plain.sent);
    EXPECT_FALSE(plain.retry);
}

// Mail: STARTTLS before anything is said, the app password given only inside TLS, the
// text whole in UTF-8.
TEST_F(notify_send_fixture, MailGoesOverStarttlsWithTheAppPassword) {
    smtp_receiver server(certificate);
    notify_settings s;
    s.smtp_url = server.url();
    s.smtp_user = "seller@example.jp";
    s.smtp_password = "app-password-secret";
    s.mail_from = "seller@example.jp";
    s.mail_to = "phone@example.jp";
    const notify_reply reply = notify_send(notify_channel::mail, s, "【ザノキ】件名", message);
    ASSERT_TRUE(reply.sent) << reply.error;
    // The server keeps a session once the client has gone, which may be after the send
    // returns.
    ASSERT_TRUE(wait_until([&] { return server.sessions().size() == 1; }));
    const auto sessions = server.sessions();
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_TRUE(sessions[0].tls);
    EXPECT_EQ(sessions[0].auth, std::string("seller@example.jp") + '\0' + "app-password-secret");
    EXPECT_EQ(sessions[0].from, "<seller@example.jp>");
    EXPECT_EQ(sessions[0].to, "<phone@example.jp>");
    const std::string& data = sessions[0].data;
    EXPECT_NE(data.find("Subject: =?UTF-8?B?"), std::string::npos);
    const size_t body = data.find("\n\n");
    ASSERT_NE(body, std::string::npos);
    std::string encoded;
    for (char c : data.substr(body + 2))
        if (c != '\n')
            encoded += c;
    std::string decoded(encoded.size(), '\0');
    const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(decoded.data()),
                                  reinterpret_cast<const unsigned char*>(encoded.data()),
                                  static_cast<int>(encoded.size()));
    EXPECT_EQ(decoded.substr(0, message.size()), message);
    EXPECT_GE(n, static_cast<int>(message.size()));

    glb_http_test_ca.clear(); // TLS to an unknown certificate: no mail, no password
    EXPECT_FALSE(notify_send(notify_channel::mail, s, "件名", message).sent);
    ASSERT_TRUE(wait_until([&] { return server.sessions().size() == 2; }));
    EXPECT_TRUE(server.sessions()[1].auth.empty());
}

} // namespace
