/*
 * Checks how a pack is installed, using temporary folders: where its data goes, how the list of
 * installed paths is written and read back, and which configuration files are copied. The install
 * plan is compared as a plain list of kind, source and target, and the copy functions that carry
 * out such steps are tested separately on real files. The order of copies matters, since a later
 * one overwrites a file of the same name.
 */
#include "dialogs/packs/packInstall.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "platform/lineEnd.h"
#include "tests/support/temp_dir.h"
#include "utils/text/pycompat.h"

namespace {

using testsupport::readFileBytes;
using testsupport::TempDir;
using Kind = pack::ConfigCopy::Kind;

TEST(PackInstallDataFolder, shouldNameTheFolderOnlyForOnePlainComponent) {
  const QString settings = QDir::toNativeSeparators("/s/Kolvanix settings");
  EXPECT_EQ(pack::packDataFolder(settings, "My pack"),
            pycompat::pathJoin(settings, "ModPacks", "My pack"));
  // The code becomes a folder name under ModPacks, so both separators are refused on every
  // platform, and ../up cannot lead out of that folder.
  for (const QString code : {"", ".", "..", "a/b", "a\\b", "/abs", "../up"})
    EXPECT_EQ(pack::packDataFolder(settings, code), std::nullopt) << code.toStdString();
}

TEST(PackInstallDataFolder, shouldCountOnlyARegularFileAsInstalled) {
  TempDir folderCase;
  folderCase.makeDir("installed");
  EXPECT_FALSE(pack::isInstalled(folderCase.path()));
  EXPECT_FALSE(pack::isInstalled(folderCase.filePath("missing")));
  TempDir fileCase;
  // An empty file is enough: its presence marks the pack as installed, not its content.
  fileCase.writeFile("installed", "");
  EXPECT_TRUE(pack::isInstalled(fileCase.path()));
}

TEST(PackInstallInstalledFile, shouldWriteEveryLineWithTheNativeEndAndReadThemBack) {
  TempDir dir;
  pack::writeInstalled(dir.path(), {"/m/A b", "/m/C"});
  const QByteArray end = platform::textLineEnd();
  EXPECT_EQ(readFileBytes(dir.filePath("installed")), "/m/A b" + end + "/m/C" + end);
  EXPECT_EQ(pack::readInstalled(dir.path()), QStringList({"/m/A b", "/m/C"}));
  // An empty list leaves a file of zero bytes, which reads back as an empty list and not as
  // nullopt.
  pack::writeInstalled(dir.path(), {});
  EXPECT_EQ(readFileBytes(dir.filePath("installed")), QByteArray());
  EXPECT_EQ(pack::readInstalled(dir.path()), QStringList());
}

TEST(PackInstallInstalledFile, shouldTrimLinesAndSkipEmptyOnesAndRefuseBadUtf8) {
  TempDir dir;
  dir.writeFile("installed", "  /m/A \r\n\r\n\t/m/B\n/m/A\n   \n");
  // Order and repeats are kept, so /m/A appears twice.
  EXPECT_EQ(pack::readInstalled(dir.path()), QStringList({"/m/A", "/m/B", "/m/A"}));
  // The byte 0xff never occurs in UTF-8. The whole read then gives nullopt, which a caller can
  // tell from an empty list.
  dir.writeFile("installed", "/m/\xff\xfe\n");
  EXPECT_EQ(pack::readInstalled(dir.path()), std::nullopt);
}

TEST(PackInstallPlan, shouldGiveTheCopiesOfEachModeInOrder) {
  const QString p = "/p", d = "/d", u = "/g/Config";
  const QString pc = pycompat::pathJoin(p, "Config"), ph = pycompat::pathJoin(p, "HugsLib");
  const QString dc = pycompat::pathJoin(d, "Config"), dh = pycompat::pathJoin(d, "HugsLib");
  const QString uh = pycompat::pathJoin("/g", "HugsLib");
  struct Case {
    QString mode;
    std::vector<pack::ConfigCopy> plan;
  };
  // In the mixed mode the pack's files come last and so win over the user's. With "my configs" the
  // pack supplies just its mod list. A mode that is not known is handled like "Mod list only".
  const std::vector<Case> cases = {
      {"Mod list + pack configs", {{Kind::Xml, pc, dc}, {Kind::Xml, ph, dh}}},
      {"Mod list + my configs",
       {{Kind::Xml, u, dc}, {Kind::Xml, uh, dh}, {Kind::ModsConfig, pc, dc}}},
      {"Mod list + mixed configs",
       {{Kind::Xml, u, dc}, {Kind::Xml, uh, dh}, {Kind::Xml, pc, dc}, {Kind::Xml, ph, dh}}},
      {"Mod list only", {{Kind::ModsConfig, pc, dc}}},
      {"something else", {{Kind::ModsConfig, pc, dc}}},
  };
  for (const Case& c : cases)
    EXPECT_TRUE(pack::installPlan(c.mode, p, d, u) == c.plan) << c.mode.toStdString();
}

TEST(PackCopyConfig, shouldCopyOnlyRegularFilesEndingInLowerCaseXml) {
  TempDir from, to;
  // The bare name .xml is left behind too, and the file in sub shows that folders are not entered.
  for (const QString name : {"a.xml", "A.XML", "a.xml.bak", ".xml", "sub/x.xml"})
    from.writeFile(name, name.toUtf8());
  from.makeDir("folder.xml");
  QFile::setPermissions(from.filePath("a.xml"), QFile::ReadOwner | QFile::WriteOwner);
  pack::copyXmlFiles(from.path(), to.path());
  EXPECT_EQ(QDir(to.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList({"a.xml"}));
  EXPECT_EQ(readFileBytes(to.filePath("a.xml")), "a.xml");
  // The mask leaves out Qt's owner bits (0x7000) and compares those of user, group and others.
  EXPECT_EQ(QFile::permissions(to.filePath("a.xml")) & 0x0FFF,
            QFile::permissions(from.filePath("a.xml")) & 0x0FFF);
}

TEST(PackCopyConfig, shouldCopyNothingFromAMissingFolderAndLetTheLaterSourceWin) {
  TempDir first, second, to;
  pack::copyXmlFiles(first.filePath("missing"), to.path());
  EXPECT_TRUE(QDir(to.path()).isEmpty());
  first.writeFile("s.xml", "first");
  first.writeFile("only.xml", "only");
  second.writeFile("s.xml", "second");
  pack::copyXmlFiles(first.path(), to.path());
  // The target is not emptied between copies: s.xml is replaced, while only.xml from the first
  // source remains.
  pack::copyXmlFiles(second.path(), to.path());
  EXPECT_EQ(readFileBytes(to.filePath("s.xml")), "second");
  EXPECT_EQ(readFileBytes(to.filePath("only.xml")), "only");
}

TEST(PackCopyConfig, shouldCopyTheModListFileInAnyLetterCaseAlone) {
  TempDir from, to;
  from.writeFile("ModsConfig.XML", "list");
  from.writeFile("Other.xml", "other");
  pack::copyModsConfig(from.path(), to.path());
  // The copy keeps the letter case of the source's name.
  EXPECT_EQ(QDir(to.path()).entryList(QDir::Files), QStringList({"ModsConfig.XML"}));
}

}  // namespace
