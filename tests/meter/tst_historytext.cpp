// Reading back the closed periods for the usage window.
#include "HistoryText.h"

#include <gtest/gtest.h>

TEST(HistoryText, ReadsWhatIsWrittenAndSkipsTheRest)
{
    const ClosedPeriod oct{DayFromDate(2026, 10, 1), DayFromDate(2026, 10, 31), 100, 409600, 14000};
    const ClosedPeriod nov{DayFromDate(2026, 11, 1), DayFromDate(2026, 11, 30), 30000,
                           30000LL * 4096 + 7, 24000};
    ClosedPeriod novAgain = nov;
    novAgain.nFee = 24001;
    const std::string text = FormatHistoryLine(oct) + "\n" + "garbage\n" + FormatHistoryLine(oct) +
                             "\textra\n" + FormatHistoryLine(nov) + "\n" +
                             // repeated after a crash before the state was saved
                             FormatHistoryLine(novAgain) + "\n" +
                             // torn by a power cut
                             FormatHistoryLine(nov).substr(0, 15);
    const std::vector<ClosedPeriod> periods = ParseHistoryText(text);
    ASSERT_EQ(periods.size(), 2u);
    EXPECT_EQ(periods[0].firstDay, oct.firstDay);
    EXPECT_EQ(periods[0].nBytes, oct.nBytes);
    EXPECT_EQ(periods[1].lastDay, nov.lastDay);
    EXPECT_EQ(periods[1].nUnits, nov.nUnits);
    EXPECT_EQ(periods[1].nFee, 24001);
}
