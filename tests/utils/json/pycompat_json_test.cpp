/*
 * Compares pycompat's JSON writing and its str and repr forms with golden texts, then checks key
 * order and pure ASCII output on a value built by hand.
 */
#include <gtest/gtest.h>

#include <string>

#include "support/golden.h"
#include "utils/json/pycompat_json.h"

using namespace std::string_literals;
using testsupport::fromU16;

namespace {

struct JsonGolden {
  const char* json;  // UTF-8 JSON text as parsed
  const char* dumps;
  std::u16string str;
  std::u16string repr;
};

#include "pycompat_json_golden.inc"

}  // namespace

TEST(PycompatJson, shouldWriteAndPrintParsedValuesAsPython3Does) {
  for (const JsonGolden& c : kJsonGolden) {
    SCOPED_TRACE(c.json);
    const pycompat::Json value = pycompat::Json::parse(c.json);
    EXPECT_EQ(pycompat::jsonDumps(value), QByteArray(c.dumps));
    EXPECT_EQ(pycompat::pyStr(value), fromU16(c.str));
    EXPECT_EQ(pycompat::pyRepr(value), fromU16(c.repr));
  }
}

TEST(PycompatJson, dumpsShouldKeepInsertionOrderAndGiveAsciiOnly) {
  pycompat::Json record = pycompat::Json::object();
  record["title"] = "z\xC3\xA9\xF0\x9F\x98\x80";
  record["body"] = "";
  record["labels"] = {"a", "b"};
  const QByteArray text = pycompat::jsonDumps(record);
  EXPECT_EQ(text,
            QByteArray(R"({"title": "z\u00e9\ud83d\ude00", "body": "", "labels": ["a", "b"]})"));
  // Where char is signed, bytes from 0x80 up are negative and would pass without the cast.
  for (const char c : text) EXPECT_LT(static_cast<unsigned char>(c), 0x80);
}
