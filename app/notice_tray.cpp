#include "app/notice_tray.h"

#include "base/notice.h"

#include <QApplication>
#include <QMetaObject>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QWidget>

void notice_tray_install(QWidget* window) {
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        notice_install({});
        return;
    }
    auto* tray = new QSystemTrayIcon(
        QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning), window);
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
    // Emitted before the window's children go: once the delivery is removed, no thread
    // queues to the icon any more, and what was queued goes with it.
    QObject::connect(window, &QObject::destroyed, [] { notice_install({}); });
}
