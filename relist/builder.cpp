#include "relist/builder.h"

#include "base/clock.h"
#include "base/job_end.h"
#include "base/paths.h"
#include "base/status.h"
#include "book/listing_book.h"
#include "marketplace/login.h"
#include "marketplace/pages.h"
#include "relist/desktop_open.h"

#include <algorithm>
#include <filesystem>
#include <map>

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
    const csv_records book = read_csv_or_end(glb_shuppin_path);
    for (const csv_record& record : book)
        if (record.size() > col_id)
            state.known_ids.push_back(record[col_id]);
    state.line_count = static_cast<long long>(book.size());
    return state;
}

// Reads the pages of the links whose product IDs the book does not hold; a product ID
// met twice keeps its first place and its later reading.
std::vector<kept_item> new_items(const std::vector<std::string>& purls, const book_state& book,
                                 chrome_session& driver) {
    std::vector<kept_item> items;
    const std::string total = std::to_string(purls.size());
    for (std::size_t i = 0; i < purls.size(); ++i) {
        const std::string n = std::to_string(i + 1);
        echo("商品詳細データ取得中(" + n + "/" + total + ")");
        const std::string pid = product_id_of(purls[i]);
        if (std::find(book.known_ids.begin(), book.known_ids.end(), pid) != book.known_ids.end()) {
            echo("既に取込済み(" + n + "/" + total + ")");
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
    chrome driver = get_chrome("");
    if (!driver)
        job_fail({}); // the start failure is on the status line already
    const std::string build_time = clock_text("%m/%d %H:%M", clock_now());
    const book_state book = book_on_disk();
    const std::vector<kept_item> items = new_items(purls, book, *driver);
    driver.reset();
    if (items.empty()) {
        echo("追記データが無いため処理を終了しました");
        return;
    }
    book_write_new_items(items, std::max(book.line_count, 1LL), build_time);
    echo("CSV書き込みが終了しました");
    open_folder(glb_data.absolute);
    echo("出品用CSVの生成が完了しました");
}

void crecsv_job() {
    mercari_list_create(mercari_list());
}

void open_folder(const std::string& path) {
    if (!open_local(path))
        echo("フォルダのオープンに失敗しました");
}
