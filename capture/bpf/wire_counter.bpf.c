// Socket filter for a SOCK_DGRAM packet socket: adds each IP datagram's length
// on the wire to a per-CPU counter of its direction and IP version, and
// returns 0, so no packet is ever queued and nothing wakes the reader. The
// length rules are those of WireLength() in DatagramLength.cpp, with the whole
// packet readable; tests run both over the same frames.
#include <linux/bpf.h>
#include <linux/if_ether.h>
#include <linux/if_packet.h>
#include <linux/in.h>
#include <linux/in6.h>

#include <bpf/bpf_endian.h>
#include <bpf/bpf_helpers.h>

// One slot per (direction, IP version): index = 2 * outgoing + ipv6.
struct traffic
{
    __u64 bytes;
    __u64 datagrams;
};

struct
{
    __uint(type, BPF_MAP_TYPE_PERCPU_ARRAY);
    __uint(max_entries, 4);
    __type(key, __u32);
    __type(value, struct traffic);
} counters SEC(".maps");

#define IPV6_HEADER_LENGTH 40u
#define MIN_TCP_SEGMENT 48u
#define MAX_UDP_SEGMENTS 128u
// IPv6 extension headers walked before the transport header; a packet with
// more is counted by its own length.
#define MAX_EXTENSION_HEADERS 16

static __always_inline int load8(struct __sk_buff* skb, __u32 offset, __u8* value)
{
    return bpf_skb_load_bytes(skb, offset, value, 1) == 0;
}

static __always_inline int load16(struct __sk_buff* skb, __u32 offset, __u32* value)
{
    __u8 bytes[2];
    if (bpf_skb_load_bytes(skb, offset, bytes, 2) != 0)
        return 0;
    *value = (__u32)bytes[0] << 8 | bytes[1];
    return 1;
}

// Length of the IP header with its extension headers, and the transport
// protocol after it; 0 when the packet ends first.
static __always_inline __u32 network_header_length(struct __sk_buff* skb, __u8 first,
                                                   __u8* transport)
{
    if ((first >> 4) == 4)
        return load8(skb, 9, transport) ? (first & 0x0f) * 4u : 0;
    __u32 length = IPV6_HEADER_LENGTH;
    __u8 next;
    if (!load8(skb, 6, &next))
        return 0;
    for (int i = 0; i < MAX_EXTENSION_HEADERS; i++) {
        if (next != IPPROTO_HOPOPTS && next != IPPROTO_ROUTING && next != IPPROTO_DSTOPTS) {
            *transport = next;
            return length;
        }
        __u8 words;
        if (!load8(skb, length, &next) || !load8(skb, length + 1, &words))
            return 0;
        length += (words + 1u) * 8u;
    }
    return 0;
}

static __always_inline __u32 datagram_length(struct __sk_buff* skb, __u8 first, __u32 packet)
{
    __u32 field;
    if ((first >> 4) == 6) {
        if (load16(skb, 4, &field) && field != 0 && IPV6_HEADER_LENGTH + field <= packet)
            return IPV6_HEADER_LENGTH + field;
        return packet;
    }
    const __u32 header = (first & 0x0f) * 4u;
    if (load16(skb, 2, &field) && header >= 20 && field >= header && field <= packet)
        return field;
    return packet;
}

static __always_inline __u32 wire_length(struct __sk_buff* skb, __u8 first)
{
    const __u32 packet = skb->len;
    const __u8 version = first >> 4;
    if ((version != 4 || packet < 20) && (version != 6 || packet < IPV6_HEADER_LENGTH))
        return packet;

    const __u32 length = datagram_length(skb, first, packet);
    const __u32 segment = skb->gso_size;
    if (segment == 0)
        return length;

    // The kernel segments by the transport protocol the packet carries.
    __u8 transport = 0;
    const __u32 network = network_header_length(skb, first, &transport);
    if (network < 20)
        return length;
    __u32 headers;
    if (transport == IPPROTO_TCP) {
        __u8 offset;
        if (!load8(skb, network + 12, &offset) || (offset >> 4) * 4u < 20)
            return length;
        headers = network + (offset >> 4) * 4u;
    } else if (transport == IPPROTO_UDP) {
        headers = network + 8;
    } else {
        return length;
    }
    if (length <= headers)
        return length;
    const __u32 payload = length - headers;
    const __u32 segments = (payload + segment - 1) / segment;
    if (transport == IPPROTO_TCP ? segment < MIN_TCP_SEGMENT : segments > MAX_UDP_SEGMENTS)
        return length;
    return payload + segments * headers;
}

SEC("socket")
int count_wire_bytes(struct __sk_buff* skb)
{
    if (skb->protocol != bpf_htons(ETH_P_IP) && skb->protocol != bpf_htons(ETH_P_IPV6))
        return 0;
    __u32 outgoing;
    switch (skb->pkt_type) {
    case PACKET_OUTGOING:
        outgoing = 1;
        break;
    case PACKET_HOST:
    case PACKET_BROADCAST:
    case PACKET_MULTICAST:
        outgoing = 0;
        break;
    default:
        // Other hosts' traffic, and this host's multicast looped back to it.
        return 0;
    }
    __u8 first = 0;
    load8(skb, 0, &first);
    const __u32 key = outgoing * 2 + (skb->len >= 1 && (first >> 4) == 6);
    struct traffic* counter = bpf_map_lookup_elem(&counters, &key);
    if (counter) {
        counter->bytes += wire_length(skb, first);
        counter->datagrams += 1;
    }
    return 0;
}

char LICENSE[] SEC("license") = "GPL";
