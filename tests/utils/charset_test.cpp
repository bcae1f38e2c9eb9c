#include "utils/charset.h"

#include <gtest/gtest.h>

TEST(DetectCharset, shouldRecogniseUtf8AndGiveNothingForEmptyInput) {
  EXPECT_EQ(detectCharset(QByteArray("Привет, мир! Это текст в кодировке UTF-8.")).value_or(""),
            QStringLiteral("UTF-8"));
  EXPECT_FALSE(detectCharset(QByteArray()).has_value());
}
