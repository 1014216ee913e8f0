#pragma once
// The checks of the Windows test programs. GoogleTest has no MinGW build on Debian, so
// each program is a plain main: a failed check prints where and what, and the program
// ends with the count of failures as its exit code, which ctest reads.
#include <cstdio>

inline int glb_check_failures = 0;
inline int glb_check_passes = 0;

inline bool check_that(bool ok, const char* what, const char* file, int line) {
    if (ok) {
        ++glb_check_passes;
    } else {
        ++glb_check_failures;
        std::printf("%s:%d: failed: %s\n", file, line, what);
        std::fflush(stdout);
    }
    return ok;
}

// True when the condition holds; prints it when not, and the test goes on.
#define CHECK(condition) check_that(static_cast<bool>(condition), #condition, __FILE__, __LINE__)

// The end of main: the counts, and the failures as the exit code.
inline int check_summary(const char* program) {
    std::printf("%s: %d checks passed, %d failed\n", program, glb_check_passes, glb_check_failures);
    return glb_check_failures;
}
