/*
 * Applies two ownership rules to stat results and returns the reason for the first check that
 * fails.
 */
#include "PrivatePath.h"

#include <unistd.h>

const char* WhyNotPrivate(const struct stat& st)
{
    if (st.st_uid != ::geteuid())
        return "belongs to another user";
    if (st.st_mode & (S_IWGRP | S_IWOTH))
        return "is writable by other users";
    return nullptr;
}

const char* WhyNotKeptFile(const struct stat& st)
{
    // Only lstat can report a link here, because stat follows it.
    if (S_ISLNK(st.st_mode))
        return "is a symbolic link";
    if (S_ISDIR(st.st_mode))
        return "is a folder";
    if (S_ISFIFO(st.st_mode))
        return "is a FIFO";
    if (!S_ISREG(st.st_mode))
        return "is not a regular file";
    if (st.st_uid != ::geteuid())
        return "belongs to another user";
    return nullptr;
}
