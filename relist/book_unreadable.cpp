/*
 * Tries a full read of the listing book, then the history, and words the hold, resume and refusal
 * messages around the failure.
 */
#include "relist/book_unreadable.h"

#include "base/paths.h"
#include "book/listing_book.h"

#include <filesystem>

namespace {

std::optional<unreadable_file> unreadable(const std::string& path) {
    std::error_code error;
    // A missing file is no trouble; a failed check also answers false here instead of throwing.
    if (!std::filesystem::exists(fs_path(path), error))
        return std::nullopt;
    const csv_read_result read = read_csv(path);
    if (read.ok)
        return std::nullopt;
    return unreadable_file{read.file_name, read_failure_text(read)};
}

} // namespace

std::optional<unreadable_file> seller_files_unreadable() {
    // The history is not read until the book reads, so two bad files are named in turn.
    if (auto book = unreadable(glb_shuppin_path))
        return book;
    return unreadable(glb_history_path);
}

std::string book_unreadable_hold_text(const std::string& why) {
    return why + "\n表計算ソフトでその文字を直して保存して下さい。読み込めるまで自動出品を止めて"
                 "待機します(1分ごとに確認します)";
}

std::string book_readable_again_text(const std::string& file_name) {
    return file_name + "を読み込めるようになったため自動出品を再開します";
}

std::string book_unreadable_refusal_text(const std::string& why) {
    return why + "\n表計算ソフトでその文字を直して保存してからやり直して下さい";
}
