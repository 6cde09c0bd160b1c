/* The length rule of a captured IP datagram, the one place it is written.
 * Both the in-kernel counter (wire_counter.bpf.c, C for the BPF target) and
 * the receive ring (common/WireLength.cpp, C++) include this file, so neither can
 * count a packet differently from the other.
 *
 * Included as it is, it gives the constants. For the rule itself the
 * includer defines, before including it:
 *   WIRE_PACKET  the type of the packet handle;
 *   static inline int wire_load8(WIRE_PACKET p, __u32 offset)
 *                returning the byte at offset (from the IP header on), or -1
 *                when it cannot be read;
 *   WIRE_LOAD16(p, offset) (optional)
 *                the 16-bit field in network order at offset, or -1 when
 *                either byte cannot be read; without it the rule reads the
 *                two bytes one by one;
 *   WIRE_OUT_OF_LINE (optional)
 *                how wire_segment_headers(), needed only for packets the
 *                kernel has not yet cut into segments, is compiled (default:
 *                inline); the kernel program keeps it out of line, so the
 *                common path holds few values and needs no stack;
 *   WIRE_WALK(steps, walk)
 *                calling wire_extension_step(index, walk) for index 0, 1, ...
 *                below steps until it returns nonzero (the kernel program
 *                does this with bpf_loop, so that the verifier checks one step
 *                rather than every path through the whole chain).
 * Values are returned, never written through pointers to bytes: the kernel
 * program's verifier refuses, for a program loaded without CAP_PERFMON, a
 * byte written into a stack slot that once held a pointer.
 *
 * Rule, for a packet whose link layer types it as IPv4 or IPv6 (the frame's
 * type decides; a version field that says otherwise counts the packet's own
 * length):
 * - the datagram's own length: IPv4's total length when it is at least the
 *   header and at most the packet, IPv6's 40 bytes plus its payload length
 *   when that fits the packet, otherwise the packet's length;
 * - a packet the kernel has not yet cut into segments (a segment size is
 *   set) counts as those segments: its payload plus one copy of every header
 *   before the payload for each segment, when the segmentation is one the
 *   kernel could have made. The headers are followed through IPv6 extension
 *   headers, IP-in-IP (IPv4 or IPv6 inside IPv4 or IPv6) and VXLAN or Geneve
 *   over UDP, within the first WIRE_HEADER_WINDOW bytes; a packet whose
 *   headers go further counts as one datagram.
 * - the kind of segmentation is the offload type when it is known (the ring
 *   reads it from the virtio-net header); the in-kernel counter cannot read it
 *   and passes WIRE_GSO_GUESS: TCP inside gives TCP segmentation, UDP gives
 *   UDP segmentation with a UDP header in every segment. */
#ifndef GAVEL_WIRE_RULE_H
#define GAVEL_WIRE_RULE_H

#define WIRE_IPV4_MIN_HEADER 20u
#define WIRE_IPV6_HEADER 40u
#define WIRE_UDP_HEADER 8u
#define WIRE_TCP_MIN_HEADER 20u
#define WIRE_ETHERNET_HEADER 14u
#define WIRE_TUNNEL_BASE_HEADER 8u /* VXLAN, and Geneve before its options */
#define WIRE_VXLAN_PORT 4789u
#define WIRE_GENEVE_PORT 6081u
#define WIRE_ETHERTYPE_IPV4 0x0800u
#define WIRE_ETHERTYPE_IPV6 0x86ddu
#define WIRE_ETHERTYPE_BRIDGED 0x6558u /* Geneve carrying Ethernet */

/* Headers are looked for in the datagram's first bytes only; the ring copies
 * this much after the link-layer header. */
#define WIRE_HEADER_WINDOW 256u
/* IPv6 extension headers followed at most (each takes 8 bytes or more, so the
 * window ends first). */
#define WIRE_MAX_EXTENSION_HEADERS 27

/* The smallest segments the kernel makes: TCP never sends less than its
 * minimum MSS (tcp_min_snd_mss), fragments carry at least 8 bytes, and one
 * UDP send is cut into at most this many datagrams. */
#define WIRE_MIN_TCP_SEGMENT 48u
#define WIRE_MIN_FRAGMENT 8u
#define WIRE_MAX_UDP_SEGMENTS 128u

/* Offload types of the virtio-net header. */
#define WIRE_GSO_NONE 0u
#define WIRE_GSO_TCPV4 1u
#define WIRE_GSO_UDP 3u /* IPv4 fragments of one UDP datagram */
#define WIRE_GSO_TCPV6 4u
#define WIRE_GSO_UDP_L4 5u /* one UDP datagram per segment */
#define WIRE_GSO_ECN 0x80u
#define WIRE_GSO_GUESS 0xffu /* unknown: taken from the transport protocol */

#define WIRE_PROTO_HOPOPTS 0u
#define WIRE_PROTO_IPIP 4u
#define WIRE_PROTO_TCP 6u
#define WIRE_PROTO_UDP 17u
#define WIRE_PROTO_IPV6 41u
#define WIRE_PROTO_ROUTING 43u
#define WIRE_PROTO_DSTOPTS 60u

#endif /* GAVEL_WIRE_RULE_H */

#if defined(WIRE_PACKET) && !defined(GAVEL_WIRE_RULE_FUNCTIONS)
#define GAVEL_WIRE_RULE_FUNCTIONS

#ifndef __always_inline
#define __always_inline inline __attribute__((always_inline))
#endif

/* Every byte the rule reads lies in the window, so the ring, which holds only
 * that much, and the kernel program, which could read further, see the same.
 * The byte, or -1. */
static __always_inline int wire_byte(WIRE_PACKET p, __u32 offset)
{
    return offset < WIRE_HEADER_WINDOW ? wire_load8(p, offset) : -1;
}

#ifndef WIRE_OUT_OF_LINE
#define WIRE_OUT_OF_LINE __always_inline
#endif

/* The 16-bit field in network order at offset, or -1. */
static __always_inline int wire_load16(WIRE_PACKET p, __u32 offset)
{
#ifdef WIRE_LOAD16
    return offset + 2 <= WIRE_HEADER_WINDOW ? WIRE_LOAD16(p, offset) : -1;
#else
    const int high = wire_byte(p, offset);
    if (high < 0)
        return -1;
    const int low = wire_byte(p, offset + 1);
    return low < 0 ? -1 : high << 8 | low;
#endif
}

/* A walk through an IPv6 header chain: end is where the header of type next
 * starts. Every field is 64 bits wide, so the kernel program only ever writes
 * whole stack slots. */
struct wire_extension_walk
{
    WIRE_PACKET p;
    __u64 end;
    __u64 next;
};

/* One step of the walk: stops (returns 1) at the first header that is no
 * extension header, with end where it starts, or 0 when that lies beyond the
 * window or the chain cannot be followed; otherwise moves past one extension
 * header (returns 0). The walk gives up at step WIRE_MAX_EXTENSION_HEADERS. */
static __always_inline long wire_extension_step(__u32 index, struct wire_extension_walk* w)
{
    /* 64 bits throughout: a narrowed copy would lose the bounds the
     * verifier learns below. */
    const __u64 next = w->next;
    const __u64 end = w->end;
    if (next != WIRE_PROTO_HOPOPTS && next != WIRE_PROTO_ROUTING && next != WIRE_PROTO_DSTOPTS) {
        if (end > WIRE_HEADER_WINDOW)
            w->end = 0;
        return 1;
    }
    /* The bound on end is written out, though reading would fail anyway: it
     * tells the verifier where end stays, so the steps it checks converge. */
    const int following = index < WIRE_MAX_EXTENSION_HEADERS && end + 2 <= WIRE_HEADER_WINDOW
                              ? wire_byte(w->p, (__u32)end)
                              : -1;
    const int words = following < 0 ? -1 : wire_byte(w->p, (__u32)end + 1);
    if (words < 0) {
        w->end = 0;
        return 1;
    }
    w->next = (__u64)following;
    w->end = end + ((__u64)words + 1u) * 8u;
    return 0;
}

/* End of the IP header at `at` (version ipv6 or 4) with its extension
 * headers, with the protocol after it in *next; 0 when it cannot be told
 * within the window. */
static __always_inline __u32 wire_ip_header_end(WIRE_PACKET p, __u32 at, int ipv6, __u32* next)
{
    const int first = wire_byte(p, at);
    if (first < 0 || (first >> 4) != (ipv6 ? 6 : 4))
        return 0;
    if (!ipv6) {
        const __u32 length = ((__u32)first & 0x0fu) * 4u;
        const int protocol = wire_byte(p, at + 9);
        if (length < WIRE_IPV4_MIN_HEADER || protocol < 0)
            return 0;
        *next = (__u32)protocol;
        return at + length <= WIRE_HEADER_WINDOW ? at + length : 0;
    }
    const int protocol = wire_byte(p, at + 6);
    if (protocol < 0)
        return 0;
    struct wire_extension_walk walk = {p, at + WIRE_IPV6_HEADER, (__u64)protocol};
    WIRE_WALK(WIRE_MAX_EXTENSION_HEADERS + 1, &walk);
    *next = (__u32)walk.next;
    return (__u32)walk.end;
}

/* Where the packet inside a tunnel starts (its IP version in *ipv6); 0 when
 * the transport at `at` (protocol proto) is no tunnel this rule follows. */
static __always_inline __u32 wire_tunnel_inner(WIRE_PACKET p, __u32 at, __u32 proto, int* ipv6)
{
    if (proto == WIRE_PROTO_IPIP || proto == WIRE_PROTO_IPV6) {
        *ipv6 = proto == WIRE_PROTO_IPV6;
        return at;
    }
    const int port = proto == WIRE_PROTO_UDP ? wire_load16(p, at + 2) : -1;
    if (port < 0)
        return 0;
    __u32 inner = at + WIRE_UDP_HEADER + WIRE_TUNNEL_BASE_HEADER;
    int type;
    if ((__u32)port == WIRE_GENEVE_PORT) {
        const int options = wire_byte(p, at + WIRE_UDP_HEADER);
        type = options < 0 ? -1 : wire_load16(p, at + WIRE_UDP_HEADER + 2);
        if (type < 0)
            return 0;
        inner += ((__u32)options & 0x3fu) * 4u;
        if ((__u32)type == WIRE_ETHERTYPE_IPV4 || (__u32)type == WIRE_ETHERTYPE_IPV6) {
            *ipv6 = (__u32)type == WIRE_ETHERTYPE_IPV6;
            return inner;
        }
        if ((__u32)type != WIRE_ETHERTYPE_BRIDGED)
            return 0;
    } else if ((__u32)port != WIRE_VXLAN_PORT) {
        return 0;
    }
    /* An Ethernet frame inside. */
    type = wire_load16(p, inner + 12);
    if ((__u32)type != WIRE_ETHERTYPE_IPV4 && (__u32)type != WIRE_ETHERTYPE_IPV6)
        return 0;
    *ipv6 = (__u32)type == WIRE_ETHERTYPE_IPV6;
    return inner + WIRE_ETHERNET_HEADER;
}

/* Length of every header repeated in each segment, with the offload type
 * settled (a guess taken from the innermost transport); 0 when the packet
 * does not carry what the type claims or the headers cannot be told. */
static WIRE_OUT_OF_LINE __u32 wire_segment_headers(WIRE_PACKET p, int ipv6, __u32* gso_type)
{
    __u32 proto = 0;
    __u32 end = wire_ip_header_end(p, 0, ipv6, &proto);
    if (end == 0)
        return 0;
    const __u32 type = *gso_type == WIRE_GSO_GUESS ? WIRE_GSO_GUESS : *gso_type & ~WIRE_GSO_ECN;
    /* Fragments repeat only the IPv4 header. */
    if (type == WIRE_GSO_UDP)
        return ipv6 ? 0 : end;
    int inner_ipv6 = ipv6;
    const __u32 inner = wire_tunnel_inner(p, end, proto, &inner_ipv6);
    if (inner != 0) {
        end = wire_ip_header_end(p, inner, inner_ipv6, &proto);
        if (end == 0)
            return 0;
    }
    __u32 settled = type;
    if (type == WIRE_GSO_GUESS)
        settled = proto == WIRE_PROTO_TCP   ? (inner_ipv6 ? WIRE_GSO_TCPV6 : WIRE_GSO_TCPV4)
                  : proto == WIRE_PROTO_UDP ? WIRE_GSO_UDP_L4
                                            : WIRE_GSO_NONE;
    *gso_type = settled;
    if (settled == WIRE_GSO_UDP_L4)
        return proto == WIRE_PROTO_UDP && end + WIRE_UDP_HEADER <= WIRE_HEADER_WINDOW
                   ? end + WIRE_UDP_HEADER
                   : 0;
    if ((settled != WIRE_GSO_TCPV4 && settled != WIRE_GSO_TCPV6) || proto != WIRE_PROTO_TCP ||
        (settled == WIRE_GSO_TCPV6) != inner_ipv6)
        return 0;
    const int offset = wire_byte(p, end + 12);
    if (offset < 0 || ((__u32)offset >> 4) * 4u < WIRE_TCP_MIN_HEADER)
        return 0;
    end += ((__u32)offset >> 4) * 4u;
    return end <= WIRE_HEADER_WINDOW ? end : 0;
}

/* The datagram's own length, before any segmentation is undone; first is the
 * packet's first byte. */
static __always_inline __u32 wire_datagram_length(WIRE_PACKET p, int ipv6, __u32 packet,
                                                  __u32 first)
{
    const int field = wire_load16(p, ipv6 ? 4 : 2);
    if (field < 0)
        return packet;
    if (ipv6)
        return field != 0 && WIRE_IPV6_HEADER + (__u32)field <= packet
                   ? WIRE_IPV6_HEADER + (__u32)field
                   : packet;
    const __u32 header = (first & 0x0fu) * 4u;
    return header >= WIRE_IPV4_MIN_HEADER && (__u32)field >= header && (__u32)field <= packet
               ? (__u32)field
               : packet;
}

/* Bytes the packet puts on the wire as IP datagrams. ipv6: the link layer
 * types it as IPv6; packet: its length from the IP header on; gso_type and
 * gso_size: the segmentation left undone (gso_size 0: none). */
static __always_inline __u32 wire_length(WIRE_PACKET p, int ipv6, __u32 packet, __u32 gso_type,
                                         __u32 gso_size)
{
    /* The first byte read with the second: when the second cannot be read,
     * neither can the length field, and the packet's length counts anyway. */
    const int start = wire_load16(p, 0);
    if (start < 0 || (start >> 12) != (ipv6 ? 6 : 4) ||
        packet < (ipv6 ? WIRE_IPV6_HEADER : WIRE_IPV4_MIN_HEADER))
        return packet;
    const __u32 length = wire_datagram_length(p, ipv6, packet, (__u32)start >> 8);
    if (gso_size == 0 || gso_type == WIRE_GSO_NONE)
        return length;
    __u32 type = gso_type;
    const __u32 headers = wire_segment_headers(p, ipv6, &type);
    if (headers == 0 || length <= headers)
        return length;
    const __u32 payload = length - headers;
    const __u32 segments = (payload + gso_size - 1) / gso_size;
    if (type == WIRE_GSO_TCPV4 || type == WIRE_GSO_TCPV6) {
        if (gso_size < WIRE_MIN_TCP_SEGMENT)
            return length;
    } else if (type == WIRE_GSO_UDP) {
        if (gso_size < WIRE_MIN_FRAGMENT)
            return length;
    } else if (segments > WIRE_MAX_UDP_SEGMENTS) {
        return length;
    }
    return payload + segments * headers;
}

#endif /* WIRE_PACKET */
