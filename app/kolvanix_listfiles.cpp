/*
 * Moves mod lists between the window and the outside: list files, game saves, the clipboard and a
 * rentry page. Imported text, whichever reader yields it, is compared with the current list in a
 * MismatchDialog, while both sharing paths start from the Mod records of listOut. Page sharing
 * runs from share_with_rentry into toRentry, whose web requests go through offWindowThread so that
 * the window can repaint meanwhile. Standard exceptions from reading and sending end as a log
 * entry and a message instead of reaching the caller.
 */
#include <QApplication>
#include <QClipboard>
#include <QEventLoop>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QLineEdit>
#include <QTreeWidget>
#include <QtConcurrent/QtConcurrentRun>
#include <exception>
#include <memory>
#include <optional>

#include "app/kolvanix.h"
#include "dialogs/mismatchDialog.h"
#include "rmods/mod.h"
#include "settings/settings.h"
#include "setup/listSharing.h"
#include "setup/modListWriter.h"
#include "setup/modsManager.h"
#include "utils/json/pycompat_json.h"
#include "utils/mods/modListReaders.h"
#include "utils/qt_utils.h"
#include "utils/runtime/log.h"
#include "utils/text/pycompat.h"
#include "utils/web/http.h"
#include "utils/web/rentry.h"
#include "utils/web/soup_steam.h"

namespace {

// Shown for each failure that openMismatchDialog catches; the actual cause goes to the log only.
const QString kListIssueTitle = QStringLiteral("Mod list issue");
const QString kListIssueText = QStringLiteral(
    "Something went seriously wrong. Make sure you are trying to load mod list file and contact "
    "program developer.");

// Where list files are exported and looked for first.
QString modListsFolder(const SettingsManager& settings) {
  return pycompat::pathJoin(settings.settingsFolder(), QStringLiteral("ModLists"));
}

// Rows that hold no Mod are skipped, so the result can be shorter than the list. The shared
// pointers keep the records alive even if their rows go away while a caller waits.
std::vector<std::shared_ptr<Mod>> activeRecords(QTreeWidget* list) {
  std::vector<std::shared_ptr<Mod>> records;
  for (const QVariant& data : getQTreeItemsData({list}))
    if (std::shared_ptr<Mod> mod = rowRecordAs<Mod>(data)) records.push_back(std::move(mod));
  return records;
}

// Runs `body` on a worker while the window keeps painting but takes no input;
// what the body throws is thrown here.
template <typename Body>
auto offWindowThread(const SharedFlag& closing, Body body) {
  using Result = std::invoke_result_t<Body&>;
  // Filled with either a value or an error. Catching in the worker keeps the exception's own type,
  // which QtConcurrent would not do for a type outside QException.
  struct Outcome {
    std::optional<Result> value;
    std::exception_ptr error;
  };
  QFutureWatcher<Outcome> watcher;
  QEventLoop loop;
  QObject::connect(&watcher, &QFutureWatcher<Outcome>::finished, &loop, &QEventLoop::quit);
  // The body is copied into the task, so what it needs should be captured by value, as toRentry
  // does with ids and page. The cancel scope is opened inside the task because the body runs on
  // that thread.
  watcher.setFuture(QtConcurrent::run([body, cancelled = closing.share()]() mutable {
    Outcome outcome;
    try {
      const http::CancelScope scope(cancelled);
      outcome.value.emplace(body());
    } catch (...) {
      outcome.error = std::current_exception();
    }
    return outcome;
  }));
  // A finish between this check and exec is not lost: the watcher reports it through this thread's
  // event queue, which the loop then reads. Timers and other non-input events still run here, so
  // window state can change during the wait.
  if (!watcher.isFinished()) loop.exec(QEventLoop::ExcludeUserInputEvents);
  Outcome outcome = watcher.result();
  if (outcome.error) std::rethrow_exception(outcome.error);
  return std::move(*outcome.value);
}

}  // namespace

void Kolvanix::saveList() {
  const QString chosen =
      prompter().getSaveFileName(QStringLiteral("Save mod list"), modListsFolder(*settings));
  if (chosen.isEmpty()) return;
  // Another extension is replaced, not kept: "mods.txt" becomes "mods.xml", while "mods.XML" stays
  // as typed.
  const auto [stem, extension] = pycompat::splitext(chosen);
  const QString path =
      pycompat::lower(extension) == QLatin1String(".xml") ? chosen : stem + QStringLiteral(".xml");
  // The save dialog asked about the typed name only.
  if (path != chosen && QFileInfo::exists(path)) {
    const Prompter::Message question{
        .icon = QStringLiteral("question"),
        .title = QStringLiteral("Replace mod list"),
        .text = QStringLiteral("\"%1\" already exists. Replace it?").arg(pycompat::basename(path)),
        .details = QString(),
        .richText = false,
        .question = true};
    // Zero is the agreeing answer of warning(); any other leaves the existing file alone.
    if (warning(question) != 0) return;
  }
  save(path);
}

void Kolvanix::loadList(const QString& string) {
  populate(QString(), QString(), string);
}

std::optional<QString> Kolvanix::parseSave(const QString& path) {
  // An empty path means the file dialog was cancelled; nullopt passes that on, apart from a read
  // that fails by throwing.
  if (path.isEmpty()) return std::nullopt;
  return utils::readSaveFile(path);
}

QString Kolvanix::parseHugsLibFile(const QString& path) {
  return utils::readHugsLibFile(path);
}

void Kolvanix::openMismatchDialog(bool save) {
  // The parameter hides the member function of the same name, hence this->save.
  const QString old = utils::currentListText(this->save(QString(), true).value_or(QString()));
  std::unique_ptr<MismatchDialog> dialog;
  try {
    std::optional<QString> fresh;
    if (save) {
      const QString saves =
          pycompat::pathJoin(pycompat::dirname(cf->text()), QStringLiteral("Saves"));
      fresh = parseSave(
          prompter().getOpenFileName(QStringLiteral("Load mod list from save file"), saves));
    } else {
      const QString name =
          prompter().getOpenFileName(QStringLiteral("Load mod list"), modListsFolder(*settings));
      if (!name.isEmpty()) {
        // The readers are tried in turn: list file, save, HugsLib file. Only a ListReadError leads
        // to the next one; an error from the last reader reaches the outer catch and the message.
        try {
          fresh = utils::readListFile(name);
        } catch (const utils::ListReadError& listError) {
          try {
            fresh = parseSave(name);
          } catch (const utils::ListReadError& saveError) {
            klog::info(QStringLiteral("Not a mod list file: ") + listError.what() +
                       QStringLiteral("; not a save: ") + saveError.what());
            fresh = parseHugsLibFile(name);
          }
        }
      }
    }
    if (!fresh) return;  // cancelled
    // An empty list on either side takes the same route as an unreadable file, so the dialog gets
    // two non-empty texts.
    if (old.isEmpty() || fresh->isEmpty()) throw std::runtime_error("no list to compare");
    dialog = std::make_unique<MismatchDialog>(this, old, *fresh);
  } catch (const std::exception& e) {
    klog::exception(QStringLiteral("Importing a mod list"), e);
    warning(QStringLiteral("critical"), kListIssueTitle, kListIssueText);
    return;
  }
  // Run outside the try, so an exception from the open dialog is not reported as a bad list file.
  execDialog(*dialog);
}

void Kolvanix::toClipboard() {
  const std::vector<std::shared_ptr<Mod>> records = activeRecords(listOut);
  QApplication::clipboard()->setText(sharing::clipboardText(records, *db));
  prompter().status(sharing::kClipboardStatus);
}

void Kolvanix::share_with_rentry() {
  const Prompter::Message question{
      .icon = QStringLiteral("information"),
      .title = QStringLiteral("Add images to mod list"),
      .text = QStringLiteral(
          "Should we add images (previews) to each mod in the list? That will make mod list more "
          "user-friendly but bigger in size"),
      .details = QString(),
      .richText = false,
      .question = true,
      .ok = QStringLiteral("Share with previews"),
      .cancel = QStringLiteral("Share without previews")};
  // Both buttons go on to toRentry; the answer decides just whether previews are added.
  toRentry(warning(question) == 0);
}

void Kolvanix::toRentry(bool show_images) {
  const std::vector<std::shared_ptr<Mod>> records = activeRecords(listOut);
  const sharing::PagePlan plan = sharing::planPage(records, *db);
  // Unset means a page without pictures; set but empty means pictures were wanted and none were
  // obtained. pageText receives that difference.
  std::optional<QHash<QString, QString>> pictures;
  if (show_images) {
    pictures.emplace();
    // Pictures are a nicety: without an answer the page shows the default one.
    if (!plan.ids.isEmpty()) {
      try {
        const auto busy = prompter().busy(QStringLiteral("Please wait"),
                                          QStringLiteral("Asking Steam for the mods' previews..."));
        const QStringList ids = plan.ids;
        *pictures = sharing::previewPictures(offWindowThread(
            closing_, [ids] { return soup::get_steam_api_response(ids, int(ids.size())); }));
      } catch (const std::exception& e) {
        klog::warning(QStringLiteral("No previews for the shared mod list: ") + e.what());
      }
    }
  }
  const QString page = sharing::pageText(
      plan, {kolvanixVersion, pycompat::pyStr(db_version), rimworld->version.value_or(QString())},
      pictures);
  // Measured on the finished page, since previews add to it. A page of exactly kPageLimit is
  // refused too.
  const int length = pycompat::len(page);
  if (length >= sharing::kPageLimit) {
    warning(QStringLiteral("warning"), sharing::kTooLongTitle, sharing::tooLongText(length));
    return;
  }
  // rentryTime is unset until a first send has returned, so the first page is not held back.
  if (rentryTime && now() - *rentryTime < sharing::kPostInterval) {
    warning(QStringLiteral("information"), sharing::kServiceTitle, sharing::kTooOftenText);
    return;
  }
  try {
    QString answer;
    {
      const auto busy =
          prompter().busy(QStringLiteral("Please wait"), QStringLiteral("Sending the mod list..."));
      answer =
          offWindowThread(closing_, [page] { return rentry::send_list(page).join(QString()); });
    }
    // A refusal arrives as ordinary text, not as an exception; lower-casing lets "Error" match as
    // well.
    if (pycompat::lower(answer).contains(QLatin1String("error"))) {
      warning(QStringLiteral("warning"), sharing::kIssueTitle, answer);
    } else {
      const Prompter::Message sent{.icon = QStringLiteral("information"),
                                   .title = sharing::kServiceTitle,
                                   .text = sharing::kSentText,
                                   .details = QString(),
                                   .richText = false,
                                   .question = true,
                                   .ok = QStringLiteral("Ok"),
                                   .cancel = QStringLiteral("Cancel")};
      if (warning(sent) == 0) QApplication::clipboard()->setText(answer);
    }
    // Set after the message closes, for a refused page too. A send that throws skips this line, so
    // it can be repeated at once.
    rentryTime = now();
  } catch (const std::exception& e) {
    klog::exception(QStringLiteral("Sharing the mod list"), e);
    warning(QStringLiteral("warning"), sharing::kIssueTitle, sharing::kUnreachableText);
  }
}
