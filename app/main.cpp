// ザノキ: start-up, the main window and its event loop.
#include "app/jobs.h"
#include "app/window.h"
#include "base/paths.h"
#include "base/settings.h"
#include "base/status.h"

#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
    paths_fix();
    startup_create_files();
    const settings s = settings_read();
    win_title_default = window_title_for(s);

    QApplication app(argc, argv);
    auto window = window_build(
        s, {.mercari_check = command_mercari_check, .mercari_auto = command_mercari_auto});
    echo("ツールを起動しました");
    window->show();
    const int status = app.exec();

    jobs_shutdown();
    return status;
}
