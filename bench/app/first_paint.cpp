// Time from process start to the first drawn main window, for the start-up benchmark.
// "zanoki": the tool's own start-up (paths, folders, settings, the window and its
// start-up message); "anchor": a bare QApplication showing an empty QWidget.
#include "app/window.h"
#include "base/paths.h"
#include "base/settings.h"
#include "base/status.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

#include <chrono>
#include <cstdio>
#include <cstring>

namespace {

const auto process_start = std::chrono::steady_clock::now();

// Quits the application at the window's first paint and prints how long it took.
struct first_paint_watch : QObject {
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint && !seen) {
            seen = true;
            auto ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() -
                                                                process_start);
            std::printf("first_paint_ms %.2f\n", ms.count());
            QMetaObject::invokeMethod(qApp, &QApplication::quit, Qt::QueuedConnection);
        }
        return false;
    }
    bool seen = false;
};

} // namespace

int main(int argc, char** argv) {
    const bool anchor = argc > 1 && std::strcmp(argv[1], "anchor") == 0;
    QApplication app(argc, argv);
    std::unique_ptr<QWidget> window;
    if (anchor) {
        window = std::make_unique<QWidget>();
        window->resize(380, 480);
    } else {
        paths_fix();
        startup_create_folders();
        const settings s = settings_read();
        win_title_default = window_title_for(s);
        window = window_build(s, {});
        echo("ツールを起動しました");
    }
    first_paint_watch watch;
    window->installEventFilter(&watch);
    window->show();
    return app.exec();
}
