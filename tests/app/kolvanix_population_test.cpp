/*
 * Exercises the filling of the two mod lists and the work that a fill starts: rows and colours,
 * the saved list, folder watchers, the mod database, the game version check, the date scan and the
 * progress bar. A Machine prepares folders, settings and a local web server; a PopulationWindow
 * built on it fills its lists once in the constructor and again on each populate call, recording
 * the steps it takes. Version checks and date scans run on threads and answer through the event
 * loop, so tests settle or wait before reading. Semaphores and delayed replies force the order in
 * which overlapping workers finish.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QListWidget>
#include <QProgressBar>
#include <QSemaphore>
#include <QSignalSpy>
#include <QSplitter>
#include <QStatusBar>
#include <QTest>
#include <QTextDocument>
#include <QThread>
#include <QTimeLine>
#include <QTreeWidget>
#include <atomic>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "app/itemHelpers.h"
#include "rmods/mod.h"
#include "settings/settings.h"
#include "setup/modsManager.h"
#include "support/http_server.h"
#include "support/kolvanix_window.h"
#include "support/mod_folder.h"
#include "support/qt_wait.h"
#include "ui_design.h"
#include "utils/files/fileSystemWatcher.h"
#include "utils/mods/updateLog.h"
#include "utils/web/deployment.h"
#include "widgets/customQLineEdit.h"
#include "widgets/customQPushButton.h"
#include "widgets/themeColors.h"

inline void PrintTo(const QString& text, std::ostream* out) {
  *out << '"' << text.toStdString() << '"';
}

using testsupport::HttpReply;
using testsupport::ModFolderBuilder;
using testsupport::WindowMachine;

namespace {

// The same paths serve to route the replies and to count the requests, so a test can also prove
// that a source was not asked.
const QByteArray kGogPath = "/products/1094900565/os/windows/builds";
const QByteArray kWikiPath = "/wiki/Version/Current_version";
const QByteArray kNewsPath = "/ISteamNews/GetNewsForApp/v0002/";

// The reply carries " rev1" behind the version, while the field is expected to show the bare
// number: "1.5.4104 rev1" becomes "GOG: 1.5.4104". A delay lets a later check overtake this one.
HttpReply gogAnswer(const QByteArray& version, int delayMs = 0) {
  HttpReply reply = HttpReply::json(R"({"items":[{"version_name":")" + version + R"( rev1"}]})");
  reply.delayMs = delayMs;
  return reply;
}
// The version stands both in the link's title and in its text, so "Beta" gives a page with the
// usual link but no number in it.
HttpReply wikiAnswer(const QByteArray& version) {
  return HttpReply::html(R"(<a title="Version/)" + version + R"(">)" + version + "</a>");
}
HttpReply newsAnswer(const QByteArray& version) {
  return HttpReply::json(R"({"appnews":{"newsitems":[{"title":"Update )" + version +
                         R"(","feed_type":1}]}})");
}

// A player's machine: game, configuration, Steam Workshop and local mods folders
// in the settings, and a loopback server standing in for the version sources
// (each fails until routed).
struct Machine {
  // The order of these members matters. The folders are made through the window machine's
  // directory, and the redirect needs the address of a server that already exists. Destruction
  // runs backwards, so the redirect ends before its server does.
  WindowMachine window;
  testsupport::HttpServer server;
  testsupport::ScopedWebRedirect redirect{server.baseUrl()};
  QString game = window.dir.makeDir(QStringLiteral("game"));
  QString config = window.dir.makeDir(QStringLiteral("config"));
  QString workshop = window.dir.makeDir(QStringLiteral("steamapps/workshop/content/294100"));
  QString local = window.dir.makeDir(QStringLiteral("local"));

  // The folders must be in the settings before a PopulationWindow is built, because the window's
  // constructor already reads the mods and fills the lists.
  Machine() {
    setFolder(QStringLiteral("Game folder"), game);
    setFolder(QStringLiteral("Config folder"), config);
    setFolder(QStringLiteral("Steam mods"), workshop);
    setFolder(QStringLiteral("Local mods"), local);
  }
  void setFolder(const QString& key, const QString& value) const { save("Folders", key, value); }
  void save(const QString& section, const QString& key, const QString& value) const {
    // A settings manager made for this one write, on the same environment as the window's. Colours
    // and folders saved this way before the window exists are what it finds at its start.
    SettingsManager(window.services().environment).saveSettings(section, key, value);
  }
  // The line break is part of the file only: the version field is expected to show the text
  // without it.
  void gameVersion(const QByteArray& text) const {
    window.dir.writeFile(QStringLiteral("game/Version.txt"), text + "\n");
  }
  // The active list by package identifier; `version` null leaves out the element.
  void activeList(const QStringList& packageIds, const QByteArray& version = "1.4") const {
    QByteArray text = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<ModsConfigData>";
    // Null and empty differ here: a null version leaves the element out, an empty one would write
    // an empty element. With no Version.txt either, the game has no version at all.
    if (!version.isNull()) text += "<version>" + version + "</version>";
    text += "<activeMods>";
    for (const QString& id : packageIds) text += "<li>" + id.toUtf8() + "</li>";
    window.dir.writeFile(QStringLiteral("config/ModsConfig.xml"),
                         text + "</activeMods></ModsConfigData>");
  }
  // By default the mod supports 1.4, the version most tests give the game, so its row stays plain.
  // The returned folder path is also the key under which a row colour is saved.
  QString localMod(const QString& folder, const QString& name, const QString& packageId,
                   const QStringList& versions = {QStringLiteral("1.4")}) const {
    return ModFolderBuilder(local, folder)
        .name(name)
        .packageId(packageId)
        .supportedVersions(versions)
        .build();
  }
  // A later call replaces the replies of an earlier one, so a test can change what the sources say
  // between two checks of the same window.
  void versionSources(const HttpReply& gog, const HttpReply& wiki, const HttpReply& news) {
    server.route(kGogPath, gog);
    server.route(kWikiPath, wiki);
    server.route(kNewsPath, news);
  }
};

// The main window with the real population; the operations of other areas that
// a run calls are recorded, and the set-up check answers as a test asks. The
// constructor's own run still calls the window's bodies (no override is active
// while it is built).
class PopulationWindow : public Kolvanix {
 public:
  explicit PopulationWindow(const Machine& machine) : PopulationWindow(machine.window.services()) {}
  // With services of the machine's that a test has changed.
  explicit PopulationWindow(KolvanixServices services)
      : Kolvanix(qApp, false, std::move(services)) {
    // Connected after the base constructor has returned, so what the first run emits directly is
    // not recorded. Answers that arrive later through the event loop are, even when the first run
    // asked for them.
    connect(this, &Kolvanix::listOutChanged, this, [this] { calls.append("listOutChanged"); });
    connect(this, &Kolvanix::modUpdateLogRefresh, this,
            [this](const QVariantList& rows) { reports.append(rows); });
  }
  // The workers have to end here and not in the base destructor: a running date scan calls the
  // override below, which uses this class's counter, flags and semaphore, and those are gone once
  // this destructor is done.
  ~PopulationWindow() override { stopWorkers(); }

  void info(const QString& config_path = QString()) override {
    // The flag is read before the base method runs, so the entry tells the state in which the run
    // called info.
    calls.append(firstStart ? "info first start" : "info");
    Kolvanix::info(config_path);
  }
  void readDbVersion() override {
    calls.append("readDbVersion");
    Kolvanix::readDbVersion();
  }
  SetupReport setupCheck() override {
    calls.append("setupCheck");
    // The real check is left out on purpose: the answer is "OK" unless a test sets another,
    // whatever folders the machine has, and the other three texts stay empty.
    return {.ok = setupAnswer, .game = {}, .config = {}, .mods = {}};
  }
  void toggleTopHiddenButtons() override { calls.append("toggleTopHiddenButtons"); }
  // Runs on the scan's thread, hence the atomic counter. The number is copied first, so a scan
  // that is held back still reports its own number after later ones have counted on. Only number 1
  // waits on the semaphore. Unless realScan is set, the rows handed back are just that number and
  // the names received, which tells a test which scan reported and on which mods.
  updateLog::ScanResult checkModDates(const std::vector<updateLog::ModValues>& mods) override {
    const int scan = ++scans;
    if (scan == 1 && holdFirstScan) holdFirstScan->acquire();
    if (realScan) return Kolvanix::checkModDates(mods);
    QStringList names;
    for (const auto& mod : mods) names.append(mod.name);
    return {{scan, names}, {}};
  }

  // The text of every row of `list`.
  static QStringList names(const QTreeWidget* list) {
    QStringList texts;
    for (int row = 0; row < list->topLevelItemCount(); ++row)
      texts.append(list->topLevelItem(row)->text(0));
    return texts;
  }
  // Gives the record of the first row with this name, so for names that occur twice it cannot
  // reach the second. Null means that no row has the name.
  std::shared_ptr<Mod> record(QTreeWidget* list, const QString& name) const {
    for (QTreeWidgetItem* item : getQTreeItems({list}))
      if (item->text(0) == name) return rowRecordAs<Mod>(getQUserRoleData(item));
    return nullptr;
  }
  QTreeWidgetItem* row(QTreeWidget* list, const QString& name) const {
    for (QTreeWidgetItem* item : getQTreeItems({list}))
      if (item->text(0) == name) return item;
    return nullptr;
  }
  // Starts a check as a run does, and hands its answer to the field.
  void runCheck() {
    // Waiting blocks the window's own thread, so the answer of the finished check is still queued
    // afterwards; sendPostedEvents delivers it. Without that last step the field would show the
    // state before the check.
    info();
    gameVersionThread->wait();
    QCoreApplication::sendPostedEvents(this);
  }
  bool pulsing() const { return gv->timeLine->state() == QTimeLine::Running; }

  // Filled in call order, with the emitted listOutChanged among the method names, so tests can
  // compare both counts and sequence.
  QStringList calls;
  QList<QVariantList> reports;
  QString setupAnswer = QStringLiteral("OK");
  std::atomic<int> scans{0};
  // Belongs to the test, which declares it before the window so that it outlives the scan waiting
  // on it.
  QSemaphore* holdFirstScan = nullptr;
  bool realScan = false;
};

// Waits for the first run's version check and its answer.
void settle(PopulationWindow& window) {
  // Either thread may be absent, for instance when there is no game version to check. The queued
  // answers are delivered last, once both workers have ended.
  if (window.gameVersionThread) window.gameVersionThread->wait();
  if (window.thread2) window.thread2->wait();
  QCoreApplication::sendPostedEvents(&window);
}

TEST(PopulationRows, shouldFollowTheRowPayloadAndOrder) {
  Machine machine;
  machine.gameVersion("1.4.3901 rev273");
  // One matching version is enough: alpha supports 1.3 and 1.4 and stays plain, while Zeta below,
  // with 1.2 and 1.3, turns red.
  machine.localMod("m1", "alpha", "a.alpha", {"1.3", "1.4"});
  machine.localMod("m2", "Zeta", "a.zeta", {"1.2", "1.3"});
  machine.localMod("m3", "Same", "a.same.first");
  machine.localMod("m4", "Same", "a.same.second");
  // U+1D49C (outside the BMP, a surrogate pair) against U+FF21 (full-width A):
  // by code points the full-width letter comes first, by UTF-16 units it would not.
  machine.localMod("m5", QString::fromUcs4(U"\U0001D49C"), "a.script");
  machine.localMod("m6", QString::fromUcs4(U"\uFF21"), "a.fullwidth");
  machine.localMod("m7", "<b>x</b>", "a.markup");
  ModFolderBuilder(machine.local, "m8").withoutAbout().build();
  const QString coloured = machine.localMod("m9", "Coloured", "a.coloured");
  const QString otherCase = machine.localMod("m10", "Other case", "a.othercase");
  // The one mod outside the local folder: its record must carry the steam flag, and its row no
  // icon, whereas local rows show one.
  ModFolderBuilder(machine.workshop, "123456")
      .name("Workshop")
      .packageId("w.workshop")
      .supportedVersions({"1.4"})
      .build();
  // Supports only 1.0 and is still not red, because it is official. The active list names it in
  // lower case, so the lookup of package identifiers has to ignore case.
  ModFolderBuilder(machine.local, "core")
      .name("Core")
      .packageId("Ludeon.RimWorld")
      .supportedVersions({"1.0"})
      .build();
  machine.activeList({"ludeon.rimworld", "w.workshop", "a.zeta"});
  machine.save("Colors", coloured, "#123456");
  // Saved under the path in capitals, so a lookup that ignored case would colour this row.
  machine.save("Colors", otherCase.toUpper(), "#654321");

  PopulationWindow window(machine);
  settle(window);

  const ModsManager& manager = *window.rimworld;
  // The order in which a folder lists its entries is not fixed. The test therefore asks the
  // manager which of the two "Same" mods it read first and expects the rows in that order, as
  // equal names must not swap.
  const auto scanIndex = [&](const QString& packageId) {
    for (size_t i = 0; i < manager.mods.size(); ++i)
      if (manager.mods[i]->packageId == packageId) return int(i);
    return -1;
  };
  const bool firstSameFirst = scanIndex("a.same.first") < scanIndex("a.same.second");
  // Code point order puts capitals before small letters, so UNKNOWN precedes alpha, and "<" comes
  // before both. Of the last two, U+FF21 is less than U+1D49C, though the latter's first UTF-16
  // unit, D835, is less than FF21.
  const QStringList expectedIn = {"<b>x</b>",
                                  "Coloured",
                                  "Other case",
                                  "Same",
                                  "Same",
                                  "UNKNOWN",
                                  "alpha",
                                  QString::fromUcs4(U"\uFF21"),
                                  QString::fromUcs4(U"\U0001D49C")};
  EXPECT_EQ(PopulationWindow::names(window.listIn), expectedIn);
  const auto sameRows = [&] {
    QStringList ids;
    for (QTreeWidgetItem* item : getQTreeItems({window.listIn}))
      if (item->text(0) == "Same") ids.append(rowRecordAs<Mod>(getQUserRoleData(item))->packageId);
    return ids;
  }();
  EXPECT_EQ(sameRows, firstSameFirst ? QStringList({"a.same.first", "a.same.second"})
                                     : QStringList({"a.same.second", "a.same.first"}));
  EXPECT_EQ(PopulationWindow::names(window.listOut), QStringList({"Core", "Workshop", "Zeta"}));

  // Red rows: not made for 1.4 and not official.
  for (QTreeWidget* list : {window.listIn, window.listOut}) {
    for (QTreeWidgetItem* item : getQTreeItems({list})) {
      const auto mod = rowRecordAs<Mod>(getQUserRoleData(item));
      ASSERT_NE(mod, nullptr);
      const bool red = item->text(0) == "Zeta" || item->text(0) == "UNKNOWN";
      EXPECT_EQ(item->foreground(0).color() == themeColors::toneColor(themeColors::Tone::Bad), red)
          << item->text(0).toStdString();
      EXPECT_EQ(mod->textColored, red) << item->text(0).toStdString();
      // The record itself, as the manager holds it.
      const auto& held = list == window.listIn ? manager.mods : manager.config;
      // Finds the shared pointer itself, so a row holding an equal copy of the record would fail.
      // What a later step writes to the manager's record is thus seen through the row too.
      EXPECT_NE(std::find(held.begin(), held.end(), mod), held.end());
      // Rows can be dragged, but nothing can be dropped onto one, since the drop flag is absent.
      EXPECT_EQ(item->flags(), Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsDragEnabled);
      EXPECT_EQ(item->icon(0).isNull(), mod->steam) << item->text(0).toStdString();
      // The tooltip is rich text, so it is rendered first and the visible text compared. A name
      // such as "<b>x</b>" would lose its tags here if it had not been escaped.
      QTextDocument tip;
      tip.setHtml(item->toolTip(0));
      EXPECT_EQ(tip.toPlainText(), mod->displayText());
    }
  }
  EXPECT_TRUE(window.record(window.listOut, "Workshop")->steam);
  EXPECT_EQ(window.row(window.listIn, "alpha")->icon(0).pixmap(16, 16).toImage(),
            QIcon(resource_path("images/L.png")).pixmap(16, 16).toImage());
  // The markup shows as written.
  QTextDocument markup;
  markup.setHtml(window.row(window.listIn, "<b>x</b>")->toolTip(0));
  EXPECT_TRUE(markup.toPlainText().startsWith("Mod: <b>x</b>\n"));

  // Colours: only under the exact path.
  EXPECT_EQ(window.row(window.listIn, "Coloured")->background(0).color(), QColor("#123456"));
  EXPECT_TRUE(window.record(window.listIn, "Coloured")->backColored);
  // No brush at all, which differs from a brush in the default colour.
  EXPECT_EQ(window.row(window.listIn, "Other case")->background(0).style(), Qt::NoBrush);
  EXPECT_FALSE(window.record(window.listIn, "Other case")->backColored);

  // The fill hides the issue column; the checks that follow show it again on the
  // active list when a row has an issue.
  EXPECT_TRUE(window.listIn->isColumnHidden(1));
  EXPECT_EQ(window.listOut->isColumnHidden(1), window.issuesFrame->isHidden());
  for (QTreeWidget* list : {window.listIn, window.listOut})
    EXPECT_EQ(list->iconSize(), QSize(16, 16));
  EXPECT_FALSE(window.listOut->header()->stretchLastSection());
  EXPECT_EQ(window.listOut->header()->sectionResizeMode(0), QHeaderView::Stretch);
  EXPECT_EQ(window.listOut->header()->sectionResizeMode(1), QHeaderView::Fixed);
}

TEST(PopulationRows, redRuleShouldReadTheFirstThreeCharactersOfTheVersionField) {
  struct Case {
    const char* name;
    QByteArray versionFile;  // null: none
    QByteArray listVersion;  // null: no element
    QString field;
    QStringList red;
  };
  // The expected reds are those of a text search. "1.4.3901 rev1" gives "1.4", which Old lacks.
  // The field "1" occurs in Old's "1.2", so only UNKNOWN, without versions, is red. Empty text is
  // found anywhere, so nothing is red. Core has only 0.9 and stays plain throughout as official.
  const Case cases[] = {
      {"version file", "1.4.3901 rev1", "1.4", "1.4.3901 rev1", {"Old", "UNKNOWN"}},
      {"short field", QByteArray(), "1", "1", {"UNKNOWN"}},
      {"empty field", QByteArray(), QByteArray(), "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Machine machine;
    if (!c.versionFile.isNull()) machine.gameVersion(c.versionFile);
    machine.localMod("m1", "Both", "a.both", {"1.3", "1.4"});
    machine.localMod("m2", "Old", "a.old", {"1.2", "1.3"});
    ModFolderBuilder(machine.local, "m3").withoutAbout().build();
    ModFolderBuilder(machine.local, "core")
        .name("Core")
        .packageId("ludeon.rimworld")
        .supportedVersions({"0.9"})
        .build();
    // Without a Version.txt the version comes from this list, which is how the field gets its "1"
    // in the second case.
    machine.activeList({}, c.listVersion);
    PopulationWindow window(machine);
    settle(window);
    EXPECT_EQ(window.gv->text(), c.field);
    QStringList red;
    for (QTreeWidgetItem* item : getQTreeItems({window.listIn}))
      if (item->foreground(0).color() == themeColors::toneColor(themeColors::Tone::Bad))
        red.append(item->text(0));
    EXPECT_EQ(red, c.red);
  }
}

// At a program start the web checks leave the processors to the window until its
// lists are on screen; a window built otherwise checks at once (above).
TEST(PopulationRuns, theStartsChecksShouldWaitForTheListsFirstPaint) {
  Machine machine;
  machine.gameVersion("1.4.3901 rev1");
  machine.localMod("m1", "A", "a.a");
  machine.activeList({"a.a"});
  // Built from the deployment settings, so the counted path stays the one that the window
  // requests.
  const QByteArray releases = "/repos/" + deployment::releasesRepoOwner().toUtf8() + "/" +
                              deployment::releasesRepoName().toUtf8() + "/releases";
  KolvanixServices services = machine.window.services();
  services.checksAfterFirstPaint = true;
  PopulationWindow window(std::move(services));
  // The event loop runs during this wait, so a check that did not hold back would have the time to
  // send its request and be counted.
  QTest::qWait(300);
  EXPECT_EQ(machine.server.requestCount(kGogPath), 0);
  EXPECT_EQ(machine.server.requestCount(releases), 0);
  window.show();
  EXPECT_TRUE(testsupport::waitUntil([&] { return machine.server.requestCount(kGogPath) == 1; }));
  EXPECT_TRUE(testsupport::waitUntil([&] { return machine.server.requestCount(releases) == 1; }));
  settle(window);
  EXPECT_EQ(machine.server.requestCount(kNewsPath), 1);
}

TEST(PopulationRuns, firstRunShouldWorkOnWhatTheConstructorRead) {
  Machine machine;
  machine.gameVersion("1.4.3901 rev1");
  machine.localMod("m1", "A", "a.a");
  machine.activeList({"a.a"});
  PopulationWindow window(machine);
  // The constructor also starts a version check and a date scan; both have to end before the rows
  // and request counts are read.
  settle(window);
  // No rescan: the rows hold the records that the constructor's manager read.
  EXPECT_EQ(window.record(window.listOut, "A"), window.configOnStart.at(0));
  // The watchers are the constructor's last step's, one per mod folder, made
  // after the first run.
  QStringList watched;
  for (const auto& observer : window.watchdog) watched.append(observer->path);
  // Sorted on both sides, as the order of the watchers is not part of what is checked.
  watched.sort();
  QStringList folders = {machine.workshop, machine.local};
  folders.sort();
  EXPECT_EQ(watched, folders);
  EXPECT_FALSE(window.firstStart);
  // info ran with firstStart already false: the first check asked every source.
  EXPECT_EQ(machine.server.requestCount(kGogPath), 1);
  EXPECT_EQ(machine.server.requestCount(kNewsPath), 1);
  // The saved list holds folder paths, not names or package identifiers.
  EXPECT_EQ(window.currentModList, QStringList({window.record(window.listOut, "A")->path}));
  EXPECT_EQ(machine.window.prompter->busyRecords().size(), 1u);
  EXPECT_EQ(machine.window.prompter->busyRecords()[0]->title, "Please wait");
  EXPECT_EQ(machine.window.prompter->busyRecords()[0]->label, "Populating mods...");
  EXPECT_FALSE(machine.window.prompter->busyRecords()[0]->open);
  // The first run is silent; only a run started by the refresh button announces itself in the
  // status bar.
  EXPECT_TRUE(machine.window.prompter->statuses.empty());
}

TEST(PopulationRuns, laterRunsShouldRescanRestartWatchersAndKeepOrResetTheSavedList) {
  Machine machine;
  machine.gameVersion("1.4.3901 rev1");
  machine.localMod("m1", "A", "a.a");
  machine.localMod("m2", "B", "b.b");
  machine.activeList({"a.a"});
  PopulationWindow window(machine);
  settle(window);
  // No row is announced while the lists are filled: the handlers run once, after
  // it (the flags and colours that follow the fill may signal).
  int rowSignals = 0;
  for (QTreeWidget* list :
       {static_cast<QTreeWidget*>(window.listIn), static_cast<QTreeWidget*>(window.listOut)}) {
    QObject::connect(list->model(), &QAbstractItemModel::rowsInserted, [&] { ++rowSignals; });
  }
  // Taken from the first run and expected as the saved list in each step below, also while another
  // list is on show.
  const QString pathA = window.record(window.listOut, "A")->path;
  const QString listB = machine.window.dir.writeFile(
      "lists/b.xml",
      "<ModsConfigData><version>1.4</version><activeMods><li>b.b</li></activeMods>"
      "</ModsConfigData>");
  const QString textEmpty =
      "<ModsConfigData><version>1.4</version><activeMods></activeMods></ModsConfigData>";

  struct Step {
    const char* name;
    QString path, config_path, string;
    QStringList active;
    QStringList saved;
  };
  // A run with a list file or text shows that list but leaves the saved one alone, even when the
  // text has no mods. The last step has no arguments, so it reads the player's ModsConfig.xml
  // again and A returns.
  const Step steps[] = {
      {"list file", listB, {}, {}, {"B"}, {pathA}},
      {"list text", {}, {}, textEmpty, {}, {pathA}},
      {"pack configuration", listB, machine.config, {}, {"B"}, {pathA}},
      {"no arguments", {}, {}, {}, {"A"}, {pathA}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    window.calls.clear();
    const auto before = window.rimworld->config;
    window.populate(step.path, step.config_path, step.string);
    EXPECT_EQ(PopulationWindow::names(window.listOut), step.active);
    EXPECT_EQ(window.currentModList, step.saved);
    EXPECT_EQ(window.calls.count("listOutChanged"), 1);
    EXPECT_EQ(window.calls.count("readDbVersion"), 1);
    EXPECT_EQ(window.calls.indexOf("readDbVersion"), 0);  // before the checks and info
  }
  // Covers the four steps together: had the rows gone in while the model was signalling, each step
  // with an active mod would have counted at least one.
  EXPECT_EQ(rowSignals, 0);
  // An empty active list from a run without arguments empties the saved list.
  machine.activeList({});
  window.populate();
  EXPECT_TRUE(window.currentModList.isEmpty());

  // New watchers over the fields as they are when the run starts (a changed
  // folder has its field set before the run).
  const QString moved = machine.window.dir.makeDir("local2");
  // Only the field changes, while the settings keep the old folder. The watchers on the moved
  // folder therefore prove that they are made from the fields, before info writes the stored path
  // back.
  window.lm->setText(moved);
  window.populate();
  QStringList watched;
  for (const auto& observer : window.watchdog) watched.append(observer->path);
  watched.sort();
  QStringList expected = {machine.workshop, moved};
  expected.sort();
  EXPECT_EQ(watched, expected);
  EXPECT_EQ(window.lm->text(), machine.local);  // info shows the settings again
  settle(window);
}

TEST(PopulationRuns, refreshButtonAndBadSetUpShouldEndTheRun) {
  Machine machine;
  machine.gameVersion("1.4.3901 rev1");
  PopulationWindow window(machine);
  settle(window);
  window.populate();
  EXPECT_TRUE(machine.window.prompter->statuses.empty());
  // Set by hand, so that the end of the flashing after the click is the work of the refresh.
  window.restartBttn->flashingOn();
  window.restartBttn->click();
  EXPECT_EQ(machine.window.prompter->statuses,
            std::vector<QString>({"[OK] Program restarted, mod lists updated!"}));
  EXPECT_FALSE(window.restartBttn->flashing);

  window.calls.clear();
  window.setupAnswer = "BAD";
  // Shown first, so that finding it hidden at the end is due to the run.
  window.hiddenButtonsFrame->show();
  window.populate();
  const qsizetype changed = window.calls.indexOf("listOutChanged");
  ASSERT_GE(changed, 0);
  // The comparison takes everything from listOutChanged onwards, so a further recorded step after
  // the failed check would break it. With a bad set-up the run ends by opening the path fields.
  EXPECT_EQ(window.calls.mid(changed),
            QStringList({"listOutChanged", "setupCheck", "toggleTopHiddenButtons"}));
  EXPECT_TRUE(window.hiddenButtonsFrame->isHidden());
  settle(window);
}

TEST(PopulationDatabase, shouldKeepTheGreatestCopyAndAddItsDependenciesToTheRows) {
  Machine machine;
  machine.gameVersion("1.4.3901 rev1");
  ModFolderBuilder(machine.workshop, "111").name("Needs").packageId("n.needs").build();
  // Three kinds of dependency: 222 is resolved through its own database entry, 1149640 has none
  // and must still become the identifier of an official expansion, and 111 is the mod itself,
  // which must not depend on itself.
  const QByteArray copy = R"({"version": 3, "database": {
      "111": {"packageId": "n.needs", "dependencies": ["222", "1149640", "111"]},
      "222": {"packageId": "Some.Library", "dependencies": []}}})";
  machine.window.dir.writeFile("work/database/db.json", copy);
  PopulationWindow window(machine);
  settle(window);
  EXPECT_EQ(window.db_version, 3);
  ASSERT_EQ(window.db->size(), 2u);
  const auto needs = window.record(window.listIn, "Needs");
  ASSERT_NE(needs, nullptr);
  EXPECT_TRUE(needs->dependOn.contains("Some.Library"));
  EXPECT_TRUE(needs->dependOn.contains("ludeon.rimworld.royalty"));
  EXPECT_FALSE(needs->dependOn.contains("n.needs"));

  // A greater copy in the local mods folder wins; none readable keeps the last.
  const db_utils::ModDatabasePtr held = window.db;
  // The version is text here and a number in the first copy, so the comparison has to accept both.
  // Its empty database replaces the two entries, which shows that the copies are not merged.
  machine.window.dir.writeFile("local/4061529837/db/db.json",
                               R"({"version": "4", "database": {}})");
  window.populate();
  EXPECT_EQ(window.db_version, 4);
  EXPECT_TRUE(window.db->empty());
  QFile::remove(machine.window.dir.filePath("local/4061529837/db/db.json"));
  QFile::remove(machine.window.dir.filePath("work/database/db.json"));
  // With both copies gone the run has no version to show, but the window keeps the same database
  // object, so the rows can still be given their dependencies.
  const db_utils::ModDatabasePtr last = window.db;
  window.populate();
  EXPECT_TRUE(window.db_version.is_null());
  EXPECT_EQ(window.db, last);
  settle(window);
}

TEST(PopulationDatabase, noReadableCopyAtStartShouldLeaveAnEmptyDatabase) {
  Machine machine;
  ModFolderBuilder(machine.workshop, "111").name("Needs").packageId("n.needs").build();
  PopulationWindow window(machine);
  settle(window);
  // The pointer is set even when no copy could be read, so code that uses the database finds an
  // empty one in place of null.
  ASSERT_NE(window.db, nullptr);
  EXPECT_TRUE(window.db->empty());
  EXPECT_TRUE(window.db_version.is_null());
  EXPECT_TRUE(window.record(window.listIn, "Needs")->dependOn.isEmpty());
}

// ---- Game version check ----------------------------------------------------

TEST(GameVersionCheck, fieldShouldShowTheVerdictOfTheThreeSources) {
  struct Case {
    const char* name;
    QByteArray versionFile;                    // null: no version at all
    std::optional<HttpReply> gog, wiki, news;  // null: the source fails
    QString field;
    bool outdated;
  };
  // The tail that the field gets behind the player's own version when all three sources name a
  // higher one.
  const QString all = " | GOG: 1.5.4104 | Wiki: 1.5.4104 | Steam: 1.5.4104";
  // The field warns when at least one source names a higher version and none names an equal or
  // lower one. A failed source shows as "no data" and has no say; text without a number, such as
  // "Beta", is shown as it came and has none either. One source at 1.4.3901 or 1.3.3389 is enough
  // to leave the field bare.
  const Case cases[] = {
      {"all fail", "1.4.3901 rev1", {}, {}, {}, "1.4.3901 rev1", false},
      {"all higher", "1.4.3901 rev1", gogAnswer("1.5.4104"), wikiAnswer("1.5.4104"),
       newsAnswer("1.5.4104"), "1.4.3901 rev1" + all, true},
      {"one fails",
       "1.4.3901 rev1",
       gogAnswer("1.5.4104"),
       {},
       newsAnswer("1.5.4104"),
       "1.4.3901 rev1 | GOG: 1.5.4104 | Wiki: no data | Steam: 1.5.4104",
       true},
      {"one equal", "1.4.3901 rev1", gogAnswer("1.4.3901"), wikiAnswer("1.5.4104"),
       newsAnswer("1.5.4104"), "1.4.3901 rev1", false},
      {"one lower", "1.4.3901 rev1", gogAnswer("1.5.4104"), wikiAnswer("1.3.3389"),
       newsAnswer("1.5.4104"), "1.4.3901 rev1", false},
      {"no space", "1.4.3901", gogAnswer("1.5.4104"), wikiAnswer("1.5.4104"),
       newsAnswer("1.5.4104"), "1.4.3901" + all, true},
      {"no version answer", "1.4.3901 rev1", gogAnswer("1.5.4104"), wikiAnswer("Beta"),
       newsAnswer("1.5.4104"), "1.4.3901 rev1 | GOG: 1.5.4104 | Wiki: Beta | Steam: 1.5.4104",
       true},
      {"absent version", QByteArray(), gogAnswer("1.5.4104"), wikiAnswer("1.5.4104"),
       newsAnswer("1.5.4104"), "", false},
  };
  const HttpReply failing = HttpReply::html("gone", 404);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Machine machine;
    if (!c.versionFile.isNull()) machine.gameVersion(c.versionFile);
    // For the case without a version the list's own element has to go too, or the window would
    // take 1.4 from it.
    machine.activeList({}, c.versionFile.isNull() ? QByteArray() : QByteArray("1.4"));
    machine.versionSources(c.gog.value_or(failing), c.wiki.value_or(failing),
                           c.news.value_or(failing));
    PopulationWindow window(machine);
    settle(window);
    EXPECT_EQ(window.gv->text(), c.field);
    EXPECT_EQ(window.gameNeedsUpdate.load(), c.outdated);
    EXPECT_EQ(window.pulsing(), c.outdated);
    // The answer is delivered after the constructor, when the recording override is in force, so
    // even the first run's call is counted.
    EXPECT_EQ(window.calls.count("toggleTopHiddenButtons"), c.outdated ? 1 : 0);
    if (c.versionFile.isNull()) {
      // With no version to compare, the sources are not asked at all.
      EXPECT_EQ(machine.server.requestCount(kGogPath), 0);
    }
  }
}

TEST(GameVersionCheck, sameAnswerShouldWarnOnceAndACurrentOneShouldStopThePulse) {
  Machine machine;
  machine.gameVersion("1.4.3901 rev1");
  machine.versionSources(gogAnswer("1.5.4104"), wikiAnswer("1.5.4104"), newsAnswer("1.5.4104"));
  PopulationWindow window(machine);
  settle(window);
  ASSERT_TRUE(window.pulsing());
  EXPECT_EQ(window.calls.count("toggleTopHiddenButtons"), 1);
  // The block opened: the compact row gave way to the path fields.
  EXPECT_TRUE(window.hiddenButtonsFrame->isHidden());

  // The sources answer as before. The warning stays on, but the path fields must not be toggled
  // again, as a second toggle would close what the first one opened.
  window.runCheck();
  EXPECT_EQ(window.calls.count("toggleTopHiddenButtons"), 1);
  EXPECT_TRUE(window.pulsing());

  // The sources now name the player's own version, so the tail leaves the field and the pulse
  // ends; the toggle count must stay at one.
  machine.versionSources(gogAnswer("1.4.3901"), wikiAnswer("1.4.3901"), newsAnswer("1.4.3901"));
  window.runCheck();
  EXPECT_EQ(window.gv->text(), "1.4.3901 rev1");
  EXPECT_FALSE(window.gameNeedsUpdate);
  EXPECT_FALSE(window.pulsing());
  EXPECT_EQ(window.calls.count("toggleTopHiddenButtons"), 1);
}

// ---- Workers -----------------------------------------------------------------

TEST(PopulationWorkers, overlappingChecksShouldAllAnswerInTheOrderTheyWereEmitted) {
  Machine machine;
  machine.gameVersion("1.4.3901 rev1");
  // The first check waits on a slow source; the second one answers at once.
  machine.versionSources(gogAnswer("1.5.2222"), wikiAnswer("1.5.0000"), newsAnswer("1.5.0000"));
  // Replaces the plain reply set just before. The first request gets 1.5.1111 after 1500 ms and
  // the second 1.5.2222 at once, so the check started last answers first.
  machine.server.routeSequence(kGogPath, {gogAnswer("1.5.1111", 1500), gogAnswer("1.5.2222")});
  QStringList texts;
  PopulationWindow window(machine);
  // From "1.4.3901 rev1 | GOG: 1.5.2222 | ..." the piece with index 1 is "GOG: 1.5.2222". Setting
  // an unchanged text emits nothing, so when the second run writes the same bare version no entry
  // is added.
  QObject::connect(window.gv, &QLineEdit::textChanged,
                   [&](const QString& text) { texts.append(text.section(" | ", 1, 1)); });
  window.populate();  // the constructor's check is still waiting
  ASSERT_TRUE(testsupport::waitUntil([&] { return texts.size() == 2; }, 10000));
  // The slow answer still arrives and is shown last: a newer check does not discard the older one,
  // unlike the date scans tested below.
  EXPECT_EQ(texts, QStringList({"GOG: 1.5.2222", "GOG: 1.5.1111"}));
  settle(window);
}

TEST(PopulationWorkers, onlyTheLatestDateScanShouldReport) {
  Machine machine;
  machine.localMod("m1", "A", "a.a");
  machine.localMod("m2", "B", "b.b");
  machine.activeList({"b.b"});
  QSemaphore hold;
  PopulationWindow window(machine);
  settle(window);
  window.reports.clear();
  // Reset after the first run has settled, so that number 1, the one that is held, belongs to the
  // next populate.
  window.scans = 0;
  window.holdFirstScan = &hold;
  window.populate();
  // The first scan must have taken its number and reached the semaphore before the second run
  // starts; otherwise the second could be the one held.
  ASSERT_TRUE(testsupport::waitUntil([&] { return window.scans == 1; }));
  window.populate();
  // thread2 now belongs to the second run. It ends and reports while the first scan is still held,
  // and the pause after the release gives that one the chance to report as well.
  ASSERT_TRUE(window.thread2->wait(5000));
  QTest::qWait(50);
  hold.release();
  QTest::qWait(200);
  ASSERT_EQ(window.reports.size(), 1);
  // The 2 is the number of the scan that reported. The names follow the lists: A from the inactive
  // one, then B from the active one.
  EXPECT_EQ(window.reports[0], (QVariantList{2, QStringList({"A", "B"})}));
  EXPECT_TRUE(window.updatesTree->isColumnHidden(5));
  EXPECT_TRUE(window.updatesTree->isColumnHidden(7));
}

TEST(ModDateScan, onlyTheLatestOfTwoQuickPopulationsHandsOverAndBothWrite) {
  Machine machine;
  machine.localMod("m1", "A", "a.a");
  machine.localMod("m2", "B", "b.b");
  machine.activeList({"b.b"});
  QSemaphore hold;
  PopulationWindow window(machine);
  settle(window);
  const QString store =
      QDir(window.settings->settingsFolder()).filePath(QStringLiteral("modsUpdateLog.dat"));
  window.realScan = true;
  // A real scan first, so the store knows m1 before it is renamed.
  {
    // Lives only in this block, so the report of this preparing scan is not counted by the spy
    // made further down.
    const QSignalSpy first(&window, &Kolvanix::modUpdateLogRefresh);
    window.populate();
    ASSERT_TRUE(testsupport::waitUntil([&] { return first.size() == 1; }));
  }
  window.scans = 0;
  window.holdFirstScan = &hold;
  const QSignalSpy handedOver(&window, &Kolvanix::modUpdateLogRefresh);
  window.populate();
  ASSERT_TRUE(testsupport::waitUntil([&] { return window.scans == 1; }));
  // Renamed while the first scan waits with the old path in its records. Only the second run reads
  // the folder's new name, which is why the two scans later write different rows.
  QDir(machine.local).rename("m1", "m1 renamed");
  window.populate();  // the first scan's thread still runs
  ASSERT_TRUE(window.thread2->wait(5000));
  ASSERT_TRUE(testsupport::waitUntil([&] { return handedOver.size() == 1; }));
  const auto second = updateLog::readStore(store);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->rows().size(), 3u);  // m1 missing, m2, "m1 renamed"
  hold.release();
  // The first scan writes the store too, from the records it was given, but
  // hands nothing over.
  ASSERT_TRUE(testsupport::waitUntil([&] {
    // The store may be read while the scan is writing it; an unreadable state counts as not yet
    // there, and the wait tries again.
    const auto now = updateLog::readStore(store);
    return now && now->rows() != second->rows();
  }));
  QTest::qWait(100);
  EXPECT_EQ(handedOver.size(), 1);
  // The first argument of the one recorded signal: the rows in store order, with the vanished m1
  // first and the renamed folder last.
  const QVariantList rows = handedOver[0][0].toList();
  ASSERT_EQ(rows.size(), 3);
  const updateLog::Row renamed = *updateLog::Row::fromList(rows[2].toList());
  EXPECT_TRUE(renamed.path.endsWith("m1 renamed"));
  EXPECT_FALSE(updateLog::Row::fromList(rows[0].toList())->exists);
  // The dates reached the records of the lists before the hand-over.
  const auto b = window.record(window.listOut, "B");
  ASSERT_TRUE(b);
  EXPECT_TRUE(b->lastModified);
}

TEST(PopulationWorkers, closingShouldNotWaitForASourceThatNeverAnswers) {
  Machine machine;
  machine.gameVersion("1.4.3901 rev1");
  machine.server.route(kGogPath, HttpReply::behaving(HttpReply::Behaviour::NeverAnswer));
  // Long limits, so only the cancellation can end the request soon.
  http::Options options = http::HttpClient::defaultOptions();
  // The request may run for 60 seconds, far above the 2 seconds allowed for the close, so a close
  // that waited for the time limit would fail the test.
  options.totalTimeout = std::chrono::milliseconds(60000);
  testsupport::ScopedHttpOptions longLimits(options);
  QElapsedTimer clock;
  {
    auto window = std::make_unique<PopulationWindow>(machine);
    // The request must have reached the server before the window closes; a check that had not
    // begun would prove nothing about ending one.
    ASSERT_TRUE(testsupport::waitUntil([&] { return machine.server.requestCount(kGogPath) == 1; }));
    window->populate();  // a second check on the same silent source
    QTest::qWait(100);
    // Started last in the block, so the measured time is that of the window's destruction at the
    // closing brace.
    clock.start();
  }
  EXPECT_LT(clock.elapsed(), 2000);
}

TEST(PopulationWorkers, closingShouldStopTheDateScanWhereItIs) {
  Machine machine;
  // One mod of many folders on a slow disk: a whole scan takes seconds.
  constexpr int kFolders = 300;
  ModFolderBuilder big(machine.local, "big");
  big.name("Big").packageId("a.big");
  for (int i = 0; i < kFolders; ++i) big.file(QStringLiteral("F%1/Defs.xml").arg(i), "<Defs/>");
  big.build();
  machine.activeList({"a.big"});
  auto window = std::make_unique<PopulationWindow>(machine);
  settle(*window);
  const QString store =
      QDir(window->settings->settingsFolder()).filePath(QStringLiteral("modsUpdateLog.dat"));
  // Clears away anything stored earlier, so that a file found at the end could only come from the
  // scan that was stopped.
  QFile::remove(store);
  window->realScan = true;
  std::atomic<int> listed{0};
  QSemaphore started;
  // Runs on the scan's thread before each folder is listed, hence the atomic counter. The second
  // call tells the test that the scan is under way, and the pause plays the slow disk.
  window->dateScanHooks.beforeListing = [&](const QString&) {
    if (++listed == 2) started.release();
    QThread::msleep(10);
  };
  window->populate();
  ASSERT_TRUE(started.tryAcquire(1, 10000));
  // Destroys the window in mid-scan. The hook refers to the counter and semaphore of this test, so
  // the scan must have ended by the time this returns.
  window.reset();
  // The folder being listed at the close is the last: nothing is dated or stored.
  EXPECT_LE(listed, 4);
  EXPECT_FALSE(QFile::exists(store));
}

// ---- Progress ----------------------------------------------------------------

// The progress dialog moves through a fill in batches of rows; a refresh's bar
// also counts the records its rescan builds, and ends full.
TEST(PopulationProgress, theBarShouldMoveThroughRecordsAndRows) {
  Machine machine;
  // Chosen to be no multiple of 500: the rows then move the bar at 500 and 1000, and a last,
  // shorter batch has to bring it to 1100.
  constexpr int kMods = 1100;
  for (int i = 0; i < kMods; ++i)
    machine.localMod(QStringLiteral("m%1").arg(i), QStringLiteral("Mod %1").arg(i),
                     QStringLiteral("a.m%1").arg(i));
  machine.activeList({"a.m1", "a.m2"});
  PopulationWindow window(machine);
  settle(window);
  window.populate();
  settle(window);
  std::vector<std::vector<std::pair<int, int>>> runs;
  // Selected by label, so that other busy dialogs of the window would not be taken for fills. Two
  // remain: the constructor's and that of populate.
  for (const auto& record : machine.window.prompter->busyRecords())
    if (record->label == QLatin1String("Populating mods...")) runs.push_back(record->steps);
  ASSERT_EQ(runs.size(), 2u);
  using Steps = std::vector<std::pair<int, int>>;
  // A refresh counts 1100 records and then 1100 rows, 2200 in all. Its row batches therefore end
  // at 1600, 2100 and 2200, where the first fill has 500, 1000 and 1100.
  const struct {
    const char* run;
    Steps steps;
    Steps tail;
  } cases[] = {
      {"first", runs[0], {{500, kMods}, {1000, kMods}, {kMods, kMods}}},
      {"refresh",
       runs[1],
       {{kMods + 500, 2 * kMods}, {kMods + 1000, 2 * kMods}, {2 * kMods, 2 * kMods}}},
  };
  for (const auto& c : cases) {
    // Checked first, because the next line steps back from the end by the length of the tail and
    // would leave the vector if there were fewer steps.
    ASSERT_GE(c.steps.size(), c.tail.size()) << c.run;
    EXPECT_EQ(Steps(c.steps.end() - qsizetype(c.tail.size()), c.steps.end()), c.tail) << c.run;
    // Steps before the tail, such as those for records, are not compared one by one: it is enough
    // that the bar does not move back and that its total stays the same throughout the run.
    for (size_t i = 1; i < c.steps.size(); ++i) {
      EXPECT_LE(c.steps[i - 1].first, c.steps[i].first) << c.run;
      EXPECT_EQ(c.steps[i].second, c.tail.back().second) << c.run;
    }
  }
}

}  // namespace
