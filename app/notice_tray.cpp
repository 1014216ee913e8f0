#include "app/notice_tray.h"

#include "base/notice.h"

#include <QApplication>
#include <QMetaObject>
#include <QSystemTrayIcon>
#include <QWidget>

void notice_tray_install(QWidget* window) {
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        notice_install({});
        return;
    }
    // No parent: a widget deletes its children before it says it is destroyed, and the
    // icon must outlive the delivery that queues to it.
    auto* tray = new QSystemTrayIcon(QApplication::windowIcon());
    tray->setToolTip(window->windowTitle());
    tray->show();
    // The job thread never touches the icon: each notice is queued to the GUI thread.
    notice_install([tray](const std::string& text) {
        QMetaObject::invokeMethod(
            tray,
            [tray, message = QString::fromStdString(text)] {
                tray->showMessage(QStringLiteral("ザノキ"), message, QSystemTrayIcon::Warning);
            },
            Qt::QueuedConnection);
    });
    // Once the delivery is removed no thread queues to the icon any more; what was queued
    // goes with it.
    QObject::connect(window, &QObject::destroyed, [tray] {
        notice_install({});
        delete tray;
    });
}
