// ザノキ: start-up, the main window and its event loop.
#include "app/desktop_opener.h"
#include "app/jobs.h"
#include "app/window.h"
#include "base/data_place.h"
#include "base/paths.h"
#include "base/settings.h"
#include "base/status.h"
#include "book/history.h"
#include "browser/run_folder.h"
#include "marketplace/site_override.h"
#include "relist/desktop_open.h"
#include "relist/notify.h"
#include "relist/relist_record.h"
#include "relist/unconfirmed.h"

#include <QApplication>
#include <QIcon>
#include <QLockFile>
#include <QMessageBox>
#include <QWidget>

#include <filesystem>
#include <iostream>

namespace {

// Start-up cannot go on, and there is no window yet to say why: the seller is told in a
// message box, and on standard error for whoever started it from a console. A platform
// without a screen gets no box, which nobody could close there.
int refuse_start(const std::string& message) {
    std::cerr << message << std::endl;
    if (QGuiApplication::platformName() != QLatin1String("offscreen"))
        QMessageBox::critical(nullptr, QStringLiteral("ザノキ"), QString::fromStdString(message));
    return 1;
}

// What runs ended by force left behind: their programs' output in the run folder, and
// the temporary files of rewrites cut short beside the files rewritten whole. Called
// once this run holds the lock, so that no file of a running copy is touched.
void clear_leftovers_of_ended_runs() {
    run_folder_clear_dead();
    for (const std::string& file :
         {glb_shuppin_path, glb_uinfo_path, glb_data.relist_pending, glb_data.relist_unconfirmed,
          glb_data.relist_served, glb_data.relist_unsold})
        clear_rewrite_leftovers(file);
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    app.setWindowIcon(QIcon(QStringLiteral(":/zanoki.png")));
    paths_fix();
    const std::string folder = path_text(std::filesystem::current_path());
    if (const auto refusal = data_place_refusal(folder))
        return refuse_start(*refusal);
    if (const auto failed = startup_create_files())
        return refuse_start("データフォルダ(zanoki_datas)を作成できないため起動できません\n"
                            "このフォルダに書き込めるか、同じ名前のファイルがないか"
                            "確認して下さい\n" +
                            *failed);
    // One copy per data folder: a second one would fight the first over the browser profile.
    QLockFile lock(QString::fromStdString(glb_data.lock));
    if (!lock.tryLock(0))
        return refuse_start(lock.error() == QLockFile::LockFailedError
                                ? "ザノキはこのフォルダですでに起動しています\n"
                                  "起動中のザノキを使うか、終了してから起動して下さい"
                                : "データフォルダ(zanoki_datas)にロックファイルを作成できない"
                                  "ため起動できません");
    clear_leftovers_of_ended_runs();
    std::string notice;
    const settings s = settings_read(&notice);
    win_title_default = window_title_for(s);

    open_local_install(desktop_open_path);
    auto window = window_build(s, {.mercari_check = command_mercari_check,
                                   .mercari_auto = command_mercari_auto,
                                   .open_report = command_report_open,
                                   .site_check = command_site_check,
                                   .notify_saved = notify_reload,
                                   .notify_test = notify_test});
    echo("ツールを起動しました");
    if (!notice.empty())
        echo(notice);
    if (const auto warning = data_place_warning(folder))
        echo(*warning);
    site_override_load(); // before any job reads a page
    notify_start();       // after the window, whose notices it hears
    window->show();
    const int status = app.exec();

    jobs_shutdown();
    notify_stop();
    return status;
}
