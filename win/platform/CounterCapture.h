#pragma once

#include "CaptureChoice.h"
#include "CaptureListener.h"
#include "InterfaceTable.h"

#include <map>
#include <set>
#include <vector>

// Counts from the interface's own counters: the way without administrator
// rights. Each Collect reads the watched interface's octets and packets and
// hands what grew since the last reading to the listener, as IP bytes: the
// link header of every packet (Ethernet: 14 bytes) comes off. The counters
// hold IPv4 and IPv6 together and cannot tell them apart, so both are counted
// whatever the protocol choice says.
//
// The front end calls Collect at every tick and just before every change of
// the run state, so each byte is charged under the state it passed in.
//
// Where counting starts on a link: at Open (the start, another choice) from
// its counters then; a link that appears later (or comes back after it was
// gone, or is made anew: another index or link-layer address) from zero, all
// it carries having passed since; one that was there at the last look from
// its counters at that look. A watched link whose counters went back, that
// was made anew, or that a notice saw gone since the last reading, is taken
// from zero: its counters started again. A link that appears under the
// watched one's name is that link made anew: it is watched from then on,
// from zero, in the old LUID's place (wherever the rule chooses the old one).
class CCounterCapture
{
public:
    CCounterCapture(IInterfaceTable& table, ICaptureListener& listener);

    // Chooses the interface under the user's choice ("자동" when it names
    // none) and watches it from now on. Without one it says "Unable to obtain
    // selected network adapter!" once in this choice (not at all when
    // noAdapterTold: the user heard it already) and keeps looking at every
    // Collect.
    void Open(const CaptureChoice& choice, bool noAdapterTold = false);
    void Collect();
    // Interfaces or addresses changed: the choice is made again, and a
    // different interface is watched from its present counters on.
    void OnInterfacesChanged();

    bool Watching() const { return m_luid != 0; }
    const std::string& WatchedName() const { return m_name; }

private:
    void Follow();
    void Follow(const std::vector<WinInterface>& interfaces);
    // A link that appeared since the last look under the watched one's name
    // is that link made anew: wine lists the old LUID on, reading the new
    // link's counters through it.
    bool MadeAnew(const std::vector<WinInterface>& interfaces) const;
    // The watched link was made anew: its LUID stands for the new one from now on.
    void Supersede();
    void Watch(const WinInterface* chosen);
    // Hands over what the watched interface counted since the last reading;
    // false when it is gone.
    bool ChargeGrowth();
    // Keeps which links were there at this look, with their counters.
    void Remember(const std::vector<WinInterface>& interfaces);

    IInterfaceTable& m_table;
    ICaptureListener& m_listener;
    CaptureChoice m_choice;
    uint64_t m_luid = 0;
    uint32_t m_linkHeader = 0;
    std::string m_name;
    InterfaceCounters m_last;
    bool m_toldNoInterface = false;
    bool m_fromNow = false;     // choosing at Open: counting starts at the counters now
    bool m_watchedGone = false; // a look since the last reading found the watched link gone
    std::map<uint64_t, InterfaceCounters> m_lastLook; // links present at the last look
    std::set<uint64_t> m_superseded;                  // LUIDs of links made anew under another LUID
};
