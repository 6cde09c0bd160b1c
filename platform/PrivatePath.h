#pragma once

#include <sys/stat.h>

// Whether a folder or file (as fstat or stat saw it) is this user's alone to
// change: owned by the effective user and writable by nobody else. Returns why
// not, or nullptr when it is.
const char* WhyNotPrivate(const struct stat& st);
