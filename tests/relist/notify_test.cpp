// The phone messages' outbox on the virtual clock: each notice's begin and end, the
// hour's count with the rest folded into the next message, retries with a growing pause
// and the server's Retry-After, what is given up, errors without secrets, and the daily
// summary. The channels themselves are spoken to for real in notify_send_tests.
#include "base/clock.h"
#include "base/notice.h"
#include "base/notify_settings.h"
#include "base/paths.h"
#include "book/event_log.h"
#include "book/history.h"
#include "book/listing_book.h"
#include "relist/notify.h"
#include "tests/support/headless_ui.h"
#include "tests/support/workdir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using namespace std::chrono_literals;

struct sent_message {
    notify_channel channel;
    wall_time at;
    std::string text;
};

struct notify_fixture : ::testing::Test {
    scoped_workdir work;
    notify_outbox box;
    std::vector<sent_message> sent;
    // Each channel's next answers; sent once they run out.
    std::map<notify_channel, std::vector<notify_reply>> answers;

    notify_fixture() {
        std::filesystem::create_directories(glb_log_path);
        headless_ui_install();
        clock_use_virtual(clock_make_local(2027, 1, 4, 9, 0, 0));
        box.settings.discord_webhook = "https://discord.example/api/webhooks/1/discord-secret";
        box.settings.ntfy_url = "https://ntfy.example/topic-secret";
        notice_install({});
        notice_listen(
            [this](const notice_change& change) { notify_take(box, change, clock_now()); });
    }
    ~notify_fixture() override {
        notice_listen({});
        clock_use_real();
    }

    std::optional<wall_time> pump() {
        return notify_pump(box, clock_now(),
                           [this](notify_channel channel, const notify_settings&,
                                  const std::string&, const std::string& text) {
                               auto& next = answers[channel];
                               if (!next.empty()) {
                                   notify_reply reply = next.front();
                                   next.erase(next.begin());
                                   return reply;
                               }
                               sent.push_back({channel, clock_now(), text});
                               return notify_reply{.sent = true, .error = {}};
                           });
    }
    // Pumps as the thread does until nothing is due within limit.
    void run_for(std::chrono::microseconds limit) {
        const wall_time end = clock_now() + limit;
        for (;;) {
            const std::optional<wall_time> next = pump();
            if (!next || *next > end)
                break;
            clock_advance(std::max(*next - clock_now(), std::chrono::microseconds(0)));
        }
        clock_advance(std::max(end - clock_now(), std::chrono::microseconds(0)));
    }
    std::vector<std::string> texts_on(notify_channel channel) const {
        std::vector<std::string> texts;
        for (const sent_message& m : sent)
            if (m.channel == channel)
                texts.push_back(m.text);
        return texts;
    }
};

// A cause goes out once as it begins, with what to do, and once as it ends; a raise again
// while it lasts, and a clear of a cause never raised, send nothing.
TEST_F(notify_fixture, ACauseIsSentAsItBeginsAndAsItEnds) {
    notice_clear(notice_cause::failures_in_row); // every success clears it: nothing to end
    notice_raise(notice_cause::listing_refused,
                 "メルカリに出品制限か出品数上限のお知らせが表示されています。");
    notice_raise(notice_cause::listing_refused,
                 "メルカリに出品制限か出品数上限のお知らせが表示されています。");
    run_for(1min);
    notice_clear(notice_cause::listing_refused);
    run_for(1min);
    const std::vector<std::string> discord = texts_on(notify_channel::discord);
    ASSERT_EQ(discord.size(), 2u);
    EXPECT_EQ(discord[0],
              "【ザノキ】対応が必要です 01/04 09:00\n"
              "メルカリに出品制限か出品数上限のお知らせが表示されています。\n"
              "→ メルカリの出品ページのお知らせを確認して下さい。消えれば自動で再開します");
    EXPECT_EQ(discord[1], "【ザノキ】解消しました 01/04 09:01\n"
                          "出品制限のお知らせが消えたため自動出品を再開しました");
    EXPECT_EQ(texts_on(notify_channel::ntfy), discord);
}

// At most glb_notify_per_hour messages in an hour; what comes meanwhile waits and goes
// as one message, an hour after the first.
TEST_F(notify_fixture, TheHoursCountFoldsTheRestIntoTheNextMessage) {
    box.settings.ntfy_url.clear();
    const notice_cause causes[] = {notice_cause::login_lost,     notice_cause::file_held,
                                   notice_cause::delete_failed,  notice_cause::job_ended,
                                   notice_cause::safety_records, notice_cause::failures_in_row};
    for (notice_cause cause : causes) {
        notice_raise(cause, "理由" + std::to_string(static_cast<int>(cause)));
        run_for(1min);
    }
    ASSERT_EQ(sent.size(), static_cast<size_t>(glb_notify_per_hour));
    run_for(1h);
    ASSERT_EQ(sent.size(), static_cast<size_t>(glb_notify_per_hour) + 1);
    const sent_message& folded = sent.back();
    EXPECT_EQ(folded.at, clock_make_local(2027, 1, 4, 10, 0, 0));
    EXPECT_TRUE(folded.text.starts_with("【ザノキ】お知らせ2件\n\n【ザノキ】対応が必要です"));
    EXPECT_NE(folded.text.find("理由" + std::to_string(static_cast<int>(causes[4]))),
              std::string::npos);
    EXPECT_NE(folded.text.find("理由" + std::to_string(static_cast<int>(causes[5]))),
              std::string::npos);
}

// A channel that fails is tried again after a growing pause, or the server's own wait;
// the other channel is not held up, a refusal is given up at once, and no message on the
// status line names a secret.
TEST_F(notify_fixture, RetriesWaitLongerEachTimeAndObeyRetryAfter) {
    answers[notify_channel::discord] = {
        {.retry = true,
         .error = "Failed to connect to discord.example: /api/webhooks/1/discord-secret"},
        {.retry = true, .error = "HTTP 502"},
        {.retry = true, .retry_after_seconds = 600, .error = "HTTP 429"}};
    notice_raise(notice_cause::login_lost, "ログインが切れています");
    run_for(3h);
    ASSERT_EQ(texts_on(notify_channel::ntfy).size(), 1u);
    ASSERT_EQ(texts_on(notify_channel::discord).size(), 1u);
    EXPECT_EQ(sent[0].channel, notify_channel::ntfy);
    const wall_time start = clock_make_local(2027, 1, 4, 9, 0, 0);
    EXPECT_EQ(sent[1].at, start + 1min + 2min + 10min); // 1 and 2 minutes, then 600 seconds
    const std::vector<std::string> shown = shown_texts();
    ASSERT_GE(shown.size(), 3u);
    for (const std::string& text : shown) {
        EXPECT_EQ(text.find("secret"), std::string::npos) << text;
        EXPECT_EQ(text.find("webhooks"), std::string::npos) << text;
    }
    EXPECT_NE(std::find(shown.begin(), shown.end(),
                        "スマホへの通知(Discord)を送れませんでした:Failed to connect to "
                        "discord.example: ***(1分後にもう一度送ります)"),
              shown.end());

    answers[notify_channel::ntfy] = {{.retry = false, .error = "HTTP 404"}};
    notice_raise(notice_cause::file_held, "ファイルを閉じて下さい");
    run_for(3h);
    EXPECT_EQ(texts_on(notify_channel::ntfy).size(), 1u);
    EXPECT_EQ(texts_on(notify_channel::discord).size(), 2u);
    EXPECT_EQ(shown_texts().back(),
              "スマホへの通知(ntfy)を送れませんでした:HTTP 404(この通知は諦めます。"
              "通知設定を確認して下さい)");
}

// With a summary hour, one summary a day at that hour: today's relistings, cuts and
// fresh copies from the event record, the day's count against the cap, what did not
// work, and what needs the seller now.
TEST_F(notify_fixture, OneSummaryADayAtItsHour) {
    box.settings.ntfy_url.clear();
    box.settings.summary_hour = "21";
    ASSERT_FALSE(startup_create_files());
    write_bytes(glb_history_path, file_bytes(glb_history_path) +
                                      "20270104,20270104 08:00,m1,u\n20270104,20270104 08:30,m2,u\n"
                                      "20270103,20270103 08:00,m0,u\n");
    const wall_time yesterday = clock_make_local(2027, 1, 3, 8, 0, 0);
    tool_event earlier;
    earlier.kind = event_kind::relisted;
    earlier.listing = "m0";
    earlier.fresh = "m00";
    earlier.time = yesterday;
    event_write(earlier);
    event_listing(event_kind::relisted, "m10", "m1", "1500");
    event_listing(event_kind::refreshed, "m20", "m2", "3000");
    event_price(event_kind::price_cut, "m30", 4500, 4000);
    event_listing(event_kind::attempt_failed, "m40", "", "1500",
                  "出品フォームの送信に失敗しました");
    ui_field_store(&settings::smax, "30");
    notice_raise(notice_cause::login_lost, "メルカリのログインが切れています。\n待機します");
    run_for(1min);
    ASSERT_EQ(sent.size(), 1u);
    run_for(36h);
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[1].at, clock_make_local(2027, 1, 4, 21, 0, 0));
    EXPECT_EQ(sent[1].text, "【ザノキ】今日のまとめ 01/04 21:00\n"
                            "再出品:1件、値下げ:1件、出品し直し:1件\n"
                            "1日の上限30件のうち2件\n"
                            "うまくいかなかった処理:1件(レポートで確認できます)\n"
                            "対応が必要なこと:\n・メルカリのログインが切れています。");
    EXPECT_EQ(sent[2].at, clock_make_local(2027, 1, 5, 21, 0, 0));
    EXPECT_NE(sent[2].text.find("再出品:0件、値下げ:0件、出品し直し:0件\n1日の上限30件のうち0件"),
              std::string::npos);
}

// notify.txt: read back as written, readable by its owner alone, and a malformed or
// unknown line named without its value.
TEST_F(notify_fixture, TheSettingsFileIsTheOwnersAlone) {
    notify_settings s = box.settings;
    s.smtp_password = "app-password-secret";
    s.summary_hour = "7";
    ASSERT_TRUE(notify_settings_write(s));
    const auto perms = std::filesystem::status(fs_path(glb_data.notify)).permissions();
    EXPECT_EQ(perms & (std::filesystem::perms::group_all | std::filesystem::perms::others_all),
              std::filesystem::perms::none);
    std::string problem;
    const notify_settings read = notify_settings_read(&problem);
    EXPECT_EQ(problem, "");
    EXPECT_EQ(read.discord_webhook, s.discord_webhook);
    EXPECT_EQ(read.smtp_password, "app-password-secret");
    EXPECT_EQ(notify_summary_hour(read), 7);

    write_bytes(glb_data.notify,
                "discord_webhook = https://x/secret-a\nslack = https://y/secret-b\n"
                "summary_hour = 25\n");
    notify_settings_read(&problem);
    EXPECT_EQ(problem.find("secret"), std::string::npos) << problem;
    EXPECT_EQ(notify_masked("at https://x/secret-a and /secret-a", notify_settings_read()),
              "at *** and ***");
}

} // namespace
