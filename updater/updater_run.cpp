#include "updater/updater_run.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <thread>

#include "platform/executables.h"
#include "platform/file_removal.h"
#include "platform/listFolder.h"
#include "platform/processes.h"
#include "updater/console.h"

namespace updater {
namespace {

using Clock = std::chrono::steady_clock;
using files::joined;

// The console input ended while a question waited for its answer.
struct InputClosed {};

// A failure that ends the run; `description` goes to the error output.
struct Fatal {
  QString description;
};

QString native(const QString& path) {
  return QDir::toNativeSeparators(path);
}

bool isYes(const QString& answer) {
  return answer.toLower() == QLatin1String("y");
}

// One pass of the run; its members are the run's state.
class Run {
 public:
  Run(Console& console, const ProcessLister& processes, const QString& programFolder,
      const RunOptions& options)
      : console_(console),
        processes_(processes),
        outputPath_(QDir::cleanPath(programFolder)),
        options_(options) {}

  int exec() {
    try {
      return install();
    } catch (const InputClosed&) {
      return failure(QStringLiteral("The console input was closed"));
    } catch (const files::ListingError& error) {
      return failure(QString::fromStdString(error.what()));
    } catch (const Fatal& fatal) {
      return failure(fatal.description);
    }
  }

 private:
  int install() {
    const QString temp = files::findEntry(outputPath_, files::kTempName);
    inputPath_ = joined(outputPath_, temp.isEmpty() ? files::kTempName : temp);
    const QString program =
        joined(inputPath_, platform::executableName(QStringLiteral("Kolvanix")));
    if (temp.isEmpty() || !QFileInfo(program).isFile())
      return failure(QStringLiteral("%1 holds no new version of Kolvanix, nothing was changed")
                         .arg(native(inputPath_)));
    if (!waitForKolvanix()) return declined();
    if (!isYes(ask(QStringLiteral("WARNING!!! All data in \"%1\" will be deleted, continue? [y/n]")
                       .arg(native(outputPath_)))))
      return declined();
    if (!makeBackupFolder()) return 1;
    try {
      if (!replace()) return restore();
    } catch (const InputClosed&) {
      return restore();
    } catch (const files::ListingError& error) {
      console_.writeError(QString::fromStdString(error.what()) + QLatin1Char('\n'));
      return restore();
    }
    dropBackup();
    pressEnter();
    return startKolvanix() ? 0 : 1;
  }

  // Waits until no process of Kolvanix runs; false when the player gives up waiting.
  bool waitForKolvanix() {
    Clock::time_point since = Clock::now();
    for (;;) {
      QString error;
      const std::optional<QStringList> names = processes_(&error);
      if (!names) throw Fatal{QStringLiteral("Cannot read the running processes: ") + error};
      QStringList found;
      for (const QString& name : *names)
        if (name.toLower().contains(QLatin1String("kolvanix")) && !found.contains(name))
          found.append(name);
      if (found.isEmpty()) return true;
      if (Clock::now() - since >= options_.waitBound) {
        console_.writeLine(QStringLiteral("Waiting for Kolvanix to close: ") +
                           found.join(QStringLiteral(", ")));
        if (!isYes(ask(QStringLiteral("Keep waiting? [y/n]")))) return false;
        since = Clock::now();
      }
      std::this_thread::sleep_for(options_.pollInterval);
    }
  }

  // Puts the program's entries aside and moves the release's in; false when the player
  // stops with entries left.
  bool replace() {
    const auto deleteData = [this] {
      return files::delete_data(outputPath_, backupFolder_, console_, options_.steps);
    };
    if (!retried(deleteData(), QStringLiteral("[ERROR] Failed to delete next files/folders:"),
                 QStringLiteral("You should close files and/or folders an try again. Try to "
                                "delete mentioned files/folders one more time? [y/n]"),
                 deleteData))
      return false;
    console_.writeLine(
        QStringLiteral("All data from %1 was deleted successfully").arg(native(outputPath_)));

    console_.writeLine(
        QStringLiteral("Moving files from %1 to %2").arg(native(inputPath_), native(outputPath_)));
    const auto moveData = [this] {
      return files::move_data(inputPath_, outputPath_, options_.steps, &placed_);
    };
    if (!retried(moveData(), QStringLiteral("[ERROR] Failed to move next files/folders:"),
                 QStringLiteral("One or several files in destination folder might be open in "
                                "other programs. Make sure to close them. Should we try to move "
                                "files/folders one more time? [y/n]"),
                 moveData))
      return false;
    console_.writeLine(QStringLiteral("Files/folders were moved successfully"));
    return true;
  }

  // While entries in `failed` are left, lists them under `heading`, asks `question` and, on
  // a yes, tries `again`; false when the player stops with entries left.
  template <typename Again>
  bool retried(QStringList failed, const QString& heading, const QString& question, Again again) {
    while (!failed.isEmpty()) {
      console_.writeLine(heading);
      for (const QString& path : failed) console_.writeLine(native(path));
      console_.writeLine(QString());
      if (!isYes(ask(question))) return false;
      failed = again();
    }
    return true;
  }

  // A folder of its own for this run inside the backup folder of `temp`, so that what an
  // earlier run could not delete there never mixes with this run's entries.
  bool makeBackupFolder() {
    const QString root = joined(inputPath_, files::kBackupName);
    QDir().mkdir(root);
    if (platform::entryKind(root) == platform::EntryKind::Folder) {
      const QString stamp =
          QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
      for (int number = 1; number < 100; ++number) {
        backupFolder_ =
            joined(root, number == 1 ? stamp : stamp + QStringLiteral("-%1").arg(number));
        if (QDir().mkdir(backupFolder_)) return true;
      }
    }
    failure(QStringLiteral("Cannot create a backup folder in %1, nothing was changed")
                .arg(native(root)));
    return false;
  }

  // Deletes the previous version once the new one is in place; what can't be deleted stays
  // in `temp`, where it is harmless.
  void dropBackup() {
    const std::optional<QStringList> names = platform::listFolder(backupFolder_);
    for (const QString& name : names.value_or(QStringList())) {
      const QString path = joined(backupFolder_, name);
      if (!files::delete_file_or_dir(path, files::kEntryAttempts, options_.steps).success)
        console_.writeLine(QStringLiteral("Failed to delete ") + native(path));
    }
    removeEmptyBackupFolders();
  }

  void removeEmptyBackupFolders() {
    QDir().rmdir(backupFolder_);
    QDir().rmdir(joined(inputPath_, files::kBackupName));
  }

  // Takes the release's entries back into `temp` and puts the previous ones back in their
  // places, then starts the previous program.
  int restore() {
    bool whole = true;
    for (const QString& name : placed_) {
      const QString path = joined(outputPath_, name);
      if (!files::moveEntry(path, joined(inputPath_, name), files::kEntryAttempts,
                            options_.steps)) {
        console_.writeLine(
            QStringLiteral("Failed to move %1 back to %2").arg(native(path), native(inputPath_)));
        whole = false;
      }
    }
    const std::optional<QStringList> names = platform::listFolder(backupFolder_);
    for (const QString& name : names.value_or(QStringList())) {
      const QString target = joined(outputPath_, name);
      if (!files::moveEntry(joined(backupFolder_, name), target, files::kEntryAttempts,
                            options_.steps)) {
        console_.writeLine(QStringLiteral("Failed to restore %1, it is kept in %2")
                               .arg(native(target), native(backupFolder_)));
        whole = false;
      }
    }
    if (!names) {
      console_.writeLine(QStringLiteral("Failed to restore the entries kept in ") +
                         native(backupFolder_));
      whole = false;
    }
    removeEmptyBackupFolders();
    console_.writeLine(
        whole ? QStringLiteral("Update was not installed, the previous version was restored")
              : QStringLiteral("Update was not installed, the previous version "
                               "was not fully restored"));
    pressEnter();
    startKolvanix();
    return 1;
  }

  bool startKolvanix() {
    const QString program =
        joined(outputPath_, platform::executableName(QStringLiteral("Kolvanix")));
    QString error;
    if (platform::startDetached(program, outputPath_, &error)) return true;
    failure(QStringLiteral("Cannot start %1: %2").arg(native(program), error));
    return false;
  }

  // The answer to `question`, typed on the same line.
  QString ask(const QString& question) {
    console_.write(question);
    const std::optional<QString> answer = console_.readLine();
    if (!answer) throw InputClosed{};
    return *answer;
  }

  // Nothing hangs on the Enter that closes the run: an input already closed changes nothing.
  void pressEnter() {
    console_.write(QStringLiteral("\n\nPress 'Enter' to close updater and run Kolvanix..."));
    console_.readLine();
  }

  int declined() {
    console_.write(QStringLiteral("Update process terminated. Press 'Enter' to continue..."));
    console_.readLine();
    return 0;
  }

  int failure(const QString& description) {
    console_.writeError(QStringLiteral("[ERROR] ") + description + QLatin1Char('\n'));
    return 1;
  }

  Console& console_;
  const ProcessLister& processes_;
  const QString outputPath_;
  const RunOptions& options_;
  QString inputPath_;
  QString backupFolder_;
  QStringList placed_;  // names of the release's entries moved into the program folder
};

}  // namespace

int run(Console& console, const ProcessLister& processes, const QString& programFolder,
        const RunOptions& options) {
  return Run(console, processes, programFolder, options).exec();
}

QString programFolderOf(const QString& executable) {
  // Read from the text alone: the folders above need not be looked at.
  const QFileInfo updaterFolder(QFileInfo(executable).absolutePath());
  if (updaterFolder.fileName().toLower() != files::kUpdaterName) return {};
  const QFileInfo temp(updaterFolder.path());
  if (temp.fileName().toLower() != files::kTempName) return {};
  return QDir::cleanPath(temp.path());
}

int runFromExecutable(Console& console, const ProcessLister& processes, const QString& executable,
                      const RunOptions& options) {
  const QString folder = programFolderOf(executable);
  if (folder.isEmpty() || !QDir::setCurrent(folder)) {
    console.writeError(
        QStringLiteral(
            "[ERROR] The updater runs from temp%1updater in the program folder, not from %2\n")
            .arg(QDir::separator(), native(QFileInfo(executable).absolutePath())));
    return 1;
  }
  return run(console, processes, folder, options);
}

}  // namespace updater
