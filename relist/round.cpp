#include "relist/round.h"

#include "base/clock.h"
#include "base/job_end.h"
#include "base/paths.h"
#include "base/status.h"
#include "book/listing_book.h"
#include "marketplace/pages.h"
#include "relist/relist_record.h"
#include "relist/relist_rules.h"
#include "relist/setting_number.h"

#include <filesystem>
#include <vector>

namespace {

// The candidates of the book on disk; none when there is no book.
relist_candidates candidates_on_disk() {
    trace("出品CSVデータを読み込みます");
    std::error_code error;
    if (!std::filesystem::exists(fs_path(glb_shuppin_path), error))
        return relist_candidates_of({});
    const csv_read_result book = read_csv(glb_shuppin_path);
    if (!book.ok)
        job_fail(read_failure_text(book));
    return relist_candidates_of(book.records);
}

// The bought product IDs: in round 1 from the in-progress and completed tabs, later
// from the in-progress tab alone.
std::vector<std::string> bought_ids(chrome_session& driver, int round) {
    std::vector<std::string> ids;
    if (round == 1) {
        echo("初回ループ処理のため取引中&売却済データ全てチェックします");
        user_sleep();
        ids = mercari_trading_list(&driver, trading_mode::all);
        trace("取引中+売却済の商品が" + std::to_string(ids.size()) + "件あります");
    } else {
        echo("取引中データをチェックします");
        user_sleep();
        ids = mercari_trading_list(&driver, trading_mode::trading);
        trace("取引中の商品が" + std::to_string(ids.size()) + "件あります");
    }
    user_sleep();
    return ids;
}

// One attempt for the bought listing id of candidate; true when a fresh listing was
// made and recorded.
bool relist_one(chrome_session& driver, const std::string& id, relist_candidate& candidate) {
    std::optional<product_detail> item = mercari_detail_get(id, &driver);
    if (!item) {
        echo("商品ページを読み込めなかったため自動出品に失敗しました:" + id);
        user_sleep();
        return false;
    }
    (*item)["price"] = candidate.price;
    const regist_result listed = mercari_product_regist(*item, &driver);
    if (listed.outcome == regist_outcome::not_submitted && !listed.missing_field.empty()) {
        trace("自動出品設定のない取引中商品:" + id);
        return false;
    }
    // Not confirmed, or stopped before submitting (a photo, a form element or an option
    // missing; the status line has said which): nothing is recorded, and the row still
    // names the bought listing, so a later round tries again.
    if (listed.outcome != regist_outcome::listed) {
        echo("自動出品に失敗しました");
        user_sleep();
        return false;
    }
    // Kept before anything that a closing program could interrupt: from here on the
    // fresh listing must reach the book, or a later round would list the item again.
    const wall_time now = clock_now();
    relist_candidate_change(candidate, listed.product_id, clock_text("%m/%d %H:%M", now));
    const relist_record record{history_record(now, listed.product_id), candidate.row};
    if (!relist_pending_save(record))
        trace("保留中の出品記録を保存できませんでした");
    echo("自動出品が成功しました:" + listed.product_id);
    user_sleep();
    relist_record_until_written(record);
    return true;
}

} // namespace

void user_sleep_shuppin() {
    const long long interval = setting_number("txt_sspan");
    if (interval <= 0) {
        echo("次の出品までの待機無し:" + std::to_string(interval) + "秒");
        return;
    }
    echo("次の出品まで" + std::to_string(interval) + "秒待機します");
    user_sleep();
    for (long long s = 0; s < interval; ++s) {
        echo("次の出品まで" + std::to_string(interval - s) + "秒", 0);
        clock_sleep_seconds(1);
    }
}

int mercari_auto_shuppin(chrome_session& driver, int shuppin_roop_cnt) {
    relist_pending_apply();
    echo("自動出品処理を開始します");
    relist_candidates candidates = candidates_on_disk();
    int successes = 0;
    if (!candidates.empty()) {
        echo("自動出品が有効な商品が" + std::to_string(candidates.size()) + "件あります");
        user_sleep();
        const std::vector<std::string> ids = bought_ids(driver, shuppin_roop_cnt);
        if (ids.empty()) {
            echo("取引中の商品データがありません");
            user_sleep();
        }
        int attempts = 0;
        for (const std::string& id : ids) {
            const auto found = candidates.find(id);
            if (found == candidates.end()) {
                trace("自動出品設定のない取引中商品:" + id);
                continue;
            }
            relist_candidate& candidate = found->second;
            trace("trading_data=>" + candidate.price);
            ++attempts;
            trace("[自動出品" + std::to_string(attempts) + "個目]出品します:" + id + "=>" +
                  std::to_string(candidate.made) + "/" + candidate.price);
            if (attempts > 1)
                user_sleep_shuppin();
            if (relist_one(driver, id, candidate))
                ++successes;
        }
    }
    echo("自動出品処理が完了しました");
    user_sleep();
    return successes;
}
