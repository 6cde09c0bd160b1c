#pragma once

#include <string>

// Why a capture tells the user it cannot count, on every system. The code is
// what a reaction keys on (the capability hint, for one); the text is what the
// "Alert!" box says.
enum class CaptureAlert
{
    NoSocket,         // the IPv4 capture socket could not be made
    NoSocketV6,       // the IPv6 one
    NoInterfaceList,  // the interface list could not be read
    NoAdapter,        // no interface to watch
    BindFailed,       // the socket could not be tied to the interface
    ReceiveAllFailed, // the socket would not take every datagram
    NotifyFailed,     // the socket is open but nobody is told of a datagram
    ReadFailed,       // a read failed, with its error code
};

// The alert's text; error is the failed read's code and ignored for the others.
std::string CaptureAlertText(CaptureAlert alert, int error = 0);
