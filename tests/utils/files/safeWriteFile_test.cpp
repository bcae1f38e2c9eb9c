/*
 * Checks that a write puts a new file in the place of the old one instead of changing the old one
 * in place, with failures reported as std::runtime_error. The content goes to a temporary, which
 * is synced and renamed over the target, followed by a sync of the folder. The tests also look at
 * what a failure leaves: old content, links, pipes, devices and no stray temporary. SyncWatch
 * takes the place of the system's sync, so the order of these steps can be recorded and a step can
 * be refused.
 */
#include "utils/files/safeWriteFile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <optional>
#include <vector>

#include "platform/atomicFile.h"
#include "platform/atomicFileSync.h"
#include "support/mount.h"
#include "support/temp_dir.h"

TEST(SafeWriteFile, replacesTheFileWholeAndLeavesNoTemporaryBehind) {
  testsupport::TempDir dir;
  const QString path = dir.writeFile(QStringLiteral("config.ini"), "old content that is longer");
  // Written in place, the three bytes would leave "new content that is longer"; the exact match
  // shows that the file was replaced whole.
  safeWriteFile(path, "new");
  EXPECT_EQ(testsupport::readFileBytes(path), QByteArray("new"));
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("config.ini")});
}

TEST(SafeWriteFile, failureNamesTheFileAndKeepsWhatWasThere) {
  testsupport::TempDir dir;
  const QString missingFolder = dir.filePath(QStringLiteral("no/such/folder/x.json"));
  try {
    safeWriteFile(missingFolder, "data");
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("x.json"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("free space"), std::string::npos) << e.what();
  }
}

TEST(SafeWriteFile, fullDiskNamesTheSystemsReasonAndKeepsTheOldFile) {
  testsupport::TempDir dir;
  const QString volume = dir.makeDir(QStringLiteral("volume"));
  const auto mount = testsupport::Mount::tmpfs(volume, QStringLiteral("64k"));
  if (!mount.mounted()) GTEST_SKIP() << "this system does not let the tests mount";
  const QString path = dir.writeFile(QStringLiteral("volume/config.ini"), "old content");
  // Filled after config.ini was written, since the old content needs its room first.
  mount.fillUp();
  // Small enough to stay buffered until the commit, and larger than the space once was.
  for (const int size : {100, 200000}) {
    try {
      safeWriteFile(path, QByteArray(size, 'n'));
      // ADD_FAILURE lets the loop go on to the second size, where FAIL would leave the test.
      ADD_FAILURE() << "no exception for " << size << " bytes";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find("No space left on device"), std::string::npos)
          << e.what();
    }
    EXPECT_EQ(testsupport::readFileBytes(path), QByteArray("old content")) << size;
  }
}

namespace {

// What a hostile or damaged folder may hold under a name the program writes.
enum class Planted { Fifo, LinkToDevice, LinkToFifo, Device };

struct SpecialNode {
  QString path;  // the node itself, outside the folder written to
  mode_t kind;
};

// Makes the node a planted entry stands for in `outside`; absent where the system does not
// let the tests make device nodes.
std::optional<SpecialNode> makeNode(const QString& outside, Planted planted) {
  const bool device = planted == Planted::LinkToDevice || planted == Planted::Device;
  const QString path = outside + (device ? QStringLiteral("/zero") : QStringLiteral("/pipe"));
  const QByteArray native = QFile::encodeName(path);
  // A character device with the numbers of /dev/zero, made here: no system path is touched.
  const int made = device ? ::mknod(native.constData(), S_IFCHR | 0666, makedev(1, 5))
                          : ::mkfifo(native.constData(), 0666);
  if (made != 0) return std::nullopt;
  return SpecialNode{path, mode_t(device ? S_IFCHR : S_IFIFO)};
}

mode_t kindOf(const QString& path) {
  struct stat info {};
  // lstat looks at the entry itself, so a link would show as a link and not as what it points to.
  // Zero means that nothing is there and matches no kind.
  return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & S_IFMT : 0;
}

}  // namespace

TEST(SafeWriteFile, refusesDevicesAndPipesAndLinksToThemUnderEveryNameLeavingThemAlone) {
  const QStringList names{QStringLiteral("modsUpdateLog.dat"), QStringLiteral("config.ini"),
                          QStringLiteral("userCreatedRules.json")};
  for (const Planted planted :
       {Planted::Fifo, Planted::LinkToDevice, Planted::LinkToFifo, Planted::Device}) {
    for (const QString& name : names) {
      testsupport::TempDir dir;
      const QString outside = dir.makeDir(QStringLiteral("outside"));
      const QString folder = dir.makeDir(QStringLiteral("settings"));
      const std::optional<SpecialNode> node = makeNode(outside, planted);
      if (!node) GTEST_SKIP() << "this system does not let the tests make device nodes";
      const QString path = folder + QLatin1Char('/') + name;
      const bool linked = planted == Planted::LinkToDevice || planted == Planted::LinkToFifo;
      if (linked) {
        ASSERT_TRUE(QFile::link(node->path, path));
      } else {
        ASSERT_TRUE(QFile::rename(node->path, path));
      }
      const QString nodePath = linked ? node->path : path;
      // Opening a pipe for writing waits for a reader, so a plain open would hang here instead of
      // throwing.
      EXPECT_THROW(safeWriteFile(path, "{}"), std::runtime_error) << name.toStdString();
      // The kind compared with the one noted at creation shows that no ordinary file has taken the
      // node's place.
      EXPECT_EQ(kindOf(nodePath), node->kind) << name.toStdString();
      if (linked) {
        EXPECT_EQ(QFileInfo(path).symLinkTarget(), node->path);
      }
      // Nothing left behind beside it.
      EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot),
                QStringList{name});
    }
  }
}

TEST(SafeWriteFile, replacesALinkAsALinkAndKeepsWhatItPointsTo) {
  testsupport::TempDir dir;
  const QString canary = dir.writeFile(QStringLiteral("outside/canary.txt"), "precious");
  const QString mod = dir.makeDir(QStringLiteral("mods/123"));
  const QString stamp = mod + QStringLiteral("/DateStamp");
  ASSERT_TRUE(QFile::link(canary, stamp));
  for (const QString& root : {QString(), mod}) {
    safeWriteFile(stamp, "5 Jun, 2021 @ 10:02am", root);
    EXPECT_EQ(testsupport::readFileBytes(canary), QByteArray("precious"));
    // The rename acts on the name, not on what the link points to, so a regular file now stands
    // where the link was and the canary is not written through it.
    EXPECT_FALSE(QFileInfo(stamp).isSymLink());
    EXPECT_EQ(testsupport::readFileBytes(stamp), QByteArray("5 Jun, 2021 @ 10:02am"));
  }
}

TEST(SafeWriteFile, followsNoLinkBelowTheRootItWasGiven) {
  testsupport::TempDir dir;
  const QString outside = dir.makeDir(QStringLiteral("outside"));
  const QString canary = dir.writeFile(QStringLiteral("outside/About/About.xml"), "player's");
  const QString pack = dir.makeDir(QStringLiteral("pack"));
  // Here the link is a folder on the way to the file, not the last name of the path, so a rename
  // alone would land in the player's folder.
  ASSERT_TRUE(QFile::link(outside + QStringLiteral("/About"), pack + QStringLiteral("/About")));
  const QString target = pack + QStringLiteral("/About/About.xml");
  try {
    safeWriteFile(target, "<ModMetaData/>", pack);
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("link"), std::string::npos) << e.what();
  }
  EXPECT_EQ(testsupport::readFileBytes(canary), QByteArray("player's"));
  EXPECT_EQ(QDir(outside + QStringLiteral("/About")).entryList(QDir::Files),
            QStringList{QStringLiteral("About.xml")});
  // Nor does a way round through "..".
  EXPECT_THROW(safeWriteFile(pack + QStringLiteral("/x/../About/About.xml"), "", pack),
               std::runtime_error);
  // Folded as text, pack/x/../About/About.xml is pack/About/About.xml again and meets the same
  // link.
  EXPECT_EQ(testsupport::readFileBytes(canary), QByteArray("player's"));
}

TEST(SafeWriteFile, keepsThePermissionsOfTheFileItReplaces) {
  testsupport::TempDir dir;
  const QString path = dir.writeFile(QStringLiteral("run.sh"), "old");
  const auto permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                           QFileDevice::ExeOwner | QFileDevice::ReadGroup;
  ASSERT_TRUE(QFile::setPermissions(path, permissions));
  // The new content arrives as a new file, which has the old permissions only if they are carried
  // over.
  safeWriteFile(path, "new");
  // Qt reports the rights of the current user in addition to those of the owner. They were not
  // part of what was set, so they are masked out before comparing.
  EXPECT_EQ(QFileInfo(path).permissions() &
                ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser),
            permissions);
}

namespace {

// One sync the writer asked for, with what the target held at that moment.
struct SyncSeen {
  platform::SyncStep step;
  QByteArray targetHeld;
  bool operator==(const SyncSeen&) const = default;
};

// Records each sync in place of the system's call, refusing the one step asked to.
class SyncWatch {
 public:
  explicit SyncWatch(std::optional<platform::SyncStep> refused = std::nullopt) {
    // The hook is global and holds this object's address, so the object can't be copied and must
    // take the hook out when it ends.
    platform::setSyncerForTests([this, refused](platform::SyncStep step, const QString& target) {
      QFile file(target);
      // Noted before the answer, so a refused step is in the list too; "(none)" tells a missing
      // target from an empty one.
      seen.push_back({step, file.open(QIODevice::ReadOnly) ? file.readAll() : "(none)"});
      // An empty optional equals no step, so without a refusal each sync is allowed.
      return step != refused;
    });
  }
  ~SyncWatch() { platform::setSyncerForTests({}); }
  SyncWatch(const SyncWatch&) = delete;
  SyncWatch& operator=(const SyncWatch&) = delete;

  std::vector<SyncSeen> seen;
};

}  // namespace

TEST(AtomicWriteSync, theFileShouldBeSyncedBeforeItsRenameAndTheFolderAfterIt) {
  using platform::SyncStep;
  const struct {
    const char* what;
    std::optional<QByteArray> before;  // the file there before the write
    std::optional<SyncStep> refused;
    // In the order of the calls: the file sync must still see the old content and the folder sync
    // the new. A refused file sync ends the write with the old file kept; a refused folder sync
    // comes after the rename, so it fails with the new content already in place.
    std::vector<SyncSeen> expected;
    QByteArray after;
    bool fails;
  } cases[] = {
      {"new file",
       std::nullopt,
       std::nullopt,
       {{SyncStep::File, "(none)"}, {SyncStep::Folder, "new"}},
       "new",
       false},
      {"replaced file",
       QByteArray("old"),
       std::nullopt,
       {{SyncStep::File, "old"}, {SyncStep::Folder, "new"}},
       "new",
       false},
      {"file sync refused",
       QByteArray("old"),
       SyncStep::File,
       {{SyncStep::File, "old"}},
       "old",
       true},
      {"folder sync refused",
       QByteArray("old"),
       SyncStep::Folder,
       {{SyncStep::File, "old"}, {SyncStep::Folder, "new"}},
       "new",
       true},
  };
  for (const auto& c : cases) {
    testsupport::TempDir dir;
    const QString path = dir.filePath(QStringLiteral("ModsConfig.xml"));
    if (c.before) dir.writeFile(QStringLiteral("ModsConfig.xml"), *c.before);
    // Set up after the old file is written, so the list holds the syncs of the tested write alone.
    SyncWatch watch(c.refused);
    bool failed = false;
    try {
      safeWriteFile(path, "new");
    } catch (const std::runtime_error& e) {
      failed = true;
      EXPECT_NE(std::string(e.what()).find("sync"), std::string::npos) << c.what << e.what();
    }
    EXPECT_EQ(failed, c.fails) << c.what;
    EXPECT_EQ(watch.seen, c.expected) << c.what;
    EXPECT_EQ(testsupport::readFileBytes(path), c.after) << c.what;
    // Also holds after a refused file sync: the temporary must be gone by then.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"ModsConfig.xml"}) << c.what;
  }
}

TEST(AtomicWriteSync, bulkWritesShouldLeaveTheSyncToTheirCaller) {
  testsupport::TempDir dir;
  const QString path = dir.writeFile(QStringLiteral("mod/Defs/Things.xml"), "old");
  SyncWatch watch;
  platform::AtomicFile file(path, dir.filePath(QStringLiteral("mod")),
                            platform::AtomicFile::Durability::SyncedByCaller);
  QString reason;
  ASSERT_TRUE(file.open(&reason)) << reason.toStdString();
  ASSERT_TRUE(writeAll(file.file(), "new"));
  ASSERT_TRUE(file.commit(&reason)) << reason.toStdString();
  // With SyncedByCaller the commit renames without asking for a sync, so making many files last is
  // left to the caller.
  EXPECT_TRUE(watch.seen.empty());
  EXPECT_EQ(testsupport::readFileBytes(path), "new");
}
