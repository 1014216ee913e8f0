#pragma once
// The main window: status line, the five setting fields, the four job buttons, the
// link to the product page and the version label. Built once after the settings are
// read; its widgets are reached by object name.
#include <functional>
#include <memory>
#include <string>

#include "app/job_mode.h"
#include "base/notify_settings.h"
#include "base/settings.h"

class QWidget;

struct window_commands {
    std::function<void()> mercari_check;        // the login check button
    std::function<void(job_mode)> mercari_auto; // the three job buttons
    std::function<void()> open_report;          // the report link below them
    std::function<void()> site_check;           // the page check link beside it
    std::function<void()> notify_saved;         // the phone settings were saved
    // The phone settings dialog's test message (done gets the outcome, on any thread).
    std::function<void(const notify_settings&, std::function<void(const std::string&)> done)>
        notify_test;
};

// Builds the window with s in its fields and the title win_title_default, binds the
// buttons to commands and installs the bridge hooks that reach it from any thread.
std::unique_ptr<QWidget> window_build(const settings& s, window_commands commands);

// Opens url in a new window of the default web browser.
void link_open(const std::string& url);
