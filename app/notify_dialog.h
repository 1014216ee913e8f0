#pragma once
// The "通知設定" dialog: the settings of notify.txt, one field each, the secrets masked;
// "保存" writes the file (readable by the seller alone) and "テスト送信" sends one
// message on the channels as typed.
#include "base/notify_settings.h"

#include <functional>
#include <string>

class QWidget;

struct notify_dialog_commands {
    std::function<void()> saved; // notify.txt was written anew
    // Sends a test message with the settings as typed; done gets the outcome in words,
    // on any thread.
    std::function<void(const notify_settings&, std::function<void(const std::string&)> done)> test;
};

// Opens the dialog over parent, filled from notify.txt; it goes when closed.
void notify_dialog_open(QWidget* parent, const notify_dialog_commands& commands);
