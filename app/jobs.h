#pragma once
// What the four buttons do. Each command runs off the GUI thread so the status line
// keeps showing what happens; the four job buttons stay disabled from the click until
// the command or its job has ended, and a click meanwhile starts nothing.
#include "app/job_mode.h"

// The login check: opens the my-page on the browser profile and leaves the window to
// the seller, who logs in there by hand when needed.
void command_mercari_check();

// A job command: account check, settings save, then the job of the mode on the job
// thread.
void command_mercari_auto(job_mode mode);

// Reads the seller's display name from the my-page into user_mercari_name.
bool account_check();

// The job thread's body.
void th_mercari_do(job_mode mode);

// The report link: the report written afresh and opened in the default web browser. It
// runs on the GUI thread beside any job, since it only reads what the job writes.
void command_report_open();

// The page check link: made in the relisting loop's own browser when the loop runs (at
// its next chance), in a browser of its own when nothing runs; refused while another job
// runs.
void command_site_check();

// True while a command or job runs.
bool jobs_busy();

// The window is gone: ends the running command or job at its next message, field read
// or wait, waits for it, and ends the login check's browser.
void jobs_shutdown();
