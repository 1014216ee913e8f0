// Shows the real window on the X display and saves a picture of the screen to the
// file named on the command line, for a person to look at.
#include "app/window.h"
#include "base/paths.h"
#include "base/settings.h"
#include "base/status.h"

#include <QApplication>
#include <QDir>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

int main(int argc, char** argv) {
    if (argc < 2)
        return 2;
    QApplication app(argc, argv);
    QTemporaryDir work;
    QDir::setCurrent(work.path());
    paths_fix();
    startup_create_folders();
    settings s = settings_read();
    s.account_name = "出品者テスト";
    win_title_default = window_title_for(s);
    auto window = window_build(s, {});
    echo("ツールを起動しました");
    window->move(20, 20);
    window->show();
    const QString out = QString::fromLocal8Bit(argv[1]);
    bool saved = false;
    QTimer::singleShot(1500, [&] {
        saved = app.primaryScreen()->grabWindow(0).save(out);
        app.quit();
    });
    app.exec();
    return saved ? 0 : 1;
}
