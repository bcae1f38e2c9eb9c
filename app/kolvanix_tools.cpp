/*
 * Connects the built-in browser with the download list: it loads addresses, adapts the shown page,
 * and turns mod pages and collections into rows. Both ways into the list, a click on the page and
 * a call with a mod or ready pairs, meet in queueDownloads. A row carries its record as user data
 * and its address as tool tip, which the duplicate check and openUrlInWebEngine read back.
 * Addresses that fail gather in downloadTabNotAdded, are reported in one warning and then cleared.
 * The browser may be absent, so it is tested before use.
 */
#include <QListWidget>
#include <QPointer>
#include <QProgressBar>
#include <QUrl>

#include "app/browser.h"
#include "app/itemHelpers.h"
#include "app/kolvanix.h"
#include "app/webAddresses.h"
#include "rmods/dummyMod.h"
#include "rmods/steamCollection.h"
#include "rmods/steamMod.h"
#include "utils/qt_utils.h"
#include "utils/runtime/log.h"
#include "utils/runtime/worker.h"
#include "utils/steam/steamCmd.h"
// Makes uic build the form header for this target, which the dialog header needs.
#include "dialogs/loganalyzer/logAnalyzerDialog.h"
#include "ui_logAnalyzerDialog.h"

void Kolvanix::addModToDownloadList() {
  // The address of the click goes with the HTML asked for now: a navigation before
  // the HTML arrives must not pair this page's date with another page's address.
  if (!browser) return;
  const QString clicked = browser->url().toString();
  // The HTML arrives later through a callback, when the window may be gone. QPointer turns null
  // then, where a captured `this` would dangle.
  QPointer<Kolvanix> window(this);
  browser->toHtml([window, clicked](const QString& html) {
    if (!window || !window->browser) return;
    const bool samePage = window->browser->url().toString() == clicked;
    window->queueDownloads(clicked, samePage ? std::optional<QString>(html) : std::nullopt, nullptr,
                           {});
  });
}

// A given mod's own address wins over the page shown. With neither mod nor browser the address is
// empty, which suits a call with pairs, since queueDownloads doesn't check the address then.
void Kolvanix::modAdditionToDownloadList(const std::optional<QString>& html,
                                         const std::shared_ptr<SteamMod>& mod,
                                         const DownloadPairs& override) {
  const QString shown = browser ? browser->url().toString() : QString();
  queueDownloads(mod ? mod->url : shown, html, mod, override);
}

namespace {

// What a row shows and keys on, from either kind of collection entry.
struct Entry {
  RowRecord record;
  QString url;
  QString name;
  // Set entries are reported in the warning instead of getting a row.
  bool broken = false;
};

// Whatever isn't a SteamMod must be a DummyMod, or std::get throws. Absent optional fields become
// empty strings.
Entry entryOf(const SteamCollection::Item& item) {
  if (const auto* steam = std::get_if<std::shared_ptr<SteamMod>>(&item)) {
    const SteamMod& mod = **steam;
    return {*steam, mod.url, mod.steam_name.value_or(QString()), mod.isBroken()};
  }
  const auto& dummy = std::get<std::shared_ptr<DummyMod>>(item);
  return {dummy, dummy->url.value_or(QString()), dummy->steam_name.value_or(QString()),
          dummy->isBroken};
}

// Compares whole address texts, so two spellings of one address count as different.
bool listed(QListWidget* list, const QString& url) {
  for (const QListWidgetItem* row : getQListItems({list})) {
    if (row->toolTip() == url) return true;
  }
  return false;
}

void appendRow(QListWidget* list, const QString& name, const RowRecord& record,
               const QString& url) {
  auto* row = new QListWidgetItem();
  row->setText(name);
  row->setData(Qt::UserRole, rowRecordVariant(record));
  list->addItem(row);
  row->setToolTip(url);
}

}  // namespace

void Kolvanix::queueDownloads(const QString& address, const std::optional<QString>& html,
                              const std::shared_ptr<SteamMod>& mod, const DownloadPairs& override) {
  // Without pairs, an address that isn't a Workshop item ends the call silently, before any
  // warning.
  if (override.empty() && !steamcmd::isWorkshopItemAddress(address, webAddresses::communityRoot()))
    return;
  try {
    std::shared_ptr<SteamMod> record = mod;
    // The lambda fills a local by reference, so the work must be finished before `record` is read
    // below.
    if (!record && override.empty()) {
      // A page read from the web keeps the window painting meanwhile.
      worker::runAndWait([&] { record = std::make_shared<SteamMod>(address, html); });
    }
    // The order of the test matters: with pairs and no mod, `record` is still null, and only the
    // short circuit keeps it from being dereferenced. The later branches run without pairs, when
    // it has been set.
    if (!override.empty() || record->isCollection) {
      const SteamCollection collection(
          SteamCollection::Window{prompter(), [this] { return ignoreDateStampsBox->isChecked(); }},
          address, html,
          override.empty() ? std::nullopt
                           : std::optional<std::vector<SteamCollection::ItemPair>>(override));
      // Rows are added one by one, so an entry repeated within the collection finds its first copy
      // already listed.
      for (const SteamCollection::Item& item : collection.mods) {
        const Entry entry = entryOf(item);
        if (entry.broken)
          downloadTabNotAdded.append(entry.url);
        else if (!listed(modsDownloadList, entry.url))
          appendRow(modsDownloadList, entry.name, entry.record, entry.url);
      }
    } else if (!record->steam_name) {
      // A page without a title gives no row text: reported like an unreadable entry.
      downloadTabNotAdded.append(address);
    } else if (!listed(modsDownloadList, record->url)) {
      appendRow(modsDownloadList, *record->steam_name, record, address);
    }
  } catch (const std::exception& e) {
    klog::error(QStringLiteral("Could not read %1 for the download list: %2")
                    .arg(address, QString::fromUtf8(e.what())));
    // Rows added before the failure stay in the list; only the address of the whole request is
    // reported.
    downloadTabNotAdded.append(address);
  }
  if (!downloadTabNotAdded.isEmpty()) {
    warning(QStringLiteral("warning"), QStringLiteral("Some mods were not checked"),
            QStringLiteral("There were issues when checking some of the mods"),
            QStringLiteral("Next mods were not checked and will not be added to download list:"
                           "\n\n") +
                downloadTabNotAdded.join(QLatin1Char('\n')));
    downloadTabNotAdded.clear();
  }
  modsDownloadList->scrollToBottom();
}

void Kolvanix::changeUrlVisibility() {
  if (urlBttn->isChecked()) {
    urlBar->show();
    urlBar->setFocus();
    // With the text selected, typing replaces the old address at once.
    urlBar->selectAll();
  } else {
    urlBar->hide();
  }
  addToDownloadListBttn->adjustSize();
}

void Kolvanix::openUrlInWeb() {
  const QString host = webAddresses::communityHost();
  // No value means the text was refused. The field keeps it, so it can be corrected after the
  // warning.
  const std::optional<QString> address = steamcmd::typedAddress(urlBar->text(), host);
  if (!address) {
    warning(QStringLiteral("warning"), QStringLiteral("Wrong site"),
            QStringLiteral("You should open links only on ") + host +
                QStringLiteral(". Do not open other sites, that is not safe! "));
    return;
  }
  if (browser) browser->load(QUrl(*address));
}

void Kolvanix::addButton() {
  // Each script in a function of its own: no page global is touched, and one that
  // finds nothing to change fails alone.
  if (!browser) return;
  browser->runJavaScript(QStringLiteral(
      "(function () {\n"
      "  var collection = document.getElementsByClassName('subscribeCollection')[0];\n"
      "  collection.removeChild(collection.lastChild.previousSibling);\n"
      "})();"));
  // A link with this target asks for a new window; without it the page opens in the same view.
  browser->runJavaScript(QStringLiteral(
      "(function () {\n"
      "  for (var i = 0; i < document.links.length; i++) {\n"
      "    if (document.links[i].target == '_blank') document.links[i].removeAttribute('target');\n"
      "  }\n"
      "})();"));
  // The link calls `backend.addMod()`, so the page must know a `backend` object by the time of the
  // click. Each run appends another link, so one run per loaded page is enough.
  browser->runJavaScript(QStringLiteral(
      "(function () {\n"
      "  var holder = document.getElementById('SubscribeItemBtn').parentElement;\n"
      "  holder.innerHTML = holder.innerHTML + '"
      "<a onclick=\"backend.addMod();\" id=\"DownloadWithSteamCMDItemBttn\" "
      "class=\"btn_green_white_innerfade btn_border_2px btn_medium \">"
      "<span class=\"subscribeText\"><div id=\"DownloadItemOptionAdd\" "
      "class=\"subscribeOption subscribe selected\">Download with SteamCMD</div></span></a>';\n"
      "})();"));
}

void Kolvanix::logAnalyzer() {
  // show() returns at once, so the member keeps the dialog alive. Calling this again destroys the
  // previous dialog, even if it is still open.
  logDialog = std::make_unique<LogAnalyzerDialog>(this);
  logDialog->show();
}

// Follows the current row, not the selection; an empty list has none, and nothing is loaded.
void Kolvanix::openUrlInWebEngine(QListWidget* source, QEvent*) {
  const QListWidgetItem* row = source->currentItem();
  if (row && browser) browser->load(QUrl(row->toolTip()));
}

void Kolvanix::clearModsFromDownloadList(QListWidget* source, QEvent*) {
  // takeItem hands the row over to the caller, hence the delete. selectedItems returns a list of
  // its own, so removal doesn't disturb the loop, and each row number is looked up afresh because
  // removals shift them.
  for (QListWidgetItem* row : source->selectedItems())
    delete modsDownloadList->takeItem(modsDownloadList->row(row));
}
