// The settings file's form: files the Linux build wrote (QSettings) read with
// the right values and written again byte for byte.
#include "DurableFile.h"
#include "IniFile.h"
#include "WinText.h"

#include <gtest/gtest.h>

namespace {

// Reads a fixture from the GAVEL_FIXTURES folder, capped at 65536 bytes. A failed read is only
// recorded as a test failure tagged with the name, and the data is still returned, so one bad
// fixture fails its own checks without stopping the loop over the others.
std::string Fixture(const char* name)
{
    const FileRead file = ReadWholeFile(Widen(std::string(GAVEL_FIXTURES) + "/" + name), 65536);
    EXPECT_EQ(file.outcome, FileRead::Read) << name;
    return file.data;
}

TEST(IniFile, ReadsAndWritesWhatTheLinuxBuildWrote)
{
    struct Row
    {
        const char* fixture;
        std::string interfaceName;
    };
    // The three fixtures hold the same settings and differ only in the interface name. The names
    // are an empty value, one with non-ASCII letters, a comma and quote marks, and one with a
    // leading @, a tab and a trailing space.
    const Row rows[] = {
        {"settings-plain.ini", ""},
        {"settings-quoted.ini", "이더넷 2, \"x\""},
        {"settings-escaped.ini", "@wan\t0 "},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.fixture);
        const std::string text = Fixture(r.fixture);
        std::string error;
        const std::optional<CIniFile> ini = CIniFile::Parse(text, &error);
        ASSERT_TRUE(ini) << error;
        ASSERT_TRUE(ini->Value("", "version"));
        EXPECT_EQ(*ini->Value("", "version"), "1");
        ASSERT_TRUE(ini->Value("meter", "interface"));
        EXPECT_EQ(*ini->Value("meter", "interface"), r.interfaceName);
        // Values come back as the text that was stored, so the float setting is compared as the
        // string "0.100000001" and not as a number.
        EXPECT_EQ(*ini->Value("meter", "unit_fee"), "0.100000001");
        EXPECT_EQ(*ini->Value("meter", "top_most"), "false");
        EXPECT_EQ(*ini->Value("meter", "billing_day"), "25");
        // A missing key gives a null pointer, while the plain fixture's interface is present but
        // empty. That is how Value tells a missing key from an empty one.
        EXPECT_EQ(ini->Value("meter", "missing"), nullptr);
        // Format must give back the fixture byte for byte. Any change to order, quoting or
        // escaping breaks this round trip with files the Linux build wrote.
        EXPECT_EQ(ini->Format(), text);
    }
}

TEST(IniFile, WritesGroupsSortedWithGeneralFirst)
{
    CIniFile ini;
    ini.SetValue("meter", "b", "2");
    ini.SetValue("meter", "a", "1");
    ini.SetValue("", "version", "1");
    ini.SetValue("General", "x", "y");
    // The empty group is written as [General], and a real group named General is written as
    // [%General] to keep the two apart. Groups are sorted after that, and keys are sorted within
    // each group, whatever order SetValue saw.
    EXPECT_EQ(ini.Format(), "[General]\nversion=1\n\n[%General]\nx=y\n\n[meter]\na=1\nb=2\n");
    const std::optional<CIniFile> back = CIniFile::Parse(ini.Format());
    ASSERT_TRUE(back);
    EXPECT_EQ(*back->Value("General", "x"), "y");
    EXPECT_EQ(back->Format(), ini.Format());
}

TEST(IniFile, EscapesValuesAsTheSettingsLibraryDoes)
{
    struct Row
    {
        std::string value;
        const char* written;
    };
    // Values holding ; or =, or starting with a space, are quoted. Backslash and newline become
    // backslash escapes, and a control byte becomes a \x escape. In the "\x01a" row the following
    // "a" is also written as \x61, so it is not read as another hex digit. A leading @ is doubled,
    // and UTF-8 text passes unchanged.
    const Row rows[] = {
        {"plain", "plain"},
        {"", ""},
        {"a;b", "\"a;b\""},
        {"k=v", "\"k=v\""},
        {" lead", "\" lead\""},
        {"back\\slash", "back\\\\slash"},
        {"line\nend", "line\\nend"},
        {std::string("\x01"
                     "a",
                     2),
         "\\x1\\x61"},
        {"@at", "@@at"},
        {"정보", "정보"},
    };
    for (const Row& r : rows) {
        CIniFile ini;
        ini.SetValue("g", "k", r.value);
        EXPECT_EQ(ini.Format(), std::string("[g]\nk=") + r.written + "\n") << r.written;
        const std::optional<CIniFile> back = CIniFile::Parse(ini.Format());
        ASSERT_TRUE(back) << r.written;
        EXPECT_EQ(*back->Value("g", "k"), r.value) << r.written;
    }
}

TEST(IniFile, ReadsWindowsLineEndsAndCommentsButRefusesWhatItCannotHold)
{
    const std::optional<CIniFile> ini =
        CIniFile::Parse("; written by hand\r\n[meter]\r\n  speed = 1  \r\nname = \" a \" \r\n");
    ASSERT_TRUE(ini);
    EXPECT_EQ(*ini->Value("meter", "speed"), "1");
    EXPECT_EQ(*ini->Value("meter", "name"), " a ");

    // Each refused text breaks one rule: an unclosed group header, a line without =, an unquoted
    // comma, an unclosed quote, and an unknown backslash escape.
    const char* const refused[] = {"[meter\nx=1\n", "[meter]\nno value\n", "[meter]\nx=a,b\n",
                                   "[meter]\nx=\"open\n", "[meter]\nx=bad\\q\n"};
    for (const char* text : refused) {
        std::string error;
        EXPECT_FALSE(CIniFile::Parse(text, &error)) << text;
        // Every refusal must name a line in its error text.
        EXPECT_NE(error.find("line"), std::string::npos) << text;
    }
}

} // namespace
