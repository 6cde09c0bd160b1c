/*
 * Checks the shared field rules that move values between edit controls and stored numbers: parsing
 * integer and float text with digit groups, formatting numbers back, and mapping list, check and
 * radio indexes to control states. Each parser gets a QString as a UTF-16 view, the form the
 * toolkits hold, and the formatters' std::string output is turned back into a QString. Data-driven
 * rows pair a text with whether it is accepted and the value it stores. One test switches the C
 * library to a decimal-comma locale and restores "C" before comparing, to show that formatting and
 * parsing do not follow the user's locale.
 */
#include "DialogExchange.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <limits>

namespace {

// The shared field rules read the edit text as UTF-16, as the toolkits hold it.
std::u16string_view Utf16(const QString& text)
{
    // The view borrows the text's own buffer without copying, so it is valid only while that
    // QString lives unchanged; each caller here hands it straight to a parser. QChar holds 16-bit
    // code units, so the cast to char16_t keeps every unit as it is.
    return std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()),
                               size_t(text.size()));
}

std::optional<int32_t> ParseIntText(const QString& text)
{
    return ParseIntField(Utf16(text));
}

QString FormatIntText(int32_t nValue)
{
    // The formatter returns a std::string, read here as UTF-8; the expected texts hold only ASCII
    // digits, signs, points and exponent letters.
    return QString::fromStdString(FormatIntField(nValue));
}

std::optional<float> ParseFloatText(const QString& text)
{
    return ParseFloatField(Utf16(text));
}

QString FormatFloatText(float fValue)
{
    return QString::fromStdString(FormatFloatField(fValue));
}

} // namespace

class TestDataExchange : public QObject
{
    Q_OBJECT

private slots:
    void parseInt_data();
    void parseInt();
    void parseIntReadsTheWholeText();
    void formatInt_data();
    void formatInt();
    void parseFloat_data();
    void parseFloat();
    void parseFloatReadsTheWholeText();
    void parseFloatRoundsToNearestFloat();
    void formatFloat_data();
    void formatFloat();
    void formatFloatIgnoresUserLocale();
    void floatRoundTripIsStable();
    void listIndex_data();
    void listIndex();
    void checkState_data();
    void checkState();
    void radioIndex_data();
    void radioIndex();
};

void TestDataExchange::parseInt_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<int>("value");

    QTest::newRow("plain") << "4096" << true << 4096;
    // Digit groups are the number the user meant; anything after the number
    // refuses the text instead of silently storing the digits before it.
    QTest::newRow("thousands comma") << "4,096" << true << 4096;
    QTest::newRow("base fee with its comma") << "14,000" << true << 14000;
    QTest::newRow("negative with comma") << "-1,000" << true << -1000;
    QTest::newRow("two groups") << "1,000,000" << true << 1000000;
    QTest::newRow("int max grouped") << "2,147,483,647" << true << 2147483647;
    QTest::newRow("one above int max grouped") << "2,147,483,648" << false << 0;
    // After the first group of one to three digits, each comma must be followed by exactly three
    // digits. So "1,00", "12,3456", "1234,567" and stray or doubled commas are refused. A grouped
    // value past int range is refused just as an ungrouped one is.
    QTest::newRow("group of two") << "1,00" << false << 0;
    QTest::newRow("group of four") << "12,3456" << false << 0;
    QTest::newRow("four digits before a group") << "1234,567" << false << 0;
    QTest::newRow("comma first") << ",100" << false << 0;
    QTest::newRow("two commas") << "1,,000" << false << 0;
    QTest::newRow("comma last") << "1,000," << false << 0;
    QTest::newRow("letters after") << "12abc" << false << 0;
    QTest::newRow("blank inside") << "12 34" << false << 0;
    // Only ASCII blanks around the number are skipped, such as space, tab and newline. A blank
    // between digits or after a sign refuses the text, and a full-width digit or a non-breaking
    // space does not count as a digit or a blank.
    QTest::newRow("blanks around") << " 12 " << true << 12;
    QTest::newRow("tab and newline before") << "\t\n12" << true << 12;
    QTest::newRow("won sign after") << "12원" << false << 0;
    QTest::newRow("decimal point") << "12.9" << false << 0;
    QTest::newRow("plus sign") << "+7" << true << 7;
    QTest::newRow("minus sign") << "-5" << true << -5;
    QTest::newRow("zero") << "0" << true << 0;
    // Leading zeros do not count toward the range: 23 characters still give 42, while 20 nines
    // overflow.
    QTest::newRow("leading zeros") << "00000000000000000000042" << true << 42;
    QTest::newRow("int max") << "2147483647" << true << 2147483647;
    // The value is written as -2147483647 - 1 because the literal 2147483648 does not fit an int.
    // The parser must reach int min without overflowing on the way.
    QTest::newRow("int min") << "-2147483648" << true << int(-2147483647 - 1);
    QTest::newRow("one above int max") << "2147483648" << false << 0;
    QTest::newRow("one below int min") << "-2147483649" << false << 0;
    QTest::newRow("far too long") << "99999999999999999999" << false << 0;
    QTest::newRow("empty") << "" << false << 0;
    QTest::newRow("blanks only") << "   " << false << 0;
    QTest::newRow("letter first") << "x12" << false << 0;
    QTest::newRow("sign alone") << "-" << false << 0;
    QTest::newRow("blank after sign") << "- 5" << false << 0;
    QTest::newRow("two signs") << "+-5" << false << 0;
    QTest::newRow("full-width digit is no digit") << QString::fromUtf8("１２") << false << 0;
    QTest::newRow("non-breaking space is no blank") << QString(QChar(0xA0)) + "12" << false << 0;
}

void TestDataExchange::parseInt()
{
    QFETCH(QString, text);
    QFETCH(bool, accepted);
    QFETCH(int, value);
    const std::optional<int32_t> parsed = ParseIntText(text);
    // Refused rows only check that no value came back; their value column is never compared.
    QCOMPARE(parsed.has_value(), accepted);
    if (accepted)
        QCOMPARE(*parsed, value);
}

void TestDataExchange::parseIntReadsTheWholeText()
{
    // However long the text, its number is read whole: never cut short to a
    // smaller one, and what follows it far out still refuses it.
    QCOMPARE(ParseIntText(QString(62, ' ') + "12"), std::optional<int32_t>(12));
    // The neighbouring lengths 62 and 63 must both give 12, so a cut-off on leading blanks at that
    // length would show as a failure.
    QCOMPARE(ParseIntText(QString(63, ' ') + "12"), std::optional<int32_t>(12));
    QCOMPARE(ParseIntText("12" + QString(100, ' ')), std::optional<int32_t>(12));
    QCOMPARE(ParseIntText("12" + QString(100, ' ') + "x"), std::nullopt);
}

void TestDataExchange::formatInt_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("default unit size") << 4096 << "4096";
    QTest::newRow("zero") << 0 << "0";
    QTest::newRow("negative") << -14000 << "-14000";
    QTest::newRow("int min") << int(-2147483647 - 1) << "-2147483648";
}

void TestDataExchange::formatInt()
{
    QFETCH(int, value);
    QFETCH(QString, text);
    QCOMPARE(FormatIntText(value), text);
    // Every formatted text must also parse back to the same int, int min included, so the two
    // directions agree.
    QCOMPARE(ParseIntText(text), std::optional<int32_t>(value));
}

void TestDataExchange::parseFloat_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<float>("value");

    QTest::newRow("integer") << "1" << true << 1.0f;
    QTest::newRow("fraction") << "0.5" << true << 0.5f;
    // Floats take the same digit groups, but only in the integer part. A comma with fewer than
    // three digits after it, as in a decimal comma, is refused, and so is any comma after the
    // point.
    QTest::newRow("unit fee with its comma") << "1,000" << true << 1000.0f;
    QTest::newRow("grouped with a fraction") << "1,000.5" << true << 1000.5f;
    QTest::newRow("negative grouped") << "-1,000" << true << -1000.0f;
    QTest::newRow("decimal comma is no point") << "1,5" << false << 0.0f;
    QTest::newRow("group of two") << "1,00" << false << 0.0f;
    QTest::newRow("comma in the fraction") << "0.1,000" << false << 0.0f;
    QTest::newRow("letters after") << "12abc" << false << 0.0f;
    QTest::newRow("two points") << "1.5.2" << false << 0.0f;
    QTest::newRow("blanks around") << "  2.25  " << true << 2.25f;
    QTest::newRow("won sign after") << "12원" << false << 0.0f;
    QTest::newRow("no integer part") << ".5" << true << 0.5f;
    QTest::newRow("no fraction digits") << "3." << true << 3.0f;
    QTest::newRow("signs") << "-2.5" << true << -2.5f;
    QTest::newRow("plus sign") << "+2.5" << true << 2.5f;
    // An exponent needs at least one digit after its letter and optional sign. Hex forms and the
    // inf and nan spellings are refused.
    QTest::newRow("exponent") << "1.5e3" << true << 1500.0f;
    QTest::newRow("negative exponent") << "25E-2" << true << 0.25f;
    QTest::newRow("exponent without digits") << "7e" << false << 0.0f;
    QTest::newRow("exponent sign without digits") << "7e+x" << false << 0.0f;
    QTest::newRow("hex text") << "0x10" << false << 0.0f;
    QTest::newRow("largest float")
        << "3.4028234663852886e38" << true << std::numeric_limits<float>::max();
    // 3.40282356e38 lies above the largest float but below the halfway point to 2^128, so rounding
    // to nearest gives the largest float. 3.5e38 lies past that point and is refused as overflow
    // rather than stored as infinity.
    QTest::newRow("just above largest float rounds down")
        << "3.40282356e38" << true << std::numeric_limits<float>::max();
    // Underflow below the double range gives zero and is accepted, unlike overflow at either end
    // of the range.
    QTest::newRow("below double range becomes zero") << "1e-400" << true << 0.0f;
    QTest::newRow("float overflow") << "3.5e38" << false << 0.0f;
    QTest::newRow("double overflow") << "1e400" << false << 0.0f;
    QTest::newRow("negative overflow") << "-1e39" << false << 0.0f;
    QTest::newRow("inf text") << "inf" << false << 0.0f;
    QTest::newRow("nan text") << "nan" << false << 0.0f;
    QTest::newRow("infinity text") << "-Infinity" << false << 0.0f;
    QTest::newRow("empty") << "" << false << 0.0f;
    QTest::newRow("point alone") << "." << false << 0.0f;
    QTest::newRow("sign alone") << "-" << false << 0.0f;
    QTest::newRow("exponent alone") << "e5" << false << 0.0f;
    QTest::newRow("letter first") << "a1" << false << 0.0f;
}

void TestDataExchange::parseFloat()
{
    QFETCH(QString, text);
    QFETCH(bool, accepted);
    QFETCH(float, value);
    const std::optional<float> parsed = ParseFloatText(text);
    QCOMPARE(parsed.has_value(), accepted);
    if (accepted)
        QCOMPARE(*parsed, value);
}

void TestDataExchange::parseFloatReadsTheWholeText()
{
    // Texts with 398 and 399 leading blanks both still read 12, and a letter 500 blanks after the
    // number still refuses the text.
    QCOMPARE(ParseFloatText(QString(398, ' ') + "12"), std::optional<float>(12.0f));
    QCOMPARE(ParseFloatText(QString(399, ' ') + "12"), std::optional<float>(12.0f));
    QCOMPARE(ParseFloatText("2.5" + QString(500, ' ') + "x"), std::nullopt);
}

void TestDataExchange::parseFloatRoundsToNearestFloat()
{
    // 16777217 lies exactly between two floats; 16777217.5 is nearer the upper one.
    QCOMPARE(*ParseFloatText("16777217"), 16777216.0f);
    // 16777217 is 2^24 + 1, halfway between the floats 16777216 and 16777218, so the tie goes to
    // the even 16777216. The extra .5 breaks the tie upward.
    QCOMPARE(*ParseFloatText("16777217.5"), 16777218.0f);
    // The parsed value must equal the compiler's own float for the same literal.
    QCOMPARE(*ParseFloatText("12.3456789"), 12.3456789f);
    // Small values keep their sign through underflow.
    QVERIFY(std::signbit(*ParseFloatText("-1e-400")));
}

void TestDataExchange::formatFloat_data()
{
    QTest::addColumn<float>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("default fee") << 1.0f << "1";
    QTest::newRow("half") << 0.5f << "0.5";
    // The expected texts use six significant digits with no trailing zeros, and switch to exponent
    // form from a million up and below 0.0001. For example, 12.3456789 becomes 12.3457.
    QTest::newRow("six digits") << 12.3456789f << "12.3457";
    QTest::newRow("no trailing zeros") << 2.5f << "2.5";
    QTest::newRow("below a million") << 999999.0f << "999999";
    QTest::newRow("a million in exponent form") << 1000000.0f << "1e+06";
    QTest::newRow("smallest plain") << 0.0001f << "0.0001";
    QTest::newRow("below 0.0001 in exponent form") << 0.00001f << "1e-05";
    QTest::newRow("negative") << -3.25f << "-3.25";
    QTest::newRow("zero") << 0.0f << "0";
}

void TestDataExchange::formatFloat()
{
    QFETCH(float, value);
    QFETCH(QString, text);
    QCOMPARE(FormatFloatText(value), text);
}

// Switches the C library to a locale with a decimal comma, building one into a
// scratch folder when none is installed. Returns false when that cannot be done.
static bool UseDecimalCommaLocale(const QString& scratchDir)
{
    // An installed de_DE.UTF-8 is used as it is; a locale is built only when setlocale fails.
    if (std::setlocale(LC_ALL, "de_DE.UTF-8"))
        return true;
    QProcess localedef;
    // localedef compiles the de_DE source with UTF-8 into a locale folder inside the scratch
    // directory, and is given up to 60 seconds.
    localedef.start("localedef", {"-i", "de_DE", "-f", "UTF-8", scratchDir + "/de_DE.UTF-8"});
    if (!localedef.waitForFinished(60000) || localedef.exitCode() != 0)
        return false;
    // LOCPATH makes the C library look for locales in the scratch folder, so the second setlocale
    // finds the one just built.
    qputenv("LOCPATH", scratchDir.toLocal8Bit());
    return std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
}

void TestDataExchange::formatFloatIgnoresUserLocale()
{
    QTemporaryDir scratch;
    QVERIFY(scratch.isValid());
    // Without such a locale the test can show nothing, so it is skipped rather than failed.
    if (!UseDecimalCommaLocale(scratch.path()))
        QSKIP("no locale with a decimal comma can be installed or built here");
    // Make sure the switch took: the C library itself now writes a comma.
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 1.5);
    const QString libraryText = QString::fromLatin1(probe);

    // All results are taken before the locale is reset and compared only afterwards. A failing
    // QCOMPARE returns from the test at once, and comparing earlier would leave the comma locale
    // and LOCPATH in place for later tests.
    const QString shown = FormatFloatText(1.5f);
    const std::optional<float> comma = ParseFloatText("1,5");
    const std::optional<float> point = ParseFloatText("1.5");
    std::setlocale(LC_ALL, "C");
    qunsetenv("LOCPATH");

    QCOMPARE(libraryText, QString("1,5"));
    QCOMPARE(shown, QString("1.5"));
    // A decimal comma is still refused and a point still read, so parsing does not follow the
    // locale either.
    QCOMPARE(comma, std::nullopt);
    QCOMPARE(point, std::optional<float>(1.5f));
}

void TestDataExchange::floatRoundTripIsStable()
{
    // 12.3456789 is stored, shown as 12.3457, and that text stores 12.3457 again.
    const float stored = *ParseFloatText("12.3456789");
    const QString shown = FormatFloatText(stored);
    QCOMPARE(shown, QString("12.3457"));
    const float again = *ParseFloatText(shown);
    QCOMPARE(again, 12.3457f);
    // Formatting the re-read value gives the same text again, so repeated show-and-store cycles
    // settle after the first one.
    QCOMPARE(FormatFloatText(again), shown);
}

void TestDataExchange::listIndex_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("selected");
    QTest::newRow("first") << 0 << 3 << 0;
    QTest::newRow("last") << 2 << 3 << 2;
    // An index outside 0..count-1 gives -1, meaning no selection. An empty list therefore selects
    // nothing, even for index 0.
    QTest::newRow("past the end") << 3 << 3 << -1;
    QTest::newRow("no item") << -1 << 3 << -1;
    QTest::newRow("other negative") << -7 << 3 << -1;
    QTest::newRow("empty list") << 0 << 0 << -1;
}

void TestDataExchange::listIndex()
{
    QFETCH(int, index);
    QFETCH(int, count);
    QFETCH(int, selected);
    QCOMPARE(ListIndexToControl(index, count), selected);
}

void TestDataExchange::checkState_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("state");
    QTest::newRow("clear") << 0 << 0;
    QTest::newRow("ticked") << 1 << 1;
    // Values 0, 1 and 2 pass through as the three check states; any other value shows as clear.
    QTest::newRow("in between") << 2 << 2;
    QTest::newRow("above range") << 3 << 0;
    QTest::newRow("negative") << -1 << 0;
}

void TestDataExchange::checkState()
{
    QFETCH(int, value);
    QFETCH(int, state);
    QCOMPARE(CheckStateToControl(value), state);
}

void TestDataExchange::radioIndex_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("selected");
    QTest::newRow("per unit") << 0 << 0;
    QTest::newRow("base package") << 1 << 1;
    QTest::newRow("neither") << -1 << -1;
    QTest::newRow("past the group") << 2 << -1;
}

void TestDataExchange::radioIndex()
{
    QFETCH(int, index);
    QFETCH(int, selected);
    // The group here has two buttons, so only 0 and 1 select one; any other index, -1 included,
    // selects none.
    QCOMPARE(RadioIndexToControl(index, 2), selected);
}

QTEST_GUILESS_MAIN(TestDataExchange)
#include "tst_dataexchange.moc"
