#pragma once

#include "CaptureChoice.h"
#include "CaptureListener.h"
#include "CounterCapture.h"
#include "InterfaceTable.h"
#include "RawCapture.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

// How the traffic is counted.
enum class CaptureMethod
{
    InterfaceCounters, // the interface's own counters: without administrator rights
    RawSockets,        // every datagram through raw sockets: with them
};

// The Windows program's capture. With a raw-socket layer (administrator
// rights) every datagram is read through raw sockets on the chosen
// interface's addresses as soon as an interface qualifies; while none does,
// nothing is counted and it waits. Raw sockets the system refuses on a real
// interface leave the counting to the interface counters for the rest of the
// run, as without the rights: the refused steps go to the log and to the
// About box's note, and only where the counters cannot read the chosen
// interface also to boxes. Which way counts goes to the log; waiting is
// told to the listener as an empty interface name, and the first time in a
// choice also as "Unable to obtain selected network adapter!".
class CWinCapture
{
public:
    using Log = std::function<void(const std::string& line)>;

    // sockets: the raw-socket layer, or nullptr where raw sockets cannot be
    // had (no administrator rights, Winsock did not start). The table, the
    // layer and the listener outlive the capture.
    CWinCapture(IInterfaceTable& table, IRawSocketLayer* sockets, ICaptureListener& listener,
                Log log);

    // Starts counting on the interface the user's choice names ("자동" when
    // it names none).
    void Start(const CaptureChoice& choice);
    // The user chose another interface.
    void SetChoice(const CaptureChoice& choice);
    // At every tick and just before every change of the run state.
    void Collect();
    // The system said interfaces or addresses changed.
    void OnInterfacesChanged();
    // A datagram waits on a raw socket.
    void OnSocketRead(IRawSocketLayer::Socket socket);

    // Why raw sockets do not count although the rights were there (the steps
    // the system refused), for the About box; empty when nothing was refused.
    std::string RawSocketNote() const;

    // With raw sockets, each datagram counted also goes to attribution
    // (which outlives the capture).
    void SetAttribution(CAppAttribution* attribution)
    {
        if (m_raw)
            m_raw->SetAttribution(attribution);
    }
    CaptureMethod Method() const
    {
        return m_useRaw ? CaptureMethod::RawSockets : CaptureMethod::InterfaceCounters;
    }

private:
    // Raw sockets on the chosen interface, or waiting while there is none.
    void FollowWithRawSockets();
    void WaitForInterface();
    void CountWithCounters();

    IInterfaceTable& m_table;
    ICaptureListener& m_listener;
    Log m_log;
    CaptureChoice m_choice;
    CCounterCapture m_counters;
    std::unique_ptr<CRawCapture> m_raw; // with a socket layer only
    bool m_useRaw = false;
    bool m_waiting = false;                // raw sockets, no interface yet
    bool m_toldNoAdapter = false;          // in this choice
    bool m_toldRawSockets = false;         // in this run
    std::vector<IpAddress> m_rawAddresses; // where the open sockets are bound
    std::string m_refusal;                 // the refused steps, when raw sockets were refused
};
