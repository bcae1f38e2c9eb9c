#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

#include "support/temp_dir.h"

namespace updatertest {

// Every entry under `folder` by relative path: a file's bytes, "<folder>" for a folder,
// "-> target" for a link (never followed).
QMap<QString, QByteArray> snapshot(const QString& folder);

// Names of the entries of `folder`, sorted.
QStringList entryNames(const QString& folder);

// A built test program beside the test binary.
QString builtProgram(const QString& name);

// An installed program folder with a release unpacked into its `temp`, in a temporary
// folder whose names hold non-ASCII characters. The previous program: "Kolvanix" (a fake
// that records its start), "database/Version.txt", "images/a.png", a link to a folder
// outside. The release: "Kolvanix", "database/Version.txt", "readme ü.txt" and
// "updater/<updater>" in temp.
class StagedProgram {
 public:
  // `updaterProgram` is the built program copied in as the release's updater.
  explicit StagedProgram(const QString& updaterProgram = builtProgram(QStringLiteral("updater")));

  QString program() const { return program_; }
  QString temp() const { return program_ + QStringLiteral("/temp"); }
  QString updater() const;
  // A folder outside the program folder, with a file in it (a link of the program points
  // here, and tests start the updater from here).
  QString outside() const { return outside_; }
  // The file that the fake Kolvanix appends its start to; the stage names it to the
  // programs that this process starts.
  QString record() const { return dir_.filePath(QStringLiteral("record.txt")); }

  // The release's entries but the updater, as snapshot() shows them inside the program.
  QMap<QString, QByteArray> release() const { return release_; }

  // The working folders that the fake Kolvanix recorded, one per start, waiting up to
  // `timeoutMs` for the first one.
  QStringList recordedStarts(int timeoutMs = 10000) const;

 private:
  testsupport::TempDir dir_;
  QString program_;
  QString outside_;
  QMap<QString, QByteArray> release_;
};

}  // namespace updatertest
