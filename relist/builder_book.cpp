/*
 * Appends rows to the listing book by one of two paths: an existing book is read first and
 * supplies each row's marker, while a missing one gets its header and one fixed marker for every
 * row.
 */
#include "relist/builder.h"

#include "base/job_end.h"
#include "base/paths.h"
#include "base/status.h"
#include "book/listing_book.h"
#include "relist/book_unreadable.h"

#include <filesystem>

namespace {

void write_row(long long number, const kept_item& item, const std::string& build_time,
               const std::string& marker) {
    echo("CSV書き込み中:" + item.pid);
    builder_row_append(number, item, build_time, marker);
}

} // namespace

void book_write_new_items(const std::vector<kept_item>& items, long long first_number,
                          const std::string& build_time) {
    std::error_code error;
    long long number = first_number;
    if (std::filesystem::exists(fs_path(glb_shuppin_path), error)) {
        echo("ファイルが存在するため追記します");
        const csv_read_result read = read_csv(glb_shuppin_path);
        // Ends the job before any row is appended, since the markers are looked up in these
        // records.
        if (!read.ok)
            job_fail(book_unreadable_refusal_text(read_failure_text(read)));
        const csv_records& book = read.records;
        user_sleep();
        // With first_number 8, three items get 8, 9 and 10.
        for (const kept_item& item : items)
            write_row(number++, item, build_time, relisting_marker(book, item.pid));
    } else {
        echo("ファイルが存在しないため新規作成します");
        user_sleep();
        // The header must go in before the first row; if it fails, no row is written.
        if (!append_plain_line(glb_shuppin_path, book_header))
            job_fail(file_name_of(glb_shuppin_path) + "を作成できませんでした");
        for (const kept_item& item : items)
            write_row(number++, item, build_time, "初回取り込みデータ");
    }
}
