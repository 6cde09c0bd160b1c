#pragma once

#include <string>
#include <sys/types.h>

// The user who started the program as root through sudo or pkexec: after the
// capture socket is open the program goes back to being that user.
struct InvokingUser
{
    enum class Kind
    {
        None,    // no invoking user named (or it was root itself)
        User,    // uid, gid (and name, home when the password database knows them)
        Invalid, // named, but unusable: problem says why
    };
    Kind kind = Kind::None;
    uid_t uid = 0;
    gid_t gid = 0;
    std::string name;
    std::string home;
    std::string problem;
};

// From SUDO_UID and SUDO_GID, or else PKEXEC_UID with the primary group from
// the password database (also used when SUDO_GID is missing).
InvokingUser FindInvokingUser();
