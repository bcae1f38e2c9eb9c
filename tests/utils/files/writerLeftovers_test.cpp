/*
 * Checks which entries a cleanup of a settings folder removes and which it leaves. A table names
 * each entry, its kind and its expected fate; make() creates them all, the cleanup runs once over
 * the folder, and a second pass compares what is left. The link's target lies outside the folder,
 * so its content can be checked separately.
 */
#include "utils/files/writerLeftovers.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "support/temp_dir.h"

namespace {

using testsupport::readFileBytes;
using testsupport::TempDir;

enum class Made { File, FreshFile, LinkToOutside, Folder, Pipe };

// Makes what `made` names at `path`; a file last changed an hour ago unless fresh.
bool make(Made made, const QString& path, const QString& outside) {
  switch (made) {
    case Made::FreshFile:
    case Made::File: {
      QFile file(path);
      // Flushed first: a later write would move the time again.
      if (!file.open(QIODevice::WriteOnly) || file.write("half a settings file") < 0 ||
          !file.flush())
        return false;
      // The file is still open here, as setFileTime needs; moving the time back 3600 seconds makes
      // it old enough to count as stale.
      return made == Made::FreshFile ||
             file.setFileTime(QDateTime::currentDateTime().addSecs(-3600),
                              QFileDevice::FileModificationTime);
    }
    case Made::LinkToOutside: return QFile::link(outside, path);
    case Made::Folder: return QDir().mkpath(path + "/inside");
    case Made::Pipe: return ::mkfifo(QFile::encodeName(path).constData(), 0666) == 0;
  }
  return false;
}

}  // namespace

TEST(StaleTemporaries, onlyTheWritersOwnLeftoversShouldGoAndALinkAsALink) {
  // Names that go are a known settings file name, in either case, plus a dot and six letters:
  // "abc1ef" has a digit and "abcdefg" seven letters, so both stay. A matching name is not enough,
  // as the fresh file, folder and pipe show.
  const struct {
    const char* name;
    Made made;
    bool removed;
  } cases[] = {
      {"config.ini.aBcDeF", Made::File, true},
      {"modsUpdateLog.dat.qwerty", Made::File, true},
      {"My list.XML.zzzzzz", Made::File, true},
      {"modCache.bin.aBcDeF", Made::File, true},
      {"notes.bin.aBcDeF", Made::File, false},
      {"ModsConfig.xml.kLmNoP", Made::LinkToOutside, true},
      {"config.ini.abcdef", Made::FreshFile, false},  // a write may still be under way
      {"userCreatedRules.json.abcdef", Made::Folder, false},
      {"backup_ModsConfig.xml.abcdef", Made::Pipe, false},
      {"notes.backup", Made::File, false},  // a player's file that only looks like one
      {"config.ini.abc1ef", Made::File, false},
      {"config.ini.abcdefg", Made::File, false},
      {"config.ini", Made::File, false},
      {".json.abcdef", Made::File, false},
  };
  TempDir temp;
  const QString folder = temp.makeDir("settings");
  const QString outside = temp.writeFile("outside/Prefs.xml", "the player's own");
  for (const auto& c : cases) ASSERT_TRUE(make(c.made, folder + "/" + c.name, outside)) << c.name;

  utils::removeWriterLeftovers(folder);

  for (const auto& c : cases) {
    const QFileInfo entry(folder + "/" + c.name);
    // exists() follows links and is false for a dangling one, so isSymLink() is needed to tell
    // that the link itself is gone.
    EXPECT_EQ(!entry.exists() && !entry.isSymLink(), c.removed) << c.name;
  }
  // Removing the link must not touch the file it points to.
  EXPECT_EQ(readFileBytes(outside), "the player's own");
  EXPECT_TRUE(QFileInfo::exists(folder + "/userCreatedRules.json.abcdef/inside"));
}
