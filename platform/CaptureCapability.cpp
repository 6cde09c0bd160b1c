/*
 * Decides whether the program can open its capture socket, so the user is told how to grant that
 * only when it cannot. The answer comes from a probe installed through SetCaptureCapabilityProbe,
 * or else from running as root or from the capability attribute on the program file, read with
 * getxattr.
 */
#include "CaptureCapability.h"

#include <linux/capability.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <climits>
#include <cstring>

namespace {

std::function<bool()>& Probe()
{
    // Function-local static: empty until a probe is set, and shared by every later call to
    // MayCapture.
    static std::function<bool()> probe;
    return probe;
}

bool MayCapture()
{
    if (Probe())
        return Probe()();
    return geteuid() == 0 || FileHasCaptureCapability(ProgramPath());
}

} // namespace

bool FileHasCaptureCapability(const std::string& path)
{
    vfs_ns_cap_data data{};
    const ssize_t read = getxattr(path.c_str(), "security.capability", &data, sizeof data);
    // A failed read (-1), or fewer bytes than the leading magic word, counts as no capability.
    if (read < static_cast<ssize_t>(sizeof(uint32_t)))
        return false;
    const size_t size = static_cast<size_t>(read);
    const uint32_t revision = data.magic_etc & VFS_CAP_REVISION_MASK;
    // A revision is only believed when the attribute has at least that revision's full size, so
    // the permitted word read below was really filled in.
    const bool known = (revision == VFS_CAP_REVISION_2 && size >= XATTR_CAPS_SZ_2) ||
                       (revision == VFS_CAP_REVISION_3 && size >= XATTR_CAPS_SZ_3) ||
                       (revision == VFS_CAP_REVISION_1 && size >= XATTR_CAPS_SZ_1);
    if (!known)
        return false;
    // CAP_NET_RAW (13) lies in the first 32-bit word of every revision.
    return (data.data[0].permitted & (1u << CAP_NET_RAW)) != 0;
}

std::string ProgramPath()
{
    char buffer[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    // When the link cannot be read or is empty, the hint names the bare program name instead.
    if (n <= 0)
        return "gavelstrand";
    return std::string(buffer, static_cast<size_t>(n));
}

QString CaptureCapabilityHint(CaptureAlert alert)
{
    if (alert != CaptureAlert::NoSocket || MayCapture())
        return {};
    return QStringLiteral(
               "To count traffic the program needs the capture capability: "
               "sudo setcap cap_net_raw,cap_bpf+ep %1 (or install the gavelstrand package).")
        .arg(QString::fromStdString(ProgramPath()));
}

void SetCaptureCapabilityProbe(std::function<bool()> probe)
{
    Probe() = std::move(probe);
}
