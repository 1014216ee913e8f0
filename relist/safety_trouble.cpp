/*
 * Builds the seller's messages for a safety record that stops listing, each joining the cause, the
 * notice that listing is stopped and, for unreadable records, advice chosen by path.
 */
#include "relist/safety_trouble.h"

#include "base/paths.h"
#include "book/safety_records.h"

namespace {

const char* const glb_listing_stopped = "二重出品を防ぐため自動出品を止めています";

// What the seller can do about each record when it cannot be read.
std::string unreadable_advice(const std::string& path) {
    if (path == glb_data.relist_pending)
        return "ファイルを元に戻すか、中の出品を出品CSVと出品履歴に記録してから削除して下さい";
    return "ファイルを元に戻すか、記録された商品が出品されていないことを確かめてから削除して下さい";
}

} // namespace

std::string record_unreadable(const std::string& path, const std::string& why) {
    // A failed copy does not hold back the message; its ending then says that none was made.
    const std::optional<std::string> copy = keep_unreadable_copy(path);
    return why + "。" + glb_listing_stopped + "\n" + unreadable_advice(path) +
           (copy ? "(写し:" + *copy + ")" : "(写しを作れませんでした)");
}

std::string record_unwritable(const std::string& path, const std::string& why) {
    // Just the file name is shown here, since why follows with the details.
    return path_text(fs_path(path).filename()) + "に書き込めません。" + glb_listing_stopped + "\n" +
           why;
}
