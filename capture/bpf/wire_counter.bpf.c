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

// Where the rule's reads land: a per-CPU word, not the stack. Loaded without
// CAP_PERFMON, the program gets a speculation barrier after every store to a
// stack slot that held something else before (the kernel's Spectre v4
// hardening), and a byte written into a slot the compiler shared with a
// spilled pointer is refused outright. The program never runs twice at once
// on one CPU, and each read is used before the next.
struct
{
    __uint(type, BPF_MAP_TYPE_PERCPU_ARRAY);
    __uint(max_entries, 1);
    __type(key, __u32);
    __type(value, __u64);
} loaded SEC(".maps");

// The keys, read where they lie: a key written to the stack would cost a
// barrier per packet. Four constants, not an array: an index into one would be
// pointer arithmetic, which the verifier allows here only with CAP_PERFMON.
static const __u32 key_in4 = 0, key_in6 = 1, key_out4 = 2, key_out6 = 3;

// The flow table, beside the totals and never instead of them: each flow's
// bytes and datagrams per direction, keyed by the datagram's own source and
// destination (so the two directions of one conversation are two entries,
// which user space puts together: choosing the order here would make the
// verifier refuse the program loaded without CAP_PERFMON). The least recently
// used flow gives way when the table is full; user space finds its bytes
// missing from the rows and puts them under the rest.
//
// The key holds the packet's own bytes from the source address on, as the
// packet lays them out: IPv4 source, destination and ports (12 bytes, the rest
// zero), IPv6 source, destination and ports (36 bytes). So one read of the
// packet's first bytes gives the whole key, with no copying. FlowTable.cpp
// reads the same layout. The socket's cookie cannot stand in for the
// addresses of outgoing datagrams: a packet socket sees a clone of the
// packet, which no longer belongs to the socket that sent it.
// At most this many flows; fewer on machines with many CPUs, where user space
// sets the size before loading (FlowTableEntries() in KernelCounter.cpp).
#define FLOW_TABLE_ENTRIES 4096
struct flow_key
{
    __u8 packet[36]; // ports zero for protocols without them and later fragments
    __u8 protocol;   // 0 when unknown
    __u8 ipv6;
    __u8 unused[2];
};
struct flow_traffic
{
    __u64 bytes_in;
    __u64 datagrams_in;
    __u64 bytes_out;
    __u64 datagrams_out;
};
// A flow's entry holds, per CPU, what that CPU's slots (below) handed over,
// and the number that CPU gave the entry when it first used it: an entry
// dropped and made anew gets another, so user space never takes a new
// entry's counts for growth of the old one.
struct flow_value
{
    struct flow_traffic traffic;
    __u64 born; // 0: not used by this CPU yet
};
struct
{
    __uint(type, BPF_MAP_TYPE_LRU_PERCPU_HASH);
    __uint(max_entries, FLOW_TABLE_ENTRIES);
    __type(key, struct flow_key);
    __type(value, struct flow_value);
} flows SEC(".maps");

// Looking a flow up in the table costs more than the rest of the program: a
// run of datagrams of one flow is added up in a slot instead, and handed over
// to the flow's entry when a datagram of another flow takes the slot, or
// after FLOW_SLOT_RUN datagrams (so a busy flow stays recently used). Each CPU
// has FLOW_SLOTS of them, the slot chosen by the ports, so a few flows taking
// turns each keep their own. The slot's traffic belongs to the entry it was
// taken with (the same born); when that entry was dropped meanwhile, the
// traffic is dropped too and user space puts it under the rest.
//
// User space reads the table first and the slots after, and adds a slot to
// the entry of the same key and born: a hand-over in between makes it miss
// that traffic until the next read, never count it twice. A slot is read as
// one copy, lowest address first; `done` (first) and `started` (last) differ
// when the copy met a hand-over half done, and user space leaves that slot
// out. (That relies on the CPU keeping the order of the program's stores, as
// x86-64 does; the compiler keeps it through the barriers below.)
#define FLOW_SLOTS 8
#define FLOW_SLOT_RUN 64
struct flow_slot
{
    __u64 done; // hand-overs finished
    struct flow_key key;
    struct flow_traffic traffic; // not yet handed over
    __u64 born;                  // of the entry it was taken with; 0: none
    __u64 started;               // hand-overs begun
};
struct
{
    __uint(type, BPF_MAP_TYPE_PERCPU_ARRAY);
    __uint(max_entries, FLOW_SLOTS);
    __type(key, __u32);
    __type(value, struct flow_slot);
} flow_slots SEC(".maps");

// Where a packet's first bytes are read to, per IP version, so that the key
// lies right behind the header bytes before the source address: per-CPU
// memory, not the stack, for the reason given for `loaded` below. The bytes
// of a version's key that its packets never reach stay zero. And the zero a
// new flow starts from, the slot's index as a key, and the numbers this CPU
// gives the entries it uses.
struct flow_scratch
{
    struct flow_value zero;
    __u64 births;
    __u32 slot;
    __u32 turn; // the benchmark's flow of the next packet (flow_spread)
    __u32 unused;
    __u8 head4[12]; // IPv4 header bytes 0..11
    struct flow_key key4;
    __u8 head6[8]; // IPv6 header bytes 0..7
    struct flow_key key6;
};
_Static_assert(__builtin_offsetof(struct flow_scratch, key4) ==
                   __builtin_offsetof(struct flow_scratch, head4) + 12,
               "the IPv4 key right behind the header's first 12 bytes");
_Static_assert(__builtin_offsetof(struct flow_scratch, key6) ==
                   __builtin_offsetof(struct flow_scratch, head6) + 8,
               "the IPv6 key right behind the header's first 8 bytes");
_Static_assert(__builtin_offsetof(struct flow_scratch, key4) % 8 == 0 &&
                   __builtin_offsetof(struct flow_scratch, key6) % 8 == 0,
               "the keys compared and copied as 64-bit words");
struct
{
    __uint(type, BPF_MAP_TYPE_PERCPU_ARRAY);
    __uint(max_entries, 1);
    __type(key, __u32);
    __type(value, struct flow_scratch);
} flow_scratch SEC(".maps");

// Set to 0 before loading only by the benchmark, to time the program without
// the flow table: the verifier then drops that code as dead.
const volatile __u32 count_flows SEC(".rodata.flows") = 1;
// Set before loading only by the benchmark, which runs the program over and
// over on one IPv4 packet: with N > 1, the packets take turns among N flows
// (their source port's low byte changed), so a run of one flow flatters
// nothing. 0 here: the code is dead.
const volatile __u32 flow_spread SEC(".rodata.flows") = 0;

// The rule reads the packet from its IP header on. The word is looked up again
// after the helper rather than its address kept: one value fewer to keep
// across the call (the lookup is a few instructions once the kernel inlines
// it).
static __always_inline int wire_load8(struct __sk_buff* skb, __u32 offset)
{
    __u8* value = bpf_map_lookup_elem(&loaded, &key_in4);
    if (!value || bpf_skb_load_bytes(skb, offset, value, 1) != 0)
        return -1;
    value = bpf_map_lookup_elem(&loaded, &key_in4);
    return value ? *value : -1;
}

static __always_inline int load16(struct __sk_buff* skb, __u32 offset)
{
    __u16* value = bpf_map_lookup_elem(&loaded, &key_in4);
    if (!value || bpf_skb_load_bytes(skb, offset, value, 2) != 0)
        return -1;
    value = bpf_map_lookup_elem(&loaded, &key_in4);
    return value ? bpf_ntohs(*value) : -1;
}

// The IPv6 header chain is followed by bpf_loop: the verifier checks one step
// of it, not every path through up to 27 extension headers twice over, which
// without CAP_PERFMON (speculative paths checked too) exceeds its limits.
struct wire_extension_walk;
static long extension_step(__u32 index, void* walk);
#define WIRE_PACKET struct __sk_buff*
#define WIRE_LOAD16 load16
#define WIRE_OUT_OF_LINE __attribute__((noinline))
#define WIRE_WALK(steps, walk) bpf_loop(steps, extension_step, walk, 0)
#include "wire_rule.h"

static long extension_step(__u32 index, void* walk)
{
    return wire_extension_step(index, (struct wire_extension_walk*)walk);
}

// Adds the datagram's length to the flow of key through its slot (index
// scratch->slot), handing the slot's run over to the table when another flow
// takes it.
static __always_inline void add_to_flow(struct __sk_buff* skb, __u32 length,
                                        const struct flow_key* key, struct flow_scratch* scratch)
{
    struct flow_slot* slot = bpf_map_lookup_elem(&flow_slots, &scratch->slot);
    if (!slot)
        return;
    // Both directions added to, one with zero: choosing the field would be
    // arithmetic on the slot's pointer, refused without CAP_PERFMON.
    const __u64 out = skb->pkt_type == PACKET_OUTGOING;
    const __u64* want = (const __u64*)key;
    __u64* held = (__u64*)&slot->key;
    if (held[0] == want[0] && held[1] == want[1] && held[2] == want[2] && held[3] == want[3] &&
        held[4] == want[4] && slot->born != 0 &&
        slot->traffic.datagrams_in + slot->traffic.datagrams_out < FLOW_SLOT_RUN) {
        slot->traffic.bytes_out += out * length;
        slot->traffic.datagrams_out += out;
        slot->traffic.bytes_in += (1 - out) * length;
        slot->traffic.datagrams_in += 1 - out;
        return;
    }
    slot->started += 1;
    asm volatile("" ::: "memory");
    // The run so far to the entry it was taken with, if that is still there.
    if (slot->born != 0) {
        struct flow_value* entry = bpf_map_lookup_elem(&flows, &slot->key);
        if (entry && entry->born == slot->born) {
            entry->traffic.bytes_in += slot->traffic.bytes_in;
            entry->traffic.datagrams_in += slot->traffic.datagrams_in;
            entry->traffic.bytes_out += slot->traffic.bytes_out;
            entry->traffic.datagrams_out += slot->traffic.datagrams_out;
        }
    }
    // The slot taken for this flow, with its entry (made when new).
    struct flow_value* entry = bpf_map_lookup_elem(&flows, key);
    if (!entry) {
        bpf_map_update_elem(&flows, key, &scratch->zero, BPF_NOEXIST);
        entry = bpf_map_lookup_elem(&flows, key);
    }
    __u64 born = 0;
    if (entry) {
        if (entry->born == 0) {
            scratch->births += 1;
            entry->born = scratch->births;
        }
        born = entry->born;
    }
    held[0] = want[0];
    held[1] = want[1];
    held[2] = want[2];
    held[3] = want[3];
    held[4] = want[4];
    slot->born = born;
    slot->traffic.bytes_out = out * length;
    slot->traffic.datagrams_out = out;
    slot->traffic.bytes_in = (1 - out) * length;
    slot->traffic.datagrams_in = 1 - out;
    asm volatile("" ::: "memory");
    slot->done = slot->started;
}

// Adds an IPv4 datagram's length to its flow. Each version has its own
// function, so the key's address is never one of two chosen at run time
// (refused without CAP_PERFMON). Out of line: the verifier checks it once.
static __attribute__((noinline)) int count_flow4(struct __sk_buff* skb, __u32 length)
{
    struct flow_scratch* scratch = bpf_map_lookup_elem(&flow_scratch, &key_in4);
    if (!scratch)
        return 0;
    struct flow_key* key = &scratch->key4;
    // The header without options and the ports after it in one read.
    if (bpf_skb_load_bytes(skb, 0, scratch->head4, 12 + 12) != 0) {
        if (bpf_skb_load_bytes(skb, 0, scratch->head4, 12 + 8) != 0)
            return 0;
        *(__u32*)&key->packet[8] = 0;
    }
    const __u32 first = scratch->head4[0];
    const __u8 protocol = scratch->head4[9];
    // A later fragment carries no ports.
    const int later = (scratch->head4[6] & 0x1f) != 0 || scratch->head4[7] != 0;
    key->protocol = later ? 0 : protocol;
    if (later || (protocol != WIRE_PROTO_TCP && protocol != WIRE_PROTO_UDP)) {
        *(__u32*)&key->packet[8] = 0;
    } else if (first != 0x45) {
        // Options before the ports: read them where they are.
        const __u32 header = (first & 0x0fu) * 4u;
        if (header < WIRE_IPV4_MIN_HEADER ||
            bpf_skb_load_bytes(skb, header, &key->packet[8], 4) != 0)
            *(__u32*)&key->packet[8] = 0;
    }
    if (flow_spread > 1) {
        key->packet[9] ^= (__u8)(scratch->turn % flow_spread);
        scratch->turn += 1;
    }
    // The slot by the ports' low bytes and the addresses' last bytes.
    scratch->slot =
        (key->packet[9] ^ key->packet[11] ^ key->packet[3] ^ key->packet[7]) & (FLOW_SLOTS - 1);
    add_to_flow(skb, length, key, scratch);
    return 0;
}

// Adds an IPv6 datagram's length to its flow.
static __attribute__((noinline)) int count_flow6(struct __sk_buff* skb, __u32 length)
{
    struct flow_scratch* scratch = bpf_map_lookup_elem(&flow_scratch, &key_in4);
    if (!scratch)
        return 0;
    struct flow_key* key = &scratch->key6;
    // The header and the ports right behind it in one read; a packet too short
    // for ports has its header read alone. Ports only right behind the fixed
    // header.
    if (bpf_skb_load_bytes(skb, 0, scratch->head6, 8 + 36) == 0) {
        const __u8 next = scratch->head6[6];
        key->protocol = next;
        if (next != WIRE_PROTO_TCP && next != WIRE_PROTO_UDP)
            *(__u32*)&key->packet[32] = 0;
    } else if (bpf_skb_load_bytes(skb, 0, scratch->head6, 8 + 32) == 0) {
        key->protocol = scratch->head6[6];
        *(__u32*)&key->packet[32] = 0;
    } else {
        return 0;
    }
    key->ipv6 = 1;
    scratch->slot =
        (key->packet[33] ^ key->packet[35] ^ key->packet[15] ^ key->packet[31]) & (FLOW_SLOTS - 1);
    add_to_flow(skb, length, key, scratch);
    return 0;
}

SEC("socket")
int count_wire_bytes(struct __sk_buff* skb)
{
    const __u32 protocol = skb->protocol;
    if (protocol != bpf_htons(ETH_P_IP) && protocol != bpf_htons(ETH_P_IPV6))
        return 0;
    const __u32 type = skb->pkt_type;
    // Other hosts' traffic, and this host's multicast looped back to it, are
    // not counted.
    if (type != PACKET_OUTGOING && type != PACKET_HOST && type != PACKET_BROADCAST &&
        type != PACKET_MULTICAST)
        return 0;
    // The link layer's type decides the IP version, as in the ring. The
    // offload type is not readable here: the rule guesses it from the
    // transport protocol.
    // The rule twice, once for the common packet with no segmentation left
    // undone: the compiler drops the rest from that copy, which then keeps its
    // values in registers, not on the stack.
    const __u32 gso_size = skb->gso_size;
    const int v6 = protocol == bpf_htons(ETH_P_IPV6);
    const __u32 length = gso_size == 0 ? wire_length(skb, v6, skb->len, WIRE_GSO_GUESS, 0)
                                       : wire_length(skb, v6, skb->len, WIRE_GSO_GUESS, gso_size);
    // One slot per (direction, IP version): index = 2 * outgoing + ipv6. The
    // fields are read again rather than kept across the rule's calls.
    const int ipv6 = skb->protocol == bpf_htons(ETH_P_IPV6);
    const __u32* key;
    if (skb->pkt_type == PACKET_OUTGOING)
        key = ipv6 ? &key_out6 : &key_out4;
    else
        key = ipv6 ? &key_in6 : &key_in4;
    struct traffic* counter = bpf_map_lookup_elem(&counters, key);
    if (counter) {
        counter->bytes += length;
        counter->datagrams += 1;
    }
    // After the totals, so a reader that reads the flows first and the totals
    // after never finds a flow byte the totals lack.
    if (count_flows) {
        if (skb->protocol == bpf_htons(ETH_P_IPV6))
            count_flow6(skb, length);
        else
            count_flow4(skb, length);
    }
    return 0;
}

char LICENSE[] SEC("license") = "GPL";
