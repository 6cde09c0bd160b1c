#include "FlowTable.h"

#include <bpf/bpf.h>
#include <bpf/libbpf.h>
#include <dirent.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>

namespace {

// One CPU's traffic of a flow, as the program keeps it.
struct FlowCounts
{
    uint64_t bytesIn;
    uint64_t datagramsIn;
    uint64_t bytesOut;
    uint64_t datagramsOut;
};

// One CPU's value of a flow's entry.
struct FlowValue
{
    FlowCounts traffic;
    uint64_t born; // 0: that CPU never used the entry
};
static_assert(sizeof(FlowValue) == 40, "the program's flow value");

// A key as the program keeps it: the packet's bytes from the source address
// on (IPv4: addresses and ports in the first 12 bytes, the rest zero; IPv6:
// addresses and ports), its protocol and version.
struct ProgramFlowKey
{
    uint8_t packet[36];
    uint8_t protocol;
    uint8_t ipv6;
    uint8_t unused[2];
};
static_assert(sizeof(ProgramFlowKey) == 40, "the program's flow key");

// One CPU's slot as the program keeps it: a run of one flow not yet handed
// over to its entry. done and started differ when the copy met a hand-over.
struct FlowSlot
{
    uint64_t done;
    ProgramFlowKey key;
    FlowCounts traffic;
    uint64_t born;
    uint64_t started;
};
static_assert(sizeof(FlowSlot) == 96, "the program's flow slot");
constexpr uint32_t kFlowSlots = 8; // FLOW_SLOTS of the program

// A flow's id is the bytes of its key: the program's own (ProgramFlowKey) or
// the oriented one (KernelFlowKey).
template <class Key> FlowId IdOf(const Key& key)
{
    static_assert(sizeof key <= sizeof(FlowId), "a key fits an id");
    FlowId id{};
    std::memcpy(id.data(), &key, sizeof key);
    return id;
}

template <class Key> Key KeyOf(const FlowId& id)
{
    Key key{};
    std::memcpy(&key, id.data(), sizeof key);
    return key;
}

void AddTo(AppAmount& to, const AppAmount& amount)
{
    to.bytes += amount.bytes;
    to.datagrams += amount.datagrams;
}

// The key with addresses and ports in their fields, source first.
KernelFlowKey Unpacked(const ProgramFlowKey& raw)
{
    KernelFlowKey key{};
    const size_t address = raw.ipv6 ? 16 : 4;
    std::memcpy(key.local, raw.packet, address);
    std::memcpy(key.remote, raw.packet + address, address);
    std::memcpy(&key.localPort, raw.packet + 2 * address, 2);
    std::memcpy(&key.remotePort, raw.packet + 2 * address + 2, 2);
    key.protocol = raw.protocol;
    key.ipv6 = raw.ipv6 ? 1 : 0;
    return key;
}

// This host's side first: the source of an entry that counted outgoing
// datagrams, the destination of one that counted incoming.
KernelFlowKey Oriented(const KernelFlowKey& raw, bool incoming)
{
    if (!incoming)
        return raw;
    KernelFlowKey key = raw;
    std::memcpy(key.local, raw.remote, 16);
    std::memcpy(key.remote, raw.local, 16);
    key.localPort = raw.remotePort;
    key.remotePort = raw.localPort;
    return key;
}

// A socket as sock_diag lists it, with addresses as a flow key has them.
struct DiagSocket
{
    uint8_t protocol = 0;
    uint8_t local[16]{};
    uint8_t remote[16]{};
    bool v4 = false;                        // the addresses are IPv4 (or IPv4 mapped into IPv6)
    uint16_t localPort = 0, remotePort = 0; // network order
    uint32_t uid = 0;
    uint64_t inode = 0;
};

bool AllZero(const uint8_t* bytes, size_t size)
{
    return std::all_of(bytes, bytes + size, [](uint8_t b) { return b == 0; });
}

// IPv4-mapped IPv6 (::ffff:a.b.c.d): the IPv4 address moved to the front.
void Unmap(uint8_t address[16], bool& v4)
{
    static const uint8_t prefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    if (std::memcmp(address, prefix, 12) == 0) {
        std::memmove(address, address + 12, 4);
        std::memset(address + 4, 0, 12);
        v4 = true;
    }
}

// Every socket of one family and protocol in this network namespace.
void DumpSockets(int family, uint8_t protocol, std::vector<DiagSocket>& out)
{
    const int fd = socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    if (fd < 0)
        return;
    struct
    {
        nlmsghdr header;
        inet_diag_req_v2 request;
    } message{};
    message.header.nlmsg_len = sizeof message;
    message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    message.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    message.request.sdiag_family = uint8_t(family);
    message.request.sdiag_protocol = protocol;
    message.request.idiag_states = ~0u;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (sendto(fd, &message, sizeof message, 0, reinterpret_cast<sockaddr*>(&kernel),
               sizeof kernel) != sizeof message) {
        close(fd);
        return;
    }
    alignas(nlmsghdr) char buffer[32 * 1024];
    for (bool done = false; !done;) {
        const ssize_t size = recv(fd, buffer, sizeof buffer, 0);
        if (size <= 0)
            break;
        int left = int(size);
        for (auto* header = reinterpret_cast<nlmsghdr*>(buffer); NLMSG_OK(header, left);
             header = NLMSG_NEXT(header, left)) {
            if (header->nlmsg_type == NLMSG_DONE || header->nlmsg_type == NLMSG_ERROR) {
                done = true;
                break;
            }
            if (header->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg)))
                continue;
            const auto* entry = static_cast<const inet_diag_msg*>(NLMSG_DATA(header));
            DiagSocket s;
            s.protocol = protocol;
            std::memcpy(s.local, entry->id.idiag_src, 16);
            std::memcpy(s.remote, entry->id.idiag_dst, 16);
            s.v4 = family == AF_INET;
            if (!s.v4) {
                bool localV4 = false, remoteV4 = false;
                Unmap(s.local, localV4);
                Unmap(s.remote, remoteV4);
                s.v4 = localV4 || remoteV4;
            } else {
                std::memset(s.local + 4, 0, 12);
                std::memset(s.remote + 4, 0, 12);
            }
            s.localPort = entry->id.idiag_sport;
            s.remotePort = entry->id.idiag_dport;
            s.uid = entry->idiag_uid;
            s.inode = entry->idiag_inode;
            out.push_back(s);
        }
    }
    close(fd);
}

// How well socket s fits the flow: 0 not at all, more for a closer fit (a
// connected socket over one bound to every address).
int Fit(const DiagSocket& s, const KernelFlowKey& key)
{
    if (s.protocol != key.protocol || s.localPort != key.localPort || s.inode == 0)
        return 0;
    const bool wildLocal = AllZero(s.local, 16);
    const bool wildRemote = s.remotePort == 0 && AllZero(s.remote, 16);
    // A socket of the other version fits only when bound to every address
    // (a dual-stack socket).
    if (!wildLocal && (s.v4 != !key.ipv6 || std::memcmp(s.local, key.local, 16) != 0))
        return 0;
    if (!wildRemote &&
        (s.remotePort != key.remotePort || std::memcmp(s.remote, key.remote, 16) != 0))
        return 0;
    return 1 + (wildLocal ? 0 : 1) + (wildRemote ? 0 : 2);
}

// Processes of this user holding each of the wanted socket inodes.
std::map<uint64_t, int> OwnersOf(const std::set<uint64_t>& inodes)
{
    std::map<uint64_t, int> owners;
    DIR* proc = opendir("/proc");
    if (!proc)
        return owners;
    const uid_t self = getuid();
    while (dirent* entry = readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (pid <= 0 || *end != '\0')
            continue;
        const std::string dir = std::string("/proc/") + entry->d_name;
        struct stat info
        {
        };
        if (stat(dir.c_str(), &info) != 0 || info.st_uid != self)
            continue;
        DIR* fds = opendir((dir + "/fd").c_str());
        if (!fds)
            continue;
        while (dirent* fd = readdir(fds)) {
            char target[64];
            const ssize_t size = readlinkat(dirfd(fds), fd->d_name, target, sizeof target - 1);
            if (size <= 8)
                continue;
            target[size] = '\0';
            if (std::strncmp(target, "socket:[", 8) != 0)
                continue;
            const uint64_t inode = std::strtoull(target + 8, nullptr, 10);
            if (inodes.count(inode) != 0)
                owners.emplace(inode, int(pid));
        }
        closedir(fds);
    }
    closedir(proc);
    return owners;
}

} // namespace

bool ReadFlowParts(int flowsFd, int slotsFd, std::vector<FlowPart>& out)
{
    out.clear();
    const int cpus = libbpf_num_possible_cpus();
    if (cpus <= 0)
        return false;
    std::vector<FlowValue> values(static_cast<size_t>(cpus));
    // A flow dropped while the table is walked makes the walk start over:
    // it goes on, each entry taken once, so no entry present throughout is
    // missed (a missed entry would seem dropped).
    std::map<std::pair<FlowId, int>, size_t> partOf;
    std::set<FlowId> entries;
    ProgramFlowKey key{}, next{};
    const void* at = nullptr;
    errno = 0;
    for (uint32_t steps = 0;; ++steps) {
        if (steps > 1u << 20) {
            errno = EAGAIN;
            return false;
        }
        if (bpf_map_get_next_key(flowsFd, at, &next) != 0) {
            if (errno != ENOENT)
                return false;
            break;
        }
        key = next;
        at = &key;
        if (!entries.insert(IdOf(key)).second)
            continue;
        if (bpf_map_lookup_elem(flowsFd, &key, values.data()) != 0)
            continue; // dropped meanwhile
        for (int cpu = 0; cpu < cpus; ++cpu) {
            const FlowValue& value = values[size_t(cpu)];
            if (value.born == 0)
                continue;
            FlowPart part;
            part.raw = IdOf(key);
            part.cpu = cpu;
            part.born = value.born;
            part.in = {value.traffic.bytesIn, value.traffic.datagramsIn};
            part.out = {value.traffic.bytesOut, value.traffic.datagramsOut};
            partOf[{part.raw, cpu}] = out.size();
            out.push_back(part);
        }
    }
    // The slots after the table: each run added to the part it belongs to.
    std::vector<FlowSlot> slots(static_cast<size_t>(cpus));
    for (uint32_t index = 0; index < kFlowSlots; ++index) {
        if (bpf_map_lookup_elem(slotsFd, &index, slots.data()) != 0)
            return false;
        for (int cpu = 0; cpu < cpus; ++cpu) {
            const FlowSlot& slot = slots[size_t(cpu)];
            if (slot.born == 0 || slot.done != slot.started)
                continue;
            const auto part = partOf.find({IdOf(slot.key), cpu});
            if (part == partOf.end() || out[part->second].born != slot.born)
                continue; // its entry was dropped: the run is the rest's
            AddTo(out[part->second].in, {slot.traffic.bytesIn, slot.traffic.datagramsIn});
            AddTo(out[part->second].out, {slot.traffic.bytesOut, slot.traffic.datagramsOut});
        }
    }
    return true;
}

namespace {

// The flow of a raw key, this host's side first: an entry counts one
// direction (its source is this host or not); a datagram from this host to
// itself counts both under one key.
FlowId OrientedId(const FlowId& raw, bool outgoing)
{
    return IdOf(Oriented(Unpacked(KeyOf<ProgramFlowKey>(raw)), !outgoing));
}

// Traffic per raw key summed into flows of this host's side.
std::vector<FlowSample> ByFlow(const std::map<FlowId, FlowSample>& byRaw)
{
    std::map<FlowId, FlowSample> flows;
    for (const auto& [raw, sum] : byRaw) {
        const FlowId id = OrientedId(raw, sum.out.datagrams != 0);
        FlowSample& flow = flows[id];
        flow.id = id;
        AddTo(flow.in, sum.in);
        AddTo(flow.out, sum.out);
    }
    std::vector<FlowSample> out;
    for (auto& [id, flow] : flows)
        out.push_back(flow);
    return out;
}

} // namespace

bool ReadFlowTable(int flowsFd, int slotsFd, std::vector<FlowSample>& out)
{
    out.clear();
    std::vector<FlowPart> parts;
    if (!ReadFlowParts(flowsFd, slotsFd, parts))
        return false;
    std::map<FlowId, FlowSample> byRaw;
    for (const FlowPart& part : parts) {
        AddTo(byRaw[part.raw].in, part.in);
        AddTo(byRaw[part.raw].out, part.out);
    }
    out = ByFlow(byRaw);
    return true;
}

std::vector<FlowSample> CFlowLedger::Update(const std::vector<FlowPart>& parts)
{
    auto beyond = [](const AppAmount& now, AppAmount& taken) {
        const AppAmount grown{now.bytes > taken.bytes ? now.bytes - taken.bytes : 0,
                              now.datagrams > taken.datagrams ? now.datagrams - taken.datagrams
                                                              : 0};
        taken.bytes = std::max(taken.bytes, now.bytes);
        taken.datagrams = std::max(taken.datagrams, now.datagrams);
        return grown;
    };
    std::map<std::pair<FlowId, int>, Taken> taken;
    std::map<FlowId, FlowSample> grownByRaw, takenByRaw;
    for (const FlowPart& part : parts) {
        Taken was;
        if (const auto it = m_taken.find({part.raw, part.cpu});
            it != m_taken.end() && it->second.born == part.born)
            was = it->second;
        was.born = part.born;
        FlowSample& grown = grownByRaw[part.raw];
        AddTo(grown.in, beyond(part.in, was.in));
        AddTo(grown.out, beyond(part.out, was.out));
        AddTo(takenByRaw[part.raw].in, was.in);
        AddTo(takenByRaw[part.raw].out, was.out);
        taken[{part.raw, part.cpu}] = was;
    }
    // Parts no longer read were dropped: forgotten, so memory stays the
    // table's; a part made anew has another born.
    m_taken = std::move(taken);
    // Each raw key's growth under its flow, turned as all it has shown.
    std::map<FlowId, FlowSample> grownByFlow;
    for (const auto& [raw, grown] : grownByRaw) {
        if (grown.in == AppAmount{} && grown.out == AppAmount{})
            continue;
        const FlowId id = OrientedId(raw, takenByRaw[raw].out.datagrams != 0);
        FlowSample& flow = grownByFlow[id];
        flow.id = id;
        AddTo(flow.in, grown.in);
        AddTo(flow.out, grown.out);
    }
    m_flows = ByFlow(takenByRaw);
    std::vector<FlowSample> growth;
    for (auto& [id, flow] : grownByFlow)
        growth.push_back(flow);
    return growth;
}

std::string CFlowNamer::ApplicationIdOfCgroup(const std::string& path)
{
    // The last component that is an application's unit.
    const size_t slash = path.rfind('/');
    std::string unit = slash == std::string::npos ? path : path.substr(slash + 1);
    auto endsWith = [&](const char* suffix) {
        const size_t n = std::strlen(suffix);
        return unit.size() > n && unit.compare(unit.size() - n, n, suffix) == 0;
    };
    if (unit.rfind("app-", 0) != 0)
        return {};
    if (endsWith(".scope")) {
        // app-<launcher>-<id>-<n>.scope (a Flatpak: app-flatpak-<id>-<n>.scope);
        // the id itself may hold dashes.
        unit = unit.substr(4, unit.size() - 4 - 6);
        const size_t first = unit.find('-');
        const size_t last = unit.rfind('-');
        if (first == std::string::npos || last <= first + 1)
            return {};
        return unit.substr(first + 1, last - first - 1);
    }
    if (endsWith(".service")) {
        // app-<launcher>-<id>@<n>.service or app-<launcher>-<id>.service.
        unit = unit.substr(4, unit.size() - 4 - 8);
        if (const size_t at = unit.find('@'); at != std::string::npos)
            unit.resize(at);
        const size_t first = unit.find('-');
        return first == std::string::npos ? unit : unit.substr(first + 1);
    }
    return {};
}

std::string CFlowNamer::ApplicationOf(int pid)
{
    const std::string dir = "/proc/" + std::to_string(pid);
    std::ifstream cgroup(dir + "/cgroup");
    for (std::string line; std::getline(cgroup, line);) {
        // "0::/user.slice/.../app.slice/app-gnome-org.gnome.Terminal-1234.scope"
        const size_t path = line.find("::");
        if (path == std::string::npos)
            continue;
        if (std::string id = ApplicationIdOfCgroup(line.substr(path + 2)); !id.empty())
            return id;
    }
    char exe[4096];
    const ssize_t size = readlink((dir + "/exe").c_str(), exe, sizeof exe - 1);
    if (size > 0) {
        std::string path(exe, size_t(size));
        if (path.size() > 10 && path.compare(path.size() - 10, 10, " (deleted)") == 0)
            path.resize(path.size() - 10);
        const size_t slash = path.rfind('/');
        if (std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1);
            !name.empty())
            return name;
    }
    std::string comm;
    std::getline(std::ifstream(dir + "/comm"), comm);
    return comm;
}

std::vector<std::string> CFlowNamer::Name(const std::vector<FlowSample>& flows)
{
    std::vector<std::string> names(flows.size());
    std::vector<size_t> unnamed;
    auto cached = [&](const FlowId& id) {
        auto it =
            std::lower_bound(m_cache.begin(), m_cache.end(), id,
                             [](const auto& entry, const FlowId& k) { return entry.first < k; });
        return it != m_cache.end() && it->first == id ? &it->second : nullptr;
    };
    for (size_t i = 0; i < flows.size(); ++i) {
        if (const Cached* c = cached(flows[i].id))
            names[i] = c->name;
        else
            unnamed.push_back(i);
    }
    if (unnamed.empty())
        return names;

    // One walk for every new flow.
    std::vector<DiagSocket> sockets;
    for (int family : {AF_INET, AF_INET6})
        for (uint8_t protocol : {uint8_t(IPPROTO_TCP), uint8_t(IPPROTO_UDP)})
            DumpSockets(family, protocol, sockets);
    const uid_t self = getuid();
    std::vector<uint64_t> inodeOf(flows.size(), 0);
    std::set<uint64_t> wanted;
    for (size_t i : unnamed) {
        const auto key = KeyOf<KernelFlowKey>(flows[i].id);
        int best = 0;
        for (const DiagSocket& s : sockets) {
            const int fit = Fit(s, key);
            if (fit > best) {
                best = fit;
                inodeOf[i] = s.uid == self ? s.inode : 0;
            }
        }
        if (inodeOf[i] != 0)
            wanted.insert(inodeOf[i]);
    }
    const std::map<uint64_t, int> owners =
        wanted.empty() ? std::map<uint64_t, int>{} : OwnersOf(wanted);
    std::map<int, std::string> applications;
    std::vector<std::pair<FlowId, Cached>> added;
    for (size_t i : unnamed) {
        const auto owner = owners.find(inodeOf[i]);
        if (owner == owners.end())
            continue; // not named now: this update's bytes stay with the rest
        auto [app, fresh] = applications.try_emplace(owner->second);
        if (fresh)
            app->second = ApplicationOf(owner->second);
        names[i] = app->second;
        added.push_back({flows[i].id, Cached{app->second, true}});
    }
    m_cache.insert(m_cache.end(), added.begin(), added.end());
    std::sort(m_cache.begin(), m_cache.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    return names;
}

void CFlowNamer::Keep(const std::vector<FlowSample>& table)
{
    std::set<FlowId> present;
    for (const FlowSample& flow : table)
        present.insert(flow.id);
    std::erase_if(m_cache, [&](const auto& entry) { return present.count(entry.first) == 0; });
}
