#pragma once
#include <string>

// Ends the running job. Thrown by a failure that no step handles, or by a status
// message, field read or wait once the window is closing; caught only at the top of
// the job thread.
struct job_end {
    std::string message; // shown on the status line; empty when the program is closing
};

[[noreturn]] inline void job_fail(std::string message) {
    throw job_end{std::move(message)};
}
