/*
 * Exercises `newRule`, which counts the starts of the rules editor, shows a notice at some of
 * them, opens the editor for the current row and then brings the listed mods in line with the
 * user's rules file. The window subclass records the editor's arguments instead of showing it, and
 * its `whileOpen` hook lets a test act as the user before `newRule` goes on. The fixture writes
 * the rules file before it constructs the window, and the tests then read the results from the
 * mods, the settings, the prompter and the `listOutChanged` signal.
 */
#include <gtest/gtest.h>

#include <QContextMenuEvent>
#include <QSignalSpy>
#include <QTreeWidget>
#include <functional>
#include <memory>

#include "app/itemHelpers.h"
#include "rmods/mod.h"
#include "settings/settings.h"
#include "setup/modsManager.h"
#include "support/kolvanix_window.h"
#include "ui_design.h"
#include "utils/json/db_utils.h"
#include "widgets/themeColors.h"

// Must stay global, next to QString's own declaration, for GoogleTest to pick it up when it prints
// a failed comparison.
inline void PrintTo(const QString& text, std::ostream* out) {
  *out << '"' << text.toStdString() << '"';
}

using db_utils::Json;
using testsupport::WindowMachine;

namespace {

const QString kUserRules =
    QStringLiteral("home/.config/Kolvanix Mod Manager/userCreatedRules.json");

// What the rules editor was opened with.
struct EditorCall {
  QTreeWidgetItem* main_item;
  QList<QTreeWidgetItem*> items;
  std::shared_ptr<RulesRecord> rules;
  // The text of the rules at the moment of opening. `rules` is a shared pointer whose contents can
  // change afterwards, so it can't tell what the editor was given.
  QString rulesAtOpening;
  QString settings_folder;
  db_utils::ModDatabasePtr db;
  std::shared_ptr<const RulesRecord> communityDB;
  Json timestamp;
  Kolvanix* mainWindow;
};

class RuleWindow : public testsupport::RecordingWindow {
 public:
  explicit RuleWindow(const WindowMachine& machine) : RecordingWindow(machine) {}
  void openRuleDialog(QTreeWidgetItem* main_item, const QList<QTreeWidgetItem*>& items,
                      std::shared_ptr<RulesRecord> rules, const QString& settings_folder,
                      db_utils::ModDatabasePtr db, std::shared_ptr<const RulesRecord> communityDB,
                      Json timestamp, Kolvanix* mainWindow) override {
    // Taken before `rules` is moved into the record below; after the move the parameter is empty
    // and could not be read.
    const QString text = QString::fromStdString(rules->dump());
    editors.push_back({main_item, items, std::move(rules), text, settings_folder, std::move(db),
                       std::move(communityDB), std::move(timestamp), mainWindow});
    // Runs last, when the call is already stored. `newRule` resumes after this returns, so the
    // hook covers the time in which the editor is open.
    if (whileOpen) whileOpen();
  }
  std::vector<EditorCall> editors;
  std::function<void()> whileOpen;
};

QTreeWidgetItem* addRow(QTreeWidget* list, const std::shared_ptr<Mod>& mod) {
  auto* row = new QTreeWidgetItem(QStringList{mod->name});
  // The record is made from the caller's pointer, so a test that keeps the pointer sees the
  // changes `newRule` makes to the listed mod. The list owns the row.
  row->setData(0, Qt::UserRole, rowRecordVariant(RowRecord(mod)));
  list->addTopLevelItem(row);
  return row;
}

// Every mod starts with "about.before" as its own entry, which makes it visible whether a refresh
// keeps or restores what did not come from the rules file.
std::shared_ptr<Mod> mod(const QString& packageId, const QStringList& loadAfter = {}) {
  return Mod::fromValues({.path = "/mods/" + packageId,
                          .name = packageId,
                          .packageId = packageId,
                          .loadBefore = {"about.before"},
                          .loadAfter = loadAfter});
}

class NewRule : public ::testing::Test {
 protected:
  WindowMachine machine;
  std::unique_ptr<RuleWindow> window;
  QTreeWidgetItem* current = nullptr;

  void SetUp() override {
    // Written before the window exists, so the rules are in place from the start. For that reason
    // `window` is a pointer and not a plain member.
    machine.dir.writeFile(kUserRules, R"({"b.mod": {"loadAfter": {"x.mod": {"name": ["X"]}}}})");
    window = std::make_unique<RuleWindow>(machine);
    current = addRow(window->listIn, mod("a.mod", {"about.a"}));
    window->listIn->setCurrentItem(current);
  }

  QString stored() const {
    // "none" stands for a setting that is absent, which sets it apart from any count.
    return window->settings->readSettingsSection("Manual").get("RuleCreation").value_or("none");
  }
};

}  // namespace

TEST_F(NewRule, counterShouldRiseAndTheNoticeShowOnTheFirstTenAndEveryFifthStart) {
  struct Case {
    std::optional<QString> before;
    QString after;
    bool notice;
  };
  // The case without a stored value has to come first: nothing removes the setting between cases,
  // so later on one would be left over. Starts up to 10 show the notice, 11 and 14 don't, 15 and
  // 20 do. A stored "x" is no number and counts as nothing, so the next value is 1.
  const Case cases[] = {{std::nullopt, "1", true}, {"8", "9", true},    {"9", "10", true},
                        {"10", "11", false},       {"13", "14", false}, {"14", "15", true},
                        {"19", "20", true},        {"x", "1", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before.value_or("none").toStdString());
    if (c.before) window->settings->saveSettings("Manual", "RuleCreation", *c.before);
    machine.prompter->messages.clear();
    window->editors.clear();
    window->newRule(window->listIn, nullptr);
    EXPECT_EQ(stored(), c.after);
    // Asserted, because `front` below needs a message to be there.
    ASSERT_EQ(machine.prompter->messages.size(), c.notice ? 1u : 0u);
    EXPECT_EQ(window->editors.size(), 1u);
    if (!c.notice) continue;
    const Prompter::Message& notice = machine.prompter->messages.front();
    EXPECT_EQ(notice.icon, "information");
    EXPECT_EQ(notice.title, "Check manual");
    EXPECT_TRUE(notice.richText);
    EXPECT_FALSE(notice.question);
    EXPECT_TRUE(notice.details.isEmpty());
    EXPECT_TRUE(notice.text.startsWith(
        "Kolvanix autosorting is not based on any well-known mod order guides.<br>"));
    EXPECT_TRUE(notice.text.contains(
        "<br><br><span style='color:" + themeColors::toneColor(themeColors::Tone::Bad).name() +
        ";'>NEVER use ANY mod order guides as a base to create "
        "sorting rules.</span><br><br>Please, read next wiki pages before creating new rules:<br>"
        "<a href='"));
    EXPECT_TRUE(notice.text.endsWith(
        "/wiki/How-To-Create-Load-Order-Rules-(read-this-before-any-rules-creation!)'>Wiki: How "
        "to create good sorting rules and troubleshoot issues</a>"));
  }
}

TEST_F(NewRule, noCurrentItemShouldOnlyAnnounceTheActiveList) {
  window->listIn->setCurrentItem(nullptr);
  // The settings file is compared byte for byte, so a counter raised without an editor would show
  // up.
  const QByteArray config = testsupport::readFileBytes(machine.configPath());
  QSignalSpy changed(window.get(), &Kolvanix::listOutChanged);
  window->newRule(window->listIn, nullptr);
  EXPECT_EQ(changed.count(), 1);
  EXPECT_TRUE(window->editors.empty());
  EXPECT_TRUE(machine.prompter->messages.empty());
  EXPECT_EQ(testsupport::readFileBytes(machine.configPath()), config);
}

TEST_F(NewRule, editorShouldGetItsEightArgumentsAndEveryModFollowTheFileAfterwards) {
  addRow(window->listIn, mod("i.mod"));
  const auto b = mod("b.mod");
  // Reads the Mod back from the row `SetUp` made, to watch the same object that `newRule` works
  // on.
  const auto a = rowRecordAs<Mod>(getQUserRoleData(current));
  addRow(window->listOut, b);
  addRow(window->listOut, mod("o.mod"));
  // Stale lists and rules in use that are not the user's.
  a->loadAfter = QStringList({"about.a", "stale"});
  // Empties a list that the mod's own data fills, so the check at the end shows it being restored
  // and not merely left alone.
  b->loadBefore.clear();
  *window->rimworld->rules = Json::parse(R"({"a.mod": {"loadAfter": {"q": {}}}})");
  window->rimworld->communityDB_timestamp = 42;
  QSignalSpy changed(window.get(), &Kolvanix::listOutChanged);

  window->newRule(window->listIn, nullptr);  // closed without saving

  ASSERT_EQ(window->editors.size(), 1u);
  const EditorCall& call = window->editors.front();
  EXPECT_EQ(call.main_item, current);
  // The inactive list comes first, then the active one: a.mod, i.mod, b.mod, o.mod.
  EXPECT_EQ(call.items, getQTreeItems({window->listIn, window->listOut}));
  EXPECT_EQ(call.items.size(), 4);
  // The user's file read anew before the editor, shared with the mods manager.
  EXPECT_EQ(call.rulesAtOpening.toStdString(),
            Json::parse(R"({"b.mod": {"loadAfter": {"x.mod": {"name": ["X"]}}}})").dump());
  EXPECT_EQ(call.settings_folder, window->settings->settingsFolder());
  EXPECT_EQ(call.db, window->db);
  EXPECT_EQ(call.communityDB, window->communityDB);
  EXPECT_EQ(call.timestamp, 42);
  EXPECT_EQ(call.mainWindow, window.get());

  // "stale" is gone, and "q" has not come in, since that rule was only in memory and not in the
  // user's file.
  EXPECT_EQ(a->loadAfter, QStringList({"about.a"}));
  EXPECT_EQ(a->loadBefore, QStringList({"about.before"}));
  // Comes from the user's file, the one rule it holds.
  EXPECT_EQ(b->loadAfter, QStringList({"x.mod"}));
  EXPECT_EQ(b->loadBefore, QStringList({"about.before"}));
  EXPECT_EQ(changed.count(), 1);
}

TEST_F(NewRule, rulesSavedInTheEditorShouldReachEveryListedMod) {
  const auto o = mod("o.mod");
  window->listOut->setCurrentItem(addRow(window->listOut, o));
  // The file changes while the editor counts as open, so the new rules reach the mods only if
  // `newRule` reads it again afterwards.
  window->whileOpen = [this] {
    machine.dir.writeFile(kUserRules,
                          R"({"o.mod": {"loadBefore": {"a.mod": {"name": ["A"]}},
                                        "loadAfter": {"z.mod": {}, "y.mod": {}}}})");
  };
  window->newRule(window->listOut, nullptr);
  // The rule is added behind the mod's own entry and does not replace it.
  EXPECT_EQ(o->loadBefore, QStringList({"about.before", "a.mod"}));
  // z before y: the order of the file is kept, not the alphabetical one.
  EXPECT_EQ(o->loadAfter, QStringList({"z.mod", "y.mod"}));
  EXPECT_TRUE(window->rimworld->rules->contains("o.mod"));
}
