#include "Capture.h"

#include "CaptureAlerts.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

CCapture::CCapture(std::unique_ptr<ICaptureBackend> backend, AlertFn alert)
    : m_backend(std::move(backend)), m_alert(std::move(alert))
{
}

CCapture::~CCapture()
{
    Close();
}

int CCapture::OpenCapture(const CaptureChoice& choice, const RegisterFn& registerFn)
{
    m_choice = choice;
    // A socket that cannot go on is closed at once: it would only take up a
    // ring and a file descriptor for the rest of the program's life.
    auto fail = [this](CaptureAlert alert) {
        Close();
        Alert(alert, true);
        return -1;
    };

    if (!m_backend->CreateSocket())
        return fail(CaptureAlert::NoSocket);

    std::vector<NetInterface> interfaces;
    if (!m_backend->QueryInterfaces(interfaces)) {
        Alert(CaptureAlert::NoInterfaceList, false);
        return fail(CaptureAlert::NoAdapter);
    }
    const NetInterface* target = ChooseInterface(interfaces, m_choice);
    if (target && !m_backend->Bind(target->index))
        return fail(CaptureAlert::BindFailed);
    if (!m_backend->EnableReceiveAll())
        return fail(CaptureAlert::ReceiveAllFailed);

    m_bOpen = true;
    if (target)
        Remember(*target);
    if (!registerFn(m_backend->Fd(), Watch::Datagrams))
        Alert(CaptureAlert::NotifyFailed, true);
    const int changeFd = m_backend->ChangeFd();
    if (changeFd < 0 || !registerFn(changeFd, Watch::Interfaces))
        std::fprintf(stderr, "gavelstrand: interface changes cannot be watched; "
                             "the capture stays on its first interface\n");
    if (target)
        return 0;
    // Said once; from now on the capture waits for an interface to appear.
    std::fprintf(stderr, "gavelstrand: waiting for a network interface; "
                         "nothing is counted meanwhile\n");
    Alert(CaptureAlert::NoAdapter, true);
    return -1;
}

void CCapture::OnSocketRead(const ICaptureBackend::DeliverFn& deliver)
{
    if (!m_bOpen)
        return;
    // The backend has finished with its ring before it reports an error, so a
    // read nested in the alert's event loop starts from a consistent state.
    const int error = m_backend->ReadWaiting(
        m_bDiscarding ? ICaptureBackend::DeliverFn([](auto&&...) {}) : deliver);
    if (error != 0)
        Alert(CaptureAlert::ReadFailed, true, error);
}

void CCapture::Alert(CaptureAlert alert, bool ownedByMeterWindow, int error)
{
    m_alert(alert, CaptureAlertText(alert, error), ownedByMeterWindow);
}

void CCapture::OnInterfacesChanged()
{
    if (!m_bOpen)
        return;
    m_backend->DrainChanges();
    std::vector<NetInterface> interfaces;
    if (!m_backend->QueryInterfaces(interfaces)) {
        std::fprintf(stderr, "gavelstrand: the interface list cannot be read\n");
        return;
    }
    Follow(ChooseInterface(interfaces, m_choice), interfaces);
}

void CCapture::SetChoice(const CaptureChoice& choice)
{
    m_choice = choice;
    OnInterfacesChanged();
}

void CCapture::Remember(const NetInterface& bound)
{
    m_bDiscarding = false;
    m_boundIndex = bound.index;
    m_boundName = bound.name;
    m_localAddress = FirstIpv4Text(bound);
    std::fprintf(stderr, "gavelstrand: measuring interface %s\n", bound.name.c_str());
}

void CCapture::Follow(const NetInterface* target, const std::vector<NetInterface>& interfaces)
{
    if (!target) {
        // The chosen interface that is only down, or between addresses, keeps
        // its binding: the kernel delivers nothing from a device that is down
        // and resumes the moment it is up again. Anything else (renamed, gone,
        // another one chosen) leaves nothing to measure.
        for (const NetInterface& i : interfaces) {
            if (i.index == m_boundIndex &&
                (m_choice.strInterface.empty() || m_choice.strInterface == i.name))
                return;
        }
        if (m_boundIndex != 0)
            Detach();
        return;
    }
    if (target->index == m_boundIndex) {
        m_localAddress = FirstIpv4Text(*target);
        return;
    }
    if (!m_backend->Bind(target->index)) {
        // It may have gone again already; the next change tries once more.
        std::fprintf(stderr, "gavelstrand: cannot watch interface %s\n", target->name.c_str());
        Detach();
        return;
    }
    Remember(*target);
}

void CCapture::Detach()
{
    m_boundIndex = 0;
    m_boundName.clear();
    m_localAddress.clear();
    if (m_backend->Bind(0)) {
        std::fprintf(stderr, "gavelstrand: waiting for a network interface; "
                             "nothing is counted meanwhile\n");
        return;
    }
    // A socket that cannot be detached would count whatever it is still tied
    // to: what it reads is dropped until an interface is bound again.
    std::fprintf(stderr,
                 "gavelstrand: the capture cannot be detached (%s); what it reads is "
                 "dropped until an interface is chosen\n",
                 std::strerror(errno));
    m_bDiscarding = true;
}

std::vector<std::string> CCapture::InterfaceNames()
{
    std::vector<NetInterface> interfaces;
    std::vector<std::string> names;
    if (m_bOpen && m_backend->QueryInterfaces(interfaces)) {
        for (const NetInterface& i : interfaces) {
            if (!i.loopback)
                names.push_back(i.name);
        }
    }
    return names;
}

void CCapture::Close()
{
    if (m_backend)
        m_backend->Close();
    m_bOpen = false;
    m_bDiscarding = false;
    m_boundIndex = 0;
    m_boundName.clear();
}
