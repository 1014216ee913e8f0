#pragma once
// The desktop delivery of the seller's notices (base/notice.h): a message of the system
// tray icon, where the desktop has a tray; the status line shows every notice anyway.
class QWidget;

// Installs the delivery for the window's lifetime: a tray icon that goes with the window,
// and no delivery once the window is gone. Call on the GUI thread.
void notice_tray_install(QWidget* window);
