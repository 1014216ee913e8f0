#pragma once
// The phone messages' channels, each one request through libcurl: a Discord webhook, a
// Slack-style incoming webhook, an ntfy topic, the LINE Messaging API's push, and a mail
// over SMTP with TLS. Only what a channel speaks lives here; what is sent and when is
// the relisting layer's (relist/notify.h).
#include "base/notify_settings.h"

#include <string>
#include <vector>

enum class notify_channel { discord, slack, ntfy, line, mail };

// The channels notify.txt sets up, in a fixed order.
std::vector<notify_channel> notify_channels_set(const notify_settings& s);

// The channel's name as the seller knows it: "Discord", "メール".
std::string notify_channel_name(notify_channel channel);

struct notify_reply {
    bool sent = false;
    bool retry = false;                // the failure may pass: try again later
    long long retry_after_seconds = 0; // the server's own wait (429 Retry-After)
    std::string error;                 // why not sent; may hold what the server said
};

// Sends text on channel as s sets it up, within the time limit: https only (plain http
// to this machine alone), certificates verified; mail only over TLS (smtps:// or
// STARTTLS required). The error may carry a secret; callers mask it (notify_masked).
notify_reply notify_send(notify_channel channel, const notify_settings& s,
                         const std::string& subject, const std::string& text);

// Where LINE's push goes: the Messaging API; tests point it at their own server.
extern std::string glb_line_push_url;

// A message's longest text on each channel (Discord's 2000 characters is the least); a
// longer one is cut, keeping its start.
inline constexpr std::size_t notify_longest_text = 1900;
