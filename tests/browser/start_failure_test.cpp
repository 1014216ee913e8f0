// Each start failure of the two driver sources shows its own message, and leaves no
// driver process behind. A stand-in driver answers the new-session request with the
// W3C error that a real driver cannot be made to give here.
#include <gtest/gtest.h>

#include "base/clock.h"
#include "base/config.h"
#include "base/paths.h"
#include "browser/driver_manager.h"
#include "browser/session.h"
#include "tests/browser/process_scan.h"
#include "tests/browser/test_env.h"
#include "tests/browser/tls_servers.h"
#include "tests/support/headless_ui.h"
#include "tests/support/saved_values.h"
#include "tests/support/workdir.h"

namespace {

namespace fs = std::filesystem;

// The bundled driver source shows this one text for each cause in the table below, so its cases
// differ only in how the start fails.
const char* const z_message = "[エラー]Chrome起動に失敗しました\nChromeを全て閉じてリトライするか\n"
                              "ザノキのアップデートを確認して下さい(z)";
// The first and last parts of the manager source's message for an unknown failure. Between them
// stand the short name of the failure kind, a line break and the detail.
const char* const unknown_s = "[エラー]不明なChrome起動エラー\n";
const char* const unknown_s_end = "\n管理者に問い合わせてください(s)./zanoki_datas/drivers";

struct start_case {
    const char* name;
    driver_source source;
    const char* standin_error; // nullptr: no usable driver at all
    std::string message_start;
    std::string message_end;
};

// GoogleTest finds this by the type's namespace and prints the case name where it would otherwise
// dump the bytes of the struct.
void PrintTo(const start_case& c, std::ostream* os) {
    *os << c.name;
}

class StartFailure : public testing::TestWithParam<start_case> {
  protected:
    // Declared first because path is built from its folder; members are destroyed in reverse
    // order, so PATH is put back before the folder object goes.
    scoped_workdir workdir;
    // PATH leads to an empty folder, so a ChromeDriver installed on the machine cannot be picked
    // up from it.
    scoped_env path{"PATH", (workdir.dir / "empty_path").string()};
    saved_values<driver_source, std::string, std::string, std::string> saved{
        glb_cdriver_type, glb_chrome_version_fixed, glb_program_dir, glb_cft_url};

    void SetUp() override {
        startup_create_folders();
        headless_ui_install();
        clock_use_virtual(clock_make_local(2024, 5, 1, 10, 0, 0));
        glb_chrome_version_fixed = "120.0.6099.109";
        glb_program_dir = (workdir.dir / "program").string();
        glb_cft_url = "http://127.0.0.1:1"; // nothing listens: the download fails at once
        fs::create_directories(workdir.dir / "empty_path");
        fs::create_directories(glb_program_dir);
    }
};

} // namespace

TEST_P(StartFailure, ShowsTheMessageOfItsCause) {
    const start_case& c = GetParam();
    glb_cdriver_type = c.source;
    if (c.standin_error) {
        copy_executable(standin_driver(),
                        fs::path(glb_drivers_path) / "120.0.6099.109" / "chromedriver");
        copy_executable(standin_driver(), fs::path(glb_program_dir) / "chromedriver");
    }
    // Set before the start because the driver process inherits the environment at that moment, and
    // held until the test ends.
    scoped_env error{"ZANOKI_STANDIN_ERROR", c.standin_error ? c.standin_error : ""};

    fs::path driver;
    chrome session = chrome_start(chrome_options_build(), driver);

    EXPECT_EQ(session, nullptr);
    const auto texts = shown_texts();
    // Exactly one message may be shown, and the assertion stops the test before texts[0] is read
    // from an empty list.
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].substr(0, c.message_start.size()), c.message_start) << texts[0];
    // The text must be long enough to hold start and end side by side, so that the two do not
    // overlap.
    EXPECT_GE(texts[0].size(), c.message_start.size() + c.message_end.size());
    EXPECT_EQ(texts[0].substr(texts[0].size() - c.message_end.size()), c.message_end) << texts[0];
    // Finds children of the test and also processes whose command line names the work folder,
    // which catches a driver that is no longer a direct child.
    EXPECT_EQ(processes_left(workdir.dir.string()), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Sources, StartFailure,
    testing::Values(
        start_case{"s_invalid_argument", driver_source::manager, "invalid argument",
                   "[エラー]設定のChromeID切り替えで\n他のIDを指定してください(s)",
                   "\ninvalid argument: stand-in"},
        // The driver's reason follows: as root without --no-sandbox, a real ChromeDriver
        // says "session not created: Chrome instance exited...".
        start_case{"s_session_not_created", driver_source::manager, "session not created",
                   "[エラー]ツールとChromeのバージョンが\n最新か確認して下さい(s)",
                   "\nsession not created: stand-in"},
        start_case{
            "s_unknown_error", driver_source::manager, "unknown error",
            std::string(unknown_s) + "WebDriverError\nunknown error: stand-in" + unknown_s_end, ""},
        start_case{"s_driver_exits", driver_source::manager, "exit",
                   std::string(unknown_s) +
                       "DriverStartError\nChromeDriverが起動中に終了しました: "
                       "[SEVERE]: bind() failed: Cannot assign requested address (99)" +
                       unknown_s_end,
                   ""},
        start_case{"s_no_driver", driver_source::manager, nullptr,
                   std::string(unknown_s) +
                       "DriverManagerError\nChrome for Testingに接続できません: ",
                   unknown_s_end},
        start_case{"z_invalid_argument", driver_source::bundled, "invalid argument", z_message, ""},
        start_case{"z_session_not_created", driver_source::bundled, "session not created",
                   z_message, "\nsession not created: stand-in"},
        start_case{"z_driver_exits", driver_source::bundled, "exit", z_message, ""},
        start_case{"z_no_driver", driver_source::bundled, nullptr, z_message, ""}),
    [](const testing::TestParamInfo<start_case>& info) { return std::string(info.param.name); });

// A driver that ends at its start because the port it picked was taken meanwhile is
// started again: the second one reaches Chrome (here its refusal of the session).
TEST_F(StartFailure, ADriverWhosePortWasTakenIsStartedAgain) {
    glb_cdriver_type = driver_source::manager;
    copy_executable(standin_driver(),
                    fs::path(glb_drivers_path) / "120.0.6099.109" / "chromedriver");
    scoped_env error{"ZANOKI_STANDIN_ERROR", "session not created"};
    scoped_env taken{"ZANOKI_STANDIN_PORT_TAKEN", (workdir.dir / "port_taken").string()};

    fs::path driver;
    EXPECT_EQ(chrome_start(chrome_options_build(), driver), nullptr);
    EXPECT_TRUE(fs::exists(workdir.dir / "port_taken"));
    EXPECT_EQ(shown_texts(), std::vector<std::string>{"[エラー]ツールとChromeのバージョンが\n"
                                                      "最新か確認して下さい(s)\n"
                                                      "session not created: stand-in"});
    EXPECT_EQ(processes_left(workdir.dir.string()), std::vector<std::string>{});
}

// The driver's download meets a certificate the PC does not trust: named as a failed
// secure connection with the host that gave it, not as an unknown failure.
TEST_F(StartFailure, AnUntrustedDownloadIsNamedWithItsHost) {
    glb_cdriver_type = driver_source::manager;
    https_receiver untrusted(make_test_certificate(workdir.dir)); // its certificate never trusted
    glb_cft_url = untrusted.url("");

    fs::path driver;
    EXPECT_EQ(chrome_start(chrome_options_build(), driver), nullptr);
    const std::vector<std::string> texts = shown_texts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_TRUE(texts[0].starts_with(
        "[エラー]ChromeDriverのダウンロードで安全な接続(TLS)を確立できません(s)\n"
        "Chrome for Testingに接続できません: 127.0.0.1との安全な接続(TLS)を確立できません"
        "(証明書を確認できないか、ウイルス対策ソフトや社内の通信検査が間に入っています): "))
        << texts[0];
    EXPECT_EQ(texts[0].find("不明"), std::string::npos) << texts[0];
    EXPECT_TRUE(untrusted.received().empty());
}

// Chrome updated since its version was read: the driver for the old version refuses the
// browser, naming its version, and the start is made once more with the driver for that
// version; without one to be had, the failure to get it is shown.
TEST_F(StartFailure, ADriverRefusingTheUpdatedBrowserIsReplacedByTheMatchingOne) {
    glb_cdriver_type = driver_source::manager;
    const fs::path drivers = glb_drivers_path;
    copy_executable(standin_driver(), drivers / "120.0.6099.109" / "chromedriver");
    scoped_env browser{"ZANOKI_STANDIN_BROWSER_VERSION", "121.0.6167.85"};

    fs::path driver;
    EXPECT_EQ(chrome_start(chrome_options_build(), driver), nullptr);
    const auto texts = shown_texts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].rfind(std::string(unknown_s) +
                                 "DriverManagerError\nChrome for Testingに接続できません: ",
                             0),
              0u)
        << texts[0];

    headless_ui_install();
    copy_executable(standin_driver(), drivers / "121.0.6167.85" / "chromedriver");
    chrome session = chrome_start(chrome_options_build(), driver);
    EXPECT_NE(session, nullptr);
    EXPECT_EQ(driver, drivers / "121.0.6167.85" / "chromedriver");
    EXPECT_EQ(shown_texts(), std::vector<std::string>{});
    session.reset();
    EXPECT_EQ(processes_left(workdir.dir.string()), std::vector<std::string>{});
}

// A run folder the tool may not use (here a link in its place; a folder of another user
// likewise) is named, with either driver source, not blamed on Chrome.
TEST_F(StartFailure, AnUnusableRunFolderIsNamed) {
    fs::create_directory(workdir.dir / "elsewhere");
    // Creating the link throws if something already has that name, so this relies on no run folder
    // having been made during SetUp.
    fs::create_directory_symlink(workdir.dir / "elsewhere", fs::path(glb_root_path) / "run");
    // No driver is installed in this test, yet the message must name the run folder and not the
    // missing driver.
    for (const driver_source source : {driver_source::manager, driver_source::bundled}) {
        headless_ui_install();
        glb_cdriver_type = source;
        fs::path driver;
        EXPECT_EQ(chrome_start(chrome_options_build(), driver), nullptr);
        const auto texts = shown_texts();
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts[0], "[エラー]実行用フォルダ(./zanoki_datas/run)を使えないため"
                            "Chromeを起動できません\n他のユーザーのフォルダか、フォルダでないもの"
                            "(リンクなど)があります。このフォルダを削除してからやり直して下さい");
    }
    // Nothing may have been written through the link into the folder it points to.
    EXPECT_TRUE(fs::is_empty(workdir.dir / "elsewhere"));
}

TEST(StartFailureKind, EveryKindHasItsShortName) {
    const struct {
        start_failure_kind kind;
        const char* name;
    } cases[] = {
        {start_failure_kind::webdriver_error, "WebDriverError"},
        {start_failure_kind::driver_start_error, "DriverStartError"},
        {start_failure_kind::connection_error, "ConnectionError"},
        {start_failure_kind::driver_manager_error, "DriverManagerError"},
        {start_failure_kind::tls_error, "TLSError"},
        {start_failure_kind::profile_in_use, "ProfileInUse"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(start_failure_kind_name(c.kind), c.name);
}
