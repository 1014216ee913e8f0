#pragma once
// Where the seller's phone messages go: zanoki_datas/notify.txt, "name = value" lines as
// in the page settings file, written by the window's dialog or by hand. It holds the
// secrets (webhook URLs, tokens, the mail password), which appear nowhere else: never on
// the status line, in the day log, the report, a trace or an error text.
#include <optional>
#include <string>

struct notify_settings {
    std::string discord_webhook;
    std::string slack_webhook;
    std::string ntfy_url;
    std::string line_channel_token;
    std::string line_user_id;
    std::string smtp_url;
    std::string smtp_user;
    std::string smtp_password;
    std::string mail_from;
    std::string mail_to;
    std::string summary_hour; // the hour of the daily summary, 0 to 23; empty: none
};

// One setting of notify.txt: its name in the file, the member that holds it, its label in
// the dialog, and whether it is a secret (shown masked, never written anywhere else).
struct notify_key {
    const char* name;
    std::string notify_settings::*value;
    const char* label;
    bool secret;
};

inline const notify_key notify_keys[] = {
    {"discord_webhook", &notify_settings::discord_webhook, "Discord Webhook URL", true},
    {"slack_webhook", &notify_settings::slack_webhook, "Slack Webhook URL", true},
    {"ntfy_url", &notify_settings::ntfy_url, "ntfy トピックURL", true},
    {"line_channel_token", &notify_settings::line_channel_token, "LINE チャネルアクセストークン",
     true},
    {"line_user_id", &notify_settings::line_user_id, "LINE ユーザーID", false},
    {"smtp_url", &notify_settings::smtp_url, "メールサーバー (smtps://…)", false},
    {"smtp_user", &notify_settings::smtp_user, "メールのユーザー名", false},
    {"smtp_password", &notify_settings::smtp_password, "メールのアプリパスワード", true},
    {"mail_from", &notify_settings::mail_from, "送信元アドレス", false},
    {"mail_to", &notify_settings::mail_to, "送信先アドレス", false},
    {"summary_hour", &notify_settings::summary_hour, "毎日のまとめの時刻(0〜23時)", false},
};

// The largest notify.txt read.
inline constexpr std::size_t notify_settings_largest = 64 * 1024;

// The settings of notify.txt: none set when there is no file. A file that cannot be used
// (not UTF-8, a malformed line, an unknown name, a summary hour that is no hour) gives
// the settings it could read and, in problem, what is wrong, naming no value.
notify_settings notify_settings_read(std::string* problem = nullptr);

// Replaces notify.txt with the settings that are set, readable by the seller's account
// alone. False when it could not be written.
bool notify_settings_write(const notify_settings& s);

// The summary hour as a number, or none when it is empty or no hour of the day.
std::optional<int> notify_summary_hour(const notify_settings& s);

// text with every secret of s in it replaced by "***", and a secret URL's path too: for
// any text that may carry what a server or libcurl said back.
std::string notify_masked(std::string text, const notify_settings& s);
