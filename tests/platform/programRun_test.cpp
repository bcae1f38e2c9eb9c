/*
 * Runs small shell commands to check how arguments, captured output and a failed start come back,
 * then checks the texture tools' folder and the replacing move. The texture tool test changes the
 * working folder and the tools folder setting, which the whole process shares, so it puts both
 * back for the tests after it.
 */
#include "platform/programRun.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "platform/replaceFile.h"
#include "platform/textureTools.h"
#include "support/temp_dir.h"

using platform::ProgramOutput;
using platform::runProgram;

TEST(ProgramRun, everyArgumentArrivesWholeAndCapturedOutputKeepsItsBytes) {
  // The shell takes "sh" as $0, so "$@" begins at "a b". printf repeats its format for each
  // argument: the empty one shows as "||", and $HOME stays as text because no shell expands it
  // again.
  const auto run = runProgram(
      "/bin/sh",
      {"-c", "printf '%s|' \"$@\"; printf '\\r\\nend'", "sh", "a b", "c\"d", "", "$HOME"},
      ProgramOutput::Capture, 1000);
  EXPECT_TRUE(run.started);
  EXPECT_EQ(run.output, QByteArray("a b|c\"d||$HOME|\r\nend"));
  EXPECT_FALSE(run.outputCut);
}

TEST(ProgramRun, captureStopsAtItsLimitWithoutBlockingTheProgram) {
  // More than a pipe holds: the rest must be drained for the program to end.
  const auto run =
      runProgram("/bin/sh", {"-c", "head -c 300000 /dev/zero"}, ProgramOutput::Capture, 1000);
  EXPECT_EQ(run.output, QByteArray(1000, '\0'));
  EXPECT_TRUE(run.outputCut);
  // Without a capture mode the output is dropped, but the program still has to start and run to
  // its end.
  const auto discarded = runProgram("/bin/sh", {"-c", "head -c 300000 /dev/zero"});
  EXPECT_TRUE(discarded.started);
  EXPECT_TRUE(discarded.output.isEmpty());
}

TEST(ProgramRun, aProgramThatIsNotThereIsNotStartedAndSaysWhy) {
  testsupport::TempDir dir;
  const auto run = runProgram(dir.filePath("texconv"), {"x"});
  EXPECT_FALSE(run.started);
  EXPECT_FALSE(run.error.isEmpty());
}

TEST(TextureTools, liveInCompressorsOfTheWorkingFolderAndTheCheckNamesTheMissingOnes) {
  testsupport::TempDir dir;
  const QString before = QDir::currentPath();
  QDir::setCurrent(dir.path());
  EXPECT_EQ(platform::textureToolsFolder(),
            QDir::toNativeSeparators(QDir::current().filePath("compressors")));
  // The compressors folder doesn't exist yet, which counts as all three tools missing.
  EXPECT_EQ(platform::missingTextureTools(), QStringList({"bc7enc", "texdiag", "texconv"}));
  dir.writeFile("compressors/texdiag", "#!/bin/sh\n");
  EXPECT_EQ(platform::missingTextureTools(), QStringList({"bc7enc", "texconv"}));
  QDir::setCurrent(before);

  platform::setTextureToolsFolderForTests(dir.filePath("compressors"));
  EXPECT_EQ(platform::textureToolPath("texdiag"),
            QDir::toNativeSeparators(dir.filePath("compressors/texdiag")));
  platform::setTextureToolsFolderForTests({});
}

TEST(ReplaceFile, aMoveReplacesItsTarget) {
  testsupport::TempDir dir;
  const QString from = dir.writeFile("a b/x_kolvanix_converted.dds", "new");
  const QString to = dir.writeFile("a b/x.dds", "older");
  EXPECT_TRUE(platform::replaceFile(from, to));
  EXPECT_EQ(testsupport::readFileBytes(to), QByteArray("new"));
  EXPECT_FALSE(QFile::exists(from));
  QString error;
  // The first move took `from` away, so repeating it must fail and fill in the error text.
  EXPECT_FALSE(platform::replaceFile(from, to, &error));
  EXPECT_FALSE(error.isEmpty());
}
