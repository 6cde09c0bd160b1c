#include "WireLength.h"

#include <cstdint>

// The rule's byte types, as the kernel headers name them; the same types on
// every system, so nothing of Linux is needed here.
using __u8 = uint8_t;
using __u32 = uint32_t;
using __u64 = uint64_t;

namespace {

// The bytes the rule may read: only those the snapshot holds.
int wire_load8(const CapturedDatagram* d, __u32 offset)
{
    return offset < d->capturedLen ? d->data[offset] : -1;
}

} // namespace

#define WIRE_PACKET const CapturedDatagram*
#define WIRE_WALK(steps, walk)                                                                     \
    for (__u32 index = 0; index < (steps) && wire_extension_step(index, walk) == 0; ++index) {     \
    }
#include "bpf/wire_rule.h"

IpVersion IpVersionOf(const CapturedDatagram& d)
{
    if (d.etherType != 0)
        return d.etherType == WIRE_ETHERTYPE_IPV6 ? IpVersion::V6 : IpVersion::V4;
    return d.capturedLen >= 1 && (d.data[0] >> 4) == 6 ? IpVersion::V6 : IpVersion::V4;
}

uint32_t WireLength(const CapturedDatagram& d)
{
    return wire_length(&d, IpVersionOf(d) == IpVersion::V6, d.packetLen, d.segmentation.gsoType,
                       d.segmentation.gsoSize);
}
