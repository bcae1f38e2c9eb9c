/*
 * Pins down the configuration file format through IniConfig: what parse accepts, where it stops,
 * what toBytes writes and that writing and reading give the same content back. Most checks flatten
 * a configuration into one line with dump, so sections, keys, values and their order are compared
 * together. The reading rules and the faults are tables of parameterized cases, while writing and
 * round trips are plain tests.
 */
#include "settings/settings_ini.h"

#include <gtest/gtest.h>

namespace {

// "[S]{k=v}{k2=v2}[T]": the whole configuration in one comparable line.
QString dump(const IniConfig& config) {
  // Line breaks inside a value are shown as a backslash and an n, which keeps the result on one
  // line: a value of two lines a and b under key k gives {k=a\nb}. A section without keys still
  // shows as [T].
  QString out;
  for (const QString& name : config.sectionNames()) {
    out += '[' + name + ']';
    for (const auto& [key, value] : *config.section(name))
      out += '{' + key + '=' + QString(value).replace('\n', "\\n") + '}';
  }
  return out;
}

// The input is a byte array because the encoding is part of what is tested, such as the UTF-8
// signature and CR line ends. expected is UTF-8 text in the form dump gives.
struct ReadCase {
  const char* what;
  QByteArray file;
  const char* expected;
};

// Case names in test listings instead of raw bytes.
void PrintTo(const ReadCase& c, std::ostream* out) {
  *out << c.what;
}

class IniReadTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(IniReadTest, readShouldFollowTheFileRules) {
  const IniReadResult read = IniConfig::parse(GetParam().file);
  // The reason is read only when the check fails, because the streamed message is not evaluated
  // otherwise; with no fault present it could not be read.
  EXPECT_FALSE(read.fault.has_value()) << read.fault->reason.toStdString();
  EXPECT_EQ(dump(read.config), QString::fromUtf8(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IniReadTest,
    ::testing::Values(
        ReadCase{"white space around lines, keys and values goes",
                 "  [Folders]  \r\n  Game folder   =   D:\\Games\\RimWorld  \r\n",
                 "[Folders]{Game folder=D:\\Games\\RimWorld}"},
        ReadCase{"keys keep their case and differ by it", "[S]\nKey = 1\nkey = 2\n",
                 "[S]{Key=1}{key=2}"},
        ReadCase{"whole-line comments are skipped, inline ones are text",
                 "# top\n; top\n[S]\n  # indented\na = v # not a comment ; nor this\n",
                 "[S]{a=v # not a comment ; nor this}"},
        ReadCase{"text after the closing bracket is ignored", "[S] trailing\n[a]b]\nk = v\n",
                 "[S][a]{k=v}"},
        ReadCase{"empty brackets open no section", "[S]\n[]\nk = v\n", "[S]{k=v}"},
        ReadCase{"colon is an ordinary character", "[Colors]\nC:\\Mods\\A:b = #a1b2c3\n",
                 "[Colors]{C:\\Mods\\A:b=#a1b2c3}"},
        ReadCase{"a key is cut at its first equals sign", "[S]\na=b=c\n", "[S]{a=b=c}"},
        ReadCase{"an empty value and an empty key", "[S]\nk =\n= v\n", "[S]{k=}{=v}"},
        ReadCase{"percent signs are plain text", "[S]\nk = 100%% %(x)s %\n",
                 "[S]{k=100%% %(x)s %}"},
        ReadCase{"lines without equals are skipped and reading goes on", "[S]\nnot a key\na = 1\n",
                 "[S]{a=1}"},
        ReadCase{"deeper lines continue a value, inner empty lines stay, trailing go",
                 "[S]\nk = first\n  second\n\n  third\n\n\nother = x\n",
                 "[S]{k=first\\nsecond\\n\\nthird}{other=x}"},
        ReadCase{"a continuation may hold brackets and equals signs",
                 "[S]\nk = a\n  [X]\n  b = c\nd = e\n", "[S]{k=a\\n[X]\\nb = c}{d=e}"},
        ReadCase{"a line right after a header never continues", "[S]\n  k = v\n", "[S]{k=v}"},
        ReadCase{"CR alone ends a line too", "[S]\rk = v\rj = w", "[S]{k=v}{j=w}"},
        ReadCase{"a UTF-8 signature is not part of the first line", "\xEF\xBB\xBF[S]\nk = v\n",
                 "[S]{k=v}"},
        ReadCase{"non-ASCII text", "[Folders]\nGame folder = C:\\Users\\J\xC3\xBCrgen\n",
                 "[Folders]{Game folder=C:\\Users\\J\xC3\xBCrgen}"},
        ReadCase{"a section without keys", "[Empty]\n\n[S]\nk = v\n", "[Empty][S]{k=v}"}),
    [](const auto& info) { return std::to_string(info.index); });

struct FaultCase {
  const char* what;
  QByteArray file;
  int line;
  const char* kept;
};

void PrintTo(const FaultCase& c, std::ostream* out) {
  *out << c.what;
}

class IniFaultTest : public ::testing::TestWithParam<FaultCase> {};

TEST_P(IniFaultTest, readShouldStopAtTheFaultyLineAndKeepWhatCameBefore) {
  const IniReadResult read = IniConfig::parse(GetParam().file);
  // This must be an ASSERT: the checks after it read the fault and need one to be there.
  ASSERT_TRUE(read.fault.has_value()) << GetParam().what;
  EXPECT_EQ(read.fault->line, GetParam().line);
  EXPECT_FALSE(read.fault->reason.isEmpty());
  EXPECT_EQ(dump(read.config), QString::fromUtf8(GetParam().kept));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IniFaultTest,
    ::testing::Values(
        FaultCase{"text before the first section", "k = v\n[S]\nk = v\n", 1, ""},
        FaultCase{"a section twice", "[S]\na = 1\n[T]\n[S]\nb = 2\n", 4, "[S]{a=1}[T]"},
        FaultCase{"a key twice", "[S]\na = 1\n  more\na = 2\nb = 3\n", 4, "[S]{a=1\\nmore}"},
        FaultCase{"bytes that are not UTF-8", "[S]\nx = 1\na = \xFF\xFE\nb = 2\n", 3, "[S]{x=1}"}),
    [](const auto& info) { return std::to_string(info.index); });

// An empty value keeps the blank after its equals sign, and a section without keys still gets its
// empty line. The second line of a value starts with a tab, since the reader takes only deeper
// lines as a continuation.
TEST(IniWrite, writeShouldGiveHeadersKeyLinesAndAnEmptyLinePerSectionWithCrLf) {
  IniConfig config;
  config.set("Folders", "Game folder", "D:\\Games\\RimWorld");
  config.set("Folders", "Steam mods", "");
  config.addSection("Empty");
  config.set("Notes", "Text", "one\ntwo");
  EXPECT_EQ(config.toBytes(),
            QByteArray("[Folders]\r\nGame folder = D:\\Games\\RimWorld\r\nSteam mods = \r\n\r\n"
                       "[Empty]\r\n\r\n"
                       "[Notes]\r\nText = one\r\n\ttwo\r\n\r\n"));
}

// Order belongs to the stored data, because it decides the order in the file. Setting a again
// changes 1 to 3 in first place, while b, once removed and set anew, goes behind c.
TEST(IniWrite, changingAValueShouldKeepItsPlaceAndNewKeysGoLast) {
  IniConfig config;
  config.set("S", "a", "1");
  config.set("S", "b", "2");
  config.set("S", "a", "3");
  config.set("S", "c", "4");
  EXPECT_EQ(dump(config), "[S]{a=3}{b=2}{c=4}");
  // The result tells whether something was removed, so the second call and the one on an unknown
  // section give false.
  EXPECT_TRUE(config.remove("S", "b"));
  EXPECT_FALSE(config.remove("S", "b"));
  EXPECT_FALSE(config.remove("Missing", "a"));
  config.set("S", "b", "5");
  EXPECT_EQ(dump(config), "[S]{a=3}{c=4}{b=5}");
  EXPECT_EQ(config.get("S", "c"), QString("4"));
}

// The keys include paths and colons because the application uses such texts as keys; none may
// contain an equals sign, at which the reader would cut the key.
TEST(IniRoundTrip, keysAndValuesWithSpecialCharactersShouldReadBackUnchanged) {
  const std::pair<QString, QString> pairs[] = {
      {"D:\\Steam\\steamapps\\workshop\\content\\294100\\818773962", "#1a2b3c"},
      {"key:with:colons", "value: with: colons"},
      {"Params", "-savedatafolder=C:\\Saves -quicktest a=b"},
      {"percent", "100% %% %(Params)s %"},
      {"\u00dcberschrift \u0436\u0443\u043a", "C:\\Users\\J\u00fcrgen\\\u6587\u4ef6"},
      {"multi", "line one\nline two"},
      {"empty", ""},
  };
  IniConfig config;
  for (const auto& [key, value] : pairs) config.set("Colors", key, value);
  // A second section shows that the last value of the first one, which is empty, does not swallow
  // the header after it.
  config.set("Second", "a", "b");
  const IniReadResult read = IniConfig::parse(config.toBytes());
  EXPECT_FALSE(read.fault.has_value());
  EXPECT_EQ(dump(read.config), dump(config));
}

// Each break has to be written as a continuation line. If a bare CR went out as it is, the reader
// would end the line there and take the rest for a line of its own.
TEST(IniRoundTrip, everyLineBreakInAValueShouldStayInsideThatValue) {
  const struct {
    const char* what;
    QString value;
    QString readBack;  // line breaks read back as LF
  } cases[] = {
      {"LF", "a\nb", "a\nb"},
      {"CR LF", "a\r\nb", "a\nb"},
      {"bare CR", "a\rb", "a\nb"},
      {"bare CR before LF and CR", "a\r\rb\n\rc", "a\n\nb\n\nc"},
      {"breaks at the end", "a\r", "a"},
      {"a break first", "\rb", "\nb"},
  };
  // The keys before and after the value reveal a leak: text escaping from the value would change a
  // neighbour, add a key or cause a fault. Trailing breaks are lost on reading, so "a\r" comes
  // back as "a", but a leading one stays.
  for (const auto& c : cases) {
    IniConfig config;
    config.set("S", "before", "1");
    config.set("S", "value", c.value);
    config.set("S", "after", "2");
    const IniReadResult read = IniConfig::parse(config.toBytes());
    EXPECT_FALSE(read.fault.has_value()) << c.what;
    EXPECT_EQ(dump(read.config),
              "[S]{before=1}{value=" + QString(c.readBack).replace('\n', "\\n") + "}{after=2}")
        << c.what;
  }
}

// The empty key is tried in the middle and at the start of a section. Setting it twice must leave
// one entry, since a repeated key would be a fault on reading.
TEST(IniRoundTrip, anEmptyKeyShouldReadBackAsItselfWhereverItStands) {
  IniConfig config;
  config.set("S", "first", "1");
  config.set("S", "", "empty key");
  config.set("S", "", "empty key");
  config.set("T", "", "");
  config.set("T", "next", "x");
  config.set("T", "  indented key", "y");
  const QByteArray bytes = config.toBytes();
  // The line of an empty key starts with the equals sign itself. A leading blank would make it
  // deeper than the line before and turn it into a continuation of that value; "  indented key"
  // loses its blanks for the same reason.
  EXPECT_EQ(bytes, QByteArray("[S]\r\nfirst = 1\r\n= empty key\r\n\r\n"
                              "[T]\r\n= \r\nnext = x\r\nindented key = y\r\n\r\n"));
  const IniReadResult read = IniConfig::parse(bytes);
  EXPECT_FALSE(read.fault.has_value());
  EXPECT_EQ(dump(read.config), "[S]{first=1}{=empty key}[T]{=}{next=x}{indented key=y}");
}

}  // namespace
