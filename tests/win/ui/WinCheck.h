#pragma once

// A minimal check for the Win32 tests, which run under wine without a test
// framework: each failed check prints where and what, and the program's exit
// code is the number of failures.

#include <cstdio>
#include <string>

namespace wincheck {
inline int& Failures()
{
    static int failures = 0;
    return failures;
}
inline void Fail(const char* file, int line, const std::string& what)
{
    ++Failures();
    std::fprintf(stderr, "%s:%d: FAIL: %s\n", file, line, what.c_str());
    std::fflush(stderr);
}
} // namespace wincheck

#define CHECK(cond)                                                                                \
    do {                                                                                           \
        if (!(cond))                                                                               \
            wincheck::Fail(__FILE__, __LINE__, #cond);                                             \
    } while (0)

// Like CHECK, with a message built only on failure.
#define CHECK_MSG(cond, msg)                                                                       \
    do {                                                                                           \
        if (!(cond))                                                                               \
            wincheck::Fail(__FILE__, __LINE__, std::string(#cond) + ": " + (msg));                 \
    } while (0)

#define CHECK_EQ(a, b) CHECK_MSG((a) == (b), std::to_string(a) + " != " + std::to_string(b))

inline int CheckResult(const char* name)
{
    std::printf("%s: %d failure(s)\n", name, wincheck::Failures());
    return wincheck::Failures() == 0 ? 0 : 1;
}
