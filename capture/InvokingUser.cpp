/*
 * Works out which non-root user started the program through sudo or pkexec, from environment
 * variables and the password database. ParseId turns decimal text into an id, Invalid wraps a
 * problem text, and FindInvokingUser combines them: SUDO_UID wins over PKEXEC_UID, and the group
 * comes from SUDO_GID or else the password entry.
 */
#include "InvokingUser.h"

#include <cerrno>
#include <cstdlib>
#include <limits>
#include <optional>
#include <pwd.h>

namespace {

// A plain decimal id. (uid_t)-1 means "no change" to the kernel, never an id.
std::optional<unsigned long> ParseId(const char* text)
{
    // A leading digit is required, so a sign or whitespace that strtoul would accept is refused.
    if (!text || *text < '0' || *text > '9')
        return std::nullopt;
    errno = 0;
    char* end = nullptr;
    const unsigned long value = std::strtoul(text, &end, 10);
    // Rejects (uid_t)-1 and larger values, e.g. "4294967295" with a 32-bit uid_t.
    if (errno != 0 || *end != '\0' || value >= std::numeric_limits<uid_t>::max())
        return std::nullopt;
    return value;
}

InvokingUser Invalid(std::string problem)
{
    InvokingUser user;
    user.kind = InvokingUser::Kind::Invalid;
    user.problem = std::move(problem);
    return user;
}

} // namespace

InvokingUser FindInvokingUser()
{
    const char* uidVariable = "SUDO_UID";
    const char* uidText = std::getenv(uidVariable);
    // SUDO_GID counts only alongside SUDO_UID, never for a PKEXEC_UID run.
    const char* gidText = uidText ? std::getenv("SUDO_GID") : nullptr;
    if (!uidText) {
        uidVariable = "PKEXEC_UID";
        uidText = std::getenv(uidVariable);
    }
    if (!uidText)
        return {};

    const std::optional<unsigned long> uid = ParseId(uidText);
    if (!uid)
        return Invalid(std::string(uidVariable) + " is not a user id: \"" + uidText + "\"");
    // Root invoking it counts as no invoking user.
    if (*uid == 0)
        return {};

    InvokingUser user;
    user.kind = InvokingUser::Kind::User;
    user.uid = static_cast<uid_t>(*uid);
    const passwd* entry = getpwuid(user.uid);
    if (entry) {
        user.name = entry->pw_name;
        user.home = entry->pw_dir;
    }
    if (gidText) {
        const std::optional<unsigned long> gid = ParseId(gidText);
        if (!gid)
            return Invalid(std::string("SUDO_GID is not a group id: \"") + gidText + "\"");
        user.gid = static_cast<gid_t>(*gid);
    } else if (entry) {
        user.gid = entry->pw_gid;
    } else {
        return Invalid("user " + std::to_string(user.uid) +
                       " has no entry in the password database, so its group is unknown");
    }
    return user;
}
