// Socket filter for a SOCK_DGRAM packet socket: adds each IP datagram's length
// on the wire to a per-CPU counter of its direction and IP version, and
// returns 0, so no packet is ever queued and nothing wakes the reader. The
// length rule is wire_rule.h, which WireLength() in common/WireLength.cpp uses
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

// The rule reads the packet byte by byte from its IP header on. The byte is
// read into a whole zeroed stack slot and returned in a register: nothing
// else of the stack is written by the helper.
static __always_inline int wire_load8(struct __sk_buff* skb, __u32 offset)
{
    __u64 value = 0;
    return bpf_skb_load_bytes(skb, offset, &value, 1) == 0 ? (int)(value & 0xff) : -1;
}

// The IPv6 header chain is followed by bpf_loop: the verifier checks one step
// of it, not every path through up to 27 extension headers twice over, which
// without CAP_PERFMON (speculative paths checked too) exceeds its limits.
struct wire_extension_walk;
static long extension_step(__u32 index, void* walk);
#define WIRE_PACKET struct __sk_buff*
#define WIRE_WALK(steps, walk) bpf_loop(steps, extension_step, walk, 0)
#include "wire_rule.h"

static long extension_step(__u32 index, void* walk)
{
    return wire_extension_step(index, (struct wire_extension_walk*)walk);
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
