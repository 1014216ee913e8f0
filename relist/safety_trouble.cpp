/*
 * Turns a failed read or write of the two records that guard against double listing into the
 * message for the seller. The combined check tries both reads before either write test, so an
 * unreadable record is reported ahead of an unwritable one.
 */
#include "relist/safety_trouble.h"

#include "base/paths.h"
#include "book/safety_records.h"
#include "book/write_trouble.h"
#include "relist/relist_record.h"

namespace {

const char* const glb_listing_stopped = "二重出品を防ぐため自動出品を止めています";

// What the seller can do about each record when it cannot be read.
std::string unreadable_advice(const std::string& path) {
    // The pending record holds listings already made, so its advice is to enter them in the book
    // and history before deleting the file.
    if (path == glb_data.relist_pending)
        return "ファイルを元に戻すか、中の出品を出品CSVと出品履歴に記録してから削除して下さい";
    return "ファイルを元に戻すか、記録された商品が出品されていないことを確かめてから削除して下さい";
}

std::optional<std::string> unwritable_now(const std::string& path) {
    const write_trouble trouble = write_trouble_of(path);
    if (trouble == write_trouble::none)
        return std::nullopt;
    return record_unwritable(path, write_trouble_text(path, trouble));
}

} // namespace

std::string record_unreadable(const std::string& path, const std::string& why) {
    // A failed copy changes only the message's ending; the reason and the advice are still shown.
    const std::optional<std::string> copy = keep_unreadable_copy(path);
    return why + "。" + glb_listing_stopped + "\n" + unreadable_advice(path) +
           (copy ? "(写し:" + *copy + ")" : "(写しを作れませんでした)");
}

std::string record_unwritable(const std::string& path, const std::string& why) {
    return path_text(fs_path(path).filename()) + "に書き込めません。" + glb_listing_stopped + "\n" +
           why;
}

std::optional<std::string> safety_records_trouble() {
    if (auto trouble = relist_pending_load().trouble)
        return trouble;
    // This read gives a bare reason, so the message, and with it the copy, is made here.
    const unconfirmed_read unconfirmed = unconfirmed_attempts_read();
    if (unconfirmed.state == record_state::unreadable)
        return record_unreadable(glb_data.relist_unconfirmed, unconfirmed.why);
    if (auto trouble = unwritable_now(glb_data.relist_pending))
        return trouble;
    return unwritable_now(glb_data.relist_unconfirmed);
}
