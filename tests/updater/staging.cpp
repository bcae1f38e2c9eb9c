/*
 * Builds the folders on disk that the updater tests run against, and reads folders back as maps
 * that can be compared before and after a run. The constructor fills an installed program folder
 * with a release in its temp, and the order of its steps counts: the release is recorded before
 * the updater joins it there. It also names the record file to child processes through an
 * environment variable, and recordedStarts() later polls that file for the lines written to it.
 */
#include "updater/staging.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <stdexcept>

#include "platform/executables.h"

namespace updatertest {
namespace {

void copyProgram(const QString& from, const QString& to) {
  // QFile::copy creates no folders and refuses to overwrite, so the parent is made first, and an
  // existing target ends in the exception.
  QDir().mkpath(QFileInfo(to).absolutePath());
  if (!QFile::copy(from, to)) throw std::runtime_error("cannot copy " + from.toStdString());
}

}  // namespace

QMap<QString, QByteArray> snapshot(const QString& folder) {
  QMap<QString, QByteArray> entries;
  QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  const QDir base(folder);
  while (it.hasNext()) {
    const QString path = it.next();
    const QFileInfo info = it.fileInfo();
    QByteArray value;
    // Links are tested first because isDir() looks through a link, and a link to a folder would
    // otherwise read as a plain folder.
    if (info.isSymLink()) {
      value = "-> " + info.symLinkTarget().toUtf8();
    } else if (info.isDir()) {
      value = "<folder>";
    } else {
      value = testsupport::readFileBytes(path);
    }
    entries.insert(base.relativeFilePath(path), value);
  }
  return entries;
}

QStringList entryNames(const QString& folder) {
  QStringList names =
      QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  names.sort();
  return names;
}

QString builtProgram(const QString& name) {
  return QCoreApplication::applicationDirPath() + QLatin1Char('/') + platform::executableName(name);
}

StagedProgram::StagedProgram(const QString& updaterProgram)
    : program_(dir_.makeDir(QStringLiteral("Kolvanix Mod Manager \u00fc"))),
      outside_(dir_.makeDir(QStringLiteral("elsewhere \u00e9"))) {
  const QString kolvanix = platform::executableName(QStringLiteral("Kolvanix"));
  const QString fake = builtProgram(QStringLiteral("fake_kolvanix"));
  dir_.writeFile(QStringLiteral("elsewhere \u00e9/keep.txt"), "outside");

  copyProgram(fake, program_ + QLatin1Char('/') + kolvanix);
  dir_.writeFile(QStringLiteral("Kolvanix Mod Manager \u00fc/database/Version.txt"), "1.0.0.0\n");
  dir_.writeFile(QStringLiteral("Kolvanix Mod Manager \u00fc/images/a.png"), "old picture");
  if (!QFile::link(outside_, program_ + QStringLiteral("/outside link")))
    throw std::runtime_error("cannot make a link");

  copyProgram(fake, temp() + QLatin1Char('/') + kolvanix);
  dir_.writeFile(QStringLiteral("Kolvanix Mod Manager \u00fc/temp/database/Version.txt"),
                 "2.0.0.0\n");
  dir_.writeFile(QStringLiteral("Kolvanix Mod Manager \u00fc/temp/readme \u00fc.txt"), "new");
  // Keys are relative to temp, so temp/database/Version.txt is stored as database/Version.txt, the
  // key it has once installed.
  release_ = snapshot(temp());
  copyProgram(updaterProgram, updater());
  // Programs started by a run in this process, detached, inherit it.
  qputenv("KOLVANIX_FAKE_RECORD", record().toUtf8());
}

QString StagedProgram::updater() const {
  return temp() + QStringLiteral("/updater/") + platform::executableName(QStringLiteral("updater"));
}

QStringList StagedProgram::recordedStarts(int timeoutMs) const {
  QDeadlineTimer deadline(timeoutMs);
  const auto written = [&] {
    // A start counts once its newline is there, so a line that is still being written is not
    // returned in part.
    return QFileInfo::exists(record()) && testsupport::readFileBytes(record()).contains('\n');
  };
  while (!written() && !deadline.hasExpired()) QThread::msleep(10);
  if (!written()) return {};
  QStringList starts;
  for (const QByteArray& line : testsupport::readFileBytes(record()).split('\n'))
    if (!line.isEmpty()) starts.append(QString::fromUtf8(line));
  return starts;
}

}  // namespace updatertest
