#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <optional>

#include "support/archives.h"
#include "support/memory_peak.h"
#include "support/pipe_wait.h"
#include "support/temp_dir.h"
#include "utils/files/archive.h"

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

namespace {

// GNU tar's sparse form of an empty 8 GiB file, gzipped: 134 bytes.
const QByteArray kSparseTarGz(
    "\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03\xed\xd0\x31\x0a\x84\x30\x10\x85\xe1\xe0\x49\x72\x02"
    "\x49\x36\xd1\x1c\xc4\x13\x64\xc1\xc2\x46\x25\x89\xbd\x47\xdf\xe8\x16\x2b\x16\x0a\x0b\x69\xe4"
    "\xff\x8a\x79\x81\x0c\xcc\x30\x71\xf6\x21\xf6\xf5\x7b\x18\x45\x31\x2a\x6b\xad\xdd\x33\x3b\xe7"
    "\xfe\xd6\x8d\xd1\xca\x59\xe7\x54\xee\xd3\xe6\x65\x94\x90\x5d\xb9\x95\x7e\x96\x98\x7c\x90\x52"
    "\x84\x69\x4a\x57\x7d\x77\xff\x7f\x5b\xbf\x51\x6d\xe5\x78\x91\x22\x03\x00\x00\x00\x00\x00\x00"
    "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x0f\xf1\x01\xc4\x57\x87\x37\x00\x28\x00\x00",
    134);

qint64 bytesBelow(const QString& folder) {
  qint64 total = 0;
  for (const QString& name : filesBelow(folder)) total += QFileInfo(folder + '/' + name).size();
  return total;
}

}  // namespace

TEST(Archive, bombsClaimingTooMuchShouldBeRefusedWhenOpened) {
  struct Case {
    const char* name;
    QByteArray bytes;
    Archive::Kind kind;
  };
  const Case cases[] = {
      {"zip of 4 GiB in 4 MB", testsupport::zipOfZeros(4, 1024), Archive::Kind::Zip},
      {"sparse tar.gz claiming 8 GiB", kSparseTarGz, Archive::Kind::TarGz},
      // 100 MiB from about 100 KB: within the size caps, beyond the expansion cap.
      {"zip expanding a thousand times", testsupport::zipOfZeros(1, 100), Archive::Kind::Zip},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<qint64> growth = testsupport::peakMemoryGrowth(
        [&] { EXPECT_THROW(Archive::open(c.bytes, c.kind), ArchiveError); });
    if (growth) {
      EXPECT_LT(*growth, qint64(64) << 20);
    }
  }
  // Empty entries count as well: a listing that expands without bounds is refused.
  std::vector<ArchiveEntry> empties;
  for (int i = 0; i < 100; ++i) empties.push_back(file(QString::number(i), {}));
  ArchiveLimits small;
  small.maxTotalSize = 50 * 512;
  EXPECT_THROW(Archive::open(testsupport::makeTarGz(empties), Archive::Kind::TarGz, small),
               ArchiveError);
  // Honest content within the caps opens and reads.
  const Archive fine = Archive::open(testsupport::zipOfZeros(2, 8), Archive::Kind::Zip);
  EXPECT_EQ(fine.read("zeros1"), QByteArray(8 << 20, '\0'));
}

TEST(Archive, contentBeyondItsClaimsShouldStopReadingAndExtractingAtTheCaps) {
  // Eight entries of 8 MiB each whose headers claim 1,000 bytes.
  const QByteArray lying = testsupport::zipOfZeros(8, 8, 1000);
  ArchiveLimits limits;
  limits.expansionFloor = 0;
  limits.maxExpansion = 1000000;
  struct Case {
    const char* name;
    qint64 maxEntrySize;
    qint64 maxTotalSize;
  };
  const Case cases[] = {{"entry cap", 4 << 20, 1 << 30}, {"total cap", 1 << 30, 20 << 20}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    limits.maxEntrySize = c.maxEntrySize;
    limits.maxTotalSize = c.maxTotalSize;
    const Archive archive = Archive::open(lying, Archive::Kind::Zip, limits);
    testsupport::TempDir dir;
    const QString target = dir.filePath("out");
    const std::optional<qint64> growth = testsupport::peakMemoryGrowth([&] {
      if (c.maxEntrySize < (8 << 20)) {
        EXPECT_THROW(archive.read("zeros0"), ArchiveError);
      }
      EXPECT_THROW(archive.extractAll(target), ArchiveError);
    });
    if (growth) {
      EXPECT_LT(*growth, qint64(32) << 20);
    }
    // Only whole entries within the caps were written.
    EXPECT_LE(bytesBelow(target), std::min(c.maxTotalSize, qint64(8) << 23));
    EXPECT_EQ(bytesBelow(target) % (8 << 20), 0);
  }
}

TEST(ArchiveTar, everyCompressionShouldBeFoundFromTheContentOfTheFile) {
  using testsupport::TarCompression;
  ArchiveEntry folder;
  folder.name = "Keyed/";
  folder.kind = Kind::Folder;
  const std::vector<ArchiveEntry> entries = {folder, file("Keyed/Misc.xml", "first"),
                                             link("Link.xml", "Keyed/Misc.xml", Kind::Symlink),
                                             file("Keyed/Misc.xml", "second")};
  const TarCompression compressions[] = {TarCompression::None, TarCompression::Gzip,
                                         TarCompression::Bzip2, TarCompression::Xz};
  testsupport::TempDir dir;
  for (const TarCompression compression : compressions) {
    SCOPED_TRACE(int(compression));
    const QString path = dir.writeFile("French.tar", testsupport::makeTar(entries, compression));
    const Archive archive = Archive::openFile(path, Archive::Kind::Tar);
    ASSERT_EQ(archive.entries().size(), 4u);
    EXPECT_EQ(archive.names(),
              QStringList({"Keyed/", "Keyed/Misc.xml", "Link.xml", "Keyed/Misc.xml"}));
    EXPECT_EQ(archive.entries()[0].type, Archive::Entry::Type::Folder);
    EXPECT_EQ(archive.entries()[1].type, Archive::Entry::Type::File);
    EXPECT_EQ(archive.entries()[2].type, Archive::Entry::Type::Symlink);
    EXPECT_EQ(archive.read("Keyed/Misc.xml"), "second");  // the last of the name
    EXPECT_THROW(archive.read("Link.xml"), ArchiveError);
  }
}

TEST(ArchiveTar, filesThatAreNoTarOrBreakTheCapsShouldBeRefused) {
  testsupport::TempDir dir;
  EXPECT_THROW(Archive::openFile(dir.writeFile("Setup.targets", "<Project>\n</Project>\n"),
                                 Archive::Kind::Tar),
               ArchiveError);
  EXPECT_THROW(Archive::openFile(dir.filePath("absent.tar"), Archive::Kind::Tar), ArchiveError);
  const QByteArray whole =
      testsupport::makeTar({file("a.xml", QByteArray(4096, 'x'))}, testsupport::TarCompression::Xz);
  EXPECT_THROW(Archive::openFile(dir.writeFile("cut.tar.xz", whole.left(whole.size() / 2)),
                                 Archive::Kind::Tar)
                   .read("a.xml"),
               ArchiveError);
  ArchiveLimits small;
  small.maxEntrySize = 1000;
  EXPECT_THROW(
      Archive::openFile(
          dir.writeFile("big.tar", testsupport::makeTar({file("a.xml", QByteArray(4096, 'x'))},
                                                        testsupport::TarCompression::None)),
          Archive::Kind::Tar, small),
      ArchiveError);
}

// The file is opened once, as a regular file: a pipe under its name is refused without
// waiting for a writer, and whatever takes the name's place afterwards is not read.
TEST(ArchiveFile, onlyTheRegularFileFirstOpenedShouldBeRead) {
  testsupport::TempDir dir;
  const QString pipe = dir.filePath("pipe.tar");
  ASSERT_TRUE(testsupport::makePipe(pipe));
  bool refused = false;
  EXPECT_TRUE(testsupport::endsWithoutWaitingOnPipe(pipe, [&] {
    try {
      Archive::openFile(pipe, Archive::Kind::Tar);
    } catch (const ArchiveError&) {
      refused = true;
    }
  }));
  EXPECT_TRUE(refused);

  for (const Format& format : kFormats) {
    SCOPED_TRACE(format.name);
    const QString path = dir.writeFile(QString("mod.") + format.name,
                                       format.make({file("a.xml", "first"), file("b.xml", "b")}));
    const Archive archive = Archive::openFile(path, format.kind);
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(testsupport::makePipe(path));
    EXPECT_TRUE(testsupport::endsWithoutWaitingOnPipe(path, [&] {
      EXPECT_EQ(archive.read("b.xml"), "b");
      EXPECT_EQ(archive.read("a.xml"), "first");
    }));
    const QString folder = dir.filePath(QString("out-") + format.name);
    archive.extractAll(folder);
    EXPECT_EQ(testsupport::readFileBytes(folder + "/a.xml"), "first");
  }
}
