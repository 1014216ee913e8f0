// The output files of the programs the tool starts lie in the data folder's private
// "run" folder, made by exclusive creation: no other local user can plant a link or a
// file where ChromeDriver's or Chrome's output goes.
#include <gtest/gtest.h>

#include <unistd.h>

#include "base/paths.h"
#include "browser/child_process.h"
#include "browser/run_folder.h"
#include "tests/browser/test_env.h"
#include "tests/support/workdir.h"

namespace {

namespace fs = std::filesystem;

struct ChildOutput : testing::Test {
    scoped_workdir workdir;
    ChildOutput() { startup_create_folders(); }
    static fs::perms perms_of(const fs::path& p) {
        return fs::status(p).permissions() & fs::perms::all;
    }
};

} // namespace

TEST_F(ChildOutput, NeverFollowsALinkPlantedInTheSharedTemporaryFolder) {
    // Links where predictable names in the shared temporary folder would be.
    const fs::path victim = workdir.dir / "victim.txt";
    write_bytes(victim, "untouched");
    std::vector<fs::path> planted;
    for (const char* stem : {"output", "chromedriver"})
        for (int n = 1; n <= 300; ++n) {
            const fs::path link = fs::temp_directory_path() /
                                  ("zanoki_" + std::string(stem) + "_" + std::to_string(getpid()) +
                                   "_" + std::to_string(n) + ".txt");
            std::error_code ec;
            fs::create_symlink(victim, link, ec);
            if (!ec)
                planted.push_back(link);
        }
    scoped_env version{"ZANOKI_STANDIN_VERSION", "120.0.6099.5"};
    const auto printed = child_output(standin_driver(), {"--version"});
    for (const auto& link : planted)
        fs::remove(link);

    ASSERT_TRUE(printed);
    EXPECT_EQ(printed->rfind("ChromeDriver 120.0.6099.5", 0), 0u) << *printed;
    EXPECT_EQ(file_bytes(victim), "untouched");
}

TEST_F(ChildOutput, FilesAreMadeAnewInAnOwnerOnlyFolder) {
    const fs::path run = fs::path(glb_root_path) / "run";
    const fs::path file = run_output_file("chromedriver");
    ASSERT_FALSE(file.empty());
    EXPECT_EQ(file.parent_path(), run);
    EXPECT_EQ(perms_of(run), fs::perms::owner_all);
    EXPECT_EQ(fs::symlink_status(file).type(), fs::file_type::regular);
    EXPECT_EQ(perms_of(file), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_NE(run_output_file("chromedriver"), file);

    // A folder opened to others is closed again.
    fs::permissions(run, fs::perms::all);
    EXPECT_FALSE(run_output_file("chromedriver").empty());
    EXPECT_EQ(perms_of(run), fs::perms::owner_all);

    // A link in the folder's place is refused, and nothing is made where it points.
    const fs::path elsewhere = workdir.dir / "elsewhere";
    fs::create_directory(elsewhere);
    fs::remove_all(run);
    fs::create_directory_symlink(elsewhere, run);
    EXPECT_EQ(run_output_file("chromedriver"), fs::path());
    EXPECT_TRUE(fs::is_empty(elsewhere));
}
