#include "app/window.h"
#include "base/config.h"
#include "base/job_end.h"
#include "base/paths.h"
#include "base/settings.h"
#include "base/status.h"
#include "base/ui.h"
#include "tests/support/qt_app.h"
#include "tests/support/workdir.h"

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextDocumentFragment>

#include <gtest/gtest.h>

#include <thread>

namespace {

QT_APP_FOR_TESTS;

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

struct window_fixture : testing::Test {
    scoped_workdir wd;
    window_fixture() {
        startup_create_files();
        ui_reopen();
    }
    std::unique_ptr<QWidget> build(const settings& s, window_commands commands = {}) {
        win_title_default = window_title_for(s);
        return window_build(s, std::move(commands));
    }
};

} // namespace

TEST_F(window_fixture, ShowsTheSettingsAndEveryTextByName) {
    auto w = build({});
    EXPECT_EQ(w->size(), QSize(380, 480));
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
    for (auto [name, text] : texts)
        EXPECT_EQ(text_of(w.get(), name), text) << name;

    auto* link = w->findChild<QLabel*>("lbl");
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(QTextDocumentFragment::fromHtml(link->text()).toPlainText().toStdString(),
              "ザノキの使い方や更新情報はこちら");
    EXPECT_TRUE(link->text().contains(QString::fromStdString(glb_product_url)));
    EXPECT_EQ(link->cursor().shape(), Qt::PointingHandCursor);

    std::vector<std::string> frames;
    for (auto* box : w->findChildren<QGroupBox*>())
        frames.push_back(box->title().toStdString());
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
    EXPECT_TRUE(text_of(w.get(), "lbl_info").ends_with(" ツールを起動しました"));
}

TEST_F(window_fixture, ButtonsCallTheirCommands) {
    std::vector<std::string> calls;
    auto w = build({}, {.mercari_check = [&] { calls.push_back("check"); },
                        .mercari_auto = [&](const std::string& mode) { calls.push_back(mode); }});
    for (const char* name :
         {"mcheckButton", "chromesaveButton", "mcrecsvButton", "mroopstartButton"})
        w->findChild<QPushButton*>(name)->click();
    EXPECT_EQ(calls, (std::vector<std::string>{"check", "chromesave", "crecsv", "auto_shuppin"}));
}

TEST_F(window_fixture, AJobThreadReachesTheWindowThroughTheBridge) {
    auto w = build({});
    w->findChild<QLineEdit*>("txt_smax")->setText("12");
    std::string read;
    std::thread job([&] {
        read = ui_field_text("txt_smax");
        ui_set_status("from the job");
        ui_set_buttons_enabled(false);
        ui_set_title("ザノキ (x)");
    });
    while (read.empty())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    job.join();
    QCoreApplication::processEvents();
    EXPECT_EQ(read, "12");
    EXPECT_EQ(text_of(w.get(), "lbl_info"), "from the job");
    EXPECT_FALSE(w->findChild<QPushButton*>("mroopstartButton")->isEnabled());
    EXPECT_EQ(w->windowTitle().toStdString(), "ザノキ (x)");
}

TEST_F(window_fixture, AFieldReadEndsTheJobWhenTheWindowCloses) {
    auto w = build({});
    bool ended = false;
    std::thread job([&] {
        try {
            ui_field_text("txt_nspan"); // nobody answers: the GUI thread is not looping
        } catch (const job_end&) {
            ended = true;
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ui_close();
    job.join();
    EXPECT_TRUE(ended);
}
