#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include "support/archives.h"
#include "support/temp_dir.h"
#include "utils/archive.h"

using testsupport::ArchiveEntry;
using Kind = ArchiveEntry::Kind;

namespace {

ArchiveEntry file(const QString& name, const QByteArray& content, int mode = 0644) {
  ArchiveEntry entry;
  entry.name = name;
  entry.content = content;
  entry.mode = mode;
  return entry;
}

ArchiveEntry link(const QString& name, const QString& target, Kind kind) {
  ArchiveEntry entry;
  entry.name = name;
  entry.kind = kind;
  entry.linkTarget = target;
  return entry;
}

struct Format {
  const char* name;
  Archive::Kind kind;
  QByteArray (*make)(const std::vector<ArchiveEntry>&);
};

const Format kFormats[] = {{"zip", Archive::Kind::Zip, &testsupport::makeZip},
                           {"tar.gz", Archive::Kind::TarGz, &testsupport::makeTarGz}};

QStringList filesBelow(const QString& folder) {
  QStringList found;
  QDir dir(folder);
  for (const QFileInfo& info :
       dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System | QDir::Hidden)) {
    found << info.fileName();
    if (info.isDir() && !info.isSymLink())
      for (const QString& inner : filesBelow(info.filePath()))
        found << info.fileName() + '/' + inner;
  }
  return found;
}

}  // namespace

TEST(Archive, shouldListReadAndExtractEveryEntryWithItsRelativePath) {
  ArchiveEntry folder;
  folder.name = "steamcmd/linux32/";
  folder.kind = Kind::Folder;
  folder.mode = 0755;
  const std::vector<ArchiveEntry> entries = {file("steamcmd.sh", "#!/bin/sh\n", 0755), folder,
                                             file("steamcmd/linux32/steamcmd", "binary"),
                                             file("Ünïcode/файл.txt", "text")};
  for (const Format& format : kFormats) {
    SCOPED_TRACE(format.name);
    const Archive archive = Archive::open(format.make(entries), format.kind);
    EXPECT_EQ(archive.names(), QStringList({"steamcmd.sh", "steamcmd/linux32/",
                                            "steamcmd/linux32/steamcmd", "Ünïcode/файл.txt"}));
    EXPECT_EQ(archive.read("Ünïcode/файл.txt"), "text");
    EXPECT_THROW(archive.read("absent"), ArchiveError);

    testsupport::TempDir dir;
    const QString target = dir.filePath("out/SteamCMD");
    dir.writeFile("out/SteamCMD/steamcmd.sh", "old content");
    archive.extractAll(target);
    EXPECT_EQ(testsupport::readFileBytes(target + "/steamcmd.sh"), "#!/bin/sh\n");
    EXPECT_EQ(testsupport::readFileBytes(target + "/steamcmd/linux32/steamcmd"), "binary");
    EXPECT_EQ(testsupport::readFileBytes(target + "/Ünïcode/файл.txt"), "text");
    EXPECT_TRUE(QFileInfo(target + "/steamcmd.sh").permissions() & QFileDevice::ExeOwner);
    EXPECT_FALSE(QFileInfo(target + "/steamcmd/linux32/steamcmd").permissions() &
                 QFileDevice::ExeOwner);
  }
}

TEST(Archive, extractionShouldRefuseEntriesThatReachOutsideAndWriteNothing) {
  struct Case {
    const char* name;
    std::vector<ArchiveEntry> entries;
  };
  const Case cases[] = {
      {"parent step", {file("good.txt", "g"), file("../x", "evil")}},
      {"deep parent step", {file("good.txt", "g"), file("a/b/../../../x", "evil")}},
      {"backslash parent step", {file("good.txt", "g"), file("..\\x", "evil")}},
      {"absolute", {file("good.txt", "g"), file("/tmp/kolvanix-absolute-x", "evil")}},
      {"drive letter", {file("good.txt", "g"), file("C:/x", "evil")}},
      {"symlink", {link("x", "../outside", Kind::Symlink), file("good.txt", "g")}},
      {"hardlink", {file("good.txt", "g"), link("x", "/etc/passwd", Kind::Hardlink)}},
  };
  for (const Format& format : kFormats) {
    for (const Case& c : cases) {
      if (format.kind == Archive::Kind::Zip && std::string(c.name) == "hardlink") continue;
      SCOPED_TRACE(std::string(format.name) + ": " + c.name);
      const Archive archive = Archive::open(format.make(c.entries), format.kind);
      testsupport::TempDir dir;
      const QString target = dir.filePath("a/b/target");
      EXPECT_THROW(archive.extractAll(target), ArchiveError);
      EXPECT_EQ(filesBelow(dir.path()), QStringList());
      EXPECT_FALSE(QFileInfo::exists("/tmp/kolvanix-absolute-x"));
    }
  }
}

TEST(Archive, extractionShouldNotFollowALinkAlreadyInTheTarget) {
  // Through the link straight away, or through a folder that would first be made beyond
  // it; the link leading to a folder or to nothing yet.
  for (const char* name : {"sub/x.txt", "sub/new/x.txt", "sub/new/"}) {
    for (const char* linked : {"", "/missing"}) {
      SCOPED_TRACE(std::string(name) + " -> outside" + linked);
      testsupport::TempDir dir;
      const QString outside = dir.makeDir("outside");
      const QString target = dir.makeDir("target");
      ASSERT_TRUE(QFile::link(outside + linked, target + "/sub"));
      ArchiveEntry entry = file(name, "evil");
      if (QString(name).endsWith('/')) entry.kind = Kind::Folder;
      const Archive archive = Archive::open(testsupport::makeZip({entry}), Archive::Kind::Zip);
      EXPECT_THROW(archive.extractAll(target), ArchiveError);
      EXPECT_EQ(filesBelow(outside), QStringList());
    }
  }
}

TEST(Archive, openShouldThrowForBytesThatAreNotThatArchive) {
  const QByteArray zip = testsupport::makeZip({file("a", "1")});
  const QByteArray tarGz = testsupport::makeTarGz({file("a", "1")});
  struct Case {
    const char* name;
    QByteArray bytes;
    Archive::Kind kind;
  };
  const Case cases[] = {
      {"empty zip", {}, Archive::Kind::Zip},
      {"garbage zip", "PK\x03\x04 not really", Archive::Kind::Zip},
      {"html as zip", "<html>404</html>", Archive::Kind::Zip},
      {"zip as tar.gz", zip, Archive::Kind::TarGz},
      {"plain gzip text as tar.gz", testsupport::gzip("no tar inside"), Archive::Kind::TarGz},
      {"cut tar.gz", tarGz.left(tarGz.size() / 2), Archive::Kind::TarGz},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_THROW(Archive::open(c.bytes, c.kind), ArchiveError);
  }
}
