// Keeping the browser profile: a full backup of it, and putting the backup back.
#include "browser/session.h"

#include "base/job_end.h"
#include "base/paths.h"
#include "base/status.h"

#include <filesystem>

namespace {

namespace fs = std::filesystem;

// A folder that cannot be removed or copied ends the calling operation with a message,
// rather than escaping as an exception that nothing catches.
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

// Chrome's lock files are symbolic links: copied as links, never followed.
void copy_folder(const std::string& from, const std::string& to) {
    folder_step("フォルダのコピー", [&] {
        fs::copy(fs_path(from), fs_path(to),
                 fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    });
}

bool folder_exists(const std::string& dir) {
    std::error_code ec;
    return fs::is_directory(fs_path(dir), ec);
}

} // namespace

bool profile_backup_exists() {
    return folder_exists(glb_cpro_backup_path);
}

void profile_backup() {
    echo("Chrome設定保存処理開始します");
    if (profile_backup_exists())
        remove_folder(glb_cpro_backup_path);
    if (folder_exists(glb_cpro_path))
        copy_folder(glb_cpro_path, glb_cpro_backup_path);
    echo("Chrome設定保存処理が完了しました");
}

void profile_replace(const std::string& dirname) {
    echo("Chrome設定の復元処理開始します");
    const std::string profile = glb_root_path + "/" + dirname;
    if (folder_exists(profile) && profile_backup_exists()) {
        echo("Chrome設定を復元中");
        user_sleep();
        remove_folder(profile);
        user_sleep();
        copy_folder(glb_cpro_backup_path, profile);
        echo("Chrome設定を復元しました");
        user_sleep();
    }
    echo("Chrome設定の復元処理が完了しました");
}
