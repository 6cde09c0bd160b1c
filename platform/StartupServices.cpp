/*
 * Startup services on the real system: the version comes from QueryKernelMajor, and each marker
 * question goes to one SingleInstanceMarker kept for the object's life, whose descriptors keep the
 * marker held.
 */
#include "StartupServices.h"

#include "ShowRequests.h"
#include "SystemVersion.h"

SystemStartupServices::SystemStartupServices(const QString& markerName) : m_markerName(markerName)
{
}

bool SystemStartupServices::QueryVersion(unsigned& major)
{
    return QueryKernelMajor(major);
}

bool SystemStartupServices::InstanceExists()
{
    // Testing and taking the marker are one step with flock: the first try
    // already holds it when nobody else does.
    if (m_marker.state() == SingleInstanceMarker::State::None)
        m_marker.TryAcquire(m_markerName);
    return m_marker.state() == SingleInstanceMarker::State::HeldElsewhere;
}

bool SystemStartupServices::CreateInstanceMarker()
{
    // TryAcquire returns at once when the marker is already held, so the caller's repeated tries
    // take no second lock.
    return m_marker.TryAcquire(m_markerName) == SingleInstanceMarker::State::Held;
}

bool SystemStartupServices::AskRunningCopyToShow()
{
    return m_marker.AskHolderToShow(ShowRequestListener::kAnswerTimeoutMs);
}

int SystemStartupServices::ShowRequestSocket()
{
    return m_marker.requestSocket();
}

QByteArray SystemStartupServices::AskRunningCopy(const QByteArray& request)
{
    return m_marker.AskHolder(request, ShowRequestListener::kAnswerTimeoutMs);
}
