/*
 * Exercises CKeptFiles and DiskFiles on a real temporary folder: settings, state and history are
 * saved, loaded, appended and refused, and the tests inspect the resulting bytes, file kinds,
 * owners and modes directly with lstat and stat. init gives every test a fresh QTemporaryDir, and
 * StoreIn or SettingsAt build the store over it. Loads return a StoreLoad whose outcome is Loaded,
 * Missing, Refused or Newer. A refused file is renamed beside itself with a .bad- suffix, which
 * MovedAside and AnythingMovedAside find, while a newer file stays in place. The umask, the file
 * size limit and the SIGXFSZ handler are put back before any check, but the XDG variables set by
 * foldersFollowXdg stay for the rest of the run.
 */
#include "DurableFile.h"
#include "KeptFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void WriteText(const QString& path, const QByteArray& text)
{
    // Missing parent folders are created first, so a test can write into a store folder that no
    // save has made yet. QVERIFY in this void helper only returns from the helper; the failure is
    // still recorded against the test.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
}

QByteArray ReadText(const QString& path)
{
    QFile f(path);
    // A file that cannot be opened reads as the text <missing>, so a comparison fails visibly
    // instead of matching an empty file.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// The files beside path whose names say they were moved aside.
QStringList MovedAside(const QString& path)
{
    const QFileInfo info(path);
    // Lists only regular files named like settings.ini.bad-<anything>, so a moved-aside FIFO or
    // folder is not counted here.
    return info.dir().entryList({info.fileName() + QStringLiteral(".bad-*")}, QDir::Files);
}

// Every name beside path that says it was moved aside, whatever it is.
QStringList AnythingMovedAside(const QString& path)
{
    const QFileInfo info(path);
    // QDir::System also lists FIFOs and other special files, so a moved-aside FIFO is counted as
    // well as files, folders and links.
    return info.dir().entryList({info.fileName() + QStringLiteral(".bad-*")},
                                QDir::AllEntries | QDir::System | QDir::Hidden |
                                    QDir::NoDotAndDotDot);
}

// The kind of thing at path, not following a link: S_IFREG, S_IFIFO, ... or 0.
mode_t KindAt(const QString& path)
{
    struct stat st
    {
    };
    // lstat does not follow a final link, so a planted symlink reports S_IFLNK rather than the
    // kind of its target. A failed lstat, as for a missing path, gives 0.
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & S_IFMT : 0;
}

std::string Path8(const QString& path)
{
    // Path8 and Q convert with the local 8-bit file name encoding, so a path passes between the Qt
    // and std::string APIs and back unchanged.
    return QFile::encodeName(path).toStdString();
}

QString Q(const std::string& path)
{
    return QFile::decodeName(QByteArray::fromStdString(path));
}

// The kept files on the disk: in folder, settings.ini beside the state unless
// given.
CKeptFiles StoreIn(const QString& folder, const QString& settings = {})
{
    // With settings empty, StoreIn("/t/keep") gives /t/keep/settings.ini, /t/keep/state,
    // /t/keep/history.tsv, /t/keep/usage.tsv and /t/keep/apps.tsv.
    const std::string f = Path8(folder);
    return CKeptFiles(DiskFiles(),
                      {settings.isEmpty() ? f + "/settings.ini" : Path8(settings), f + "/state",
                       f + "/history.tsv", f + "/usage.tsv", f + "/apps.tsv"});
}

// The kept files with the settings at path.
CKeptFiles SettingsAt(const QString& path)
{
    // The state and history files go into the settings file's own folder.
    return StoreIn(QFileInfo(path).absolutePath(), path);
}

MeterSettings ChangedSettings()
{
    // Edge values: a negative base unit count, the largest 32-bit int as the base fee, and a fee
    // with more digits than a float holds. A round trip that loses or clamps any of them fails the
    // comparison.
    MeterSettings s;
    s.nUnitSize = 1024;
    s.fUnitFee = 12.3456789f;
    s.nFeeMode = FEE_BASE_PACKAGE;
    s.nBaseUnits = -3; // the dialog takes any whole number here
    s.nBaseFee = 2147483647;
    s.nDirection = -1;
    s.nTransparency = 20;
    s.bTopMost = 0;
    s.nSpeed = SPEED_SLOW;
    s.bMeterVisible = 0;
    s.nBillingDay = 17;
    s.captureChoice = {true, false, "wlp2s0"};
    s.strFreeHours = "23-7";
    s.nBudget = 30000;
    s.bAtBudget = 1;
    return s;
}

} // namespace

// The settings file, the state file and the history, on a real folder.
class TestStorage : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void foldersFollowXdg();
    void settingsRoundTrip();
    void missingSettingsLeaveDefaults();
    void badSettingsAreMovedAside_data();
    void badSettingsAreMovedAside();
    void stateRoundTripLeavesNoTemporaryFile();
    void badStateIsMovedAside_data();
    void badStateIsMovedAside();
    void unreadableStateIsMovedAside();
    void historyLinesAreAppended();
    void newerVersionFilesAreLeftAsTheyAre();
    void historyAppendAfterAFailure();
    void failedWriteKeepsTheOldFile();
    void filesOfTheLandedBuildReadBack();
    void strangerInAKeptFilesPlace_data();
    void strangerInAKeptFilesPlace();
    void settingsAreKeptPrivately();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestStorage::init()
{
    // Replacing the unique_ptr removes the previous folder, so files from one test function or
    // data row never reach the next.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestStorage::foldersFollowXdg()
{
    // These variables stay set for the rest of the process; the other tests here pass explicit
    // folders through StoreIn and SettingsAt.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir->filePath("cfg")));
    qputenv("XDG_STATE_HOME", QFile::encodeName(m_dir->filePath("st")));
    QCOMPARE(Q(DefaultKeptPaths().settings), m_dir->filePath("cfg/gavelstrand/settings.ini"));
    QCOMPARE(Q(DefaultKeptPaths().state), m_dir->filePath("st/gavelstrand/state"));
    // A relative value is ignored, as the XDG rules say.
    qputenv("XDG_STATE_HOME", "relative/state");
    QCOMPARE(StateFolder(), QDir::homePath() + "/.local/state/gavelstrand");
}

void TestStorage::settingsRoundTrip()
{
    CKeptFiles store = SettingsAt(m_dir->filePath("gavelstrand/settings.ini"));
    // The gavelstrand folder does not exist yet, so the save has to create it.
    QVERIFY(store.SaveSettings(ChangedSettings(), nullptr));
    MeterSettings back;
    const StoreLoad load = store.LoadSettings(back);
    QCOMPARE(load.outcome, StoreLoad::Loaded);
    QVERIFY(back == ChangedSettings());
    QCOMPARE(back.fUnitFee, 12.3456789f); // the float comes back bit for bit
    // A successful load moves nothing aside.
    QVERIFY(MovedAside(Q(store.Paths().settings)).isEmpty());
}

void TestStorage::missingSettingsLeaveDefaults()
{
    CKeptFiles store = SettingsAt(m_dir->filePath("none/settings.ini"));
    MeterSettings s;
    // Missing is its own outcome, separate from Refused, and the defaults stay untouched.
    QCOMPARE(store.LoadSettings(s).outcome, StoreLoad::Missing);
    QVERIFY(s == MeterSettings{});
}

void TestStorage::badSettingsAreMovedAside_data()
{
    QTest::addColumn<QByteArray>("from"); // a line of a good file to replace ("" = whole file)
    QTest::addColumn<QByteArray>("to");
    QTest::addColumn<QString>("reason");

    // Every row edits a file that SaveSettings wrote from ChangedSettings, so only the named line
    // differs from a file that would load. reason is a substring the refusal message must contain.
    QTest::newRow("empty") << QByteArray() << QByteArray() << "no version";
    QTest::newRow("garbage") << QByteArray() << QByteArray("\x01\x02\xff\xfe[[[=\n\x00zz", 12)
                             << "no version";
    // Cutting the line to unit_si leaves no unit_size key at all.
    QTest::newRow("cut off") << QByteArray("unit_size=1024") << QByteArray("unit_si")
                             << "unit_size is missing";
    QTest::newRow("opacity beyond the slider")
        << QByteArray("transparency=20") << QByteArray("transparency=5")
        << "transparency is out of range";
    QTest::newRow("unit size 0") << QByteArray("unit_size=1024") << QByteArray("unit_size=0")
                                 << "unit_size is out of range";
    // 99999999999 is larger than a 32-bit int (at most 2147483647), so it is refused as not a
    // whole number rather than as out of range.
    QTest::newRow("huge unit size")
        << QByteArray("unit_size=1024") << QByteArray("unit_size=99999999999")
        << "unit_size=99999999999 is not a whole number";
    // The saved file writes the fee 12.3456789f as 12.3456793, the digits that float actually
    // holds, so that is the text to replace. 1e99 is far beyond the float range of about 3.4e38.
    QTest::newRow("infinite fee") << QByteArray("unit_fee=12.3456793")
                                  << QByteArray("unit_fee=1e99") << "unit_fee is out of range";
    QTest::newRow("fee as a word")
        << QByteArray("unit_fee=12.3456793") << QByteArray("unit_fee=cheap") << "not a number";
    QTest::newRow("billing day 310")
        << QByteArray("billing_day=17") << QByteArray("billing_day=310")
        << "billing_day is out of range";
    QTest::newRow("flag as 2") << QByteArray("top_most=false") << QByteArray("top_most=2")
                               << "neither true nor false";
    // 7-7 starts and ends at the same hour, a span without length.
    QTest::newRow("free hours without length")
        << QByteArray("free_hours=23-7") << QByteArray("free_hours=7-7")
        << "free_hours is out of range";
    QTest::newRow("negative budget")
        << QByteArray("budget=30000") << QByteArray("budget=-5") << "budget is out of range";
    QTest::newRow("brake as yes") << QByteArray("at_budget=true") << QByteArray("at_budget=yes")
                                  << "neither true nor false";
}

void TestStorage::badSettingsAreMovedAside()
{
    QFETCH(QByteArray, from);
    QFETCH(QByteArray, to);
    QFETCH(QString, reason);

    CKeptFiles store = SettingsAt(m_dir->filePath("gavelstrand/settings.ini"));
    QVERIFY(store.SaveSettings(ChangedSettings(), nullptr));
    QByteArray text = ReadText(Q(store.Paths().settings));
    // An empty from replaces the whole text, for the rows that have no usable line at all.
    if (from.isEmpty()) {
        text = to;
    } else {
        QVERIFY2(text.contains(from), text.constData());
        text.replace(from, to);
    }
    WriteText(Q(store.Paths().settings), text);

    MeterSettings s;
    const StoreLoad load = store.LoadSettings(s);
    // On refusal the file is renamed, not rewritten: its live name is gone so the next save starts
    // fresh, and movedTo names the single .bad- file, whose bytes equal what was written.
    QCOMPARE(load.outcome, StoreLoad::Refused);
    QVERIFY2(QString::fromStdString(load.reason).contains(reason), load.reason.c_str());
    QVERIFY(s == MeterSettings{}); // the defaults stay
    QVERIFY(!QFile::exists(Q(store.Paths().settings)));
    QCOMPARE(MovedAside(Q(store.Paths().settings)).size(), 1);
    QCOMPARE(QString::fromStdString(load.movedTo),
             QFileInfo(Q(store.Paths().settings))
                 .dir()
                 .filePath(MovedAside(Q(store.Paths().settings))[0]));
    QCOMPARE(ReadText(QString::fromStdString(load.movedTo)), text); // moved, not changed
}

void TestStorage::stateRoundTripLeavesNoTemporaryFile()
{
    CKeptFiles store = StoreIn(m_dir->filePath("state/gavelstrand"));
    MeterState s;
    s.nRunState = RUN_RUNNING;
    s.nUnits = 4242;
    s.nCarryBytes = 17;
    s.nPeriodStart = DayFromDate(2026, 12, 1);
    QVERIFY(store.SaveState(s, nullptr));
    s.nUnits = 4243;
    QVERIFY(store.SaveState(s, nullptr)); // replaces
    MeterState back;
    // The first argument is the unit size the state is read against; filesOfTheLandedBuildReadBack
    // passes the nUnitSize it has just loaded.
    QCOMPARE(store.LoadState(4096, back).outcome, StoreLoad::Loaded);
    QVERIFY(back == s);
    // Only state remains after two saves, so a replace leaves no temporary file behind.
    QCOMPARE(QDir(m_dir->filePath("state/gavelstrand")).entryList(QDir::Files),
             QStringList{"state"});
    // Neither the group nor others may read the state file.
    QCOMPARE(QFileInfo(Q(store.Paths().state)).permissions() &
                 (QFile::ReadOther | QFile::ReadGroup),
             QFile::Permissions());
}

void TestStorage::badStateIsMovedAside_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("reason");
    QTest::newRow("empty") << QByteArray() << "empty";
    QTest::newRow("truncated") << QByteArray("gavelstrand-state 1\nrun_state=1\nunits=12")
                               << "incomplete";
    QTest::newRow("garbage") << QByteArray("\xde\xad\xbe\xef\x00\x01", 6) << "not a state file";
    // 300 * 1024 is 307200 bytes, over the 262144-byte (256 KiB) limit that the reason names.
    QTest::newRow("huge") << QByteArray(300 * 1024, '9') << "larger than 262144 bytes";
    MeterState nearTheLimit;
    // FormatState writes a well-formed file whose units value is a valid int64 only 7 below the
    // maximum 9223372036854775807. The refusal therefore comes from a range check on the value,
    // not from parsing.
    nearTheLimit.nUnits = 9223372036854775800;
    QTest::newRow("count near the 64-bit limit")
        << QByteArray::fromStdString(FormatState(nearTheLimit)) << "value out of range: units=";
}

void TestStorage::badStateIsMovedAside()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, reason);
    CKeptFiles store = StoreIn(m_dir->filePath("gavelstrand"));
    WriteText(Q(store.Paths().state), text);
    MeterState s;
    const StoreLoad load = store.LoadState(4096, s);
    QCOMPARE(load.outcome, StoreLoad::Refused);
    QVERIFY2(QString::fromStdString(load.reason).contains(reason), load.reason.c_str());
    // s starts out default and must still equal a default MeterState after the refusal.
    QVERIFY(s == MeterState{});
    QVERIFY(!QFile::exists(Q(store.Paths().state)));
    QCOMPARE(ReadText(QString::fromStdString(load.movedTo)), text);
}

void TestStorage::unreadableStateIsMovedAside()
{
    // A folder in the file's place cannot be read, even by root.
    CKeptFiles store = StoreIn(m_dir->filePath("gavelstrand"));
    // A folder stands at the state path, so opening it as a file fails.
    QVERIFY(QDir().mkpath(Q(store.Paths().state)));
    MeterState s;
    const StoreLoad load = store.LoadState(4096, s);
    QCOMPARE(load.outcome, StoreLoad::Refused);
    QVERIFY2(QString::fromStdString(load.reason).contains("cannot read"), load.reason.c_str());
    // Even a folder is renamed aside: movedTo points at a directory and the state path is free
    // again.
    QVERIFY(QFileInfo(QString::fromStdString(load.movedTo)).isDir());
    QVERIFY(!QFileInfo::exists(Q(store.Paths().state)));
}

// Files of a newer version stay as they are: read for nothing, left in place,
// the history never appended to.
void TestStorage::newerVersionFilesAreLeftAsTheyAre()
{
    CKeptFiles state = StoreIn(m_dir->filePath("gavelstrand"));
    CKeptFiles settings = SettingsAt(m_dir->filePath("gavelstrand/settings.ini"));
    // Each header carries a version above the 1 that this test sees in state and history files;
    // the settings give version 17.
    const QByteArray newerState("gavelstrand-state 3\nwhatever\nend\n");
    const QByteArray newerHistory("gavelstrand-history 2\nfirst\tlast\textra\n");
    const QByteArray newerSettings("[General]\nversion=17\n");
    WriteText(Q(state.Paths().state), newerState);
    WriteText(Q(state.Paths().history), newerHistory);
    WriteText(Q(settings.Paths().settings), newerSettings);

    MeterState s;
    // Values set before loading show that a Newer outcome writes nothing into the target.
    s.nUnits = 77;
    const StoreLoad stateLoad = state.LoadState(4096, s);
    QCOMPARE(stateLoad.outcome, StoreLoad::Newer);
    QVERIFY2(stateLoad.reason.find("newer version (3)") != std::string::npos,
             stateLoad.reason.c_str());
    QCOMPARE(s.nUnits, int64_t(77));
    MeterSettings m;
    m.nUnitSize = 5;
    const StoreLoad settingsLoad = settings.LoadSettings(m);
    QCOMPARE(settingsLoad.outcome, StoreLoad::Newer);
    QCOMPARE(m.nUnitSize, 5);
    std::string error;
    QVERIFY(!state.AppendHistory({DayFromDate(2026, 11, 1), DayFromDate(2026, 11, 30), 1, 1, 1},
                                 true, &error));
    // The append fails, and its error message names the newer version.
    QVERIFY2(error.find("newer version") != std::string::npos, error.c_str());

    QCOMPARE(ReadText(Q(state.Paths().state)), newerState);
    QCOMPARE(ReadText(Q(state.Paths().history)), newerHistory);
    QCOMPARE(ReadText(Q(settings.Paths().settings)), newerSettings);
    QVERIFY(MovedAside(Q(state.Paths().state)).isEmpty());
    QVERIFY(MovedAside(Q(settings.Paths().settings)).isEmpty());
}

// After an append whose outcome is unknown, a history already ending with the
// line gets nothing; a last line cut short is ended before the new one.
void TestStorage::historyAppendAfterAFailure()
{
    CKeptFiles store = StoreIn(m_dir->filePath("gavelstrand"));
    const ClosedPeriod period{DayFromDate(2026, 12, 1), DayFromDate(2026, 12, 31), 7, 7000, 7};
    const QByteArray whole = QByteArray::fromStdString(HistoryAppendText(period, true));
    WriteText(Q(store.Paths().history), whole);
    // true says the outcome of the previous append is unknown; the file already ends with this
    // period's line, so nothing is added.
    QVERIFY(store.AppendHistory(period, true, nullptr));
    QCOMPARE(ReadText(Q(store.Paths().history)), whole);
    // Without a failure before, the same line is a period of its own.
    QVERIFY(store.AppendHistory(period, false, nullptr));
    QCOMPARE(ReadText(Q(store.Paths().history)),
             whole + QByteArray::fromStdString(FormatHistoryLine(period)) + '\n');

    // The line ends in 7\t7000\t7 and a newline. Cutting 5 bytes leaves it ending in 7\t70. The
    // append closes that broken line with a newline and then adds the whole line after it.
    const QByteArray cut = whole.left(whole.size() - 5);
    WriteText(Q(store.Paths().history), cut);
    QVERIFY(store.AppendHistory(period, true, nullptr));
    QCOMPARE(ReadText(Q(store.Paths().history)),
             cut + '\n' + QByteArray::fromStdString(FormatHistoryLine(period)) + '\n');
}

void TestStorage::historyLinesAreAppended()
{
    CKeptFiles store = StoreIn(m_dir->filePath("gavelstrand"));
    // The first append creates the file with the version line; each period becomes one
    // tab-separated line of start, end and three numbers.
    QVERIFY(store.AppendHistory({DayFromDate(2026, 10, 1), DayFromDate(2026, 10, 31), 3, 12300, 3},
                                false, nullptr));
    QVERIFY(store.AppendHistory({DayFromDate(2026, 11, 1), DayFromDate(2026, 11, 30), 0, 0, 0},
                                false, nullptr));
    QCOMPARE(ReadText(Q(store.Paths().history)),
             QByteArray("gavelstrand-history 1\n2026-10-01\t2026-10-31\t3\t12300\t3\n"
                        "2026-11-01\t2026-11-30\t0\t0\t0\n"));
}

void TestStorage::failedWriteKeepsTheOldFile()
{
    const QString path = m_dir->filePath("f/state");
    std::string error;
    // Replace also creates the missing folder f.
    QVERIFY(DiskFiles().Replace(Path8(path), "old\n", error));
    // A file size limit the new content exceeds makes the write fail (even
    // for root); the signal that would end the process is ignored.
    rlimit before{};
    QCOMPARE(::getrlimit(RLIMIT_FSIZE, &before), 0);
    rlimit small = before;
    // 4096 bytes is below the 8192 written next, so the write crosses the limit and fails.
    small.rlim_cur = 4096;
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool written = DiskFiles().Replace(Path8(path), std::string(8192, 'x'), error);
    ::setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, oldHandler);
    QVERIFY(!written);
    QVERIFY2(error.find("cannot write") != std::string::npos, error.c_str());
    // The old content survives intact, and no path.tmp is left behind.
    QCOMPARE(ReadText(path), QByteArray("old\n"));
    QVERIFY(!QFileInfo::exists(path + ".tmp"));
}

void TestStorage::strangerInAKeptFilesPlace_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("stranger");
    // 4 file names × 5 kinds of stranger give 20 rows.
    for (const char* file : {"state", "state.tmp", "history.tsv", "settings.ini"}) {
        for (const char* stranger :
             {"FIFO", "link to a file", "link to a FIFO", "folder", "another user's file"})
            QTest::addRow("%s: %s", file, stranger) << QString(file) << QString(stranger);
    }
}

void TestStorage::strangerInAKeptFilesPlace()
{
    QFETCH(QString, file);
    QFETCH(QString, stranger);
    // Only root can chown a file to another user, so that row is skipped otherwise.
    if (stranger == "another user's file" && ::geteuid() != 0)
        QSKIP("needs root to give a file to another user");

    const QString folder = m_dir->filePath("keep");
    CKeptFiles state = StoreIn(folder);
    CKeptFiles settings = SettingsAt(folder + "/settings.ini");
    const QString path = folder + '/' + file;
    // outside lies beside keep, not inside it, so it can serve as a link target that must survive
    // unchanged.
    const QByteArray outside = QFile::encodeName(m_dir->filePath("outside"));
    QVERIFY(QDir().mkpath(folder));
    // What a link points at, which must stay as it is.
    WriteText(QFile::decodeName(outside), "precious\n");
    QCOMPARE(::mkfifo((outside + ".fifo").constData(), 0600), 0);

    const QByteArray at = QFile::encodeName(path);
    // S_IFLNK stays for both link rows; every other branch sets the kind it plants.
    mode_t planted = S_IFLNK;
    if (stranger == "FIFO") {
        QCOMPARE(::mkfifo(at.constData(), 0600), 0);
        planted = S_IFIFO;
    } else if (stranger == "link to a file") {
        QCOMPARE(::symlink(outside.constData(), at.constData()), 0);
    } else if (stranger == "link to a FIFO") {
        QCOMPARE(::symlink((outside + ".fifo").constData(), at.constData()), 0);
    } else if (stranger == "folder") {
        QVERIFY(QDir().mkpath(path));
        planted = S_IFDIR;
    } else {
        // A file that would be good, were it the user's.
        MeterState s;
        s.nUnits = 99;
        if (file == "state")
            QVERIFY(state.SaveState(s, nullptr));
        else if (file == "settings.ini")
            QVERIFY(settings.SaveSettings(MeterSettings{}, nullptr));
        else
            WriteText(path, "2026-10-01\t2026-10-31\t3\t12300\t3\n");
        // Gives the otherwise loadable file to a different uid and gid.
        QCOMPARE(::chown(at.constData(), 65534, 65534), 0);
        planted = S_IFREG;
    }

    MeterState saved;
    saved.nRunState = RUN_PAUSED;
    saved.nUnits = 1234;
    saved.nPeriodStart = DayFromDate(2026, 12, 1);
    const ClosedPeriod period{DayFromDate(2026, 11, 1), DayFromDate(2026, 11, 30), 5, 500, 5};
    // state and settings.ini strangers are met on load; one at state.tmp is met by the next save;
    // one at history.tsv is met by the next append.
    if (file == "state" || file == "settings.ini") {
        // Refused at start and moved aside; the next save makes a fresh file.
        MeterState s;
        MeterSettings m;
        const StoreLoad load =
            file == "state" ? state.LoadState(4096, s) : settings.LoadSettings(m);
        QCOMPARE(load.outcome, StoreLoad::Refused);
        QVERIFY2(!load.reason.empty(), load.reason.c_str());
        // The moved-aside entry keeps the planted kind, so a link is renamed as a link, not
        // followed.
        QCOMPARE(KindAt(QString::fromStdString(load.movedTo)), planted);
        QCOMPARE(KindAt(path), mode_t(0));
        QVERIFY(file == "state" ? state.SaveState(saved, nullptr)
                                : settings.SaveSettings(ChangedSettings(), nullptr));
    } else if (file == "state.tmp") {
        QVERIFY(state.SaveState(saved, nullptr));
        // The save leaves nothing at state.tmp; the check below shows the stranger there was moved
        // aside.
        QCOMPARE(KindAt(path), mode_t(0));
    } else {
        QVERIFY(state.AppendHistory(period, false, nullptr));
        // A fresh history, begun with its version line.
        QCOMPARE(ReadText(path),
                 QByteArray("gavelstrand-history 1\n2026-11-01\t2026-11-30\t5\t500\t5\n"));
    }
    // What was in the way is kept aside, as it was.
    const QStringList aside = AnythingMovedAside(path);
    QCOMPARE(aside.size(), 1);
    QCOMPARE(KindAt(folder + '/' + aside[0]), planted);
    // The link targets keep their content and kind, so nothing was written or opened through a
    // link.
    QCOMPARE(ReadText(QFile::decodeName(outside)), QByteArray("precious\n"));
    QCOMPARE(KindAt(QFile::decodeName(outside + ".fifo")), mode_t(S_IFIFO));

    // The kept file is now a regular file of the user's, for the user alone.
    const QString kept = file == "state.tmp" ? Q(state.Paths().state) : path;
    struct stat st
    {
    };
    QCOMPARE(::lstat(QFile::encodeName(kept).constData(), &st), 0);
    QVERIFY(S_ISREG(st.st_mode));
    QCOMPARE(st.st_uid, ::geteuid());
    QCOMPARE(st.st_mode & 0777, mode_t(0600));
    // Both state rows must then load back exactly what was saved.
    if (file.startsWith("state")) {
        MeterState back;
        QCOMPARE(state.LoadState(4096, back).outcome, StoreLoad::Loaded);
        QVERIFY(back == saved);
    }
}

void TestStorage::settingsAreKeptPrivately()
{
    // A permissive umask and an existing open folder: both end up private.
    const QString folder = m_dir->filePath("cfg/gavelstrand");
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(QFile::setPermissions(folder, QFile::Permissions(0x7775)));
    // With umask 002 a plain create would leave group-writable files, so the save must set 0600
    // and 0700 itself.
    const mode_t oldMask = ::umask(002);
    CKeptFiles store = SettingsAt(folder + "/settings.ini");
    const bool saved = store.SaveSettings(ChangedSettings(), nullptr);
    ::umask(oldMask);
    QVERIFY(saved);
    struct stat st
    {
    };
    QCOMPARE(::stat(QFile::encodeName(Q(store.Paths().settings)).constData(), &st), 0);
    QCOMPARE(st.st_mode & 0777, mode_t(0600));
    QCOMPARE(::stat(QFile::encodeName(folder).constData(), &st), 0);
    // The folder already existed, yet it is tightened to 0700 as well.
    QCOMPARE(st.st_mode & 0777, mode_t(0700));
}

// settings.ini, state and history.tsv as the build before the meter model
// wrote them: read with the same meaning, and written again the same way.
void TestStorage::filesOfTheLandedBuildReadBack()
{
    const QDir landed(QStringLiteral(GAVEL_LANDED_FILES));
    for (const char* name : {"settings.ini", "state", "history.tsv"})
        QVERIFY(QFile::copy(landed.filePath(name), m_dir->filePath(name)));
    // The store sits over m_dir itself, so the copied files are at exactly the paths it uses.
    CKeptFiles store = StoreIn(m_dir->path());

    MeterSettings s;
    QCOMPARE(store.LoadSettings(s).outcome, StoreLoad::Loaded);
    MeterSettings expected;
    expected.nUnitSize = 1500;
    expected.fUnitFee = 0.35f;
    expected.nFeeMode = FEE_BASE_PACKAGE;
    expected.nBaseUnits = 300;
    expected.nBaseFee = 9900;
    expected.nDirection = DIR_UPLOAD;
    expected.nTransparency = 45;
    expected.bTopMost = 0;
    expected.nSpeed = SPEED_SLOW;
    expected.bMeterVisible = 0;
    expected.nBillingDay = 25;
    expected.captureChoice = {true, false, "wlan0"};
    QVERIFY(s == expected);

    MeterState st;
    // The state is read with the unit size just loaded from the settings, 1500.
    QCOMPARE(store.LoadState(s.nUnitSize, st).outcome, StoreLoad::Loaded);
    MeterState expectedState;
    expectedState.nRunState = RUN_PAUSED;
    expectedState.nUnits = 123456789;
    expectedState.nCarryBytes = 1499;
    expectedState.nPeriodStart = DayFromDate(2026, 11, 25);
    expectedState.nLastPeriodFee = 14500;
    expectedState.alerts = {true, true, 2};
    QVERIFY(st == expectedState);

    // Written again, both files are the same bytes.
    std::string error;
    QVERIFY(store.SaveSettings(s, &error));
    QVERIFY(store.SaveState(st, &error));
    // Byte equality shows that the writer keeps the key order, number format and line endings of
    // these files.
    QCOMPARE(ReadText(m_dir->filePath("settings.ini")), ReadText(landed.filePath("settings.ini")));
    QCOMPARE(ReadText(m_dir->filePath("state")), ReadText(landed.filePath("state")));

    // The history without a version line reads; appending keeps it that way.
    const QByteArray old = ReadText(m_dir->filePath("history.tsv"));
    // The copied history has no version line, and ParseHistory still yields both periods.
    const std::vector<ClosedPeriod> periods = ParseHistory(old.toStdString());
    QCOMPARE(periods.size(), size_t(2));
    QVERIFY(periods[0] == (ClosedPeriod{DayFromDate(2026, 9, 25), DayFromDate(2026, 10, 24), 20500,
                                        83968000, 14500}));
    QVERIFY(periods[1] ==
            (ClosedPeriod{DayFromDate(2026, 10, 25), DayFromDate(2026, 11, 24), 0, 0, 9900}));
    const ClosedPeriod next{DayFromDate(2026, 11, 25), DayFromDate(2026, 12, 24), 7, 10500, 9900};
    QVERIFY(store.AppendHistory(next, false, &error));
    const QByteArray now = ReadText(m_dir->filePath("history.tsv"));
    // The old bytes stay as a prefix: no version line is inserted and nothing is rewritten.
    QVERIFY(now.startsWith(old));
    QCOMPARE(ParseHistory(now.toStdString()).size(), size_t(3));
    QVERIFY(ParseHistory(now.toStdString()).back() == next);
    // A new history starts with its version line and reads the same.
    QVERIFY(QFile::remove(m_dir->filePath("history.tsv")));
    QVERIFY(store.AppendHistory(next, false, &error));
    const QByteArray fresh = ReadText(m_dir->filePath("history.tsv"));
    // Only a history created from nothing starts with the version line.
    QVERIFY(fresh.startsWith("gavelstrand-history 1\n"));
    QCOMPARE(ParseHistory(fresh.toStdString()), std::vector<ClosedPeriod>{next});
}

QTEST_GUILESS_MAIN(TestStorage)
#include "tst_storage.moc"
