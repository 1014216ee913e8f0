#include "base/notice.h"

#include "base/status.h"

#include <mutex>
#include <set>

namespace {

// Held while delivering, so that a delivery being replaced is never still running.
std::mutex glb_notice_mutex;
std::function<void(const std::string&)> glb_notice_deliver;
std::set<notice_cause> glb_notice_raised;
std::function<void(const notice_change&)> glb_notice_listen;

} // namespace

void notice_raise(notice_cause cause, const std::string& text) {
    echo(text);
    std::lock_guard lock(glb_notice_mutex);
    if (!glb_notice_raised.insert(cause).second)
        return;
    if (glb_notice_deliver)
        glb_notice_deliver(text);
    if (glb_notice_listen)
        glb_notice_listen({cause, true, text});
}

void notice_clear(notice_cause cause, const std::string& words) {
    std::lock_guard lock(glb_notice_mutex);
    if (glb_notice_raised.erase(cause) && glb_notice_listen)
        glb_notice_listen({cause, false, words.empty() ? notice_end_words(cause) : words});
}

void notice_listen(std::function<void(const notice_change&)> listen) {
    std::lock_guard lock(glb_notice_mutex);
    glb_notice_listen = std::move(listen);
}

std::string notice_end_words(notice_cause cause) {
    switch (cause) {
    case notice_cause::listing_refused:
        return "出品制限のお知らせが消えたため自動出品を再開しました";
    case notice_cause::login_lost:
        return "ログインを確認しました。自動出品を再開しました";
    case notice_cause::failures_in_row:
        return "出品に成功しました。続けて失敗していた出品は元に戻りました";
    case notice_cause::file_held:
        return "ファイルが閉じられたため記録を書き込みました";
    case notice_cause::safety_records:
        return "出品の記録ファイルを読み書きできるようになったため自動出品を再開しました";
    case notice_cause::book_unreadable:
        return "出品CSVと出品履歴を読み込めるようになったため自動出品を再開しました";
    case notice_cause::delete_failed:
        return "古い出品を削除しました(削除できなかった出品は解消しました)";
    case notice_cause::job_ended:
        return "新しい処理を開始しました(止まっていた処理は解消しました)";
    default: // a cause without words of its own
        return "解消しました";
    }
}

void notice_install(std::function<void(const std::string& text)> deliver) {
    std::lock_guard lock(glb_notice_mutex);
    glb_notice_deliver = std::move(deliver);
    glb_notice_raised.clear();
}
