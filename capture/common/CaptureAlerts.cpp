/*
 * Turns a capture alert into the fixed text for the user's alert box; only a failed read carries a
 * number, with its error code appended in decimal.
 */
#include "CaptureAlerts.h"

std::string CaptureAlertText(CaptureAlert alert, int error)
{
    switch (alert) {
    case CaptureAlert::NoSocket:
        return "Creation of Socket(SOCK_RAW/IPPROTO_IP) failed";
    case CaptureAlert::NoSocketV6:
        return "Creation of Socket(SOCK_RAW/IPPROTO_IPV6) failed";
    case CaptureAlert::NoInterfaceList:
        return "WSAIoctl(SIO_ADDRESS_LIST_QUERY) failed";
    case CaptureAlert::NoAdapter:
        return "Unable to obtain selected network adapter!";
    case CaptureAlert::BindFailed:
        return "Bind call failed!";
    case CaptureAlert::ReceiveAllFailed:
        return "WSAIoCtl(SIO_RCVALL) failed";
    case CaptureAlert::NotifyFailed:
        return "WSAAsyncSelect failed";
    case CaptureAlert::ReadFailed:
        return "WSARecv failed. Code " + std::to_string(error);
    }
    // A value outside the enumerators falls through to an empty text.
    return {};
}
