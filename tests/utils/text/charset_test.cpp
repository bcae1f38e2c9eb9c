/*
 * Checks that charset detection names UTF-8 for a Russian sentence and gives no value for empty
 * input, and that the UTF-8 decoder drops bad bytes while keeping the text around them.
 */
#include "utils/text/charset.h"

#include <gtest/gtest.h>

TEST(DetectCharset, shouldRecogniseUtf8AndGiveNothingForEmptyInput) {
  EXPECT_EQ(detectCharset(QByteArray("Привет, мир! Это текст в кодировке UTF-8.")).value_or(""),
            QStringLiteral("UTF-8"));
  EXPECT_FALSE(detectCharset(QByteArray()).has_value());
}

TEST(DecodeUtf8DroppingInvalid, shouldLeaveOutExactlyTheBytesThatAreNotUtf8) {
  // Literals are split after an escape because a following "f", "A" or "b" would be read as one
  // more hex digit.
  const std::pair<QByteArray, QString> cases[] = {
      {"<p>ca\xff\xfe"
       "f\xc3\xa9 \xe2\x82"
       "A</p>",
       QStringLiteral("<p>café A</p>")},
      {"a\xed\xa0\x80"
       "b",
       QStringLiteral("ab")},  // encoded surrogate
      {"a\xc0\x80"
       "b",
       QStringLiteral("ab")},  // overlong
      {"a\xf4\x90\x80\x80"
       "b",
       QStringLiteral("ab")},  // beyond U+10FFFF
      {"a\xf0\x9f\x98\x80"
       "b",
       QStringLiteral("a😀b")},
      {"a\xf0\x9f\x98", QStringLiteral("a")},  // cut at the end
      {"\xe2\x82\xac\x80", QStringLiteral("€")},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(decodeUtf8DroppingInvalid(bytes), text);
}
