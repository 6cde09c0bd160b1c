#pragma once

#include "../capture/FakeCaptureBackend.h"

#include <sys/eventfd.h>
#include <unistd.h>

// A fake capture with real descriptors, so the window's notifiers can watch
// them: writing to m_fd stands for waiting datagrams, to m_changeFd for a
// changed interface list.
class NotifyingBackend : public FakeCaptureBackend
{
public:
    NotifyingBackend()
        : m_fd(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)),
          m_changeFd(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC))
    {
    }
    ~NotifyingBackend() override
    {
        ::close(m_fd);
        ::close(m_changeFd);
    }
    int Fd() const override { return m_fd; }
    int ChangeFd() const override { return m_changeFd; }
    void DrainChanges() override
    {
        uint64_t count;
        while (::read(m_changeFd, &count, sizeof count) > 0) {
        }
        FakeCaptureBackend::DrainChanges();
    }
    int m_fd;
    int m_changeFd;
};
