/*
 * Tests deleting, copying over, hashing and recognising files on real temporary folders, with the
 * weight on what must stay untouched. The deletion tests put links, mounts, swapped folders and
 * locked folders in the way and then check that the content outside the tree is intact. The
 * copying tests share a fixture with a source, a partly filled target and links out of the source.
 * Log lines are captured as well, because a removal that succeeds is expected to be silent and one
 * that fails to give its reason.
 */
#include "utils/files/utils_files.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "support/locked_folder.h"
#include "support/log_capture.h"
#include "support/mount.h"
#include "support/pipe_wait.h"
#include "support/temp_dir.h"

namespace {

using testsupport::LogCapture;
using testsupport::Mount;
using testsupport::readFileBytes;
using testsupport::TempDir;

bool makeLink(const QString& target, const QString& link) {
  return QFile::link(target, link);
}

// Everything under `root` (links not entered), as sorted relative paths.
QStringList treeOf(const QString& root) {
  QStringList found;
  // System brings in dangling links and pipes, Hidden the dot names; without them leftovers would
  // go unseen.
  QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) found.append(QDir(root).relativeFilePath(it.next()));
  found.sort();
  return found;
}

// Content outside the tree being deleted, reached through links from inside it.
struct Outside {
  explicit Outside(const TempDir& temp)
      : folder(temp.makeDir(QStringLiteral("outside"))),
        file(temp.writeFile(QStringLiteral("outside/kept.txt"), "kept")),
        lone(temp.writeFile(QStringLiteral("lone.txt"), "lone")) {}
  // Comparing bytes catches a file that was emptied as well as one that was deleted.
  void expectIntact() const {
    EXPECT_EQ(readFileBytes(file), "kept");
    EXPECT_EQ(readFileBytes(lone), "lone");
  }
  QString folder;
  QString file;
  QString lone;
};

TEST(DeleteFileOrDirTest, shouldRemoveEachKindOfEntryWithoutTouchingWhatLinksPointTo) {
  // The entry is built by a function because its path is known only once the round has its own
  // temporary folder.
  struct Case {
    const char* name;
    // Builds the entry to delete under `temp` and returns its path.
    std::function<QString(const TempDir&, const Outside&)> make;
  };
  const Case cases[] = {
      {"nothing there", [](const TempDir& t, const Outside&) { return t.filePath("missing"); }},
      {"a file", [](const TempDir& t, const Outside&) { return t.writeFile("file.bin", "x"); }},
      {"a link to a folder",
       [](const TempDir& t, const Outside& o) {
         makeLink(o.folder, t.filePath("folder-link"));
         return t.filePath("folder-link");
       }},
      {"a link to a folder, named with a trailing separator",
       [](const TempDir& t, const Outside& o) {
         makeLink(o.folder, t.filePath("folder-link"));
         // The separator asks the system for the folder behind the link. The removal has to take
         // the link itself, as it does without the separator.
         return t.filePath("folder-link") + QDir::separator();
       }},
      {"a file named with a trailing separator, which names nothing",
       [](const TempDir&, const Outside& o) { return o.lone + QDir::separator(); }},
      {"a link to a file",
       [](const TempDir& t, const Outside& o) {
         makeLink(o.lone, t.filePath("file-link"));
         return t.filePath("file-link");
       }},
      {"a dangling link",
       [](const TempDir& t, const Outside&) {
         makeLink(t.filePath("gone"), t.filePath("dangling"));
         return t.filePath("dangling");
       }},
      {"a folder with hidden files, subfolders and links out of it",
       [](const TempDir& t, const Outside& o) {
         t.writeFile("tree/.hidden", "h");
         t.writeFile("tree/Sub/Deeper/file.xml", "<a/>");
         t.makeDir("tree/Empty");
         makeLink(o.folder, t.filePath("tree/Sub/to-outside"));
         makeLink(o.lone, t.filePath("tree/to-lone"));
         makeLink(t.filePath("nowhere"), t.filePath("tree/Sub/Deeper/dangling"));
         return t.filePath("tree");
       }},
  };
  for (const Case& c : cases) {
    TempDir temp;
    const Outside outside(temp);
    const QString path = c.make(temp, outside);
    LogCapture log;
    // The result tells that nothing is left under the path, so a missing entry counts as success
    // too.
    EXPECT_TRUE(utils::delete_file_or_dir(path)) << c.name;
    // QFileInfo::exists follows links and says false for a dangling one, so the link itself is
    // asked for separately.
    EXPECT_FALSE(QFileInfo::exists(path) || utils::isLinkExists(path)) << c.name;
    EXPECT_TRUE(log.messages().isEmpty())
        << c.name << ": " << log.messages().join('|').toStdString();
    outside.expectIntact();
  }
}

TEST(DeleteFileOrDirTest, dotComponentsShouldBeFoldedAsTextBeforeAnythingIsRemoved) {
  // The path is shortened as text before the disk is asked. tree/folder-link/../lone.txt becomes
  // tree/lone.txt, which does not exist, so nothing goes; followed through the link it would reach
  // the real lone.txt. lone.txt/. asks for a folder where a file stands and also removes nothing.
  const struct {
    const char* path;  // as given, relative to the temporary folder
    const char* gone;  // what the call removes; the rest stays
  } cases[] = {
      // The link is removed as a link, as with "link/": its target is never emptied.
      {"folder-link/.", "folder-link"},
      {"folder-link/./", "folder-link"},
      // Through the link, ".." would name the folder holding everything.
      {"tree/folder-link/..", "tree"},
      {"tree/folder-link/../lone.txt", nullptr},
      {"lone.txt/.", nullptr},
  };
  for (const auto& c : cases) {
    TempDir temp;
    const Outside outside(temp);
    temp.writeFile("tree/file.txt", "x");
    makeLink(outside.folder, temp.filePath("folder-link"));
    makeLink(outside.folder, temp.filePath("tree/folder-link"));
    // The whole temporary folder is listed, so the comparison shows entries removed by mistake as
    // well as entries left behind.
    const QStringList before = treeOf(temp.path());
    LogCapture log;

    EXPECT_TRUE(utils::delete_file_or_dir(temp.filePath(c.path))) << c.path;

    QStringList expected = before;
    if (c.gone) {
      // Takes out the removed entry and what lay below it; the added slash keeps a name such as
      // tree2 from matching tree.
      expected.erase(std::remove_if(expected.begin(), expected.end(),
                                    [&](const QString& entry) {
                                      return entry == c.gone ||
                                             entry.startsWith(QString(c.gone) + '/');
                                    }),
                     expected.end());
    }
    EXPECT_EQ(treeOf(temp.path()), expected) << c.path;
    outside.expectIntact();
    EXPECT_TRUE(log.messages().isEmpty()) << c.path;
  }
}

// Swaps the folder `sub` for a link to `outside` and back, again and again, while a
// deletion runs: what another program (or someone else) can do in the meantime.
class Swapper {
 public:
  // The lambda copies the three paths, so the thread does not depend on the caller's temporaries.
  Swapper(const QString& sub, const QString& stash, const QString& outside)
      : thread_([=, this] { run(sub, stash, outside); }) {}
  ~Swapper() { stop(); }
  void stop() {
    // May run twice, by hand and from the destructor: after the first join the thread is no longer
    // joinable.
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  int swaps() const { return swaps_; }

 private:
  void run(const QString& sub, const QString& stash, const QString& outside) {
    while (!stop_) {
      // The rename fails once the deletion has removed sub. moved remembers this, so that the last
      // step puts back only what was taken away.
      const bool moved = QDir().rename(sub, stash);
      // Fails while the name is taken or after the tree is gone, and is not counted then.
      if (QFile::link(outside, sub)) {
        ++swaps_;
        std::this_thread::yield();
        // The link must go first, since the folder can return only to a free name.
        QFile::remove(sub);
      }
      if (moved) QDir().rename(stash, sub);
    }
  }
  std::atomic<bool> stop_{false};
  std::atomic<int> swaps_{0};
  // Declared last, so that the thread starts after the two values it uses have been set up.
  std::thread thread_;
};

TEST(DeleteFileOrDirTest, folderSwappedForALinkWhileDeletingShouldNeverLeadOutside) {
  constexpr int kOutsideFiles = 50;
  // The outcome depends on timing, so the race is repeated: for up to 2 seconds or 100 rounds,
  // whichever ends first.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  int rounds = 0, swaps = 0, successes = 0;
  while (std::chrono::steady_clock::now() < end && rounds < 100) {
    ++rounds;
    TempDir temp;
    for (int i = 0; i < kOutsideFiles; ++i)
      temp.writeFile(QStringLiteral("outside/%1.txt").arg(i), "kept");
    // 24 files in eight folders below sub keep the deletion busy there long enough to meet a swap;
    // other adds eight beside it.
    for (int folder = 0; folder < 8; ++folder) {
      for (int file = 0; file < 3; ++file)
        temp.writeFile(QStringLiteral("tree/sub/%1/%2.txt").arg(folder).arg(file), "x");
      temp.writeFile(QStringLiteral("tree/other/%1.txt").arg(folder), "x");
    }
    const QString tree = temp.filePath("tree");
    LogCapture log;
    bool removed = false;
    {
      Swapper swapper(temp.filePath("tree/sub"), temp.filePath("stash"), temp.filePath("outside"));
      removed = utils::delete_file_or_dir(tree);
      // Stopped before the count is read and before the folders are checked, so nothing moves any
      // more.
      swapper.stop();
      swaps += swapper.swaps();
    }
    // Checked in each round, whether or not the deletion succeeded: a swap may make it fail, but
    // it must not reach the outside files.
    ASSERT_EQ(QDir(temp.filePath("outside")).entryList(QDir::Files).size(), kOutsideFiles)
        << "round " << rounds;
    ASSERT_EQ(readFileBytes(temp.filePath("outside/0.txt")), "kept");
    // Success means the tree is gone; the swapper can't bring anything back without it.
    if (removed) {
      ++successes;
      ASSERT_FALSE(QFileInfo::exists(tree) || utils::isLinkExists(tree)) << "round " << rounds;
    }
  }
  RecordProperty("rounds", rounds);
  RecordProperty("swaps", swaps);
  RecordProperty("successes", successes);
  // Without a swap the race did not happen, and without a success the check that the tree is gone
  // did not run; either would let the test pass without having tested anything.
  EXPECT_GT(swaps, 0);
  EXPECT_GT(successes, 0);
}

TEST(DeleteFileOrDirTest, aPathFoundBelowAFolderShouldNeverBeFollowedThroughALinkAboveIt) {
  // What a strip list or a texture deletion found inside a mod, after a folder on the way
  // was swapped for a link to the player's files.
  const struct {
    const char* path;  // relative to the mod folder
  } cases[] = {{"L/kept.txt"}, {"L"}, {"M2/../L/kept.txt"}, {"Sub/L/kept.txt"}};
  for (const auto& c : cases) {
    TempDir temp;
    const Outside outside(temp);
    const QString mod = temp.makeDir(QStringLiteral("mods/M"));
    temp.makeDir(QStringLiteral("mods/M/M2"));
    temp.makeDir(QStringLiteral("mods/M/Sub"));
    makeLink(outside.folder, mod + QStringLiteral("/L"));
    makeLink(outside.folder, mod + QStringLiteral("/Sub/L"));

    // The second argument is the root below which no link is followed. The result is left open
    // here; what counts is the content outside. M2/../L/kept.txt folds to L/kept.txt and so meets
    // the link too.
    utils::delete_file_or_dir(mod + QLatin1Char('/') + QLatin1String(c.path), mod);

    outside.expectIntact();
    EXPECT_EQ(QDir(outside.folder).entryList(QDir::Files), QStringList{"kept.txt"}) << c.path;
  }
  // Below the folder and free of links, the removal works as ever.
  TempDir temp;
  const QString mod = temp.makeDir(QStringLiteral("mods/M"));
  temp.writeFile(QStringLiteral("mods/M/Source/a.cs"), "x");
  EXPECT_TRUE(utils::delete_file_or_dir(mod + QStringLiteral("/Source/a.cs"), mod));
  EXPECT_TRUE(utils::delete_file_or_dir(mod + QStringLiteral("/Source"), mod));
  EXPECT_FALSE(QFileInfo::exists(mod + QStringLiteral("/Source")));
}

TEST(DeleteFileOrDirTest, shouldNotEnterAnotherFileSystemMountedInside) {
  struct Case {
    const char* name;
    std::function<Mount(const QString& folder, const Outside& outside)> mount;
  };
  // Comparing device numbers finds the first case but not the second: a bind mount from the same
  // file system has the same number as its surroundings.
  const Case cases[] = {
      {"a file system of its own",
       [](const QString& folder, const Outside&) { return Mount::tmpfs(folder, "1m"); }},
      {"a folder from outside the tree, shown there again (same file system)",
       [](const QString& folder, const Outside& outside) {
         return Mount::bind(outside.folder, folder);
       }},
  };
  for (const Case& c : cases) {
    TempDir temp;
    const Outside outside(temp);
    temp.writeFile("tree/first.txt", "x");
    // Deeper than the folders the walk keeps open at once: those above are opened again
    // on the way back, and list the folder that stays once more.
    const QString point = temp.makeDir("tree/inner/" + QString("deeper/").repeated(40) + "mounted");
    const Mount mount = c.mount(point, outside);
    if (!mount.mounted()) GTEST_SKIP() << "this system does not let the tests mount";
    // The bind mount shows the outside folder, so there this file is made outside the tree as
    // well.
    const QString onMount = point + "/on-mount.txt";
    QFile file(onMount);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const QStringList onMountBefore = treeOf(point);
    LogCapture log;

    // The mounted folder stays, and with it the folders above it, so the removal has to report
    // failure although the rest goes.
    EXPECT_FALSE(utils::delete_file_or_dir(temp.filePath("tree"))) << c.name;

    EXPECT_EQ(treeOf(point), onMountBefore) << c.name;
    outside.expectIntact();
    EXPECT_FALSE(QFileInfo::exists(temp.filePath("tree/first.txt"))) << c.name;
    const std::vector<LogCapture::Record> records = log.records();
    ASSERT_FALSE(records.empty()) << c.name;
    EXPECT_TRUE(records.front().details.contains("another file system is mounted there"))
        << records.front().details.toStdString();
    QFile::remove(onMount);
  }
}

TEST(DeleteFileOrDirTest, shouldRemoveATreeDeeperThanTheLongestPath) {
  TempDir temp;
  const Outside outside(temp);
  const QString before = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(temp.makeDir("deep")));
  // Longer than any path the system looks up, and deeper than the folders the walk keeps
  // open at once.
  const QString name(20, QLatin1Char('d'));
  // 300 levels of 20 letters and a separator make 6,300 characters, beyond Linux's limit of 4,096
  // for one path. Entering each folder keeps the single calls short.
  for (int level = 0; level < 300; ++level) {
    ASSERT_TRUE(QDir().mkdir(name)) << level;
    ASSERT_TRUE(QDir::setCurrent(name)) << level;
  }
  QFile bottom("bottom.txt");
  ASSERT_TRUE(bottom.open(QIODevice::WriteOnly));
  bottom.close();
  ASSERT_TRUE(makeLink(outside.folder, "to-outside"));
  // Goes back before the deletion, or the current folder would lie inside the tree being removed.
  ASSERT_TRUE(QDir::setCurrent(before));
  LogCapture log;

  EXPECT_TRUE(utils::delete_file_or_dir(temp.filePath("deep")));

  EXPECT_FALSE(QFileInfo::exists(temp.filePath("deep")));
  outside.expectIntact();
  EXPECT_TRUE(log.messages().isEmpty()) << log.messages().join('|').toStdString();
}

TEST(IsLinkExistsTest, shouldTellLinksFromEverythingElse) {
  TempDir temp;
  const QString folder = temp.makeDir("folder");
  const QString file = temp.writeFile("file.txt", "x");
  makeLink(folder, temp.filePath("folder-link"));
  makeLink(file, temp.filePath("file-link"));
  makeLink(temp.filePath("gone"), temp.filePath("dangling"));
  // The dangling link is the telling row: the question is about the entry itself, not about
  // whether its target exists.
  const struct {
    QString path;
    bool link;
  } cases[] = {
      {folder, false},
      {file, false},
      {temp.filePath("missing"), false},
      {QString(), false},
      {temp.filePath("folder-link"), true},
      {temp.filePath("file-link"), true},
      {temp.filePath("dangling"), true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(utils::isLinkExists(c.path), c.link) << c.path.toStdString();
}

// However the path of an entry is spelled, the folder holding it is the root that lets the
// entry go: never the entry itself, which would leave it in place as "nothing there".
TEST(DeleteFileOrDirTest, theFolderHoldingAnEntryShouldServeAsItsRoot) {
  // Trailing separators, a dot piece, ".." and a link have to lead to mods alike. Taking the text
  // before the last separator would give mods/123 for mods/123/ and so name the entry as its own
  // root.
  for (const char* spelling : {"mods/123", "mods/123/", "mods/123/.", "mods/other/../123",
                               "mods/link", "mods/link/"}) {
    SCOPED_TRACE(spelling);
    TempDir temp;
    temp.writeFile("mods/123/About/About.xml", "x");
    temp.makeDir("mods/other");
    temp.writeFile("elsewhere/kept.txt", "kept");
    makeLink(temp.filePath("elsewhere"), temp.filePath("mods/link"));
    const QString path = temp.filePath(spelling);
    EXPECT_EQ(utils::folderHolding(path), temp.filePath("mods"));
    EXPECT_TRUE(utils::delete_file_or_dir(path, utils::folderHolding(path)));
    const QString entry = QString(spelling).contains("link") ? "link" : "123";
    EXPECT_FALSE(QFileInfo::exists(temp.filePath("mods/" + entry)) ||
                 utils::isLinkExists(temp.filePath("mods/" + entry)));
    EXPECT_EQ(readFileBytes(temp.filePath("elsewhere/kept.txt")), "kept");
  }
}

using testsupport::LockedFolder;

TEST(DeleteFileOrDirTest, lastingFailureShouldEndAfterBoundedLoggedAttempts) {
  struct Case {
    const char* entry;
    const char* failure;
  };
  const Case cases[] = {
      {"held/file.txt", "Deleting file failed:"},
      {"held/link", "Unlinking path failed:"},
      {"held/folder", "Deleting directory failed:"},
  };
  for (const Case& c : cases) {
    TempDir temp;
    const QString target = temp.writeFile("target/content.txt", "target");
    temp.writeFile("held/file.txt", "x");
    temp.writeFile("held/folder/inner/removable.txt", "r");
    makeLink(temp.filePath("target"), temp.filePath("held/link"));
    const QString path = temp.filePath(c.entry);
    // Locked after its content is made. The entries of held can't be removed from then on, while
    // folders inside it stay open to changes.
    LockedFolder lock(temp.filePath("held"));
    if (!lock.locked()) GTEST_SKIP() << "no way to make a folder undeletable here";

    LogCapture log;
    EXPECT_FALSE(utils::delete_file_or_dir(path)) << c.entry;

    const std::vector<LogCapture::Record> records = log.records();
    // One record for each attempt and a closing one that gives up: 3 attempts would leave 4
    // records.
    ASSERT_EQ(records.size(), std::size_t(utils::kRemovalAttempts) + 1) << c.entry;
    for (int i = 0; i < utils::kRemovalAttempts; ++i) {
      EXPECT_EQ(records[i].level, klog::Level::Error);
      // The path follows the colon without a space, and this text is compared in full.
      EXPECT_EQ(records[i].message, QString::fromUtf8(c.failure) + path + " Retrying...");
      EXPECT_TRUE(records[i].details.contains(path)) << records[i].details.toStdString();
    }
    EXPECT_EQ(records.back().level, klog::Level::Error);
    EXPECT_TRUE(records.back().message.contains(path)) << records.back().message.toStdString();
    EXPECT_TRUE(QFileInfo::exists(path) || utils::isLinkExists(path)) << c.entry;
    EXPECT_EQ(readFileBytes(target), "target");
  }
  // A folder that can't go is still emptied as far as possible.
  TempDir temp;
  temp.writeFile("held/folder/inner/removable.txt", "r");
  LockedFolder lock(temp.filePath("held"));
  LogCapture log;
  utils::delete_file_or_dir(temp.filePath("held/folder"));
  // inner and its file go because folder itself is not locked; folder stays because removing it
  // changes held.
  EXPECT_EQ(treeOf(temp.filePath("held")), QStringList{"folder"});
}

class CopyOrReplaceTreeTest : public ::testing::Test {
 protected:
  // Runs before each test on a new fixture object, so a test can alter the trees without affecting
  // the next.
  void SetUp() override {
    temp.writeFile("src/About/About.xml", "new about");
    temp.writeFile("src/Source/Main.cs", "code");
    // The extension is in capitals and the default set still leaves the file out.
    temp.writeFile("src/Mod.CSPROJ", "project");
    temp.writeFile("src/README", "readme");
    temp.writeFile("src/.gitignore", "bin/");
    temp.writeFile("src/archive.tar.gz", "gz");
    temp.writeFile("src/Textures/Thing.png", "png");
    temp.makeDir("src/Empty");
    temp.writeFile("outside/secret.txt", "secret");
    // Links out of the source, to a folder and to a file; neither name may turn up in a target.
    makeLink(temp.filePath("outside"), temp.filePath("src/FolderLink"));
    makeLink(temp.filePath("outside/secret.txt"), temp.filePath("src/Textures/linked.txt"));
    // About.xml exists on both sides and must be replaced, Extra.txt exists here alone and must
    // stay.
    temp.writeFile("dst/About/About.xml", "old about");
    temp.writeFile("dst/Extra.txt", "extra");
  }
  TempDir temp;
};

TEST_F(CopyOrReplaceTreeTest, shouldCopyAllButIgnoredExtensionsAndKeepWhatOnlyTheTargetHolds) {
  struct Case {
    const char* name;
    QSet<QString> ignore;
    QStringList expected;
  };
  // Links, to a folder or a file, are left out.
  const QStringList always = {"About",    "About/About.xml",   "Empty", "Extra.txt", "README",
                              "Textures", "Textures/Thing.png"};
  // The text after the last dot is compared: archive.tar.gz counts as gz, .gitignore as gitignore,
  // and README has none and is copied. Source is made even when Main.cs, its one file, is ignored.
  const Case cases[] = {
      {"default set", utils::defaultIgnoredExtensions(),
       always + QStringList{".gitignore", "Source", "archive.tar.gz"}},
      {"last dot decides, a leading dot too",
       {"gz", "gitignore"},
       always + QStringList{"Mod.CSPROJ", "Source", "Source/Main.cs"}},
      {"nothing ignored",
       {},
       always +
           QStringList{".gitignore", "Mod.CSPROJ", "Source", "Source/Main.cs", "archive.tar.gz"}},
  };
  for (const Case& c : cases) {
    // A target of its own for each case, since files copied in one round would still be there in
    // the next.
    const QString dst = temp.filePath(QStringLiteral("dst-") + c.name);
    ASSERT_TRUE(QDir(temp.filePath("dst")).exists());
    QDir().mkpath(dst + "/About");
    QFile::copy(temp.filePath("dst/About/About.xml"), dst + "/About/About.xml");
    QFile::copy(temp.filePath("dst/Extra.txt"), dst + "/Extra.txt");

    utils::copyOrReplaceTree(temp.filePath("src"), dst, c.ignore);

    QStringList expected = c.expected;
    expected.sort();
    EXPECT_EQ(treeOf(dst), expected) << c.name;
    EXPECT_EQ(readFileBytes(dst + "/About/About.xml"), "new about") << c.name;
    EXPECT_EQ(readFileBytes(dst + "/Extra.txt"), "extra") << c.name;
  }
}

TEST_F(CopyOrReplaceTreeTest, copiesShouldKeepTimesAndReadOnlyFlag) {
  const QString readme = temp.filePath("src/README");
  // The 250 milliseconds show whether parts of a second are kept.
  const QDateTime past = QDateTime::fromString("2019-03-04T05:06:07.250Z", Qt::ISODateWithMs);
  // Later than every other time of the file, so that reading it for the copy leaves its
  // access time alone (relatime).
  const QDateTime accessed = QDateTime::currentDateTimeUtc().addSecs(3600);
  {
    QFile file(readme);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(past, QFileDevice::FileModificationTime));
    ASSERT_TRUE(file.setFileTime(accessed, QFileDevice::FileAccessTime));
  }
  const auto readOnly = QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
  // Made read-only last, since the file has to be opened for writing to set its times.
  ASSERT_TRUE(QFile::setPermissions(readme, readOnly));
  // A read-only file already in the target is replaced all the same.
  temp.writeFile("dst/README", "old");
  QFile::setPermissions(temp.filePath("dst/README"), readOnly);

  utils::copyOrReplaceTree(temp.filePath("src"), temp.filePath("dst"));

  // Times first: reading the copy may move its access time.
  const QFileInfo copy(temp.filePath("dst/README"));
  EXPECT_EQ(copy.lastModified().toUTC(), past);
  EXPECT_EQ(copy.fileTime(QFileDevice::FileAccessTime).toUTC(), accessed);
  // The mask keeps the Owner, Group and Other digits and drops User: read-only gives 0x4044.
  EXPECT_EQ(copy.permissions() & 0x7077, readOnly);
  EXPECT_EQ(readFileBytes(copy.filePath()), "readme");
}

TEST_F(CopyOrReplaceTreeTest, emptyOrMissingSourceShouldCopyNothing) {
  temp.makeDir("empty");
  // An empty source still makes the target, a missing one makes nothing and raises no error.
  utils::copyOrReplaceTree(temp.filePath("empty"), temp.filePath("new"));
  EXPECT_TRUE(QDir(temp.filePath("new")).exists());
  EXPECT_TRUE(treeOf(temp.filePath("new")).isEmpty());

  utils::copyOrReplaceTree(temp.filePath("missing"), temp.filePath("not-made"));
  EXPECT_FALSE(QFileInfo::exists(temp.filePath("not-made")));
}

TEST_F(CopyOrReplaceTreeTest, failuresShouldReachTheCallerAndKeepWhatWasCopied) {
  // The target's parent is missing: only one level is ever created.
  EXPECT_THROW(utils::copyOrReplaceTree(temp.filePath("src"), temp.filePath("no/such/dst")),
               utils::FileError);
  // A folder that can't be made: a file stands in its place. A file is copied before the
  // folders beside it.
  temp.makeDir("broken/Sub");
  temp.writeFile("broken/first.txt", "first");
  temp.writeFile("out/Sub", "a file where the folder goes");
  EXPECT_THROW(utils::copyOrReplaceTree(temp.filePath("broken"), temp.filePath("out")),
               utils::FileError);
  // The error does not undo what was already copied.
  EXPECT_EQ(readFileBytes(temp.filePath("out/first.txt")), "first");
}

TEST_F(CopyOrReplaceTreeTest, temporariesOfAnInterruptedCopyShouldGoAtTheNextRun) {
  // What a copy ended while writing leaves beside the file, named as QSaveFile names its
  // temporaries: the beginning of the file, or all of it.
  temp.writeFile("dst/About/About.xml.AbCdEf", "new ab");
  // Both endings are six letters, and both contents begin the source file: "new ab" is the start
  // of "new about".
  temp.writeFile("dst/README.XyZabc", "readme");
  // The player's own files that merely look alike stay.
  const struct {
    // A leftover goes when a copied file's name is followed by a dot and six letters and its
    // content is a beginning of that file. README.backup passes the name rule, since backup has
    // six letters, and is kept for its content.
    const char* path;
    const char* content;
  } kept[] = {
      {"dst/README.backup", "my notes"},      // not the beginning of README
      {"dst/Extra.txt.qwerty", "extra"},      // Extra.txt is not copied
      {"dst/Source/Main.cs.AbCdEf", "code"},  // nor is an ignored file
      {"dst/README.abcde", "readme"},         // five letters
      {"dst/README.abcde1", "readme"},        // not only letters
  };
  for (const auto& file : kept) temp.writeFile(file.path, file.content);
  LogCapture log;

  utils::copyOrReplaceTree(temp.filePath("src"), temp.filePath("dst"));

  EXPECT_FALSE(QFileInfo::exists(temp.filePath("dst/About/About.xml.AbCdEf")));
  EXPECT_FALSE(QFileInfo::exists(temp.filePath("dst/README.XyZabc")));
  for (const auto& file : kept)
    EXPECT_EQ(readFileBytes(temp.filePath(file.path)), file.content) << file.path;
  EXPECT_EQ(log.messages().filter("temporary").size(), 2) << log.messages().join('|').toStdString();
}

// A pipe in the source under the name of a file that a temporary was left for: the check
// whether the temporary is a beginning of that file must not wait for a writer.
TEST_F(CopyOrReplaceTreeTest, aPipeBesideALeftTemporaryShouldNotHoldTheCopy) {
  const QString pipe = temp.filePath("src/Pipe.xml");
  ASSERT_TRUE(testsupport::makePipe(pipe));
  // The name fits the pattern of a temporary for Pipe.xml, so the copy is led to compare it with
  // the pipe.
  temp.writeFile("dst/Pipe.xml.AbCdEf", "left");
  LogCapture log;
  EXPECT_TRUE(testsupport::endsWithoutWaitingOnPipe(pipe, [&] {
    try {
      utils::copyOrReplaceTree(temp.filePath("src"), temp.filePath("dst"));
    } catch (const utils::FileError&) {
      // Refusing the pipe is an end too.
    }
  }));
  // A pipe has no content to compare with, so the leftover must stay.
  EXPECT_EQ(readFileBytes(temp.filePath("dst/Pipe.xml.AbCdEf")), "left");
}

TEST_F(CopyOrReplaceTreeTest, fullDiskShouldNameTheSystemsReasonAndKeepTheOldFile) {
  const QString volume = temp.makeDir("volume");
  const Mount mount = Mount::tmpfs(volume, "64k");
  if (!mount.mounted()) GTEST_SKIP() << "this system does not let the tests mount";
  temp.writeFile("big/Big.bin", QByteArray(200000, 'b'));
  // Room for part of the copy only: the system takes some of it, then refuses.
  temp.writeFile("volume/Big.bin", "old");
  try {
    utils::copyOrReplaceTree(temp.filePath("big"), volume);
    FAIL() << "no exception";
  } catch (const utils::FileError& e) {
    EXPECT_NE(std::string(e.what()).find("No space left on device"), std::string::npos) << e.what();
  }
  EXPECT_EQ(readFileBytes(temp.filePath("volume/Big.bin")), "old");
}

TEST(CalculateHashTest, shouldGiveTheCastagnoliChecksumOfTheFileBytes) {
  QByteArray counting;
  for (int i = 0; i < 32; ++i) counting.append(char(i));
  QByteArray reversed(counting);
  std::reverse(reversed.begin(), reversed.end());
  QByteArray large;
  // The pattern repeats after 251 bytes, a prime, so successive blocks of a power-of-two size
  // differ and mixing them up would show in the checksum.
  for (int i = 0; i < 1000003; ++i) large.append(char((i * 7) % 251));
  const struct {
    const char* name;
    QByteArray bytes;
    quint32 crc;
  } cases[] = {
      {"check value", "123456789", 0xE3069283u},
      {"empty file", {}, 0u},
      {"32 zero bytes", QByteArray(32, '\0'), 0x8A9136AAu},
      {"32 bytes 0xFF", QByteArray(32, '\xFF'), 0x62A8AB43u},
      {"bytes 0 to 31", counting, 0x46DD794Eu},
      {"bytes 31 to 0", reversed, 0x113FDB5Cu},
      {"more than one read block, odd length", large, 0x15CE158Eu},
  };
  TempDir temp;
  for (const auto& c : cases) {
    const QString path = temp.writeFile(QStringLiteral("file.bin"), c.bytes);
    EXPECT_EQ(utils::calculateHash(path), c.crc) << c.name;
  }
  // A missing file raises an error instead of giving 0, which is the checksum of an empty file.
  EXPECT_THROW(utils::calculateHash(temp.filePath("missing.dll")), utils::FileError);
}

TEST(IsGraphicsTest, shouldLookAtTheTextAfterTheLastDotInAnyCase) {
  // The text after the last dot decides, without regard to folders: folder.png/file leaves
  // png/file, which is no image ending. png alone has no dot, and icon.png.bak ends in bak.
  const struct {
    const char* name;
    bool image;
  } cases[] = {
      {"Textures/Thing.PNG", true},
      {".png", true},
      {"a.b.Jpeg", true},
      {"x.jpg", true},
      {"x.xcf", true},
      {"x.psd", true},
      {"x.gif", true},
      {"x.dds", true},
      {"icon.png.bak", false},
      {"png", false},
      {"texture.tga", false},
      {"", false},
      {"folder.png/file", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(utils::isGraphics(QString::fromUtf8(c.name)), c.image) << c.name;
}

}  // namespace
