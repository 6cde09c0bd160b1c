// The system's interface table as wine shows the Linux interfaces: the
// loopback interface with its address and counters, and nothing for an
// interface that is not there.
#include "InterfaceTable.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

TEST(SystemInterfaceTable, ListsTheLoopbackWithItsAddressAndCounters)
{
    CSystemInterfaceTable table;
    const std::vector<WinInterface> interfaces = table.List();
    const auto loopback = std::find_if(interfaces.begin(), interfaces.end(),
                                       [](const WinInterface& i) { return i.facts.loopback; });
    ASSERT_NE(loopback, interfaces.end());
    EXPECT_TRUE(loopback->facts.up);
    EXPECT_TRUE(loopback->facts.ipv4);
    EXPECT_EQ(loopback->linkHeaderBytes, 0u);
    IpAddress localhost;
    localhost.bytes[0] = 127, localhost.bytes[3] = 1;
    EXPECT_NE(std::find(loopback->addresses.begin(), loopback->addresses.end(), localhost),
              loopback->addresses.end());
    EXPECT_TRUE(table.Read(loopback->luid));

    // Chosen by its name; "자동" never takes it.
    CaptureChoice byName;
    byName.strInterface = loopback->facts.name;
    const std::optional<WinInterface> chosen = ChooseWinInterface(table, byName);
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->luid, loopback->luid);
    const std::optional<WinInterface> automatic = ChooseWinInterface(table, CaptureChoice{});
    EXPECT_FALSE(automatic && automatic->facts.loopback);

    uint64_t unused = 1;
    for (const WinInterface& i : interfaces)
        unused = std::max(unused, i.luid + 1);
    EXPECT_FALSE(table.Read(unused));
}

} // namespace
