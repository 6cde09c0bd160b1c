#pragma once

#include <QObject>
#include <QString>

#include <functional>

// What the brake cut: the connection to bring back with "다시 연결".
struct CutConnection
{
    QString interfaceName;
    QString activeConnection; // the active connection's object path (gone once cut)
    QString connection;       // the settings connection's object path
    QString device;           // the device's object path
    QString id;               // the connection's name for the user ("" if unknown)
};

// Cuts and restores the measured interface's connection. Every call returns
// at once; its answer comes later on the caller's thread, exactly once,
// within the timeout even when nobody answers.
class INetworkBrake
{
public:
    virtual ~INetworkBrake() = default;
    // On success error is empty and cut says what was cut.
    using CutDone = std::function<void(const CutConnection& cut, const QString& error)>;
    using RestoreDone = std::function<void(const QString& error)>;
    virtual void Cut(const QString& interfaceName, CutDone done) = 0;
    virtual void Restore(const CutConnection& cut, RestoreDone done) = 0;
};

// Through NetworkManager on the system bus: GetDeviceByIpIface, the device's
// ActiveConnection, its Connection and Id, then DeactivateConnection; back
// with ActivateConnection (connection, device, "/"). No privilege of its
// own: NetworkManager's polkit rules let the active local user do it.
class CNetworkManagerBrake : public QObject, public INetworkBrake
{
    Q_OBJECT

public:
    explicit CNetworkManagerBrake(int timeoutMs = kDefaultTimeoutMs, QObject* pParent = nullptr);
    void Cut(const QString& interfaceName, CutDone done) override;
    void Restore(const CutConnection& cut, RestoreDone done) override;

    // D-Bus's own default: NetworkManager answers in milliseconds, polkit
    // may take longer.
    static constexpr int kDefaultTimeoutMs = 25000;

private:
    int m_timeoutMs;
};
