// How long the usage record takes to load, and what memory it takes, when
// its hourly rows are in no order at all (restored from a backup, merged from
// another machine): five years of hours, shuffled, each hour written twice
// (rows of the same hour add up), in a usage.tsv of a fresh state folder.
// Prints the time from the start of the read to a usage view of the current
// period (what the strip's window would show), and the peak resident memory
// it added. Run by hand:
//   gavel_usage_load_bench [years]

#include "DurableFile.h"
#include "KeptUsageFile.h"
#include "UsageHistory.h"
#include "UsageView.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <sys/resource.h>

namespace {

long PeakKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace

int main(int argc, char* argv[])
{
    const int years = argc > 1 ? std::atoi(argv[1]) : 5;
    const DayNumber today = DayFromDate(2026, 12, 14);
    const HourNumber first = FirstHourOf(today - years * 365);
    const HourNumber end = FirstHourOf(today + 1);

    QTemporaryDir folder;
    {
        std::vector<HourNumber> hours;
        for (HourNumber h = first; h < end; ++h)
            for (int copy = 0; copy < 2; ++copy)
                hours.push_back(h);
        std::shuffle(hours.begin(), hours.end(), std::mt19937(5));
        // Written line by line: the peak memory below is the load's own.
        QFile file(folder.path() + "/usage.tsv");
        if (!file.open(QIODevice::WriteOnly))
            return 1;
        file.write(QByteArray::fromStdString(UsageHeaderLine()));
        for (HourNumber h : hours)
            file.write(QByteArray::fromStdString(
                FormatUsageLine({h, false, {1500000, 90000, 1200, 800, 1590000}})));
        std::printf("record: %zu rows in %lld bytes (%d years of hours, each twice, shuffled)\n",
                    hours.size(), static_cast<long long>(file.size()), years);
    }
    const long before = PeakKiB();
    const auto start = std::chrono::steady_clock::now();
    CKeptUsageFile store(DiskFiles(),
                         QFile::encodeName(folder.path()).toStdString() + "/usage.tsv");
    CUsageHistory history(store);
    const std::vector<std::string> problems = history.Load(today);
    MeterSettings settings;
    const UsageView view =
        MakeUsageView(history, settings, 1000, today - 13, LocalSeconds(today) * 86400 + 36000, {});
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const long after = PeakKiB();
    std::printf("loaded and viewed in %.3f s (goal: under 2 s)\n", seconds);
    std::printf("peak resident memory added: %.1f MB (goal: under 50 MB)\n",
                double(after - before) / 1024.0);
    std::printf("buckets: %zu, days of the period: %zu, problems: %zu\n", history.Buckets().size(),
                view.periodDays.size(), problems.size());
    return 0;
}
