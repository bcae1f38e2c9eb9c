/*
 * Checks how a mod's texture images are found and which conversion jobs come out of them. The scan
 * and walk tests build a small mod in a temporary folder, run utils::textureImagesOfMod on it and
 * compare the result as paths relative to that mod. The tests after them call the single rules of
 * a run directly, from the choice of the textures folder to the pool size, the DDS paths, the
 * grouping and the texts shown at the end. A walk hook stays set until it is replaced, so the walk
 * fixture clears it after each test.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <set>

#include "support/temp_dir.h"
#include "utils/files/utils_files.h"
#include "utils/images/utils_textures.h"

using testsupport::TempDir;

namespace {

// Paths inside the mod, with "/", as the scan gives them.
QStringList relativeTo(const QString& mod, const QStringList& paths) {
  QStringList out;
  // The cut is by length alone, so every path must lie below `mod` and `mod` must not end in a
  // separator. With "/tmp/x/Mod" (10 characters), "/tmp/x/Mod/Textures/a.png" is cut at 11 and
  // gives "Textures/a.png".
  for (const QString& path : paths)
    out.append(QDir::fromNativeSeparators(path).mid(QDir::fromNativeSeparators(mod).size() + 1));
  return out;
}

// Takes the list by value, so the caller's order survives. It is used where a test leaves the
// order open.
QStringList sorted(QStringList list) {
  list.sort();
  return list;
}

struct ScanCase {
  // Becomes the end of the test's name, so it must be unique and hold only letters, digits and
  // underscores, as GoogleTest demands.
  const char* name;
  QStringList files;     // inside the mod folder
  QStringList expected;  // listed images, in any order
  const char* modFolder = "Mod";
};

// GoogleTest builds a new fixture for each case, so no case sees the files of another.
class TextureScan : public ::testing::TestWithParam<ScanCase> {
 protected:
  TempDir dir;
};

TEST_P(TextureScan, listsTheImagesBelowTheTexturesFolders) {
  const ScanCase& c = GetParam();
  const QString mod = dir.makeDir(QString::fromUtf8(c.modFolder));
  // The content is no picture, so an image that is listed got there by its name alone.
  for (const QString& file : c.files)
    dir.writeFile(QString::fromUtf8(c.modFolder) + "/" + file, "x");
  // Both sides are sorted lists, not sets: the order is free, but an image listed twice would
  // still fail.
  EXPECT_EQ(sorted(relativeTo(mod, utils::textureImagesOfMod(mod))), sorted(c.expected));
}

// Extensions match in any letter case, and the name keeps its letters; a bare ".png" is no image.
// Defs, About, Languages and Assemblies are passed over only on the way to a textures folder, so
// "Textures/About/a.png" counts while "about/Textures/b.png" doesn't. "Sounds/e.png" is missing
// because nothing in its path holds the word. In the last case the mod folder "HD Textures" holds
// it, so even "About/preview.png" is listed.
INSTANTIATE_TEST_SUITE_P(
    Folders, TextureScan,
    ::testing::Values(
        ScanCase{"onlyImagesWithTheirLettersOnDisk",
                 {"Textures/Things/Wall.PNG", "Textures/Things/Wall.Jpeg", "Textures/Things/a.tga",
                  "Textures/Things/b.dds", "Textures/Things/README", "Textures/Things/.png"},
                 {"Textures/Things/Wall.PNG", "Textures/Things/Wall.Jpeg"}},
        ScanCase{"temporaryCopiesLeftOut",
                 {"Textures/wall.png", "Textures/wall_KOLVANIX_UPSCALED.png",
                  "Textures/wall_kolvanix_converted.png"},
                 {"Textures/wall.png"}},
        ScanCase{"lastExtensionOnly",
                 {"Textures/x.tar.png", "Textures/y.png.txt"},
                 {"Textures/x.tar.png"}},
        ScanCase{"versionFolder", {"1.4/Textures/a.jpg"}, {"1.4/Textures/a.jpg"}},
        ScanCase{"fourFoldersPassedOverOnTheWay",
                 {"Defs/Textures/a.png", "about/Textures/b.png", "LANGUAGES/Textures/c.png",
                  "Assemblies/Textures/d.png", "Sounds/e.png", "News/f.png"},
                 {}},
        ScanCase{
            "folderNameHoldingTheWord", {"MyTexturesPack/sub/a.png"}, {"MyTexturesPack/sub/a.png"}},
        ScanCase{"aboutInsideTextures", {"Textures/About/a.png"}, {"Textures/About/a.png"}},
        ScanCase{"modFolderNamedWithTheWord",
                 {"About/preview.png", "Sounds/b.jpeg", "Textures/c.png"},
                 {"About/preview.png", "Sounds/b.jpeg", "Textures/c.png"},
                 "HD Textures"}),
    [](const auto& info) { return std::string(info.param.name); });

class TextureWalk : public ::testing::Test {
 protected:
  // An empty function takes the hook out again. GoogleTest runs TearDown after a failed ASSERT
  // too, so a hook that deletes folders can't reach the next test.
  void TearDown() override { utils::setTextureWalkHookForTests({}); }
  TempDir dir;
};

TEST_F(TextureWalk, aFoldersFilesComeBeforeThoseOfItsSubfolders) {
  const QString mod = dir.makeDir("Mod");
  dir.writeFile("Mod/Textures/a/deep/1.png", "x");
  dir.writeFile("Mod/Textures/b/2.png", "x");
  dir.writeFile("Mod/Textures/3.png", "x");
  const QStringList images = relativeTo(mod, utils::textureImagesOfMod(mod));
  // An ASSERT, because first() below needs a list that isn't empty.
  ASSERT_EQ(images.size(), 3);
  // "3.png" is written last and sits beside the folders "a" and "b", yet must come first. How the
  // two subfolders are ordered between themselves is left open.
  EXPECT_EQ(images.first(), "Textures/3.png");
  EXPECT_EQ(images.indexOf("Textures/a/deep/1.png") >= 0, true);
}

TEST_F(TextureWalk, folderLinksAreFollowedNeitherOnTheWayNorInside) {
  const QString mod = dir.makeDir("Mod");
  dir.writeFile("Mod/Textures/a.png", "x");
  const QString outside = dir.makeDir("Elsewhere/Textures");
  dir.writeFile("Elsewhere/Textures/stranger.png", "x");
  // QFile::link takes the target first and the new link second. Each link is asserted, since
  // without it the final comparison would hold without testing anything.
  ASSERT_TRUE(QFile::link(mod, mod + "/Loop"));                          // back up the tree
  ASSERT_TRUE(QFile::link(mod + "/Textures", mod + "/Textures/again"));  // a loop inside
  ASSERT_TRUE(QFile::link(outside, mod + "/Outside"));                   // out of the mod
  ASSERT_TRUE(QFile::link(outside, mod + "/Textures/outside"));
  // Following "Loop" or "again" would list a.png more than once, and following either link to the
  // outside would bring in stranger.png.
  EXPECT_EQ(relativeTo(mod, utils::textureImagesOfMod(mod)), QStringList{"Textures/a.png"});
}

TEST_F(TextureWalk, aFolderThatCantBeListedIsPassedOver) {
  const QString mod = dir.makeDir("Mod");
  dir.writeFile("Mod/Textures/a.png", "x");
  dir.writeFile("Mod/Textures/gone/b.png", "x");
  dir.writeFile("Mod/Textures/gone/deeper/c.png", "x");
  // The hook gets a folder during the walk and deletes "gone" at that moment, after the mod was
  // laid out complete. Its own image and the one in "deeper" must then be missing, while a.png is
  // still found.
  utils::setTextureWalkHookForTests([](const QString& folder) {
    if (QFileInfo(folder).fileName() == "gone") QDir(folder).removeRecursively();
  });
  EXPECT_EQ(relativeTo(mod, utils::textureImagesOfMod(mod)), QStringList{"Textures/a.png"});
  // A mod folder that doesn't exist gives an empty list and no exception.
  EXPECT_TRUE(utils::textureImagesOfMod(dir.filePath("No such mod")).isEmpty());
}

TEST(TexturesFolder, theWholePathIsTestedAndTheSearchStopsThere) {
  TempDir dir;
  const QString mod = dir.makeDir("Mod");
  // The inner "textures" must not be reported, because the search doesn't go below a folder that
  // already matches.
  dir.makeDir("Mod/Textures/Things/textures");
  dir.makeDir("Mod/1.4/textures");
  dir.makeDir("Mod/Defs/Textures");
  EXPECT_EQ(sorted(relativeTo(mod, utils::getTexturesFolder(mod))),
            sorted({"Textures", "1.4/textures"}));
  const QString hd = dir.makeDir("HD Textures");
  // Compared as a full path, since the mod folder itself is the match and relativeTo would cut it
  // to an empty string.
  EXPECT_EQ(utils::getTexturesFolder(hd), QStringList{hd});
}

// ---- What decides a run ----

TEST(TextureRunRules, poolSizeLeavesOneProcessorToTheWindow) {
  // One less than the processors, but at least one worker: 4 gives 3, while 0, 1 and 2 all give 1.
  const std::pair<int, int> cases[] = {{0, 1}, {1, 1}, {2, 1}, {4, 3}, {8, 7}, {16, 15}};
  for (const auto& [processors, workers] : cases)
    EXPECT_EQ(utils::texturePoolSize(processors), workers) << processors;
}

TEST(TextureRunRules, timeIsRoundedToTwoPlacesInItsShortestForm) {
  // Zeros at the end are dropped, but one decimal always stays: 7.0004 rounds to 7.00 and reads
  // "7.0", 59.999 becomes "60.0".
  const std::pair<double, const char*> cases[] = {
      {12.3456, "12.35"}, {3.1, "3.1"},     {7.0004, "7.0"}, {0.004, "0.0"},
      {0.126, "0.13"},    {59.999, "60.0"}, {2.5, "2.5"}};
  for (const auto& [seconds, text] : cases)
    EXPECT_EQ(utils::timeUsedText(seconds), QString(text)) << seconds;
}

TEST(TextureRunRules, ddsPathsAndBaseNames) {
  // The text from the last "." on is replaced by ".dds". In "/m/v1.2/Textures/wall" that dot
  // belongs to the folder, which leaves "/m/v1"; a path without a dot just gets the extension
  // added.
  const std::pair<const char*, const char*> dds[] = {
      {R"(C:\Mods\A\Textures\wall.png)", R"(C:\Mods\A\Textures\wall.dds)"},
      {"/m/A/Textures/wall.tex.PNG", "/m/A/Textures/wall.tex.dds"},
      {"/m/v1.2/Textures/wall", "/m/v1.dds"},  // the cut is on the whole path
      {"/m/A/wall", "/m/A/wall.dds"}};
  for (const auto& [image, path] : dds) EXPECT_EQ(utils::ddsPathOfImage(image), path) << image;

  // The name starts after the last "/", "\" or ":", whichever platform the test runs on.
  const std::pair<const char*, const char*> names[] = {{R"(C:\Mods\a.png)", "a.png"},
                                                       {"/m/b/c.jpg", "c.jpg"},
                                                       {"D:x.png", "x.png"},
                                                       {"plain.png", "plain.png"},
                                                       {"/m/mixed\\d.png", "d.png"}};
  for (const auto& [result, name] : names) EXPECT_EQ(utils::resultBaseName(result), name) << result;
}

TEST(TextureRunRules, jobsOfTheCheckedImages) {
  TempDir dir;
  const QString fresh = dir.writeFile("T/fresh.png", "x");
  const QString converted = dir.writeFile("T/converted.png", "x");
  dir.writeFile("T/converted.dds", "dds");
  const QString shadowed = dir.writeFile("T/shadowed.png", "x");
  // A folder takes the place of the DDS file here. It counts as existing, so shadowed.png is left
  // out when only new images are wanted.
  dir.makeDir("T/shadowed.dds");
  // `fresh` is given twice and must yield one job, at its first place.
  const QStringList images{fresh, converted, shadowed, fresh};

  const auto paths = [](const std::vector<utils::TextureJob>& jobs) {
    QStringList out;
    for (const auto& job : jobs) out.append(job.path);
    return out;
  };
  // The last argument leaves out images whose DDS path is already taken. The three before it end
  // up in each job as quality, upscale and upscaleIfDimension.
  const auto newOnly = utils::textureJobsOf(images, "5", false, "256", true);
  EXPECT_EQ(paths(newOnly), QStringList{fresh});
  const auto all = utils::textureJobsOf(images, "5", false, "256", false);
  EXPECT_EQ(paths(all), (QStringList{fresh, converted, shadowed}));
  for (const auto& job : all) {
    EXPECT_EQ(job.quality, "5");
    EXPECT_FALSE(job.upscale);
    EXPECT_EQ(job.upscaleIfDimension, "256");
  }
}

TEST(TextureRunRules, imagesSharingADdsFileGoTogether) {
  const auto jobs = utils::textureJobsOf(
      {"/m/T/rock.png", "/m/T/wall.png", "/m/T/rock.jpg", "/m/T/rock.jpeg", "/m/U/rock.png"}, "6",
      false, "256", false);
  // The key is the whole DDS path: the three "rock" images in T would all become "/m/T/rock.dds",
  // while the one in U has its own. Groups stand in the order of their first image, and images
  // inside a group keep the order of the jobs.
  const auto groups = utils::groupByDdsPath(jobs);
  ASSERT_EQ(groups.size(), 3u);
  ASSERT_EQ(groups[0].size(), 3u);
  EXPECT_EQ(groups[0][0].path, "/m/T/rock.png");
  EXPECT_EQ(groups[0][1].path, "/m/T/rock.jpg");
  EXPECT_EQ(groups[0][2].path, "/m/T/rock.jpeg");
  EXPECT_EQ(groups[1][0].path, "/m/T/wall.png");
  EXPECT_EQ(groups[2][0].path, "/m/U/rock.png");
}

TEST(TextureRunRules, messages) {
  EXPECT_EQ(utils::conversionMessage(4, 10, 12.3456),
            "Textures were sucessfully converted: 4 out of 10. Time used: 12.35 s.");
  EXPECT_EQ(utils::conversionMessage(0, 0, 0.01),
            "Textures were sucessfully converted: 0 out of 0. Time used: 0.01 s.");
  EXPECT_EQ(utils::deletionMessage(5), "Textures were sucessfully deleted: 5.");
  // Only the path, the reason and the count are checked, so the wording around them may change.
  const QString failure =
      utils::conversionFailureMessage("/m/T/a.png", "bc7enc left no DDS file", 2, 9);
  EXPECT_TRUE(failure.contains("/m/T/a.png")) << failure.toStdString();
  EXPECT_TRUE(failure.contains("bc7enc left no DDS file"));
  EXPECT_TRUE(failure.contains("2 out of 9"));
  const QString missing = utils::missingToolsMessage({"texdiag", "texconv"}, "/p/compressors");
  EXPECT_TRUE(missing.contains("texdiag, texconv")) << missing.toStdString();
  EXPECT_TRUE(missing.contains(QDir::toNativeSeparators("/p/compressors")));
}

}  // namespace
