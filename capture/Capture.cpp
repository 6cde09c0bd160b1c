#include "Capture.h"

#include <cstdio>

namespace {
const char* const kSocketFailed = "Creation of Socket(SOCK_RAW/IPPROTO_IP) failed";
const char* const kNoAdapter = "Unable to obtain selected network adapter!";
const char* const kBindFailed = "Bind call failed!";
const char* const kReceiveAllFailed = "WSAIoCtl(SIO_RCVALL) failed";
const char* const kRegisterFailed = "WSAAsyncSelect failed";
} // namespace

CCapture::CCapture(std::unique_ptr<ICaptureBackend> backend, AlertFn alert)
    : m_backend(std::move(backend)), m_alert(std::move(alert))
{
}

CCapture::~CCapture()
{
    Close();
}

int CCapture::OpenCapture(int index, const std::function<bool(int fd)>& registerNotifications)
{
    CAdapterQuery query;

    // A socket that cannot go on is closed at once: it would only take up a
    // ring and a file descriptor for the rest of the program's life.
    auto fail = [this](const char* text) {
        m_backend->Close();
        m_alert(text, true);
        return -1;
    };

    if (!m_backend->CreateSocket())
        return fail(kSocketFailed);

    in_addr address{};
    if (query.GetAdapterAddress(*m_backend, address, index, m_alert) != 0)
        return fail(kNoAdapter);
    if (!m_backend->Bind(address))
        return fail(kBindFailed);
    if (!m_backend->EnableReceiveAll())
        return fail(kReceiveAllFailed);

    m_bOpen = true;
    if (!registerNotifications(m_backend->Fd()))
        m_alert(kRegisterFailed, true);
    return 0;
}

void CCapture::OnSocketRead(const ICaptureBackend::DeliverFn& deliver)
{
    if (!m_bOpen)
        return;
    // The backend has finished with its ring before it reports an error, so a
    // read nested in the alert's event loop starts from a consistent state.
    const int error = m_backend->ReadWaiting(deliver);
    if (error != 0) {
        char text[64];
        std::snprintf(text, sizeof text, "WSARecv failed. Code %d", error);
        m_alert(text, true);
    }
}

void CCapture::Close()
{
    if (m_backend)
        m_backend->Close();
    m_bOpen = false;
}
