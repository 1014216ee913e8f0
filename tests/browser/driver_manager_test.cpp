// The driver manager: a driver on the PATH of the installed Chrome's major version, else a
// download from a local stand-in for the Chrome for Testing endpoints, kept under
// drivers/ and reused later without the network.
#include <gtest/gtest.h>
#include <httplib.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <regex>
#include <thread>

#include "base/config.h"
#include "base/paths.h"
#include "browser/child_process.h"
#include "browser/driver_manager.h"
#include "tests/browser/test_env.h"
#include "tests/browser/zip_writer.h"
#include "tests/support/saved_values.h"
#include "tests/support/workdir.h"

namespace {

namespace fs = std::filesystem;

// Chrome for Testing on 127.0.0.1: serves index and archive, counting the requests.
struct cft_server {
    httplib::Server server;
    std::thread thread;
    int port = 0;
    // The handlers read index and archive when a request comes, so a test can change what is
    // served while the server runs. Neither is locked: tests assign them between calls to
    // driver_manager_install, not during one.
    std::string index;
    std::string archive;
    // Atomic because the server's threads count while the test's thread reads.
    std::atomic<int> requests{0};

    cft_server() {
        server.Get("/latest-patch-versions-per-build-with-downloads.json",
                   [this](const httplib::Request&, httplib::Response& res) {
                       // Counted before the index is looked at, so a request answered with 404
                       // counts too.
                       ++requests;
                       if (index.empty())
                           res.status = 404;
                       else
                           res.set_content(index, "application/json");
                   });
        server.Get("/chromedriver-linux64.zip",
                   [this](const httplib::Request&, httplib::Response& res) {
                       ++requests;
                       res.set_content(archive, "application/zip");
                   });
        port = server.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { server.listen_after_bind(); });
        while (!server.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~cft_server() {
        // stop makes the listening thread return. It must be joined before the members go, as
        // destroying a joinable std::thread ends the program.
        server.stop();
        thread.join();
    }
    std::string url(const std::string& path = "") const {
        return "http://127.0.0.1:" + std::to_string(port) + path;
    }
};

// Binary, so that the driver's bytes compare exactly. A file that cannot be opened gives an empty
// string, not an error.
std::string file_text(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string index_json(const std::string& build, const std::string& version,
                       const std::string& url) {
    // A braced list becomes a JSON object when each of its elements is a pair that starts with a
    // string, and an array otherwise; the extra braces around the platform entries make those
    // arrays. The Chrome entry and the win64 driver point to a host that cannot resolve, so
    // choosing the wrong product or platform fails.
    nlohmann::json builds = {
        {build,
         {{"version", version},
          {"revision", "1217362"},
          {"downloads",
           {{"chrome", {{{"platform", "linux64"}, {"url", "https://example.invalid/chrome.zip"}}}},
            {"chromedriver",
             {{{"platform", "win64"}, {"url", "https://example.invalid/chromedriver-win64.zip"}},
              {{"platform", "linux64"}, {"url", url}}}}}}}}};
    return nlohmann::json{{"timestamp", "2024-01-01T00:00:00.000Z"}, {"builds", builds}}.dump();
}

// Every file under root, as relative paths.
std::vector<std::string> files_under(const fs::path& root) {
    std::vector<std::string> found;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (!e.is_directory())
            found.push_back(fs::relative(e.path(), root).generic_string());
    // Directory iteration has no fixed order, so the paths are sorted to compare with a literal
    // list. Empty folders do not appear in it, and a root that does not exist throws.
    std::sort(found.begin(), found.end());
    return found;
}

class DriverManager : public testing::Test {
  protected:
    // Declared first, as empty_dir is built from it and the PATH in turn from empty_dir.
    scoped_workdir workdir;
    cft_server cft;
    fs::path empty_dir = workdir.dir / "empty_path";
    // PATH holds one empty folder, so a chromedriver installed on the machine cannot be found and
    // the tests start from the download.
    scoped_env path{"PATH", empty_dir.string()};
    scoped_env standin_version{"ZANOKI_STANDIN_VERSION", "120.0.6099.5"};
    // Constructed before SetUp overwrites both globals.
    saved_values<std::string, std::string> saved{glb_cft_url, glb_chrome_version_fixed};
    std::string driver_bytes = file_text(standin_driver());

    void SetUp() override {
        startup_create_folders();
        fs::create_directories(empty_dir);
        glb_cft_url = cft.url();
        // Chrome's 120.0.6099.109 and the driver's 120.0.6099.71 share the build 120.0.6099 and
        // differ in the last part, so a lookup by the full version would find nothing.
        glb_chrome_version_fixed = "120.0.6099.109";
        cft.index = index_json("120.0.6099", "120.0.6099.71", cft.url("/chromedriver-linux64.zip"));
        // The two text files beside the driver let the first test show that the driver alone is
        // kept.
        cft.archive =
            zip_bytes({{"chromedriver-linux64/LICENSE.chromedriver", "license"},
                       {"chromedriver-linux64/THIRD_PARTY_NOTICES.chromedriver", "notices"},
                       {"chromedriver-linux64/chromedriver", driver_bytes}});
    }
};

} // namespace

TEST_F(DriverManager, DownloadsTheMatchingBuildAndThenWorksOffline) {
    const driver_lookup first = driver_manager_install(glb_drivers_path);
    ASSERT_EQ(first.failure, "");
    const fs::path expected = fs::path(glb_drivers_path) / "120.0.6099.71" / "chromedriver";
    EXPECT_EQ(first.path, expected);
    // One request for the index and one for the archive.
    EXPECT_EQ(cft.requests, 2);
    EXPECT_EQ(files_under(glb_drivers_path),
              std::vector<std::string>{"120.0.6099.71/chromedriver"});
    EXPECT_EQ(file_text(first.path), driver_bytes);
    const auto printed = child_output(first.path, {"--version"});
    ASSERT_TRUE(printed);
    EXPECT_EQ(printed->rfind("ChromeDriver 120.0.6099.5", 0), 0u) << *printed;

    // Offline now: the kept driver is used without asking the network.
    cft.index.clear();
    const driver_lookup second = driver_manager_install(glb_drivers_path);
    EXPECT_EQ(second.failure, "");
    EXPECT_EQ(second.path, expected);
    // Still 2: asking for the index again would have made it 3, even though the answer is now a
    // 404.
    EXPECT_EQ(cft.requests, 2);
}

// Each update's download keeps the new driver and the newest one before it; what is no
// driver version folder stays.
TEST_F(DriverManager, ADownloadKeepsTheDriverBeforeItAndRemovesOlderOnes) {
    for (const char* old : {"9.0.0.1", "118.0.5993.70", "119.0.6045.105", "notes"}) {
        fs::create_directories(fs::path(glb_drivers_path) / old);
        std::ofstream(fs::path(glb_drivers_path) / old / "chromedriver") << "old";
    }
    ASSERT_EQ(driver_manager_install(glb_drivers_path).failure, "");
    EXPECT_EQ(files_under(glb_drivers_path),
              (std::vector<std::string>{"119.0.6045.105/chromedriver", "120.0.6099.71/chromedriver",
                                        "notes/chromedriver"}));
}

TEST_F(DriverManager, UsesADriverOnThePathOnlyOfTheSameMajorVersion) {
    copy_executable(standin_driver(), empty_dir / "chromedriver");
    const driver_lookup same_major = driver_manager_install(glb_drivers_path);
    EXPECT_EQ(same_major.path, empty_dir / "chromedriver");
    EXPECT_EQ(cft.requests, 0);

    // The same file on the PATH now reports major version 119 against Chrome's 120, so it is
    // passed over and the index and the archive are fetched.
    scoped_env older{"ZANOKI_STANDIN_VERSION", "119.0.6045.105"};
    const driver_lookup other_major = driver_manager_install(glb_drivers_path);
    EXPECT_EQ(other_major.path, fs::path(glb_drivers_path) / "120.0.6099.71" / "chromedriver");
    EXPECT_EQ(cft.requests, 2);
}

TEST_F(DriverManager, EveryDownloadFailureIsAFailureAndWritesNoDriver) {
    const std::string zip_url = cft.url("/chromedriver-linux64.zip");
    const struct {
        const char* what;
        std::string index;
        std::string archive;
        // The start of the expected message. Some messages go on after the colon with details that
        // the table leaves out.
        const char* failure;
    } cases[] = {
        {"no such build", index_json("119.0.6045", "119.0.6045.105", zip_url), cft.archive,
         "Chrome 120.0.6099.109 に合うChromeDriverがChrome for Testingにありません"},
        {"version that climbs out of drivers/",
         index_json("120.0.6099", "../../../120.0.6099.1", zip_url), cft.archive,
         "Chrome for Testingのバージョン表記が不正です: ../../../120.0.6099.1"},
        {"plain http to another machine",
         index_json("120.0.6099", "120.0.6099.71", "http://192.0.2.1/x.zip"), cft.archive,
         "ChromeDriverをダウンロードできません: https以外のURLです: http://192.0.2.1/x.zip"},
        {"archive holding the driver only under climbing names", cft.index,
         zip_bytes({{"../chromedriver", "evil"},
                    {"chromedriver-linux64/../../chromedriver", "evil"},
                    {"chromedriver-linux64/LICENSE.chromedriver", "license"}}),
         "ダウンロードしたzipにchromedriverがありません: "},
        {"damaged archive", cft.index, cft.archive.substr(0, cft.archive.size() - 30),
         "ダウンロードしたzipにchromedriverがありません: "},
        {"archive whose driver unpacks past any driver's size", cft.index,
         zip_bytes({{"chromedriver-linux64/chromedriver", std::string((64u << 20) + 1, '\0')}}),
         "ダウンロードしたzipのchromedriverが大きすぎます: "},
        {"no index", "", cft.archive, "Chrome for Testingに接続できません: "},
    };
    // The table holds its own copies of the strings, so serving one case does not alter the next.
    // In the damaged archive the last 30 bytes are cut off, and with them the end record that a
    // zip reader looks for first. The oversized driver is 67108865 zero bytes, one more than 64
    // MiB, which compress to a small download.
    for (const auto& c : cases) {
        cft.index = c.index;
        cft.archive = c.archive;
        const driver_lookup found = driver_manager_install(glb_drivers_path);
        EXPECT_EQ(found.path, fs::path()) << c.what;
        // rfind with position 0 can match only at the start, so this tests for a prefix.
        EXPECT_EQ(found.failure.rfind(c.failure, 0), 0u) << c.what << ": " << found.failure;
        // Checked after each case, as a driver left behind could be reused by the next one and
        // hide its failure.
        EXPECT_EQ(files_under(workdir.dir / "zanoki_datas" / "drivers"), std::vector<std::string>{})
            << c.what;
        // This folder is the PATH, so a driver that escaped into it could be picked up by later
        // cases.
        EXPECT_EQ(files_under(workdir.dir / "empty_path"), std::vector<std::string>{}) << c.what;
    }
}

TEST_F(DriverManager, ReadsTheInstalledChromesVersion) {
    // With no fixed version set, the version has to come from the Chrome on the machine.
    glb_chrome_version_fixed.clear();
    // The fixture's PATH is an empty folder, where no Chrome could be found.
    scoped_env system_path{"PATH", "/usr/local/bin:/usr/bin:/bin"};
    const auto version = chrome_version_installed();
    ASSERT_TRUE(version) << "needs Chromium installed";
    // regex_match takes the whole string, so text around the four numbers, such as a product name
    // or a line end, fails.
    EXPECT_TRUE(std::regex_match(*version, std::regex(R"(\d+\.\d+\.\d+\.\d+)"))) << *version;
    // Naming the binary outright must give the same version as the search did, which assumes that
    // the search finds this same Chromium.
    scoped_env binary{"ZANOKI_CHROME_BINARY", "/usr/bin/chromium"};
    EXPECT_EQ(chrome_version_installed(), version);
}
