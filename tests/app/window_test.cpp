/*
 * Builds the real window in the test's own process, finds its widgets by object name, then clicks
 * them and reads back their texts, places and states. Commands are passed in as callbacks that
 * count or record, so a click can be checked without running a job. Messages travel the other way
 * through the ui_ functions and echo. From another thread they are queued, so the tests join that
 * thread and run Qt's events before they look. A shared fixture gives each test a working folder
 * and reopens that ui_ bridge, which one test closes.
 */
#include "app/window.h"
#include "base/config.h"
#include "base/job_end.h"
#include "base/notify_settings.h"
#include "base/paths.h"
#include "base/settings.h"
#include "base/status.h"
#include "base/ui.h"
#include "tests/support/qt_app.h"
#include "tests/support/wait_until.h"
#include "tests/support/workdir.h"

#include <QApplication>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QTextDocumentFragment>

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <optional>
#include <thread>

namespace {

QT_APP_FOR_TESTS;

// Tries label, then line edit, then button, and takes the first match. An unknown name is recorded
// as a failure but does not stop the test, so a loop over many names reports every one that is
// missing.
std::string text_of(QWidget* w, const char* name) {
    if (auto* label = w->findChild<QLabel*>(name))
        return label->text().toStdString();
    if (auto* edit = w->findChild<QLineEdit*>(name))
        return edit->text().toStdString();
    if (auto* button = w->findChild<QPushButton*>(name))
        return button->text().toStdString();
    ADD_FAILURE() << "no widget named " << name;
    return {};
}

// The folder is a member, so it exists before the constructor body creates the data folders in it,
// and it goes only after the destructor body has run.
struct window_fixture : testing::Test {
    scoped_workdir wd;
    window_fixture() {
        startup_create_folders();
        ui_reopen();
    }
    // A test may end with the bridge closed, and reads then throw job_end; reopening on both sides
    // keeps that state from reaching another test.
    ~window_fixture() override { ui_reopen(); }
    // Sets the global title before building, the order in which the tests expect the window to
    // pick it up. Commands may be left out by a test that clicks nothing needing them.
    std::unique_ptr<QWidget> build(const settings& s, window_commands commands = {}) {
        win_title_default = window_title_for(s);
        return window_build(s, std::move(commands));
    }
};

} // namespace

TEST_F(window_fixture, ShowsTheSettingsAndEveryTextByName) {
    auto w = build({});
    EXPECT_EQ(w->size(), QSize(380, 480));
    // With no account name the title is the bare prefix, trailing space included; with one, the
    // name follows in brackets.
    EXPECT_EQ(w->windowTitle().toStdString(), "ザノキ ");
    const std::pair<const char*, const char*> texts[] = {
        {"lbl_info", "infomation..."},
        {"lbl_nspan", "ループ処理間隔(秒)"},
        {"txt_nspan", "900"},
        {"lbl_nyuragi", "ループ処理間隔のゆらぎ(秒)"},
        {"txt_nyuragi", "900"},
        {"lbl_rstoph", "ループ処理しない時間帯"},
        {"txt_roop_stoph", "1,2,3,4,5"},
        {"lbl_sspan", "出品間隔(秒)"},
        {"txt_sspan", "300"},
        {"lbl_smax", "1日の出品上限数"},
        {"txt_smax", "30"},
        {"mcheckButton", "メルカリログインチェック"},
        {"chromesaveButton", "ログイン情報保存(ブラウザ環境バックアップ)"},
        {"mcrecsvButton", "自動出品用CSV生成・差分取得"},
        {"mroopstartButton", "自動出品ループ処理開始"},
        {"lbl_ver", "ザノキ.21.04.18(win)"},
    };
    // The field values expected here, such as 900 and 300, are the defaults of an untouched
    // settings object.
    for (auto [name, text] : texts)
        EXPECT_EQ(text_of(w.get(), name), text) << name;

    auto* link = w->findChild<QLabel*>("lbl");
    ASSERT_NE(link, nullptr);
    // The label holds HTML, so the visible words are compared after the markup is stripped, and
    // the address is looked for in the raw text.
    EXPECT_EQ(QTextDocumentFragment::fromHtml(link->text()).toPlainText().toStdString(),
              "ザノキの使い方や更新情報はこちら");
    EXPECT_TRUE(link->text().contains(QString::fromStdString(glb_product_url)));
    EXPECT_EQ(link->cursor().shape(), Qt::PointingHandCursor);

    std::vector<std::string> frames;
    for (auto* box : w->findChildren<QGroupBox*>())
        frames.push_back(box->title().toStdString());
    // The comparison is ordered: it follows the order in which findChildren walks the children,
    // not the places on screen.
    EXPECT_EQ(frames, (std::vector<std::string>{"サイトログイン", "メルカリ"}));
}

TEST_F(window_fixture, TitleNamesTheAccountFromTheSettings) {
    settings s;
    s.account_name = "出品者A";
    s.nspan = "60";
    auto w = build(s);
    EXPECT_EQ(w->windowTitle().toStdString(), "ザノキ (出品者A)");
    EXPECT_EQ(text_of(w.get(), "txt_nspan"), "60");
}

TEST_F(window_fixture, StartUpMessageIsOnTheStatusLineBeforeTheWindowShows) {
    auto w = build({});
    echo("ツールを起動しました");
    EXPECT_FALSE(w->isVisible());
    // echo puts a prefix and a space before the message, so only the end is compared. No events
    // are run here: a message from the GUI thread must reach the label at once.
    EXPECT_TRUE(text_of(w.get(), "lbl_info").ends_with(" ツールを起動しました"));
}

TEST_F(window_fixture, ButtonsCallTheirCommands) {
    std::vector<std::optional<job_mode>> calls; // none for the login check
    auto w = build({}, {.mercari_check = [&] { calls.push_back(std::nullopt); },
                        .mercari_auto = [&](job_mode mode) { calls.push_back(mode); },
                        .open_report = {},
                        .site_check = {},
                        .notify_saved = {},
                        .notify_test = {}});
    // click() runs the connected command before it returns, so the recorded order is the order of
    // this list.
    for (const char* name :
         {"mcheckButton", "chromesaveButton", "mcrecsvButton", "mroopstartButton"})
        w->findChild<QPushButton*>(name)->click();
    EXPECT_EQ(calls,
              (std::vector<std::optional<job_mode>>{std::nullopt, job_mode::chromesave,
                                                    job_mode::crecsv, job_mode::auto_shuppin}));
}

// The report link: small, at the bottom left below everything else, so that the four
// buttons and the product link keep their places; a click opens the report.
TEST_F(window_fixture, TheReportLinkOpensTheReport) {
    int opened = 0;
    int checked = 0;
    auto w = build({}, {.mercari_check = {},
                        .mercari_auto = {},
                        .open_report = [&] { ++opened; },
                        .site_check = [&] { ++checked; },
                        .notify_saved = {},
                        .notify_test = {}});
    w->show();
    // The layout must have run before any position is read.
    QCoreApplication::processEvents();
    auto* report = w->findChild<QPushButton*>("reportButton");
    ASSERT_NE(report, nullptr);
    EXPECT_EQ(report->text().toStdString(), "レポートを開く");
    EXPECT_EQ(report->cursor().shape(), Qt::PointingHandCursor);
    // Widgets may sit in different parents, such as the group boxes, so every place is converted
    // to window coordinates before comparing. QRect's bottom is the last row inside: top 100 and
    // height 20 give 119.
    const auto place = [&](QWidget* widget) {
        return QRect(widget->mapTo(w.get(), QPoint(0, 0)), widget->size());
    };
    const QRect link = place(report);
    EXPECT_GE(link.top(), place(w->findChild<QLabel*>("lbl")).bottom());
    EXPECT_GE(link.top(), place(w->findChild<QPushButton*>("mroopstartButton")).bottom());
    EXPECT_LE(link.bottom(), w->height());
    EXPECT_LT(link.right(), place(w->findChild<QLabel*>("lbl_ver")).left());
    report->click();
    EXPECT_EQ(opened, 1);

    // The page check link beside it, between it and the version label.
    auto* site_check = w->findChild<QPushButton*>("siteCheckButton");
    ASSERT_NE(site_check, nullptr);
    EXPECT_EQ(site_check->text().toStdString(), "ページ構成チェック");
    const QRect check = place(site_check);
    EXPECT_GT(check.left(), link.right());
    EXPECT_LT(check.right(), place(w->findChild<QLabel*>("lbl_ver")).left());
    EXPECT_GE(check.top(), place(w->findChild<QPushButton*>("mroopstartButton")).bottom());
    site_check->click();
    EXPECT_EQ(checked, 1);
    // Still one: the page check's click must not open the report as well.
    EXPECT_EQ(opened, 1);
    // The phone settings' link at the right of the product link, clear of it, above the
    // bottom row and within the window.
    auto* notify = w->findChild<QPushButton*>("notifyButton");
    ASSERT_NE(notify, nullptr);
    EXPECT_EQ(notify->text().toStdString(), "通知設定");
    const QRect product = place(w->findChild<QLabel*>("lbl"));
    EXPECT_GT(place(notify).left(), product.right());
    EXPECT_LE(place(notify).right(), w->width());
    // Starting above the product link's last row puts it beside that link, not below it.
    EXPECT_LT(place(notify).top(), product.bottom());
    EXPECT_LE(place(notify).bottom(), link.top());
}

// The status line shows the whole latest message on hover, however long, and a click
// lists the latest lasting messages, newest first, without the countdowns.
TEST_F(window_fixture, TheStatusLineKeepsTheWholeMessageAndTheLatestOnes) {
    auto w = build({});
    w->show();
    const std::string long_message = "一行目\n二行目\n三行目\n四行目\n五行目は切れて見えます";
    // Three messages go out, but the one sent with false is a countdown, which the list of latest
    // messages must leave out.
    std::thread job([&] {
        ui_set_status("first");
        ui_set_status("次のループ処理まで120秒", false);
        ui_set_status(long_message);
    });
    job.join();
    QCoreApplication::processEvents();
    auto* status = w->findChild<QLabel*>("lbl_info");
    EXPECT_NE(text_of(w.get(), "lbl_info"), long_message); // cut on the line itself
    EXPECT_EQ(status->toolTip().toStdString(), long_message);
    const QPoint centre = status->rect().center();
    // A label has no click() of its own, so a press is built by hand. sendEvent delivers it before
    // returning, so the list can be looked up straight after.
    QMouseEvent press(QEvent::MouseButtonPress, centre, status->mapToGlobal(centre), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(status, &press);
    auto* list = w->findChild<QListWidget*>("recentMessages");
    ASSERT_NE(list, nullptr);
    // Stops the test on a wrong count, because item() returns null past the end and the next lines
    // use its result.
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->item(0)->text().toStdString(), long_message);
    EXPECT_EQ(list->item(1)->text().toStdString(), "first");
    list->close();
}

TEST_F(window_fixture, AJobThreadReachesTheWindowThroughTheBridge) {
    auto w = build({});
    std::thread job([] {
        ui_set_status("from the job");
        ui_set_buttons_enabled(false);
        ui_set_title("ザノキ (x)");
    });
    // Joining proves only that the three calls were made; the widgets change when this thread runs
    // its events.
    job.join();
    QCoreApplication::processEvents(); // the queued signals arrive
    EXPECT_EQ(text_of(w.get(), "lbl_info"), "from the job");
    for (const char* name :
         {"mcheckButton", "chromesaveButton", "mcrecsvButton", "mroopstartButton"})
        EXPECT_FALSE(w->findChild<QPushButton*>(name)->isEnabled()) << name;
    EXPECT_EQ(w->windowTitle().toStdString(), "ザノキ (x)");
}

// The GUI thread runs no events during these reads: a read that needed it would never end.
TEST_F(window_fixture, AJobReadsEachFieldAsItIsWithoutWaitingForTheGuiThread) {
    auto w = build({});
    auto* smax = w->findChild<QLineEdit*>("txt_smax");
    auto read_on_a_job_thread = [] {
        // The read runs on a thread of its own with a time limit. A future from std::async also
        // blocks in its destructor, so merely giving up on a stuck read would still hang the test.
        auto read = std::async(std::launch::async, [] { return ui_field_text(&settings::smax); });
        if (read.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
            ui_close(); // frees the waiting read, so the test can end
            ADD_FAILURE() << "the read waited for the GUI thread";
        }
        // get() throws again, on this thread, whatever the read threw, which is how the job_end
        // expected after ui_close arrives here.
        return read.get();
    };
    EXPECT_EQ(read_on_a_job_thread(), "30");
    // The text comes back exactly as typed: empty does not turn into the default 30, and spaces
    // and full-width digits are kept.
    for (const char* typed : {"12", "", " ４５ "}) {
        smax->setText(QString::fromUtf8(typed));
        EXPECT_EQ(read_on_a_job_thread(), typed);
    }
    ui_close();
    EXPECT_THROW(read_on_a_job_thread(), job_end);
}

TEST_F(window_fixture, AJobWritingWhileTheWindowGoesReachesTheNextWindowOnly) {
    auto w = build({});
    w->show();
    std::atomic<bool> stop{false};
    std::thread job([&stop] {
        // Keeps all three kinds of message coming, with the buttons switching between enabled and
        // disabled on every round, until the test sets the flag.
        for (int n = 0; !stop; ++n) {
            ui_set_status("message " + std::to_string(n));
            ui_set_buttons_enabled(n % 2 == 0);
            ui_set_title("ザノキ (" + std::to_string(n) + ")");
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    auto run_events_for = [](std::chrono::milliseconds d) {
        const auto end = std::chrono::steady_clock::now() + d;
        while (std::chrono::steady_clock::now() < end)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    };
    run_events_for(std::chrono::milliseconds(100));
    w.reset(); // closed while the job writes, with its messages still queued
    // Runs events with no window alive, so messages queued for the destroyed one are dealt with
    // now; none may touch its freed widgets.
    run_events_for(std::chrono::milliseconds(100));
    auto next = build({});
    // Both conditions can be met only by the job: a new window starts with another status text,
    // and its title has no bracket when the account name is empty.
    const bool reached = wait_until([&next] {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        return text_of(next.get(), "lbl_info").starts_with("message ") &&
               next->windowTitle().startsWith(QString::fromUtf8("ザノキ ("));
    });
    // The result waits in a bool until the thread is joined, since destroying a std::thread that
    // is still joinable ends the program.
    stop = true;
    job.join();
    EXPECT_TRUE(reached);
}

TEST_F(window_fixture, TheButtonsStayPutWhateverTheStatusMessage) {
    auto w = build({});
    w->show();
    auto* info = w->findChild<QLabel*>("lbl_info");
    // Covers every push button, the small links included. findChildren keeps its order, so two
    // lists can be compared button by button.
    auto button_places = [&] {
        QCoreApplication::processEvents(); // layout requests are posted events
        std::vector<QRect> places;
        for (auto* button : w->findChildren<QPushButton*>())
            places.emplace_back(button->mapTo(w.get(), QPoint(0, 0)), button->size());
        return places;
    };
    // True if the label still ends with the complete message. Line breaks are removed from both
    // sides, so "A\nB" is looked for as " AB" however the rows were wrapped; text() returns a
    // copy, so the label itself is not changed.
    auto shown_whole = [&](const std::string& message) {
        echo(message);
        // Called for the events it runs; the places are not needed here.
        button_places();
        // The rows that the status line wraps the text into, put back together.
        return info->text()
            .remove(QLatin1Char('\n'))
            .endsWith(QString::fromStdString(" " + message).remove(QLatin1Char('\n')));
    };
    ASSERT_TRUE(shown_whole("ツールを起動しました"));
    // Places under a one-line message, the reference for the longer ones below.
    const auto places = button_places();

    // The longest messages the tool shows: the start failures of the browser.
    EXPECT_TRUE(shown_whole("[エラー]不明なChrome起動エラー\nDriverStartError\n"
                            "ChromeDriverが応答しません(127.0.0.1:9515)\n"
                            "管理者に問い合わせてください(s)./zanoki_datas/drivers"));
    EXPECT_EQ(button_places(), places);
    EXPECT_TRUE(shown_whole("[エラー]Chrome起動に失敗しました\nChromeを全て閉じてリトライするか\n"
                            "ザノキのアップデートを確認して下さい(z)"));
    EXPECT_EQ(button_places(), places);

    // Six lines: cut after the last row that fits, and said so.
    EXPECT_FALSE(shown_whole("一\n二\n三\n四\n五\n六"));
    EXPECT_EQ(button_places(), places);
    // U+2026 is the ellipsis. Of the six rows, 一 to 四 stay and 五 and 六 give way to it, which is
    // also why shown_whole returned false.
    EXPECT_TRUE(info->text().endsWith(QChar(0x2026))) << info->text().toStdString();
    EXPECT_TRUE(info->text().contains(QString::fromUtf8("一\n二\n三\n四")));
    EXPECT_FALSE(info->text().contains(QString::fromUtf8("五")));
    EXPECT_EQ(w->size(), QSize(380, 480)); // and the window holds it all
}

// The phone settings dialog: filled from notify.txt with the secrets masked; "保存" writes
// what is typed, "テスト送信" hands it to the test command and shows its outcome.
TEST_F(window_fixture, TheNotifyDialogSavesAndTestsWhatIsTyped) {
    notify_settings before;
    before.discord_webhook = "https://discord.example/api/webhooks/1/secret";
    // Written before the window is built, so the dialog has a stored address to show.
    ASSERT_TRUE(notify_settings_write(before));
    int saved = 0;
    std::optional<notify_settings> tested;
    auto w =
        build({}, {.mercari_check = {},
                   .mercari_auto = {},
                   .open_report = {},
                   .site_check = {},
                   .notify_saved = [&] { ++saved; },
                   .notify_test =
                       [&](const notify_settings& s, std::function<void(const std::string&)> done) {
                           // Keeps a copy to compare after the click has returned.
                           tested = s;
                           // Answers from another thread, as a real send may. The join holds the
                           // GUI thread inside the click, so done must hand its text over without
                           // waiting for that thread, or both would wait for ever.
                           std::thread([done] { done("テスト送信しました:Discord"); }).join();
                       }});
    w->show();
    // The click returns with the dialog still open; a dialog that ran its own blocking loop would
    // stop the test here.
    w->findChild<QPushButton*>("notifyButton")->click();
    auto* dialog = w->findChild<QDialog*>("notifyDialog");
    ASSERT_NE(dialog, nullptr);
    auto* discord = dialog->findChild<QLineEdit*>("discord_webhook");
    EXPECT_EQ(discord->echoMode(), QLineEdit::Password);
    EXPECT_EQ(discord->text().toStdString(), before.discord_webhook);
    EXPECT_EQ(dialog->findChild<QLineEdit*>("mail_to")->echoMode(), QLineEdit::Normal);
    dialog->findChild<QLineEdit*>("ntfy_url")->setText("https://ntfy.example/topic");
    dialog->findChild<QPushButton*>("notifyTestButton")->click();
    // Reading an empty optional is undefined, so the test stops here if the command was not
    // called.
    ASSERT_TRUE(tested);
    EXPECT_EQ(tested->ntfy_url, "https://ntfy.example/topic");
    // The outcome was queued from the other thread and shows only once events run.
    QCoreApplication::processEvents();
    EXPECT_EQ(text_of(dialog, "notifyOutcome"), "テスト送信しました:Discord");
    dialog->findChild<QPushButton*>("notifySaveButton")->click();
    // One call after both clicks: testing alone does not report a save.
    EXPECT_EQ(saved, 1);
    EXPECT_EQ(notify_settings_read().ntfy_url, "https://ntfy.example/topic");
    // The masked field was not edited, and its real text must be written back, not the mask
    // characters.
    EXPECT_EQ(notify_settings_read().discord_webhook, before.discord_webhook);
}
