/*
 * Finds the part of a screen that a sway or i3 bar leaves free, by asking the compositor over its
 * IPC socket. CompositorUsableArea connects to the socket named in the environment and sends
 * get_outputs and then get_workspaces through Ask. Both JSON replies go to UsableAreaFromReplies,
 * which picks the output holding the screen's origin and that output's workspace rectangle.
 * LogicalUsableArea then converts the result to logical pixels. Any failure along the way yields
 * no area.
 */
#include "CompositorBars.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtGlobal>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Missing or non-numeric fields read as zero, so a malformed rectangle comes out empty.
QRect RectOf(const QJsonValue& value)
{
    const QJsonObject r = value.toObject();
    return QRect(r.value(QLatin1String("x")).toInt(), r.value(QLatin1String("y")).toInt(),
                 r.value(QLatin1String("width")).toInt(), r.value(QLatin1String("height")).toInt());
}

// The IPC's message: a magic word, the payload's length and the type, both
// 32-bit in the machine's order, then the payload.
constexpr char kMagic[] = {'i', '3', '-', 'i', 'p', 'c'};
// A reply carries the type of its request back, and Ask checks it against the one sent.
constexpr uint32_t kGetWorkspaces = 1;
constexpr uint32_t kGetOutputs = 3;
// A reply larger than this is not one we asked for.
constexpr uint32_t kLargestReply = 4u << 20;

bool WriteAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        // MSG_NOSIGNAL: a compositor that closed the socket makes send return an error instead of
        // raising SIGPIPE, which would end the program.
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

bool ReadAll(int fd, char* data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::recv(fd, data, size, 0);
        // Zero means the peer closed before the whole header or payload arrived; a timeout from
        // SO_RCVTIMEO also ends here, as -1.
        if (n <= 0)
            return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

std::optional<QByteArray> Ask(int fd, uint32_t type)
{
    // The request has an empty payload, so this 14-byte header is the whole message; the same
    // buffer then receives the reply's header.
    char header[sizeof kMagic + 8];
    std::memcpy(header, kMagic, sizeof kMagic);
    const uint32_t empty = 0;
    std::memcpy(header + sizeof kMagic, &empty, 4);
    std::memcpy(header + sizeof kMagic + 4, &type, 4);
    if (!WriteAll(fd, header, sizeof header) || !ReadAll(fd, header, sizeof header) ||
        std::memcmp(header, kMagic, sizeof kMagic) != 0)
        return std::nullopt;
    uint32_t length = 0, replyType = 0;
    std::memcpy(&length, header + sizeof kMagic, 4);
    std::memcpy(&replyType, header + sizeof kMagic + 4, 4);
    // A reply to some other request, or one over the 4 MiB bound, is refused instead of read.
    if (replyType != type || length > kLargestReply)
        return std::nullopt;
    // The length was checked against the 4 MiB bound, so the conversion to int cannot overflow.
    QByteArray payload(int(length), Qt::Uninitialized);
    if (!ReadAll(fd, payload.data(), length))
        return std::nullopt;
    return payload;
}

} // namespace

std::optional<QRect> UsableAreaFromReplies(const QByteArray& outputs, const QByteArray& workspaces,
                                           const QPoint& nativeOrigin)
{
    QString outputName, workspaceName;
    QRect outputRect;
    for (const QJsonValue& value : QJsonDocument::fromJson(outputs).array()) {
        const QJsonObject output = value.toObject();
        const QRect rect = RectOf(output.value(QLatin1String("rect")));
        // An output without an "active" field counts as active, and the first output containing
        // the origin wins.
        if (output.value(QLatin1String("active")).toBool(true) && rect.contains(nativeOrigin)) {
            outputName = output.value(QLatin1String("name")).toString();
            workspaceName = output.value(QLatin1String("current_workspace")).toString();
            outputRect = rect;
            break;
        }
    }
    if (outputName.isEmpty())
        return std::nullopt;
    for (const QJsonValue& value : QJsonDocument::fromJson(workspaces).array()) {
        const QJsonObject workspace = value.toObject();
        if (workspace.value(QLatin1String("output")).toString() != outputName)
            continue;
        // The output's visible workspace, or any of the output's when it names none.
        if (!workspaceName.isEmpty() &&
            workspace.value(QLatin1String("name")).toString() != workspaceName)
            continue;
        // Intersecting with the output cuts off any part of the workspace past it. The result is
        // made relative to the output's top-left: a workspace at (1920, 30) sized 1920x1050 on an
        // output at (1920, 0) gives (0, 30) with the same size.
        const QRect usable = RectOf(workspace.value(QLatin1String("rect"))) & outputRect;
        if (usable.isEmpty())
            return std::nullopt;
        return usable.translated(-outputRect.topLeft());
    }
    return std::nullopt;
}

ScreenRect LogicalUsableArea(const QRect& usable, qreal ratio)
{
    // A zero or negative ratio would give meaningless divisions, so it counts as 1.
    if (ratio <= 0)
        ratio = 1;
    const int right = usable.x() + usable.width();
    const int bottom = usable.y() + usable.height();
    // Left and top round up while right and bottom round down, so the logical area never reaches
    // into a bar. At ratio 1.5, a free span from y 45 to 1080 gives 30 to 720, and a top edge at y
    // 31 gives 21 (20.67 rounded up).
    return ScreenRect{int(std::ceil(usable.x() / ratio)), int(std::ceil(usable.y() / ratio)),
                      int(std::floor(right / ratio)), int(std::floor(bottom / ratio))};
}

std::optional<ScreenRect> CompositorUsableArea(const QPoint& nativeOrigin, qreal ratio)
{
    QByteArray path = qgetenv("SWAYSOCK");
    if (path.isEmpty())
        path = qgetenv("I3SOCK");
    sockaddr_un address{};
    // The path must leave room for a terminating zero, which the zero-initialised address
    // supplies.
    if (path.isEmpty() || size_t(path.size()) >= sizeof address.sun_path)
        return std::nullopt;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));

    // SOCK_CLOEXEC keeps the socket out of any program this process starts.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return std::nullopt;
    // A compositor that hangs must not hold up the strip.
    const timeval second{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &second, sizeof second);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &second, sizeof second);
    std::optional<ScreenRect> usable;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
        const std::optional<QByteArray> outputs = Ask(fd, kGetOutputs);
        // Workspaces are asked for only after the outputs answered, on the same connection.
        const std::optional<QByteArray> workspaces =
            outputs ? Ask(fd, kGetWorkspaces) : std::nullopt;
        const std::optional<QRect> area =
            workspaces ? UsableAreaFromReplies(*outputs, *workspaces, nativeOrigin) : std::nullopt;
        if (area)
            usable = LogicalUsableArea(*area, ratio);
    }
    ::close(fd);
    return usable;
}
