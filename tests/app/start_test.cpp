// The real program started as the seller starts it, in a working folder of the test's
// own, on Qt's offscreen platform: what it does when it cannot or must not start.
#include "tests/support/qt_app.h"
#include "tests/support/workdir.h"

#include <QProcess>

#include <gtest/gtest.h>

#ifndef _WIN32
#include <unistd.h>
#endif

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

QT_APP_FOR_TESTS;

struct start_fixture : testing::Test {
    scoped_workdir wd;
    std::vector<std::unique_ptr<QProcess>> started;
    std::map<QProcess*, QByteArray> standard_output; // what each copy wrote so far

    ~start_fixture() override {
        for (auto& zanoki : started) {
            zanoki->kill();
            zanoki->waitForFinished();
        }
    }

    QProcess& start() {
        auto& zanoki = *started.emplace_back(std::make_unique<QProcess>());
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        zanoki.setProcessEnvironment(env);
        zanoki.setWorkingDirectory(QString::fromStdString(wd.dir.string()));
        zanoki.start(ZANOKI_EXE, {});
        EXPECT_TRUE(zanoki.waitForStarted());
        return zanoki;
    }
    // Reads what the copy writes on standard output until text shows there.
    bool shows(QProcess& zanoki, const char* text) {
        QByteArray& out = standard_output[&zanoki];
        while (!out.contains(text) && zanoki.waitForReadyRead(30000))
            out += zanoki.readAllStandardOutput();
        return out.contains(text);
    }
    // Starts a copy and waits until it shows its window's first message.
    QProcess& start_running() {
        QProcess& zanoki = start();
        EXPECT_TRUE(shows(zanoki, "ツールを起動しました"));
        return zanoki;
    }
    // Starts a copy that must refuse to start, and returns what it said on standard error.
    std::string refused_start() {
        QProcess& zanoki = start();
        EXPECT_TRUE(zanoki.waitForFinished(30000));
        EXPECT_EQ(zanoki.exitStatus(), QProcess::NormalExit); // no abort
        EXPECT_NE(zanoki.exitCode(), 0);
        return zanoki.readAllStandardError().toStdString();
    }
};

} // namespace

TEST_F(start_fixture, ADataFolderThatCannotBeMadeEndsTheStartWithAMessage) {
    write_bytes(wd.dir / "zanoki_datas", "a file where the data folder belongs");
    const std::string said = refused_start();
    EXPECT_NE(said.find("データフォルダ(zanoki_datas)を作成できないため起動できません"),
              std::string::npos)
        << said;
}

TEST_F(start_fixture, OneCopyRunsPerDataFolder) {
    fs::create_directories(wd.dir / "zanoki_datas");
    const std::string shift_jis_settings = "60\n\x82\xa0\n";
    write_bytes(wd.dir / "zanoki_datas" / "user_info.txt", shift_jis_settings);

    // The first copy starts, and tells the seller that it could not read the settings.
    QProcess& first = start_running();
    EXPECT_TRUE(
        shows(first, "[注意]設定ファイル(user_info.txt)を読み込めないため既定値を使います"));
    EXPECT_EQ(file_bytes(wd.dir / "zanoki_datas" / "user_info_unreadable.txt"), shift_jis_settings);

    // A second copy in the same folder says why it does not start.
    const std::string second_said = refused_start();
    EXPECT_NE(second_said.find("ザノキはこのフォルダですでに起動しています"), std::string::npos)
        << second_said;

    // A copy that ended without a chance to clean up does not keep the folder locked.
    first.kill();
    ASSERT_TRUE(first.waitForFinished());
    start_running();
}

// A copy ended by force leaves its programs' output in the run folder and, cut short in a
// rewrite, a temporary file beside the book. The next start clears them; a copy refused
// because another one runs touches nothing of the running one.
TEST_F(start_fixture, LeftoversOfEndedRunsAreClearedAtStart) {
    const fs::path data = wd.dir / "zanoki_datas";
    QProcess& first = start_running();
    const std::string pid = std::to_string(first.processId());
    const std::vector<fs::path> leftovers = {data / "run" / ("chromedriver_" + pid + "_1.txt"),
                                             data / "run" / ("output_" + pid + "_2.txt"),
                                             data / "shuppin.csv.Ab12Cd",
                                             data / "user_info.txt.x9Y8z7"};
    for (const fs::path& file : leftovers)
        write_bytes(file, "x");
#ifndef _WIN32
    const fs::path dead_group = data / "run" / ("group_" + pid);
    write_bytes(dead_group, pid + "\n");
    // A group some process still runs in, as a browser left running: kept, so that the
    // browser can still be told from others and ended.
    const fs::path live_group = data / "run" / ("group_" + std::to_string(::getpgrp()));
    write_bytes(live_group, pid + "\n");
#endif
    const fs::path kept = data / "shuppin.csv.bak"; // the seller's own
    write_bytes(kept, "x");

    refused_start();
    for (const fs::path& file : leftovers)
        EXPECT_TRUE(fs::exists(file)) << file;

    first.kill();
    ASSERT_TRUE(first.waitForFinished());
    start_running();
    for (const fs::path& file : leftovers)
        EXPECT_FALSE(fs::exists(file)) << file;
    EXPECT_TRUE(fs::exists(kept));
#ifndef _WIN32
    EXPECT_FALSE(fs::exists(dead_group));
    EXPECT_TRUE(fs::exists(live_group));
#endif
}
