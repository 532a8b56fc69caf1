/*
 * Writes small configuration files into a temporary folder and checks what ReadIniValue returns
 * for a section and key. The fixture creates the folder before each test and removes it with its
 * contents afterwards, and its Write method hands back the path to read. The cases cover parsing,
 * the length limit of a value, encodings, and files that must not be read; missing values and
 * unreadable files alike give an empty text.
 */
#include "site/ini_reader.h"
#include "tests/common/utf16_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class IniFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        // An array and not a pointer to a literal, because mkdtemp writes the final name over the
        // X characters.
        char pattern[] = "/tmp/ini_reader_XXXXXX";
        // A fatal failure in SetUp keeps the test body from running without a folder.
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }

    // Replaces an earlier file of the same name, so a table can reuse one path for each row.
    // Binary mode keeps line ends and NUL bytes as given.
    std::string Write(const std::string& content, const std::string& name = "config.ini")
    {
        const std::string path = dir_ + "/" + name;
        // The stream is a temporary: it is closed at the end of the statement, so the content is
        // in the file before the caller reads it.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
        return path;
    }

    std::string dir_;
};

struct IniCase {
    const char* name;
    // A std::string, since some contents hold NUL bytes at which a C string would end.
    std::string content;
    const char* section;
    const char* key;
    std::string expected;
};

TEST_F(IniFile, ReadsLikeTheWindowsProfileReader)
{
    using namespace std::string_literals;
    // Blanks are trimmed first, then one matching pair of quotes: ""shop"" keeps its inner pair.
    // The first match decides even if it is useless: a line "trade" without '=' hides a later
    // "trade=x", and a second section of the same name is not searched. Rows with NUL bytes need
    // the s suffix, which keeps the literal's full length.
    const IniCase cases[] = {
        {"plain", "[setting]\ntrade=shop\n", "setting", "trade", "shop"},
        {"section and key ignore case", "[SeTTing]\nTRADE=shop\n", "setting", "trade", "shop"},
        {"caller's case ignored too", "[setting]\ntrade=shop\n", "SETTING", "Trade", "shop"},
        {"blanks around names and value", "  [ setting ]  \n\t trade \t=\t shop floor \t\n", "setting", "trade",
         "shop floor"},
        {"CRLF lines", "[setting]\r\ntrade=shop\r\nnext=1\r\n", "setting", "trade", "shop"},
        {"no newline at end", "[setting]\ntrade=shop", "setting", "trade", "shop"},
        {"double quotes dropped, inner blanks kept", "[setting]\ntrade=\"  shop \"\n", "setting", "trade", "  shop "},
        {"single quotes dropped", "[setting]\ntrade='shop'\n", "setting", "trade", "shop"},
        {"quotes outside the blanks", "[setting]\ntrade=  'shop'  \n", "setting", "trade", "shop"},
        {"only one pair of quotes", "[setting]\ntrade=\"\"shop\"\"\n", "setting", "trade", "\"shop\""},
        {"mismatched quotes kept", "[setting]\ntrade=\"shop'\n", "setting", "trade", "\"shop'"},
        {"lone quote kept", "[setting]\ntrade=\"\n", "setting", "trade", "\""},
        {"empty quotes", "[setting]\ntrade=\"\"\n", "setting", "trade", ""},
        {"no comment stripping in value", "[setting]\ntrade=a&b=c;d#e\n", "setting", "trade", "a&b=c;d#e"},
        {"8-bit bytes carried", "[setting]\ntrade=\xE5\x95\x86\xFF\x01x\n", "setting", "trade", "\xE5\x95\x86\xFF\x01x"},
        {"first key wins", "[setting]\ntrade=a\ntrade=b\n", "setting", "trade", "a"},
        {"only the first section of a name is searched", "[setting]\nother=1\n[Setting]\ntrade=b\n", "setting",
         "trade", ""},
        {"key of another section", "[other]\ntrade=x\n[setting]\nname=y\n", "setting", "trade", ""},
        {"key before any section", "trade=x\n[setting]\n", "setting", "trade", ""},
        {"key then section end", "[setting]\ntrade=x\n[other]\ntrade=y\n", "other", "trade", "y"},
        {"commented line skipped", "[setting]\n  ;trade=x\ntrade=y\n", "setting", "trade", "y"},
        {"key without '=' gives the default", "[setting]\ntrade\ntrade=x\n", "setting", "trade", ""},
        {"empty value", "[setting]\ntrade=\n", "setting", "trade", ""},
        {"missing section", "[settings]\ntrade=x\n", "setting", "trade", ""},
        {"missing key", "[setting]\ntrader=x\n", "setting", "trade", ""},
        {"empty file", "", "setting", "trade", ""},
        {"NUL ends the value", "[setting]\ntrade=ab\0cd\n"s, "setting", "trade", "ab"},
        {"NUL bytes elsewhere harmless", "\0\0\n[setting]\n\0=1\ntrade=x\n"s, "setting", "trade", "x"},
        {"unclosed section line is no section", "[setting]\n[broken\ntrade=x\n", "setting", "trade", "x"},
    };
    for (const IniCase& c : cases)
        EXPECT_EQ(ReadIniValue(Write(c.content), c.section, c.key), c.expected) << c.name;
}

TEST_F(IniFile, ValueIsCutAt2047Bytes)
{
    // The longest value returned whole; the next check adds two bytes and expects them to be cut
    // off.
    const std::string fits(2047, 'a');
    EXPECT_EQ(ReadIniValue(Write("[setting]\ntrade=" + fits + "\n"), "setting", "trade"), fits);
    EXPECT_EQ(ReadIniValue(Write("[setting]\ntrade=" + fits + "bc\n"), "setting", "trade"), fits);
    // A value of most of the largest file that is still read.
    const std::string huge(kMaxIniFileBytes - 32, 'z');
    // The quotes must come off before the cut. Cut first, the value would lose its closing quote
    // and keep the opening one, leaving only 2046 z.
    EXPECT_EQ(ReadIniValue(Write("[setting]\ntrade='" + huge + "'"), "setting", "trade"), std::string(2047, 'z'));

    // 2047 bytes would end inside a character: the cut comes before it.
    std::string chinese;
    // 700 characters of 3 bytes are 2100 bytes. 682 of them fill 2046, and byte 2047 would be the
    // first of the next one.
    for (int i = 0; i < 700; ++i)
        chinese += "\xE5\x95\x86"; // 商
    EXPECT_EQ(ReadIniValue(Write("[setting]\ntrade=" + chinese + "\n"), "setting", "trade"), chinese.substr(0, 2046));
    const std::string fourByte = "a\xF0\x9F\x98\x80"; // a😀, with the cut at 2047 inside the 😀
    // 2044 x and the a make 2045 bytes, so only two of the emoji's four would fit; the cut moves
    // back to just after the a.
    std::string emoji(2044, 'x');
    EXPECT_EQ(ReadIniValue(Write("[setting]\ntrade=" + emoji + fourByte + "\n"), "setting", "trade"), emoji + "a");
    // 8-bit text that is not UTF-8 loses at most the three bytes before the cut.
    const std::string legacy(3000, '\xB0');
    // Each byte here looks like the middle of a character. The search for a start gives up after
    // three steps, 2047 - 3 = 2044, instead of eating the whole value.
    EXPECT_EQ(ReadIniValue(Write("[setting]\ntrade=" + legacy + "\n"), "setting", "trade"), legacy.substr(0, 2044));
}

TEST_F(IniFile, ByteOrderMarksChooseTheEncoding)
{
    using namespace std::string_literals;
    // The emoji lies outside the 16-bit range, so it is a surrogate pair here and four bytes in
    // the UTF-8 text expected below.
    const std::u16string windowsFile = u"[setting]\r\ntrade=\u5546\u8D38 \U0001F600\r\n[other]\r\nx=1\r\n";
    const std::string tradeUtf8 = "\xE5\x95\x86\xE8\xB4\xB8 \xF0\x9F\x98\x80";
    // Without a mark the bytes are read as they are, and the NULs between the letters keep the
    // section from matching. In the surrogate row, 00 D8 is a lone half and becomes U+FFFD, while
    // the final newline is a single byte, half a unit, and is dropped. The expected text is split
    // before "b" because the hex escape would otherwise take that letter in as a digit.
    const IniCase cases[] = {
        {"UTF-8 mark before the first section", "\xEF\xBB\xBF[setting]\ntrade=shop\n", "setting", "trade", "shop"},
        {"UTF-8 mark before a key line", "\xEF\xBB\xBFtrade=x\n[setting]\ntrade=shop\n", "setting", "trade", "shop"},
        {"a mark elsewhere is text", "[setting]\n\xEF\xBB\xBFtrade=shop\n", "setting", "trade", ""},
        {"UTF-16 little endian", Utf16WithMark(windowsFile, false), "setting", "trade", tradeUtf8},
        {"UTF-16 big endian", Utf16WithMark(windowsFile, true), "setting", "trade", tradeUtf8},
        {"UTF-16 later section", Utf16WithMark(windowsFile, false), "OTHER", "x", "1"},
        {"UTF-16 without a mark is not guessed", "[\0s\0]\0\n\0k\0=\0v\0"s, "s", "k", ""},
        {"lone surrogate replaced, odd byte dropped",
         Utf16WithMark(u"[s]\nk=a", false) + "\x00\xD8"s + "b\0"s + "\n", "s", "k", "a\xEF\xBF\xBD" "b"},
        {"UTF-16 NUL ends the value", Utf16WithMark(u"[s]\nk=a"s + u'\0' + u"b\n", true), "s", "k", "a"},
    };
    for (const IniCase& c : cases)
        EXPECT_EQ(ReadIniValue(Write(c.content), c.section, c.key), c.expected) << c.name;
}

TEST_F(IniFile, NothingButARegularFileIsRead)
{
    // A folder under the file's usual name; the lines after it try a missing file, an empty path
    // and a character device.
    ASSERT_EQ(::mkdir((dir_ + "/config.ini").c_str(), 0700), 0);
    EXPECT_EQ(ReadIniValue(dir_ + "/config.ini", "setting", "trade"), "");
    EXPECT_EQ(ReadIniValue(dir_ + "/missing.ini", "setting", "trade"), "");
    EXPECT_EQ(ReadIniValue("", "setting", "trade"), "");
    EXPECT_EQ(ReadIniValue("/dev/null", "setting", "trade"), "");
}

TEST_F(IniFile, AFileLargerThanAConfigFileIsNotRead)
{
    // Ends with a newline, so the NUL bytes added below start a line of their own and leave the
    // value ABC intact.
    const std::string head = "[setting]\ntrade=ABC\n";
    struct SizeCase {
        const char* name;
        std::size_t size;
        std::string expected;
    };
    const SizeCase cases[] = {
        { "a megabyte exactly", kMaxIniFileBytes, "ABC" },
        { "a byte more", kMaxIniFileBytes + 1, "" },
        // A link to something huge (sparse here) is stopped before it is read.
        { "a gigabyte", std::size_t(1) << 30, "" },
    };
    for (const SizeCase& c : cases) {
        const std::string target = Write(head, std::string("big-") + c.name);
        // Extends the file to the wanted size with NUL bytes that take up no disk space, which
        // makes even the gigabyte case quick.
        ASSERT_EQ(::truncate(target.c_str(), off_t(c.size)), 0);
        // The limit has to apply to the link's target: a link's own size is just the length of the
        // path in it.
        const std::string link = dir_ + "/config.ini";
        ::unlink(link.c_str());
        // symlink fails if the name exists, hence the unlink before it. On the first pass there is
        // nothing to remove, and that result is ignored.
        ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
        EXPECT_EQ(ReadIniValue(link, "setting", "trade"), c.expected) << c.name;
    }
    // A pipe in the file's place gives nothing and does not wait for a writer.
    ASSERT_EQ(::mkfifo((dir_ + "/pipe.ini").c_str(), 0600), 0);
    // A plain open of a pipe for reading blocks until someone opens it for writing, so a reader
    // that did this would hang the test here.
    EXPECT_EQ(ReadIniValue(dir_ + "/pipe.ini", "setting", "trade"), "");
}

} // namespace
