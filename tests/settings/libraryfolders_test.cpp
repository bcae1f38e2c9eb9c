/*
 * Feeds steamLibraryFolders texts in the form of Steam's library list and compares the returned
 * paths, order included. Both tests run a table of cases through one check, and the case title in
 * the failure message tells which row broke. Unfinished or oversized texts are expected to give
 * the libraries that could be read.
 */
#include "settings/libraryfolders.h"

#include <gtest/gtest.h>

namespace {

// The old layout puts the path straight under a numbered key, the current one under "path" inside
// a numbered block. TimeNextStatsReport, labels and app entries hold texts as well, so none of
// them may reach the result.
TEST(SteamLibraryFolders, shouldReadLibraryPathsOnlyFromBothLayouts) {
  const struct {
    const char* what;
    QString vdf;
    QStringList expected;
  } cases[] = {
      {"old layout",
       R"("LibraryFolders" { "TimeNextStatsReport" "1" "1" "D:\\SteamLibrary"
                        "2" "E:\\Games\\Steam" })",
       {"D:\\SteamLibrary", "E:\\Games\\Steam"}},
      {"current layout",
       R"("libraryfolders" { "0" { "path" "C:\\Program Files (x86)\\Steam" "apps" { "228980" "1" } }
          "1" { "label" "" "path" "D:\\SteamLibrary" "apps" { "294100" "2" } } })",
       {"C:\\Program Files (x86)\\Steam", "D:\\SteamLibrary"}},
      {"a label holding escaped quotes",
       R"("libraryfolders" { "0" { "path" "C:\\Steam" "label" "12\" disk" }
          "1" { "label" "\"fast\"" "path" "D:\\SteamLibrary" } })",
       {"C:\\Steam", "D:\\SteamLibrary"}},
      {"comments and an unclosed block",
       "// written by Steam\n\"libraryfolders\" {\n \"0\" { \"path\" \"/home/u/lib\" }",
       {"/home/u/lib"}},
      {"nothing", "", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(steamLibraryFolders(c.vdf), c.expected) << c.what;
}

TEST(SteamLibraryFolders, deepNestingShouldBeReadWithoutRecursionAndKeepTheLibrariesAround) {
  // Two characters per repeat make 100,000; bare braces are repeated twice as often to match.
  const int depth = 50000;
  const struct {
    const char* what;
    QString vdf;
    QStringList expected;
  } cases[] = {
      {"100 KB of a{", QString("a{").repeated(depth), {}},
      {"100 KB of opening braces", QString("{").repeated(2 * depth), {}},
      {"100 KB of closing braces", QString("}").repeated(2 * depth), {}},
      {"a deep app entry between two libraries",
       R"("libraryfolders" { "0" { "path" "/a" "apps" { )" + QString("\"x\" {").repeated(depth) +
           QString("}").repeated(depth) + R"( } } "1" { "path" "/b" } })",
       {"/a", "/b"}},
      {"a library left open in a deep block",
       R"("libraryfolders" { "0" { "path" "/a" } "1" { "apps" )" +
           QString("{ \"k\" ").repeated(depth),
       {"/a"}},
  };
  for (const auto& c : cases) EXPECT_EQ(steamLibraryFolders(c.vdf), c.expected) << c.what;
}

}  // namespace
