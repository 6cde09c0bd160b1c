/*
 * Picks the capture backend: the in-kernel counter when LoadKernelCounterEarly() succeeded and its
 * socket is still unclaimed, otherwise the receive ring. The choice is reported on stderr.
 */
#include "Capture.h"
#include "KernelCounter.h"
#include "PacketRing.h"

#include <cstdio>

std::unique_ptr<ICaptureBackend> MakeLinuxCaptureBackend()
{
    if (KernelCounterLoaded()) {
        std::fprintf(stderr, "gavelstrand: counting in the kernel (socket filter program)\n");
        return std::make_unique<CKernelCounterBackend>();
    }
    std::fprintf(stderr, "gavelstrand: counting through a receive ring\n");
    return std::make_unique<CPacketRingBackend>();
}
