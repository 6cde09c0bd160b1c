#pragma once

#include <cstdint>
#include <string>

// "60,712" (a minus sign first for a negative number): how every figure the
// program prints for the user is grouped.
std::string GroupDigits(int64_t n);
