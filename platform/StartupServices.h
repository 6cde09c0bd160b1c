#pragma once

#include "SingleInstance.h"

#include <QString>

// What start-up asks of the system, step by step, so that each refusal can be
// injected in tests.
class IStartupServices
{
public:
    virtual ~IStartupServices() = default;
    // The system's major version.
    virtual bool QueryVersion(unsigned& major) = 0;
    // Another copy holds the single-instance marker.
    virtual bool InstanceExists() = 0;
    // Takes the marker; the caller tries up to 5 times.
    virtual bool CreateInstanceMarker() = 0;
    // Asks the copy that holds the marker to show its strip; true when it
    // answered that it did.
    virtual bool AskRunningCopyToShow() = 0;
    // The listening socket on which later copies ask this one to show its
    // strip (the services keep it), -1 when there is none.
    virtual int ShowRequestSocket() = 0;
    // Sends the copy that holds the marker a request line and returns its
    // answer line, empty when none came (see AskRunningCopy).
    virtual QByteArray AskRunningCopy(const QByteArray& /*request*/) { return {}; }
};

// The real services: uname for the version, and
// a SingleInstanceMarker that stays held for the life of this object.
class SystemStartupServices : public IStartupServices
{
public:
    explicit SystemStartupServices(const QString& markerName = QStringLiteral("Gavelstrand"));

    bool QueryVersion(unsigned& major) override;
    bool InstanceExists() override;
    bool CreateInstanceMarker() override;
    bool AskRunningCopyToShow() override;
    int ShowRequestSocket() override;
    QByteArray AskRunningCopy(const QByteArray& request) override;

    const SingleInstanceMarker& marker() const { return m_marker; }

private:
    QString m_markerName;
    SingleInstanceMarker m_marker;
};
