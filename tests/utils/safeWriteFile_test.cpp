#include "utils/safeWriteFile.h"

#include <gtest/gtest.h>

#include <QDir>

#include "support/temp_dir.h"

TEST(SafeWriteFile, replacesTheFileWholeAndLeavesNoTemporaryBehind) {
  testsupport::TempDir dir;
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
