/*
 * Tests how user rules older than the community rules are moved out of the user's rules file
 * during a population, and where the community rules are read from. The population tests write
 * input files into a WindowMachine's folder first, because building the window already runs a
 * population. They then compare the files on disk, the rules in memory and the number of
 * populations; a move causes one nested run. The last test calls communityDbInit directly on one
 * window, and its steps build on each other through the stored time stamp.
 */
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QSystemTrayIcon>
#include <QTreeWidget>
#include <memory>

#include "app/itemHelpers.h"
#include "rmods/mod.h"
#include "settings/settings.h"
#include "setup/modsManager.h"
#include "support/kolvanix_window.h"
#include "support/mod_folder.h"
#include "ui_design.h"
#include "utils/json/db_utils.h"

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the global namespace
// beside QString. Inside the anonymous namespace below it would not be picked up for failure
// messages.
inline void PrintTo(const QString& text, std::ostream* out) {
  *out << '"' << text.toStdString() << '"';
}

using db_utils::Json;
using testsupport::WindowMachine;

namespace {

const QString kSettings = QStringLiteral("home/.config/Kolvanix Mod Manager/");
// Built from kSettings during dynamic initialisation, which follows definition order within a
// source file, so kSettings must stay above.
const QString kUserRules = kSettings + "userCreatedRules.json";
const QString kOutdated = kSettings + "outdatedUserCreatedRules.json";
const QString kProgramCopy = QStringLiteral("work/database/vazidirarOduzo.json");

// The "sent" values lie on both sides of the time stamps used below. With 500, the rules sent at
// 499, 400 and 100 move, while those at 501 and 600 stay. The b.beta rule of f.fresh has no "sent"
// and stays whatever the time stamp. e.empty has no rules from the start, which shows whether a
// rewrite drops such records.
const QByteArray kUserRulesIn = R"({
 "a.alpha": {"name": ["Alpha"], "code": ["111"],
   "loadBefore": {"b.beta": {"name": ["Beta", "Béta"], "comment": ["c1"], "sent": 499}},
   "loadAfter": {"c.gamma": {"name": ["Gamma"], "comment": ["c2"], "sent": 501}},
   "loadBottom": {"value": true, "sent": 400}},
 "d.delta": {"name": ["Delta"], "code": [], "loadBefore": {},
   "loadAfter": {"a.alpha": {"name": ["Alpha"], "comment": [], "sent": 100}}},
 "e.empty": {"name": ["Empty"], "code": [], "loadBefore": {}, "loadAfter": {}},
 "f.fresh": {"name": ["Fresh"], "code": ["222"], "loadBefore": {},
   "loadAfter": {"b.beta": {"name": ["Beta"], "comment": ["keep"]}},
   "loadBottom": {"value": false, "sent": 600}}
})";

// For example, community(500) gives a record with "timestamp" 500 and one fixed rule for x.comm,
// so tests differ in the time stamp alone.
QByteArray community(int timestamp) {
  return R"({"timestamp": )" + QByteArray::number(timestamp) +
         R"(, "rules": {"x.comm": {"loadAfter": {"a.alpha": {"name": ["Alpha"]}}}}})";
}

// The bytes both files must hold after a population with time stamp 500.
const QByteArray kOutdatedOut =
    "{\r\n\t\"a.alpha\": {\r\n\t\t\"loadBefore\": {\r\n\t\t\t\"b.beta\": {\r\n\t\t\t\t\"name\": "
    "[\"Beta\", \"B\xc3\xa9ta\"]\r\n\t\t\t}\r\n\t\t},\r\n\t\t\"loadBottom\": {\r\n\t\t\t\"value\": "
    "true\r\n\t\t}\r\n\t},\r\n\t\"d.delta\": {\r\n\t\t\"loadAfter\": {\r\n\t\t\t\"a.alpha\": "
    "{\r\n\t\t\t\t\"name\": [\"Alpha\"]\r\n\t\t\t}\r\n\t\t}\r\n\t}\r\n}";
// What remains at 500: a.alpha keeps an empty "loadBefore" but loses the "loadBottom" key
// altogether, and d.delta and e.empty vanish because no rule is left in them. The comparison is
// byte for byte, so tabs, CRLF line ends and key order count too.
const QByteArray kUserRulesOut =
    "{\r\n\t\"a.alpha\": {\r\n\t\t\"name\": [\"Alpha\"],\r\n\t\t\"code\": "
    "[\"111\"],\r\n\t\t\"loadBefore\": {},\r\n\t\t\"loadAfter\": {\r\n\t\t\t\"c.gamma\": "
    "{\r\n\t\t\t\t\"name\": [\"Gamma\"],\r\n\t\t\t\t\"comment\": [\"c2\"],\r\n\t\t\t\t\"sent\": "
    "501\r\n\t\t\t}\r\n\t\t}\r\n\t},\r\n\t\"f.fresh\": {\r\n\t\t\"name\": "
    "[\"Fresh\"],\r\n\t\t\"code\": "
    "[\"222\"],\r\n\t\t\"loadBefore\": {},\r\n\t\t\"loadAfter\": {\r\n\t\t\t\"b.beta\": "
    "{\r\n\t\t\t\t\"name\": [\"Beta\"],\r\n\t\t\t\t\"comment\": "
    "[\"keep\"]\r\n\t\t\t}\r\n\t\t},\r\n\t\t"
    "\"loadBottom\": {\r\n\t\t\t\"value\": false,\r\n\t\t\t\"sent\": 600\r\n\t\t}\r\n\t}\r\n}";

// Every later fill of the lists is recorded and really run.
class RulesWindow : public testsupport::RecordingWindow {
 public:
  explicit RulesWindow(const WindowMachine& machine) : RecordingWindow(machine) {}
  // Calls Kolvanix::populate directly, bypassing RecordingWindow. While the base constructor runs,
  // virtual calls do not reach this override yet, so a population during construction leaves no
  // "populate" record from here.
  void populate(const QString& path = QString(), const QString& config_path = QString(),
                const QString& string = QString(),
                PopulateCaller caller = PopulateCaller::Program) override {
    record(QStringLiteral("populate"));
    Kolvanix::populate(path, config_path, string, caller);
  }
};

// The fills of the lists so far, each with its busy indicator.
int populations(const WindowMachine& machine) {
  // Counting busy labels also covers populations run during construction, which the override in
  // RulesWindow cannot record. Each comparison adds 0 or 1.
  int count = 0;
  for (const auto& busy : machine.prompter->busyRecords())
    count += busy->label == QStringLiteral("Populating mods...");
  return count;
}

QByteArray fileBytes(const WindowMachine& machine, const QString& relative) {
  return testsupport::readFileBytes(machine.dir.filePath(relative));
}

}  // namespace

TEST(CommunityRules, movingDuringTheFirstPopulationShouldWriteBothFilesAndCompleteConstruction) {
  WindowMachine machine;
  machine.dir.writeFile(kUserRules, kUserRulesIn);
  machine.dir.writeFile(kProgramCopy, community(500));
  const QString local = machine.dir.makeDir("local");
  // The folder has to be stored before the window exists, since the population under test happens
  // inside the constructor.
  SettingsManager(machine.services().environment)
      .saveSettings(QStringLiteral("Folders"), QStringLiteral("Local mods"), local);

  RulesWindow window(machine);

  EXPECT_EQ(fileBytes(machine, kOutdated), kOutdatedOut);
  EXPECT_EQ(fileBytes(machine, kUserRules), kUserRulesOut);
  // The outer run and the one inside it; the outer went on as a later run,
  // which read the rewritten rules file.
  EXPECT_EQ(populations(machine), 2);
  // The rules in memory must match the rewritten file, not the input that the outer run started
  // with.
  EXPECT_EQ(window.rimworld->rules->dump(), Json::parse(kUserRulesOut.constData()).dump());
  EXPECT_EQ(*window.communityDB, Json::parse(community(500).constData())["rules"]);
  EXPECT_EQ(window.rimworld->communityDB_timestamp, 500);
  // Construction went on to its last steps: the tray icon and the constructor's watcher.
  EXPECT_NE(window.tray_icon, nullptr);
  ASSERT_EQ(window.watchdog.size(), 1);
  EXPECT_FALSE(window.firstStart);
}

TEST(CommunityRules, aLaterMoveShouldRunTheNestedPopulationOnceAndKeepOnlyItsRules) {
  WindowMachine machine;
  machine.dir.writeFile(kUserRules, kUserRulesIn);
  machine.dir.writeFile(kProgramCopy, community(500));
  RulesWindow window(machine);
  // Drops what was recorded up to here, so the count below covers the explicit call and the run
  // nested in it.
  window.calls.clear();

  // 700 is above both remaining stamps, 501 and 600, so this population has something to move
  // again.
  machine.dir.writeFile(kProgramCopy, community(700));
  window.populate();

  EXPECT_EQ(window.calls.count(QStringLiteral("populate")), 2);
  // The outdated file is replaced, not merged: b.beta and d.delta from the first move are gone.
  // Parsing both sides leaves the layout out of this check.
  EXPECT_EQ(Json::parse(fileBytes(machine, kOutdated).constData()),
            Json::parse(R"({"a.alpha": {"loadAfter": {"c.gamma": {"name": ["Gamma"]}}},
                            "f.fresh": {"loadBottom": {"value": false}}})"));
  // a.alpha lost its last rule and goes entirely, while f.fresh survives through its rule without
  // "sent".
  EXPECT_EQ(Json::parse(fileBytes(machine, kUserRules).constData()),
            Json::parse(R"({"f.fresh": {"name": ["Fresh"], "code": ["222"], "loadBefore": {},
                            "loadAfter": {"b.beta": {"name": ["Beta"], "comment": ["keep"]}}}})"));
}

TEST(CommunityRules, nothingOutdatedShouldWriteNothingAndNotRunAgain) {
  WindowMachine machine;
  machine.dir.writeFile(kUserRules, kUserRulesIn);
  // This text is not JSON and differs from anything a move would write, so a write to the file
  // would show.
  machine.dir.writeFile(kOutdated, "earlier");
  // 100 equals the "sent" of the oldest rule, the one in d.delta. Equal stamps do not count as
  // outdated; a rule must be strictly older to move.
  machine.dir.writeFile(kProgramCopy, community(100));
  RulesWindow window(machine);
  EXPECT_EQ(populations(machine), 1);
  EXPECT_EQ(fileBytes(machine, kOutdated), "earlier");
  // The input uses spaces and bare line feeds, so even a rewrite with the same content would
  // change these bytes.
  EXPECT_EQ(fileBytes(machine, kUserRules), kUserRulesIn);
  // The record without rules stays while nothing moved.
  EXPECT_TRUE(window.rimworld->rules->contains("e.empty"));
}

TEST(CommunityRules, shouldReadOnlyTheFirstPlaceThatExists) {
  WindowMachine machine;
  testsupport::RecordingWindow window(machine);
  // No file anywhere at the first population.
  EXPECT_EQ(*window.communityDB, RulesRecord::object());
  EXPECT_EQ(window.rimworld->communityDB_timestamp, 0);
  EXPECT_FALSE(QFileInfo::exists(machine.dir.filePath(kOutdated)));

  const QString steam = machine.dir.makeDir("steam");
  const QString local = machine.dir.makeDir("local");
  window.sm->setText(steam);
  window.lm->setText(local);
  const QString steamCopy = "steam/4061529837/db/vazidirarOduzo.json";
  const QString localCopy = "local/4061529837/db/vazidirarOduzo.json";
  // The program's copy has the higher time stamp, 9 against 5, yet the Steam copy is expected:
  // place decides, not age.
  machine.dir.writeFile(kProgramCopy, R"({"timestamp": 9, "rules": {"p.mod": {}}})");
  machine.dir.writeFile(steamCopy, R"({"timestamp": 5, "rules": {"s.mod": {}}})");
  window.communityDbInit();
  EXPECT_EQ(*window.communityDB, Json::parse(R"({"s.mod": {}})"));
  EXPECT_EQ(window.rimworld->communityDB_timestamp, 5);

  // A bare rules record: the whole of it, the time stamp kept.
  machine.dir.writeFile(steamCopy, R"({"b.mod": {"loadBottom": {"value": true}}})");
  window.communityDbInit();
  EXPECT_EQ(*window.communityDB, Json::parse(R"({"b.mod": {"loadBottom": {"value": true}}})"));
  EXPECT_EQ(window.rimworld->communityDB_timestamp, 5);

  // "timestamp" without "rules".
  machine.dir.writeFile(steamCopy, R"({"timestamp": 7})");
  // The time stamp is taken over even though there are no rules, and the rules of the previous
  // load are cleared rather than kept.
  window.communityDbInit();
  EXPECT_EQ(*window.communityDB, RulesRecord::object());
  EXPECT_EQ(window.rimworld->communityDB_timestamp, 7);

  // A folder of that name in the first place: empty, and the later places unread.
  QFile::remove(machine.dir.filePath(steamCopy));
  // The file had to be removed first, as a folder cannot be created under a name still in use.
  machine.dir.makeDir(steamCopy);
  machine.dir.writeFile(localCopy, R"({"timestamp": 8, "rules": {"l.mod": {}}})");
  window.communityDbInit();
  EXPECT_EQ(*window.communityDB, RulesRecord::object());
  // Still 7 from the previous step; 8 or 9 would mean that the local or the program's copy had
  // been read.
  EXPECT_EQ(window.rimworld->communityDB_timestamp, 7);
}
