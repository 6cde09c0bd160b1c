// Socket filter for a SOCK_DGRAM packet socket: adds each IP datagram's length
// on the wire to a per-CPU counter of its direction and IP version, and
// returns 0, so no packet is ever queued and nothing wakes the reader. The
// length rule is wire_rule.h, which WireLength() in DatagramLength.cpp uses
// too; tests run both over the same frames.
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

// The rule reads the packet byte by byte from its IP header on.
static __always_inline int wire_load8(struct __sk_buff* skb, __u32 offset, __u8* value)
{
    return bpf_skb_load_bytes(skb, offset, value, 1) == 0;
}

#define WIRE_PACKET struct __sk_buff*
#include "wire_rule.h"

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
    // The link layer's type decides the IP version, as in the ring. The
    // offload type is not readable here: the rule guesses it from the
    // transport protocol.
    const __u32 ipv6 = skb->protocol == bpf_htons(ETH_P_IPV6);
    const __u32 key = outgoing * 2 + ipv6;
    struct traffic* counter = bpf_map_lookup_elem(&counters, &key);
    if (counter) {
        counter->bytes += wire_length(skb, ipv6, skb->len, WIRE_GSO_GUESS, skb->gso_size);
        counter->datagrams += 1;
    }
    return 0;
}

char LICENSE[] SEC("license") = "GPL";
