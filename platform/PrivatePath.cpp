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
