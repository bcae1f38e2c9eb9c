/*
 * Checks the free helpers behind the mod lists: item colours, resource paths, reading rows out of
 * list widgets, emptying and recreating a folder, and choosing a row's icon. The folder tests work
 * on real files in a temporary folder. They treat an empty optional as success and a filled one as
 * the reason for a refusal or failure, and a recorder put in place of the log sink captures what
 * one call logs. A fixture with a symbolic link, and a bind mount where the system permits one,
 * then checks that a protected folder is recognised under other paths.
 */
#include "app/itemHelpers.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QListWidget>
#include <QTreeWidget>

#include <QCoreApplication>

#include "platform/environment.h"
#include "rmods/dummyMod.h"
#include "rmods/mod.h"
#include "support/mount.h"
#include "support/temp_dir.h"
#include "utils/runtime/log.h"

TEST(ItemColours, treeItemsChangeColumnZeroOnlyAndListItemsTheWholeRow) {
  QTreeWidget tree;
  tree.setColumnCount(2);
  auto* row = new QTreeWidgetItem(&tree, {QStringLiteral("a"), QStringLiteral("b")});
  // Taken before any colouring, so the last comparison on this row shows that column 1 kept its
  // own background.
  const QBrush columnOneBefore = row->background(1);
  setColor(row, QColor("#aaaaff"));
  setTextColor(row, QColor("#FF0000"));
  EXPECT_EQ(row->background(0).color(), QColor(0xaa, 0xaa, 0xff));
  EXPECT_EQ(row->foreground(0).color(), QColor(Qt::red));
  EXPECT_EQ(row->background(1), columnOneBefore);

  QListWidget list;
  auto* item = new QListWidgetItem(QStringLiteral("x"), &list);
  setColor(item, QColor("green"));
  setTextColor(item, QColor("#FF0000"));
  // The name "green" is the SVG colour (0, 128, 0), not Qt::green, which is (0, 255, 0).
  EXPECT_EQ(item->background().color(), QColor(0, 128, 0));
  EXPECT_EQ(item->foreground().color(), QColor(Qt::red));
  // The list's own base colour makes the row look uncoloured again.
  setColor(item, list.palette().base().color());
  EXPECT_EQ(item->background().color(), list.palette().base().color());
}

TEST(ResourcePath, resolvesAgainstTheWorkingFolderWithoutCheckingExistence) {
  // The picture need not exist. The expected path is built from the current folder at run time, so
  // the test holds wherever it is started.
  EXPECT_EQ(resource_path(QStringLiteral("images/none.png")),
            QDir::current().absoluteFilePath(QStringLiteral("images/none.png")));
}

TEST(ListItems, comeWidgetAfterWidgetInRowOrderWithTheirData) {
  QListWidget first, second;
  // Passing the list as parent adds the item to it and gives the list ownership. These two rows
  // get no user data, which the check on data[0] relies on.
  for (const char* text : {"a", "b"}) new QListWidgetItem(text, &first);
  for (const char* text : {"c", "d", "e"}) {
    auto* item = new QListWidgetItem(text, &second);
    item->setData(Qt::UserRole, QString(text).toUpper());
  }
  const auto items = getQListItems({&first, &second});
  QStringList texts;
  for (auto* item : items) texts << item->text();
  EXPECT_EQ(texts, (QStringList{"a", "b", "c", "d", "e"}));
  const QVariantList data = getQListItemsData({&first, &second});
  ASSERT_EQ(data.size(), 5);
  // A row without data still takes its place as an invalid QVariant, so data and items share their
  // indices: 0 is "a" with nothing set, and 4 is "e", the third row of the second list, with "E".
  EXPECT_FALSE(data[0].isValid());
  EXPECT_EQ(data[4].toString(), QStringLiteral("E"));
  EXPECT_TRUE(getQListItemsData({}).isEmpty());
}

namespace {

// Records what the program logs while alive.
class LogRecorder {
 public:
  LogRecorder() {
    // The sink holds a pointer to this recorder, so the recorder must not be copied or moved while
    // it is installed. A line reads as level, colon, message, for example "INFO:..."; the third
    // argument is dropped.
    klog::setSink([this](klog::Level level, const QString& message, const QString&) {
      lines << QString::fromLatin1(klog::levelName(level)) + ":" + message;
    });
  }
  // Takes the sink away before `lines` is destroyed; a later log call would otherwise write into a
  // dead object.
  ~LogRecorder() { klog::setSink({}); }
  QStringList lines;
};

}  // namespace

TEST(DeleteAndCreateDir, leavesAnEmptyFolderWhereverSomethingOrNothingWas) {
  testsupport::TempDir dir;
  dir.writeFile(QStringLiteral("full/a.txt"), "a");
  dir.writeFile(QStringLiteral("full/sub/b.txt"), "b");
  dir.writeFile(QStringLiteral("file"), "x");
  // Three starting states: a folder with nested content, a plain file in the folder's place, and
  // no entry at all. Each pass has its own recorder, so first() and last() belong to that one
  // call.
  for (const char* name : {"full", "file", "nothing"}) {
    LogRecorder log;
    const QString path = dir.filePath(name);
    EXPECT_EQ(delete_and_create_dir(path, {}), std::nullopt) << name;
    EXPECT_TRUE(QFileInfo(path).isDir()) << name;
    // Hidden entries are counted too, so a leftover dot file would fail the check.
    EXPECT_TRUE(QDir(path).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) << name;
    EXPECT_EQ(log.lines.first(), "INFO:Function 'delete_and_create_dir' applying to: " + path);
    EXPECT_EQ(log.lines.last(), QStringLiteral("INFO:Function 'delete_and_create_dir' completed"));
  }
}

TEST(DeletionRefusal, namesRootsHomeAndFoldersHoldingTheGameOrMods) {
  testsupport::TempDir dir;
  const QString game = dir.makeDir(QStringLiteral("games/RimWorld"));
  // "games" is refused because it holds the game, also when written with "..".
  // "games/RimWorldPack" merely begins with the same text as "games/RimWorld" and must be
  // accepted, so comparing plain string prefixes would not do. The empty string in the last row
  // must not count as a folder that protects everything.
  struct Case {
    QString path;
    QStringList protectedFolders;
    bool refused;
  } cases[] = {
      {QDir::rootPath(), {}, true},
      {platform::userHome(), {}, true},
      {game, {game}, true},
      {dir.filePath(QStringLiteral("games")), {game}, true},
      {dir.filePath(QStringLiteral("games/../games")), {game}, true},
      {dir.filePath(QStringLiteral("games/RimWorldPack")), {game}, false},
      {dir.filePath(QStringLiteral("pack")), {game, QString()}, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(deletionRefusal(c.path, c.protectedFolders).has_value(), c.refused)
        << c.path.toStdString();
}

TEST(DeleteAndCreateDir, touchesNothingItRefuses) {
  testsupport::TempDir dir;
  const QString game = dir.makeDir(QStringLiteral("games/RimWorld"));
  dir.writeFile(QStringLiteral("games/RimWorld/Version.txt"), "1.5");
  // The target is the parent of the protected folder, and the file inside the game shows that the
  // refusal came before any removal.
  EXPECT_TRUE(delete_and_create_dir(dir.filePath(QStringLiteral("games")), {game}).has_value());
  EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("games/RimWorld/Version.txt"))));
}

// A Workshop mods folder reached both as it is and through a link above it, the way
// ~/.steam/steam often leads to the Steam folder.
class ProtectedThroughLink : public ::testing::Test {
 protected:
  void SetUp() override {
    mods = dir.makeDir(QStringLiteral("Steam/steamapps/workshop/content/294100"));
    about = dir.writeFile(QStringLiteral("Steam/steamapps/workshop/content/294100/1/About.xml"),
                          "<ModMetaData/>");
    dir.makeDir(QStringLiteral("Steam/other"));
    // QFile::link takes the target first and the link second, so "steam-link/..." and "Steam/..."
    // lead to the same folders.
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("Steam")),
                            dir.filePath(QStringLiteral("steam-link"))));
    modsThroughLink = dir.filePath(QStringLiteral("steam-link/steamapps/workshop/content/294100"));
  }
  testsupport::TempDir dir;
  QString mods, about, modsThroughLink;
};

TEST_F(ProtectedThroughLink, isRefusedHoweverEitherPathIsWritten) {
  // The protected folder and the one to delete are each written directly and through the link. The
  // sibling row guards the other side: sharing the parent "Steam" is not enough for a refusal.
  const struct {
    const char* name;
    QString path;
    QString protectedFolder;
    bool refused;
  } cases[] = {
      {"the folder, protected through the link", mods, modsThroughLink, true},
      {"the folder through the link, protected as it is", modsThroughLink, mods, true},
      {"a folder holding it, protected through the link", dir.filePath("Steam/steamapps"),
       modsThroughLink, true},
      {"the link to a folder holding it", dir.filePath("steam-link"), mods, true},
      {"a sibling, protected through the link", dir.filePath("Steam/other"), modsThroughLink,
       false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(deletionRefusal(c.path, {c.protectedFolder}).has_value(), c.refused) << c.name;
    // Really runs the deletion, so the accepted sibling is emptied here while About.xml must
    // survive every row.
    EXPECT_EQ(delete_and_create_dir(c.path, {c.protectedFolder}).has_value(), c.refused) << c.name;
    EXPECT_TRUE(QFileInfo::exists(about)) << c.name;
  }
}

TEST_F(ProtectedThroughLink, isRefusedThroughTheSameFolderMountedElsewhere) {
  const QString bound = dir.makeDir(QStringLiteral("bound"));
  const auto mount = testsupport::Mount::bind(dir.filePath(QStringLiteral("Steam")), bound);
  // Mounting usually needs rights that a test run lacks, so this skips instead of failing.
  if (!mount.mounted()) GTEST_SKIP() << "this system does not let the tests mount";
  // No path text shows that these hold the mods folder; only its identity does.
  for (const QString& path : {bound, bound + QStringLiteral("/steamapps/workshop")}) {
    EXPECT_TRUE(delete_and_create_dir(path, {mods}).has_value()) << path.toStdString();
    EXPECT_TRUE(QFileInfo::exists(about)) << path.toStdString();
  }
}

TEST(DeleteAndCreateDir, endsWithAReasonWhenTheFolderCanNeverBeCreated) {
  testsupport::TempDir dir;
  // Neither "missing" nor "missing/parent" exists, and the call has to return with a reason
  // instead of creating the parents or trying without end.
  const auto reason = delete_and_create_dir(dir.filePath(QStringLiteral("missing/parent/x")), {});
  ASSERT_TRUE(reason.has_value());
  EXPECT_TRUE(reason->contains(QStringLiteral("Could not create")));
}

TEST(SetIcon, workshopModsGetNoPictureAndEveryOtherRecordTheLocalOne) {
  // The working folder belongs to the whole process, so it is put back at the end for the tests
  // that follow.
  const QString before = QDir::currentPath();
  QDir::setCurrent(QCoreApplication::applicationDirPath());  // where images/ lies
  Mod::Values steamValues;
  steamValues.steam = true;
  DummyMod::Args steamArgs, localArgs;
  steamArgs.steam = true;
  struct Case {
    const char* name;
    // The variant holds a shared pointer to one of the record types or monostate. A null SteamMod
    // pointer is a case of its own and must give the local picture without being dereferenced.
    RowRecord record;
    bool picture;
  } cases[] = {
      {"Workshop mod", Mod::fromValues(steamValues), false},
      {"local mod", Mod::fromValues(Mod::Values{}), true},
      {"Workshop placeholder", std::make_shared<DummyMod>(steamArgs), false},
      {"local placeholder", std::make_shared<DummyMod>(localArgs), true},
      {"record without steam", std::shared_ptr<SteamMod>(), true},
      {"no record", std::monostate{}, true},
  };
  for (const auto& c : cases) EXPECT_EQ(!setIcon(c.record).isNull(), c.picture) << c.name;
  QDir::setCurrent(before);
}
