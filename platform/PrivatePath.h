#pragma once

#include <sys/stat.h>

// Whether a folder or file (as fstat or stat saw it) is this user's alone to
// change: owned by the effective user and writable by nobody else. Returns why
// not, or nullptr when it is.
const char* WhyNotPrivate(const struct stat& st);

// Whether a kept file (as fstat or lstat saw it) is one the program may read
// or write: a regular file of the effective user's. Returns why not, or
// nullptr when it is.
const char* WhyNotKeptFile(const struct stat& st);
