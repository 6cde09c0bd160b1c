#pragma once

// The running kernel's major version, from uname(2): "6.1.0-18-amd64" gives 6.
// False when uname fails or its release text does not start with a number.
bool QueryKernelMajor(unsigned& major);

// The leading decimal number of a kernel release text. False when there is
// none or it does not fit.
bool ParseKernelMajor(const char* release, unsigned& major);

// Kernels with major version 2 or lower are refused.
constexpr bool IsSupportedKernel(unsigned major)
{
    return major > 2;
}
