/*
 * Cuts an interface's connection through NetworkManager on the system bus with a chain of
 * asynchronous D-Bus calls, each started from the previous call's reply, and restores it with one
 * ActivateConnection call. The cut steps share one CutConnection through a shared pointer: each
 * step fills a field, and the last step hands a copy to done. A failure at any required step calls
 * done with an empty CutConnection and the error text, and ends the chain. Call is the one funnel
 * for every request: a missing bus, an error reply or a success each become a single call of its
 * continuation.
 */
#include "NetworkBrake.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

#include <memory>

namespace {

const QString kService = QStringLiteral("org.freedesktop.NetworkManager");
const QString kPath = QStringLiteral("/org/freedesktop/NetworkManager");
const QString kInterface = QStringLiteral("org.freedesktop.NetworkManager");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");

// One asynchronous call; then gets the reply or the error text, once.
void Call(const QDBusMessage& message, int timeoutMs, QObject* context,
          std::function<void(const QDBusMessage& reply, const QString& error)> then)
{
    // NetworkManager is a system service, so the session bus would not reach it.
    QDBusConnection bus = QDBusConnection::systemBus();
    // No pending call can be made without a connection, so the continuation runs at once, inside
    // Cut or Restore, with an empty message and an error text that adds the bus's own reason when
    // it has one.
    if (!bus.isConnected()) {
        const QString why = bus.lastError().message();
        then({}, QStringLiteral("시스템 버스에 닿지 못했습니다") +
                     (why.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(why)));
        return;
    }
    // The watcher is a child of context and context is the receiver of the connection, so
    // destroying the brake deletes any pending watchers and drops their continuations with them.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(message, timeoutMs), context);
    QObject::connect(
        watcher, &QDBusPendingCallWatcher::finished, context, [watcher, then = std::move(then)] {
            // The watcher is emitting finished at this point, so it is deleted later from the
            // event loop; its reply is still read just below.
            watcher->deleteLater();
            const QDBusMessage reply = watcher->reply();
            // Two well-known D-Bus error names get fixed texts; any other error keeps the bus's
            // message, or its error name when that message is empty.
            if (reply.type() == QDBusMessage::ErrorMessage) {
                QString text = reply.errorMessage();
                if (reply.errorName() == QLatin1String("org.freedesktop.DBus.Error."
                                                       "ServiceUnknown"))
                    text = QStringLiteral("NetworkManager가 없습니다");
                else if (reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.NoReply"))
                    text = QStringLiteral("NetworkManager가 답하지 않습니다");
                else if (text.isEmpty())
                    text = reply.errorName();
                // The empty message goes with a non-empty error, so callers look at the error
                // first.
                then({}, text);
                return;
            }
            then(reply, {});
        });
}

// Builds a Properties.Get(interface, name) call to NetworkManager's service for the object at
// path.
QDBusMessage GetProperty(const QString& path, const QString& interface, const QString& name)
{
    QDBusMessage m = QDBusMessage::createMethodCall(kService, path, kProperties, "Get");
    m << interface << name;
    return m;
}

// The value of a Properties.Get reply.
QVariant PropertyValue(const QDBusMessage& reply)
{
    // A reply without arguments gives an invalid QVariant, which ObjectPathOf and toString both
    // turn into an empty string.
    if (reply.arguments().isEmpty())
        return {};
    // Properties.Get answers with a D-Bus variant, so the value is unwrapped from QDBusVariant.
    return reply.arguments().first().value<QDBusVariant>().variant();
}

// Object paths come as QDBusObjectPath; any other value falls back to its string form, which is
// empty for an invalid QVariant.
QString ObjectPathOf(const QVariant& value)
{
    if (value.canConvert<QDBusObjectPath>())
        return value.value<QDBusObjectPath>().path();
    return value.toString();
}

} // namespace

CNetworkManagerBrake::CNetworkManagerBrake(int timeoutMs, QObject* pParent)
    : QObject(pParent), m_timeoutMs(timeoutMs)
{
}

void CNetworkManagerBrake::Cut(const QString& interfaceName, CutDone done)
{
    // The record must outlive Cut's return and be reached from every nested callback; each lambda
    // holds its own copy of the pointer.
    auto cut = std::make_shared<CutConnection>();
    cut->interfaceName = interfaceName;
    // Every failure reports an empty CutConnection, so a caller never gets a half-filled one.
    auto fail = [done](const QString& error) { done({}, error); };
    const int timeout = m_timeoutMs;

    QDBusMessage byIface =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, "GetDeviceByIpIface");
    byIface << interfaceName;
    Call(byIface, timeout, this,
         [this, cut, done, fail, timeout](const QDBusMessage& reply, const QString& error) {
             // A success reply with no arguments names no device and is handled like an error.
             if (!error.isEmpty() || reply.arguments().isEmpty())
                 return fail(error.isEmpty() ? QStringLiteral("장치를 찾지 못했습니다") : error);
             cut->device = ObjectPathOf(reply.arguments().first());
             Call(GetProperty(cut->device, kInterface + ".Device", "ActiveConnection"), timeout,
                  this, [this, cut, done, fail, timeout](const QDBusMessage& r, const QString& e) {
                      if (!e.isEmpty())
                          return fail(e);
                      cut->activeConnection = ObjectPathOf(PropertyValue(r));
                      // Both an empty string and the root path "/" are taken to mean that the
                      // device has no active connection.
                      if (cut->activeConnection.isEmpty() || cut->activeConnection == "/")
                          return fail(
                              QStringLiteral("%1에 켜진 연결이 없습니다").arg(cut->interfaceName));
                      // The settings connection is fetched because Restore needs it, and the
                      // active connection object is gone once deactivated.
                      Call(GetProperty(cut->activeConnection, kInterface + ".Connection.Active",
                                       "Connection"),
                           timeout, this,
                           [this, cut, done, fail, timeout](const QDBusMessage& r2,
                                                            const QString& e2) {
                               if (!e2.isEmpty())
                                   return fail(e2);
                               cut->connection = ObjectPathOf(PropertyValue(r2));
                               Call(GetProperty(cut->activeConnection,
                                                kInterface + ".Connection.Active", "Id"),
                                    timeout, this,
                                    [this, cut, done, fail, timeout](const QDBusMessage& r3,
                                                                     const QString& e3) {
                                        // The name only tells the user: not needed.
                                        if (e3.isEmpty())
                                            cut->id = PropertyValue(r3).toString();
                                        // The active connection's path goes as an object path
                                        // argument; only whether this call succeeds matters, so
                                        // its reply is not read.
                                        QDBusMessage off = QDBusMessage::createMethodCall(
                                            kService, kPath, kInterface, "DeactivateConnection");
                                        off << QVariant::fromValue(
                                            QDBusObjectPath(cut->activeConnection));
                                        Call(off, timeout, this,
                                             [cut, done, fail](const QDBusMessage&,
                                                               const QString& e4) {
                                                 if (!e4.isEmpty())
                                                     return fail(e4);
                                                 // done gets a copy of the record with interface,
                                                 // active connection, settings connection, device
                                                 // and, when it could be read, the name.
                                                 done(*cut, {});
                                             });
                                    });
                           });
                  });
         });
}

void CNetworkManagerBrake::Restore(const CutConnection& cut, RestoreDone done)
{
    QDBusMessage on =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, "ActivateConnection");
    // An object path cannot be empty on D-Bus, so empty fields are sent as "/"; the third argument
    // is always "/".
    on << QVariant::fromValue(QDBusObjectPath(cut.connection.isEmpty() ? "/" : cut.connection))
       << QVariant::fromValue(QDBusObjectPath(cut.device.isEmpty() ? "/" : cut.device))
       << QVariant::fromValue(QDBusObjectPath("/"));
    // An empty error means NetworkManager accepted the activation.
    Call(on, m_timeoutMs, this, [done](const QDBusMessage&, const QString& error) { done(error); });
}
