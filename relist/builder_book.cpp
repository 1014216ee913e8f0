#include "relist/builder.h"

#include "base/job_end.h"
#include "base/paths.h"
#include "base/status.h"
#include "book/listing_book.h"

#include <filesystem>

namespace {

const char* const glb_unreadable_title =
    "取得失敗(商品タイトルに不正な文字列がある可能性があります)";

void write_row(long long number, const kept_item& item, const std::string& build_time,
               const std::string& marker) {
    echo("CSV書き込み中:" + item.pid);
    if (append_plain_line(glb_shuppin_path, builder_row(number, item, build_time, marker)))
        return;
    kept_item retitled = item;
    retitled.title = glb_unreadable_title;
    if (!append_plain_line(glb_shuppin_path, builder_row(number, retitled, build_time, marker)))
        job_fail("shuppin.csvに書き込めませんでした:" + item.pid);
}

} // namespace

void book_write_new_items(const std::vector<kept_item>& items, long long first_number,
                          const std::string& build_time) {
    std::error_code error;
    long long number = first_number;
    if (std::filesystem::exists(fs_path(glb_shuppin_path), error)) {
        echo("ファイルが存在するため追記します");
        const csv_read_result book = read_csv(glb_shuppin_path);
        if (!book.ok)
            job_fail(read_failure_text(book));
        user_sleep();
        for (const kept_item& item : items)
            write_row(number++, item, build_time, relisting_marker(book.records, item.pid));
    } else {
        echo("ファイルが存在しないため新規作成します");
        user_sleep();
        if (!append_plain_line(glb_shuppin_path, book_header))
            job_fail("shuppin.csvを作成できませんでした");
        for (const kept_item& item : items)
            write_row(number++, item, build_time, "初回取り込みデータ");
    }
}
