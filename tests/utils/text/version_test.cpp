/*
 * Checks Version against an included table that gives each text's normal form, prerelease flag and
 * place in the order. Texts that are no version get their own test, since they must still compare
 * without failing. The last test covers satisfiesAtMost, which asks more than the order does.
 */
#include "utils/text/version.h"

#include <gtest/gtest.h>

namespace {

struct GoldenVersion {
  const char* text;
  const char* normalized;
  int rank;  // position in the ascending order; equal versions share one
  bool prerelease;
};

#include "version_golden.inc"

using version::Version;

TEST(VersionOrder, validTextsShouldNormaliseAsTheReferenceDoes) {
  for (const GoldenVersion& g : kGoldenVersions) {
    SCOPED_TRACE(g.text);
    const Version v(QString::fromUtf8(g.text));
    EXPECT_TRUE(v.isValid());
    EXPECT_EQ(v.normalized(), QString::fromUtf8(g.normalized));
    EXPECT_EQ(v.isPrerelease(), g.prerelease);
  }
}

TEST(VersionOrder, everyPairShouldCompareAsTheReferenceOrdersThem) {
  for (const GoldenVersion& a : kGoldenVersions) {
    // Every pair is visited both ways round and each version also meets itself, so a lopsided
    // comparison can't pass.
    for (const GoldenVersion& b : kGoldenVersions) {
      SCOPED_TRACE(std::string(a.text) + " vs " + b.text);
      // compare() has to return exactly -1, 0 or 1, not just a value of the right sign.
      const int expected = a.rank < b.rank ? -1 : (a.rank > b.rank ? 1 : 0);
      EXPECT_EQ(Version(QString::fromUtf8(a.text)).compare(Version(QString::fromUtf8(b.text))),
                expected);
    }
  }
}

TEST(VersionOrder, invalidTextsShouldKeepTheirTextAndSortBelowEveryValidVersion) {
  for (const char* text : kInvalidVersions) {
    SCOPED_TRACE(text);
    const Version lower(QString::fromUtf8(text));
    EXPECT_FALSE(lower.isValid());
    EXPECT_FALSE(lower.isPrerelease());
    EXPECT_EQ(lower.normalized(), QString::fromUtf8(text));
    for (const GoldenVersion& g : kGoldenVersions) {
      EXPECT_LT(lower, Version(QString::fromUtf8(g.text)));
      EXPECT_GT(Version(QString::fromUtf8(g.text)), lower);
    }
    EXPECT_EQ(lower, Version(QString::fromUtf8(text)));
  }
  // Two invalid texts still have an order between them; as plain text "_" comes before "x".
  EXPECT_LT(Version("1_4"), Version("1x5"));
}

TEST(VersionOrder, atMostShouldAdmitFinalValidVersionsUpToTheBoundOnly) {
  const Version bound("1.4.3901");
  // Being below the bound isn't enough: 1.4rc1 sorts under 1.4.3901 but is refused as a
  // prerelease. Parts compare as numbers, so 1.10 lies above 1.4.
  const struct {
    const char* text;
    bool satisfies;
  } cases[] = {{"1.4.3901", true},   {"1.4", true},
               {"1.3", true},        {"1.4.3901+local", true},
               {"1.4.3901.0", true}, {"1-4", true},
               {"1.4.post5", true},  {"1.4.4000", false},
               {"1.5", false},       {"1.10", false},
               {"1a4", false},       {"1.4rc1", false},
               {"1.4.dev1", false},  {"1.3.post1.dev1", false},
               {"1x5", false},       {"1_4", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Version(c.text).satisfiesAtMost(bound), c.satisfies);
  }
  // A bound that is no version admits nothing.
  EXPECT_FALSE(Version("1.0").satisfiesAtMost(Version("1x4x3901")));
  // Numbers longer than any machine integer still compare by value.
  EXPECT_LT(Version("1.99999999999999999999"), Version("1.100000000000000000000"));
  // Leading zeros are dropped however long the part is.
  EXPECT_EQ(Version("1.000000000000000000000001").normalized(), "1.1");
}

}  // namespace
