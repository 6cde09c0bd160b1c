#include "DurableFile.h"
#include "KeptUsageFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace {

const DayNumber kToday = DayFromDate(2026, 12, 14);

// The usage record on the disk, in folder.
CKeptUsageFile UsageIn(const QString& folder)
{
    return CKeptUsageFile(DiskFiles(), QFile::encodeName(folder).toStdString() + "/usage.tsv");
}

QString PathOf(const CKeptUsageFile& file)
{
    return QFile::decodeName(QByteArray::fromStdString(file.Path()));
}

QByteArray Read(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// The usage file on disk: created whole, appended, cut by a power cut.
class TestUsageStore : public QObject
{
    Q_OBJECT

private slots:
    void writesTheSameBytesEverywhere();
    void powerCutOnDisk();
    void foreignFileIsMovedAside();
    void strangerInItsPlaceGivesAWholeNewFile();
    void landedFileIsWhatThisBuildWrites();
    void readInPiecesWhateverTheSize();
    void tooLargeRecordIsKeptUnderADatedName();
};

void TestUsageStore::writesTheSameBytesEverywhere()
{
    QTemporaryDir dir;
    CKeptUsageFile store = UsageIn(dir.filePath(QStringLiteral("state/gavelstrand")));
    CUsageHistory history(store);
    QVERIFY(history.Load(kToday).empty());
    history.Add(FirstHourOf(kToday) + 9, {1, 2, 3, 4, 5});
    std::string error;
    QVERIFY2(history.Flush(error), error.c_str());
    history.Add(FirstHourOf(kToday) + 10, {6, 7, 8, 9, 10});
    QVERIFY2(history.Flush(error), error.c_str());
    QCOMPARE(Read(PathOf(store)), QByteArray("gavelstrand-usage 1\n"
                                             "2026-12-14 09\t1\t2\t3\t4\t5\n"
                                             "2026-12-14 10\t6\t7\t8\t9\t10\n"));
    QCOMPARE(QFile::permissions(PathOf(store)) & (QFile::ReadGroup | QFile::ReadOther),
             QFile::Permissions());
    QVERIFY(!QFile::exists(PathOf(store) + QStringLiteral(".tmp")));
}

void TestUsageStore::powerCutOnDisk()
{
    QTemporaryDir dir;
    CKeptUsageFile store = UsageIn(dir.path());
    CUsageHistory history(store);
    history.Load(kToday);
    history.Add(FirstHourOf(kToday) + 9, {100, 0, 1, 0, 100});
    std::string error;
    QVERIFY(history.Flush(error));
    const qint64 whole = QFileInfo(PathOf(store)).size();
    history.Add(FirstHourOf(kToday) + 10, {123456, 0, 1, 0, 123456});
    QVERIFY(history.Flush(error));

    // The last row torn half way.
    QVERIFY(QFile::resize(PathOf(store), whole + 18));
    CUsageHistory after(store);
    QVERIFY(after.Load(kToday).empty());
    QCOMPARE(after.Buckets().size(), size_t(1));
    QCOMPARE(after.Buckets()[0].counts.nDownBytes, uint64_t(100));
    // Cleaned up through the temporary file at once.
    QCOMPARE(QFileInfo(PathOf(store)).size(), whole);
}

void TestUsageStore::foreignFileIsMovedAside()
{
    QTemporaryDir dir;
    CKeptUsageFile store = UsageIn(dir.path());
    QFile file(PathOf(store));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("some,other,file\n");
    file.close();
    CUsageHistory history(store);
    const std::vector<std::string> problems = history.Load(kToday);
    QCOMPARE(problems.size(), size_t(1));
    QVERIFY2(QString::fromStdString(problems[0]).contains(QStringLiteral("usage.tsv.bad-")),
             problems[0].c_str());
    QVERIFY(!QFile::exists(PathOf(store)));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 1);
}

// A FIFO where the file should be cannot be read (nor waited on); the next
// append puts it aside and starts a whole file, version line first.
void TestUsageStore::strangerInItsPlaceGivesAWholeNewFile()
{
    QTemporaryDir dir;
    CKeptUsageFile store = UsageIn(dir.path());
    QCOMPARE(::mkfifo(QFile::encodeName(PathOf(store)).constData(), 0600), 0);
    CUsageHistory history(store);
    const std::vector<std::string> problems = history.Load(kToday);
    QCOMPARE(problems.size(), size_t(1));
    history.Add(FirstHourOf(kToday) + 9, {1, 2, 3, 4, 5});
    std::string error;
    QVERIFY2(history.Flush(error), error.c_str());
    CUsageHistory again(store);
    QVERIFY(again.Load(kToday).empty());
    QCOMPARE(again.Buckets(), history.Buckets());
}

// landed/usage.tsv, which the Windows build reads back, is this build's
// own: folded days, the alert line, hours, and an hour appended after the
// rewrite.
void TestUsageStore::landedFileIsWhatThisBuildWrites()
{
    QTemporaryDir dir;
    CKeptUsageFile store = UsageIn(dir.path());
    CUsageHistory history(store);
    QVERIFY(history.Load(kToday).empty());
    const HourNumber oldDay = FirstHourOf(DayFromDate(2025, 10, 1));
    history.Add(oldDay + 9, {1500000, 250000, 1200, 900, 1750000});
    history.Add(oldDay + 13, {300, 200, 3, 2, 500});
    history.Add(oldDay + 24, {4096, 0, 4, 0, 0});
    std::string error;
    QVERIFY2(history.Flush(error), error.c_str());
    history.Add(FirstHourOf(kToday) - 1,
                {123456789012, 9876543210, 98765432, 12345678, 133333332222});
    history.Add(FirstHourOf(kToday), {1028, 0, 1, 0, 1028});
    history.Add(FirstHourOf(kToday) + 9, {102800, 5600, 100, 100, 102800});
    QVERIFY2(history.Flush(error), error.c_str());
    QVERIFY2(history.MarkAlerted(DayFromDate(2026, 11, 25), error), error.c_str());
    QVERIFY2(history.CompactIfDue(kToday, error), error.c_str()); // folds the old hours
    history.Add(FirstHourOf(kToday) + 10, {2000, 1000, 2, 1, 3000});
    QVERIFY2(history.Flush(error), error.c_str());

    QCOMPARE(Read(PathOf(store)), Read(QStringLiteral(GAVEL_LANDED_FILES "/usage.tsv")));
}

QTEST_MAIN(TestUsageStore)
// The pieces hand on the file whole and in order, far past any one piece and
// past the size the whole-file read refuses.
void TestUsageStore::readInPiecesWhateverTheSize()
{
    QTemporaryDir dir;
    CKeptUsageFile store = UsageIn(dir.path());
    std::string text;
    for (int i = 0; text.size() < 300 * 1024; ++i)
        text += std::to_string(i) + '\n';
    QFile file(PathOf(store));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text.data(), qint64(text.size()));
    file.close();
    std::string back, error;
    size_t pieces = 0;
    QCOMPARE(store.ReadInPieces(
                 [&](std::string_view piece) {
                     ++pieces;
                     back += piece;
                 },
                 error),
             UsageRead::Read);
    QVERIFY(back == text);
    QVERIFY(pieces > 1);
    QVERIFY(QFile::remove(PathOf(store)));
    QCOMPARE(store.ReadInPieces([&](std::string_view) { ++pieces; }, error), UsageRead::Missing);
    QVERIFY(error.empty());
}

// Past the limit: the file moves whole to a dated name beside it (a second
// one the same day to another name, never over the first), and the record
// goes on in a fresh file from its rows.
void TestUsageStore::tooLargeRecordIsKeptUnderADatedName()
{
    QTemporaryDir dir;
    CKeptUsageFile store = UsageIn(dir.path());
    const QByteArray row = "2026-12-14 04\t1\t0\t1\t1\t1\n";
    for (const QString& dated :
         {QStringLiteral("usage-2026-12-14.tsv"), QStringLiteral("usage-2026-12-14-2.tsv")}) {
        QByteArray text = "gavelstrand-usage 1\n";
        while (text.size() <= 64 * 1024)
            text += row;
        QFile file(PathOf(store));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text);
        file.close();
        CUsageHistory history(store, 64 * 1024);
        const std::vector<std::string> problems = history.Load(kToday);
        QCOMPARE(problems.size(), size_t(1));
        QVERIFY2(QString::fromStdString(problems[0]).contains(dir.filePath(dated)),
                 problems[0].c_str());
        QCOMPARE(Read(dir.filePath(dated)), text);
        const uint64_t n = uint64_t((text.size() - 20) / row.size());
        QCOMPARE(Read(PathOf(store)),
                 QByteArray::fromStdString(
                     UsageHeaderLine() +
                     FormatUsageLine({FirstHourOf(kToday) + 4, false, {n, 0, n, n, n}})));
    }
}

#include "tst_usagestore.moc"
