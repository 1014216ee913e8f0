#include "relist/builder.h"

#include "base/clock.h"
#include "base/job_end.h"
#include "base/paths.h"
#include "base/status.h"
#include "book/listing_book.h"
#include "marketplace/login.h"
#include "marketplace/pages.h"
#include "relist/book_unreadable.h"
#include "relist/desktop_open.h"
#include "relist/unconfirmed.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

namespace {

struct book_state {
    bool exists = false;
    std::vector<std::string> known_ids; // col_id of every record, as it stands
    long long line_count = 0;           // records, the header included
};

book_state book_on_disk() {
    book_state state;
    std::error_code error;
    state.exists = std::filesystem::exists(fs_path(glb_shuppin_path), error);
    if (!state.exists)
        return state;
    const csv_read_result read = read_csv(glb_shuppin_path);
    if (!read.ok)
        job_fail(book_unreadable_refusal_text(read_failure_text(read)));
    const csv_records& book = read.records;
    for (const csv_record& record : book)
        if (record.size() > col_id)
            state.known_ids.emplace_back(record[col_id]);
    state.line_count = static_cast<long long>(book.size());
    return state;
}

bool in_book(const book_state& book, const std::string& pid) {
    return std::find(book.known_ids.begin(), book.known_ids.end(), pid) != book.known_ids.end();
}

// The product IDs of the links that the book does not hold.
std::vector<std::string> ids_not_in_book(const std::vector<std::string>& purls,
                                         const book_state& book) {
    std::vector<std::string> ids;
    for (const std::string& url : purls)
        if (const std::string pid = product_id_of(url); !in_book(book, pid))
            ids.push_back(pid);
    return ids;
}

// The listings left out of this build: while a submit is unconfirmed, every listing that
// may be its copy, since the lookup for the copy passes over the listings the book names.
// When the attempts cannot be read, the job ends before anything is added.
std::set<std::string> left_out_while_unconfirmed(const std::vector<std::string>& new_ids) {
    possible_copies copies = unconfirmed_possible_copies(new_ids);
    if (copies.trouble)
        job_fail("前回確認できなかった出品の記録を読み込めないため、出品CSVには何も追加しません"
                 "でした\n" +
                 *copies.trouble);
    return std::move(copies.ids);
}

// Reads the pages of the links whose product IDs the book does not hold, but those left
// out; a product ID met twice keeps its first place and its later reading.
std::vector<kept_item> new_items(const std::vector<std::string>& purls, const book_state& book,
                                 const std::set<std::string>& left_out, chrome_session& driver) {
    std::vector<kept_item> items;
    const std::string total = std::to_string(purls.size());
    for (std::size_t i = 0; i < purls.size(); ++i) {
        const std::string n = std::to_string(i + 1);
        echo("商品詳細データ取得中(" + n + "/" + total + ")");
        const std::string pid = product_id_of(purls[i]);
        if (in_book(book, pid)) {
            echo("既に取込済み(" + n + "/" + total + ")");
            continue;
        }
        if (left_out.contains(pid)) {
            trace("前回確認できなかった出品の確認まで取込を見送ります:" + pid);
            continue;
        }
        const std::optional<product_detail> detail = mercari_detail_get(pid, &driver);
        if (!detail) {
            echo("商品ページを読み込めなかったため取込を見送りました:" + pid);
            continue;
        }
        kept_item item{pid, builder_title(detail->at("title")), detail->at("like"),
                       detail->at("price")};
        trace(n + "=>" + item.title);
        const auto same = std::find_if(items.begin(), items.end(),
                                       [&](const kept_item& k) { return k.pid == pid; });
        if (same != items.end())
            *same = std::move(item);
        else
            items.push_back(std::move(item));
    }
    return items;
}

} // namespace

void mercari_list_create(const std::vector<std::string>& purls) {
    echo("出品用CSVの生成・差分取得を開始します");
    const book_state book = book_on_disk();
    chrome driver = get_chrome("");
    if (!driver)
        job_fail({}); // the start failure is on the status line already
    const std::string build_time = clock_text("%m/%d %H:%M", clock_now());
    const std::set<std::string> left_out = left_out_while_unconfirmed(ids_not_in_book(purls, book));
    const std::vector<kept_item> items = new_items(purls, book, left_out, *driver);
    driver.reset();
    if (items.empty()) {
        echo("追記データが無いため処理を終了しました");
    } else {
        book_write_new_items(items, std::max(book.line_count, 1LL), build_time);
        echo("CSV書き込みが終了しました");
        open_folder(glb_data.absolute);
        echo("出品用CSVの生成が完了しました");
    }
    // Last, so that it is what the seller reads when the job ends.
    if (!left_out.empty())
        echo("前回確認できなかった出品があるため、出品中の商品" + std::to_string(left_out.size()) +
             "件を出品CSVに追加しませんでした\nその出品の確認が済んだ後、次の生成で追加されます");
}

void crecsv_job() {
    book_on_disk(); // a book that does not read is refused before any page is opened
    mercari_list_create(mercari_list().found);
}

void open_folder(const std::string& path) {
    if (!open_local(path))
        echo("フォルダのオープンに失敗しました");
}
