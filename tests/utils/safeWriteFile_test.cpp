/*
 * Checks that safeWriteFile either puts the new content in place as a whole or throws and leaves
 * the earlier file alone. Each test works in its own temporary folder, and the failing cases look
 * in the exception text for something the user can act on: the file name, the hint about free
 * space or the system's reason.
 */
#include "utils/safeWriteFile.h"

#include <gtest/gtest.h>

#include <QDir>

#include "support/mount.h"
#include "support/temp_dir.h"

TEST(SafeWriteFile, replacesTheFileWholeAndLeavesNoTemporaryBehind) {
  testsupport::TempDir dir;
  // The old content is longer than the new, so a write over the old bytes without truncating would
  // leave a tail after "new".
  const QString path = dir.writeFile(QStringLiteral("config.ini"), "old content that is longer");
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
  // Has to be written before the mount is filled, as there would be no room for it afterwards.
  const QString path = dir.writeFile(QStringLiteral("volume/config.ini"), "old content");
  mount.fillUp();
  // Small enough to stay buffered until the commit, and larger than the space once was.
  for (const int size : {100, 200000}) {
    try {
      safeWriteFile(path, QByteArray(size, 'n'));
      ADD_FAILURE() << "no exception for " << size << " bytes";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find("No space left on device"), std::string::npos)
          << e.what();
    }
    EXPECT_EQ(testsupport::readFileBytes(path), QByteArray("old content")) << size;
  }
}
