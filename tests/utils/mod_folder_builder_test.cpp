/*
 * Drives a chained builder that writes small mod folders into a temporary directory, then reads
 * the resulting files back. Each chain starts from a parent directory and a folder name, collects
 * settings, and ends in build(), which returns the folder path that the checks are based on. The
 * first test covers the regular layout; the second covers unusual spellings, raw About content and
 * a folder that has no About.xml.
 */
#include "support/mod_folder.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QImage>

TEST(ModFolderBuilder, shouldWriteTheModFilesWithElementsInTheOrderGiven) {
  testsupport::TempDir dir;
  const QString path = testsupport::ModFolderBuilder(dir.path(), "2009463077")
                           .name("Harmony & <Friends>")
                           .packageId("brrainz.harmony")
                           .supportedVersions({"1.4", "1.5"})
                           .dependency("ludeon.rimworld", "Core")
                           .listByVersion("loadAfter", "1.5", {"a.b"})
                           .name("Harmony")  // replaces in place
                           .publishedFileId("  2009463077\n")
                           .manifestVersion("2.3.1")
                           .preview()
                           .loadFolders("1.5", {"/", "1.5"})
                           .file("Textures/x.txt", "x")
                           .build();
  EXPECT_EQ(path, QDir(dir.path()).filePath("2009463077"));
  // The comparison covers the whole file, so it fixes indentation, element order and the absence
  // of a second name element. The per-version list becomes loadAfterByVersion, with the version
  // prefixed by v as the inner tag.
  EXPECT_EQ(testsupport::readFileBytes(path + "/About/About.xml"),
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<ModMetaData>\n"
            "  <name>Harmony</name>\n"
            "  <packageId>brrainz.harmony</packageId>\n"
            "  <supportedVersions><li>1.4</li><li>1.5</li></supportedVersions>\n"
            "  "
            "<modDependencies><li><packageId>ludeon.rimworld</packageId><displayName>Core</"
            "displayName></li>"
            "</modDependencies>\n"
            "  <loadAfterByVersion><v1.5><li>a.b</li></v1.5></loadAfterByVersion>\n"
            "</ModMetaData>\n");
  // The blanks and the line feed must survive, so other tests can supply untrimmed ids.
  EXPECT_EQ(testsupport::readFileBytes(path + "/About/PublishedFileId.txt"), "  2009463077\n");
  EXPECT_TRUE(testsupport::readFileBytes(path + "/About/Manifest.xml")
                  .contains("<version>2.3.1</version>"));
  // QImage is null when a file can't be decoded, so this asks for a real image and not just an
  // existing file.
  EXPECT_FALSE(QImage(path + "/About/Preview.png").isNull());
  EXPECT_TRUE(testsupport::readFileBytes(path + "/LoadFolders.xml")
                  .contains("<v1.5><li>/</li><li>1.5</li></v1.5>"));
  EXPECT_EQ(testsupport::readFileBytes(path + "/Textures/x.txt"), "x");
}

TEST(ModFolderBuilder, shouldHonourOtherSpellingsRawContentAndAMissingAboutFile) {
  testsupport::TempDir dir;
  // aboutFolderName comes last in the chain, yet both files are expected under about, so the
  // folder name must also apply to settings made before it.
  const QString odd = testsupport::ModFolderBuilder(dir.path(), "Odd")
                          .aboutFileName("ABOUT.XML")
                          .rootElement("modmetadata")
                          .name("x")
                          .preview("PREVIEW.PNG")
                          .aboutFolderName("about")
                          .build();
  EXPECT_TRUE(testsupport::readFileBytes(odd + "/about/ABOUT.XML").contains("<modmetadata>"));
  EXPECT_TRUE(QFileInfo::exists(odd + "/about/PREVIEW.PNG"));

  // The text is deliberately not well-formed; equality shows that build() neither closes tags nor
  // adds a header.
  const QString raw = testsupport::ModFolderBuilder(dir.path(), "Raw")
                          .aboutXml("<ModMetaData><name>broken")
                          .build();
  EXPECT_EQ(testsupport::readFileBytes(raw + "/About/About.xml"), "<ModMetaData><name>broken");

  // Only About.xml is left out: the About folder must still be created to hold the published id.
  const QString none = testsupport::ModFolderBuilder(dir.path(), "NoAbout")
                           .withoutAbout()
                           .publishedFileId("42")
                           .build();
  EXPECT_FALSE(QFileInfo::exists(none + "/About/About.xml"));
  EXPECT_TRUE(QFileInfo::exists(none + "/About/PublishedFileId.txt"));
}
