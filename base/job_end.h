#pragma once
#include <string>

// What ended a job: most failures end it for good; a failure of the browser (a command
// that Chrome or ChromeDriver did not answer, or answered with an error) leaves the
// relisting loop free to end that browser and go on with a new one.
enum class job_end_cause { failure, browser };

// Ends the running job. Thrown by a failure that no step handles, or by a status
// message, field read or wait once the window is closing; caught only at the top of
// the job thread, and for a browser failure by the relisting loop.
struct job_end {
    std::string message; // shown on the status line; empty when the program is closing
    job_end_cause cause = job_end_cause::failure;
};

[[noreturn]] inline void job_fail(std::string message) {
    throw job_end{std::move(message)};
}

// A failure of the browser's own work, not of the job's.
[[noreturn]] inline void job_fail_browser(std::string message) {
    throw job_end{std::move(message), job_end_cause::browser};
}
