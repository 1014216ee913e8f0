// Keeping the browser profile: a full backup of it, and putting the backup back. Both
// copy into a folder beside their target and swap the copy in only once it is whole, so
// a copy that fails or is cut short by the closing program leaves the target as it was:
// the seller always has a whole profile, and a backup is always a whole one.
#include "browser/session.h"

#include "base/job_end.h"
#include "base/paths.h"
#include "base/status.h"

#include <filesystem>

namespace {

namespace fs = std::filesystem;

// A folder that cannot be removed, copied or renamed ends the calling operation with a
// message, rather than escaping as an exception that nothing catches.
template <typename Step> void folder_step(const std::string& what, Step step) {
    try {
        step();
    } catch (const fs::filesystem_error& e) {
        job_fail("[エラー]" + what + "に失敗しました\n" + e.what());
    }
}

void remove_folder(const std::string& dir) {
    folder_step("フォルダの削除", [&] { fs::remove_all(fs_path(dir)); });
}

bool folder_exists(const std::string& dir) {
    std::error_code ec;
    return fs::is_directory(fs_path(dir), ec);
}

// A copy made beside the folder it is to replace. Unless it was swapped in, it is removed
// when it goes out of scope, whether the copy failed or the job ended meanwhile.
struct folder_copy {
    std::string path;
    bool swapped = false;

    explicit folder_copy(std::string beside) : path(std::move(beside) + ".partial") {}
    ~folder_copy() {
        std::error_code ignored;
        if (!swapped)
            fs::remove_all(fs_path(path), ignored);
    }
    folder_copy(const folder_copy&) = delete;
    folder_copy& operator=(const folder_copy&) = delete;
};

// Copies from whole into copy, after clearing what an earlier run may have left there.
// Chrome's lock files are symbolic links: copied as links, never followed.
void copy_whole(const std::string& from, folder_copy& copy) {
    remove_folder(copy.path);
    folder_step("フォルダのコピー", [&] {
        fs::copy(fs_path(from), fs_path(copy.path),
                 fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    });
}

// Puts the whole copy in place of to: to steps aside, the copy takes its name, and the
// old folder goes. Nothing here can end the job between the two renames; should the
// second fail, to comes back.
void swap_in(folder_copy& copy, const std::string& to) {
    const std::string old = to + ".old";
    remove_folder(old);
    folder_step("フォルダの入れ替え", [&] {
        if (folder_exists(to))
            fs::rename(fs_path(to), fs_path(old));
        try {
            fs::rename(fs_path(copy.path), fs_path(to));
        } catch (const fs::filesystem_error&) {
            std::error_code ignored;
            fs::rename(fs_path(old), fs_path(to), ignored);
            throw;
        }
    });
    copy.swapped = true;
    std::error_code left_for_the_next_swap;
    fs::remove_all(fs_path(old), left_for_the_next_swap);
}

} // namespace

bool profile_backup_exists() {
    return folder_exists(glb_cpro_backup_path);
}

void profile_backup() {
    echo("Chrome設定保存処理開始します");
    if (folder_exists(glb_cpro_path)) {
        folder_copy copy(glb_cpro_backup_path);
        copy_whole(glb_cpro_path, copy);
        swap_in(copy, glb_cpro_backup_path);
    } else if (profile_backup_exists()) {
        remove_folder(glb_cpro_backup_path); // no profile: nothing to keep
    }
    echo("Chrome設定保存処理が完了しました");
}

void profile_replace() {
    echo("Chrome設定の復元処理開始します");
    const std::string& profile = glb_cpro_path;
    if (folder_exists(profile) && profile_backup_exists()) {
        echo("Chrome設定を復元中");
        user_sleep();
        folder_copy copy(profile);
        copy_whole(glb_cpro_backup_path, copy);
        user_sleep();
        swap_in(copy, profile);
        echo("Chrome設定を復元しました");
        user_sleep();
    }
    echo("Chrome設定の復元処理が完了しました");
}
