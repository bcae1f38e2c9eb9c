// The log analyzer's views of a loaded log: issue report, loaded mods, Harmony
// patches, issue filter and full-log search.

#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QSyntaxHighlighter>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "dialogs/loganalyzer/logAnalyzerDialog.h"
#include "rmods/dummyMod.h"
#include "support/clipboard.h"
#include "support/game_logs.h"
#include "support/kolvanix_window.h"
#include "ui_logAnalyzerDialog.h"
#include "utils/gamelog/highlighter.h"
#include "utils/gamelog/issueReport.h"
#include "utils/qt_utils.h"

using testsupport::RecordingWindow;
using testsupport::WindowMachine;

namespace {

// highlights() finds spans by comparing fragment backgrounds with this colour, so it must equal
// the one the dialog paints. If they differed, the checks for spans would fail, but the checks for
// no spans would pass without testing anything.
const QColor kHighlight(QStringLiteral("#0080BC"));

// An analyzer opened with an empty clipboard, so it loads nothing by itself.
class AnalyzerViews : public ::testing::Test {
 protected:
  AnalyzerViews() {
    window = std::make_unique<RecordingWindow>(machine);
    dialog = std::make_unique<LogAnalyzerDialog>(window.get());
  }

  // The titles and texts of the messages shown so far.
  std::vector<std::pair<QString, QString>> messages() const {
    std::vector<std::pair<QString, QString>> shown;
    // The icon is left out here, so a test that cares about it reads the prompter's messages
    // directly.
    for (const auto& m : machine.prompter->messages) shown.emplace_back(m.title, m.text);
    return shown;
  }

  // Members are built in this order and the constructor body runs last, so the clipboard is
  // already empty when the dialog is made. Destruction runs backwards: the dialog goes first,
  // while the window it was given and the machine behind that window still exist.
  testsupport::Clipboard clipboard{QString()};
  WindowMachine machine;
  std::unique_ptr<RecordingWindow> window;
  std::unique_ptr<LogAnalyzerDialog> dialog;
};

// The shown items of a tree, each indented by its depth, in tree order.
QStringList shownItems(const QTreeWidget* tree, int column = 0) {
  // Takes the text of one column. Collapsed branches are listed too, because the hidden flag
  // decides and not the expansion.
  QStringList shown;
  // The lambda calls itself through the reference it captures, which needs a variable with a
  // spelled-out type; with auto it could not name itself.
  const std::function<void(QTreeWidgetItem*, int)> walk = [&](QTreeWidgetItem* item, int depth) {
    // Returning here drops the whole subtree: a child under a hidden parent is not listed,
    // whatever its own flag says.
    if (item->isHidden()) return;
    shown.append(QString(depth * 2, QLatin1Char(' ')) + item->text(column));
    for (int i = 0; i < item->childCount(); ++i) walk(item->child(i), depth + 1);
  };
  for (int i = 0; i < tree->topLevelItemCount(); ++i) walk(tree->topLevelItem(i), 0);
  return shown;
}

// The highlighted spans of a document as (position, length), neighbours joined.
std::vector<std::pair<int, int>> highlights(const QTextDocument* document) {
  std::vector<std::pair<int, int>> spans;
  // Positions count from the start of the document, and the break between two blocks takes one
  // position. Spans on neighbouring lines therefore never touch and are never joined.
  for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment fragment = it.fragment();
      if (fragment.charFormat().background().color() != kHighlight) continue;
      // A fragment that starts where the last span ends extends it. Two touching matches come out
      // as one: (12, 4) followed by (16, 4) gives (12, 8), so the number of spans can be smaller
      // than the number of matches.
      if (!spans.empty() && spans.back().first + spans.back().second == fragment.position())
        spans.back().second += fragment.length();
      else
        spans.emplace_back(fragment.position(), fragment.length());
    }
  }
  return spans;
}

}  // namespace

// --- issue view ---

class IssueView : public AnalyzerViews {};

TEST_F(IssueView, shouldShowTheReportOfTheCurrentIssueAsPlainText) {
  const QString issues = QStringLiteral(
      "Mono path[0] = 'x'\n\nConfig error. XML block: <b>bold</b>\n(Filename: Debug.bindings.h "
      "Line: 39)\n\nError in Mod.Pawn.Kill_Patch.Postfix: boom\n(Filename: Debug.bindings.h "
      "Line: 39)\n\n");
  // The HugsLib log alone gives four rows, so the two errors appended here become rows 4 and 5.
  // The first line of the added text makes no row of its own.
  dialog->populate(testsupport::kHugsLibLog + "\n\n" + issues);
  ASSERT_EQ(dialog->issuesTree->topLevelItemCount(), 6);
  for (int row : {1, 4, 5}) {
    SCOPED_TRACE(row);
    QTreeWidgetItem* item = dialog->issuesTree->topLevelItem(row);
    dialog->issuesTree->setCurrentItem(item);
    // The expectation comes from the same report function, fed with the issue text kept under the
    // user role of column 3. The loop thus checks that the dialog passes on the right issue and
    // patch table; the literal texts further down check the report's content.
    const auto report =
        logExtraction::issueReport(item->data(3, Qt::UserRole).toString(), dialog->harmonyPatches);
    EXPECT_EQ(dialog->issueText->toPlainText(), report.text);
  }
  // The loop ended on row 5, so the pane holds the patch error. The log's table lists Pawn.Kill
  // with a post patch by Someone.BetterPawns, and the report gives that owner for the longer name
  // Mod.Pawn.Kill_Patch.
  EXPECT_TRUE(dialog->issueText->toPlainText().endsWith(
      " Mod.Pawn.Kill_Patch was patched by:\n        POST:\n\tSomeone.BetterPawns"));
  dialog->issuesTree->setCurrentItem(dialog->issuesTree->topLevelItem(4));
  // The tag is on the same line as "XML block:" in the log and on a line of its own in the report.
  // That it can be read back at all shows the pane did not take it for rich text.
  EXPECT_TRUE(dialog->issueText->toPlainText().contains("XML block:\n<b>\n"));
  // The log highlighter colours the pane it writes.
  EXPECT_EQ(dialog->createHighlighter->document(), dialog->issueText->document());

  // Without a current issue the pane stays as it is.
  dialog->issueText->setPlainText(QStringLiteral("kept"));
  dialog->issuesTree->setCurrentItem(nullptr);
  // Called directly as well, so the case without a current item is run whatever signals the tree
  // sends when its current item is cleared.
  dialog->showIssue();
  EXPECT_EQ(dialog->issueText->toPlainText(), "kept");
}

TEST_F(IssueView, shouldMoveTheFullLogToTheIssuesFirstLineInItsCutForm) {
  dialog->populate(
      QStringLiteral("Mono path[0] = 'x'\nRimWorld 1.5.1 rev2\n(Filename: Debug.bindings.h Line: "
                     "39)\n\nMod.Foo.Load (Bar b) [0x1] in <ab>:0 failed\n"
                     "(Filename: Debug.bindings.h Line: 39)\n\nsame Mod.Foo.Load (Bar b) again\n"));
  ASSERT_EQ(dialog->issuesTree->topLevelItemCount(), 2);
  // This search leaves two highlights of seven characters, one in the issue and one in the line
  // that starts with "same". They are what the last two checks look for after the jump.
  dialog->findText->setText(QStringLiteral("Mod.Foo"));
  dialog->highlightText();
  dialog->issuesTree->setCurrentItem(dialog->issuesTree->topLevelItem(1));

  // The log's line goes on with "[0x1] in <ab>:0 failed"; the search text ends before the bracket,
  // without the blank.
  const QString firstLine = QStringLiteral("Mod.Foo.Load (Bar b)");
  EXPECT_EQ(dialog->findText->text(), firstLine);
  const QTextCursor selection = dialog->fullLogText->textCursor();
  EXPECT_EQ(selection.selectedText(), firstLine);
  // The text occurs twice in the log, so the start must be compared with the first occurrence; the
  // selected text alone would also fit the later line.
  EXPECT_EQ(selection.selectionStart(), dialog->fullLogText->toPlainText().indexOf(firstLine));
  // The highlights of the earlier search stay: the field's new text highlights nothing.
  EXPECT_EQ(highlights(dialog->fullLogText->document()).size(), 2u);
  // Seven is the length of "Mod.Foo". Had the jump highlighted its own text, the span would be 20
  // long.
  EXPECT_EQ(highlights(dialog->fullLogText->document()).front().second, 7);
}

// --- loaded mods ---

class LoadedModsList : public AnalyzerViews {
 protected:
  // Splitting an empty text gives a list with one empty string, so an empty panel compares equal
  // to {""} and not to an empty list.
  QStringList assemblies() const { return dialog->assembliesText->toPlainText().split('\n'); }
  void select(int row) { dialog->modsTree->setCurrentItem(dialog->modsTree->topLevelItem(row)); }
};

TEST_F(LoadedModsList, shouldShowAPlaceholderRowWithoutAModsList) {
  dialog->populate(testsupport::kPlayerLog);
  ASSERT_EQ(dialog->modsTree->topLevelItemCount(), 1);
  const QTreeWidgetItem* row = dialog->modsTree->topLevelItem(0);
  EXPECT_EQ(row->data(0, Qt::DisplayRole), QVariant(0));
  EXPECT_EQ(row->text(1), "No mods list and Harmony patches data provided, get HugsLib log");
  EXPECT_TRUE(row->icon(2).isNull());
  const auto record = rowRecordAs<DummyMod>(row->data(0, Qt::UserRole));
  ASSERT_NE(record, nullptr);
  // Qt treats a null and an empty string as equal, so this accepts either.
  EXPECT_EQ(record->packageId, QString());
  select(0);
  EXPECT_EQ(assemblies(), (QStringList{"No mods list and Harmony patches data provided",
                                       "get HugsLib log from in-game to get more information"}));
}

TEST_F(LoadedModsList, shouldListTheModsWithTheirAssemblies) {
  dialog->populate(testsupport::kHugsLibLog);
  // An assertion rather than an expectation, because the loop dereferences the rows by index and a
  // missing one would be a null pointer.
  ASSERT_EQ(dialog->modsTree->topLevelItemCount(), 4);
  for (int n = 0; n < 4; ++n) {
    SCOPED_TRACE(n);
    const QTreeWidgetItem* row = dialog->modsTree->topLevelItem(n);
    EXPECT_EQ(row->data(0, Qt::DisplayRole), QVariant(n));
    EXPECT_EQ(row->textAlignment(0), int(Qt::AlignRight));
    EXPECT_EQ(row->foreground(0).color(), QColor(Qt::gray));
    // A factor below 100 makes darker() lighten the colour: 60 divides its brightness value by
    // 0.6.
    EXPECT_EQ(row->background(0).color(), dialog->fullLogText->palette().base().color().darker(60));
    EXPECT_EQ(row->icon(2).isNull(), n == 1);  // Core loads no assemblies
    const auto record = rowRecordAs<DummyMod>(getQUserRoleData(row));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->name, dialog->modsList[n].name);
    EXPECT_EQ(record->packageId, dialog->modsList[n].packageId);
    EXPECT_EQ(record->desc, dialog->modsList[n].line);
    EXPECT_EQ(row->text(1), record->name);
  }
  const QHeaderView* header = dialog->modsTree->header();
  // A stretching last section would override the fixed width of column 2; with it off, column 1
  // takes up the spare room.
  EXPECT_FALSE(header->stretchLastSection());
  EXPECT_EQ(header->sectionResizeMode(1), QHeaderView::Stretch);
  EXPECT_EQ(header->sectionResizeMode(2), QHeaderView::Fixed);
  EXPECT_EQ(dialog->modsTree->iconSize(), QSize(16, 16));

  select(0);
  EXPECT_EQ(assemblies(), (QStringList{"0Harmony(2.3.3)", "HarmonyMod(2.3.1)"}));
  select(1);
  EXPECT_EQ(assemblies(), QStringList{"(no assemblies)"});
  select(2);
  EXPECT_EQ(assemblies(), (QStringList{"0Harmony(av:2.3.3,fv:1.2.0.1)", "HugsLib(av:1.0.0)"}));
  // Without a current row the panel stays as it is.
  dialog->modsTree->setCurrentItem(nullptr);
  dialog->showAssemblies();
  EXPECT_EQ(assemblies(), (QStringList{"0Harmony(av:2.3.3,fv:1.2.0.1)", "HugsLib(av:1.0.0)"}));
}

TEST_F(LoadedModsList, shouldMarkEveryModButThoseWithTheNoAssembliesMarker) {
  // The entries are set by hand, as name, package id and full line, so that the lines can have
  // shapes the sample log lacks. The first has the marker inside its name although it lists
  // assembly A.
  dialog->modsList = {{"Odd (no assemblies) Mod", "odd.mod", "Odd (no assemblies) Mod(odd.mod): A"},
                      {"Bare", "bare.mod", "Bare(bare.mod):"},
                      {"NoParen", "no.paren", "NoParen: One, Two"},
                      {"NoColon", "no.colon", "NoColon(no.colon) One, Two"},
                      {"Spaced", "spaced", "Spaced(spaced):  One ,  , Two"}};
  dialog->populateModsList();
  std::vector<bool> icons;
  for (int n = 0; n < 5; ++n) icons.push_back(!dialog->modsTree->topLevelItem(n)->icon(2).isNull());
  // The first row gets no icon because of the marker in its name, yet its panel below shows A. The
  // other rows get one even when their line names no assembly or cannot be split.
  EXPECT_EQ(icons, (std::vector<bool>{false, true, true, true, true}));

  const struct {
    int row;
    // A line lacking the closing bracket or the colon after the package id gives one empty line.
    // Rows 2 and 3 each follow a row with text, so the empty panel must really replace what was
    // shown. In row 4 the blanks around entries are trimmed and the empty entry between the commas
    // is kept.
    QStringList lines;
  } panels[] = {{4, {"One", "", "Two"}}, {2, {""}}, {0, {"A"}}, {3, {""}}};
  for (const auto& p : panels) {
    SCOPED_TRACE(p.row);
    select(p.row);
    EXPECT_EQ(assemblies(), p.lines);
  }
}

TEST_F(LoadedModsList, shouldFilterByNamePackageIdAndAssembly) {
  dialog->populate(testsupport::kHugsLibLog);
  const struct {
    QString text;
    std::vector<bool> shown;  // Harmony, Core, HugsLib, Better Pawns
  } cases[] = {
      {"", {true, true, true, true}},
      {"HUGSlib", {false, false, true, false}},           // name, any case
      {"ludeon", {false, true, false, false}},            // package id
      {"harmonymod", {true, false, false, false}},        // an assembly's name
      {"(no assemblies)", {false, false, false, false}},  // the marker never matches
      {"no assemblies", {false, false, false, false}},
      {" core", {false, false, false, false}},  // blanks count
      {"harmony(", {true, false, true, false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    // Setting the text is enough to run the filter; no key press is needed.
    dialog->searchMods->setText(c.text);
    std::vector<bool> shown;
    for (int i = 0; i < 4; ++i) shown.push_back(!dialog->modsTree->topLevelItem(i)->isHidden());
    EXPECT_EQ(shown, c.shown);
  }

  // A second log replaces the rows, all shown whatever the field holds.
  dialog->searchMods->setText(QStringLiteral("zzz"));
  dialog->populate(QStringLiteral("Loaded mods:\nZed(z.z): Z(1)\nAy(a.a): A(1)\n"));
  EXPECT_EQ(shownItems(dialog->modsTree, 1), (QStringList{"Zed", "Ay"}));
  // Changing the text applies the filter to the new rows; only the second has this package id.
  dialog->searchMods->setText(QStringLiteral("a.a"));
  EXPECT_EQ(shownItems(dialog->modsTree, 1), QStringList{"Ay"});
}

// --- Harmony patches ---

class HarmonyPatchesList : public AnalyzerViews {
 protected:
  // Fills the table without a log to reach cases the sample lacks: an owner with a trailing comma,
  // an empty owner, a kind without owners and a method without kinds.
  void fill() {
    dialog->harmonyPatches.reset(QStringLiteral("Pawn.Kill")) = {
        {"pre", {"brrainz.harmony", "Other.Mod,"}}, {"post", {"Someone.BetterPawns", "other.mod"}}};
    dialog->harmonyPatches.reset(QStringLiteral("Verse.Root.Update")) = {{"trans", {""}},
                                                                         {"pre", {}}};
    dialog->harmonyPatches.reset(QStringLiteral("Lonely.Method")) = {};
    dialog->populateHarmonyList();
  }
  QStringList filtered(const QString& text) {
    dialog->searchHarmony->setText(text);
    return shownItems(dialog->harmonyTree);
  }
};

TEST_F(HarmonyPatchesList, shouldShowMethodsKindsAndOwnersInTableOrder) {
  dialog->populate(testsupport::kPlayerLog);
  EXPECT_EQ(dialog->harmonyTree->topLevelItemCount(), 0);
  EXPECT_TRUE(filtered("x").isEmpty());

  dialog->populate(testsupport::kHugsLibLog);
  EXPECT_EQ(shownItems(dialog->harmonyTree),
            (QStringList{"Pawn.Kill", "  post", "    Someone.BetterPawns",
                         "RimWorld.Dialog_Options.DoWindowContents", "  trans",
                         "    UnlimitedHugs.HugsLib"}));
  EXPECT_FALSE(dialog->harmonyTree->topLevelItem(0)->isExpanded());
}

TEST_F(HarmonyPatchesList, shouldFilterByOwner) {
  fill();
  // Seven items for Pawn.Kill, four for Verse.Root.Update and one for Lonely.Method. Filling the
  // tree filters nothing, so the branches without an owner are listed too.
  EXPECT_EQ(shownItems(dialog->harmonyTree).size(), 12);
  const struct {
    QString text;
    QStringList shown;
  } cases[] = {
      {"BETTER", {"Pawn.Kill", "  post", "    Someone.BetterPawns"}},
      {"other.mod", {"Pawn.Kill", "  pre", "    Other.Mod,", "  post", "    other.mod"}},
      {"Pawn.Kill", {}},  // a method's name alone
      {"pre", {}},        // a kind's name alone
      {"",
       {"Pawn.Kill", "  pre", "    brrainz.harmony", "    Other.Mod,", "  post",
        "    Someone.BetterPawns", "    other.mod", "Verse.Root.Update", "  trans", "    "}},
      {" ", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    EXPECT_EQ(filtered(c.text), c.shown);
  }
  // A new log shows unfiltered while the field keeps its text.
  dialog->searchHarmony->setText(QStringLiteral("zzz"));
  // Keeps the methods from fill() out of the count below, which expects two methods with one kind
  // and one owner each.
  dialog->harmonyPatches.clear();  // as every load does
  dialog->populate(testsupport::kHugsLibLog);
  EXPECT_EQ(shownItems(dialog->harmonyTree).size(), 6);
}

// --- issue filter and search ---

class IssueFilterAndSearch : public AnalyzerViews {
 protected:
  // Setting the text alone searches nothing; Return highlights the matches and also jumps once
  // from the cursor. Calls in a row therefore move the selection on unless the test resets the
  // cursor.
  void typeSearch(const QString& text) {
    dialog->findText->setText(text);
    dialog->findText->setFocus();
    QTest::keyClick(dialog->findText, Qt::Key_Return);
  }
  std::vector<std::pair<int, int>> spans() const {
    return highlights(dialog->fullLogText->document());
  }
  // Without a selection both numbers are the cursor's position.
  std::pair<int, int> selection() const {
    const QTextCursor cursor = dialog->fullLogText->textCursor();
    return {cursor.selectionStart(), cursor.selectionEnd()};
  }
};

TEST_F(IssueFilterAndSearch, shouldFilterTheIssuesByTextOrExclusion) {
  dialog->populate(testsupport::kHugsLibLog);
  const int rows = dialog->issuesTree->topLevelItemCount();
  ASSERT_EQ(rows, 4);
  const auto shown = [&](const QString& filter) {
    dialog->filterIssues->setText(filter);
    std::vector<bool> visible;
    for (int i = 0; i < rows; ++i)
      visible.push_back(!dialog->issuesTree->topLevelItem(i)->isHidden());
    return visible;
  };
  EXPECT_EQ(shown(""), std::vector<bool>(4, true));
  // A leading hyphen hides the issues that contain the rest. Here the rest is empty, which every
  // issue contains, so none is left.
  EXPECT_EQ(shown("-"), std::vector<bool>(4, false));
  for (const QString text : {"pawn", "BETTERPAWNS", "config error", "e", "nothing like it"}) {
    SCOPED_TRACE(text.toStdString());
    const std::vector<bool> found = shown(text);
    std::vector<bool> excluded = shown("-" + text);
    // For each row exactly one of the two filters may show it; the plain and the excluding form
    // must use the same match.
    for (size_t i = 0; i < found.size(); ++i) EXPECT_NE(found[i], excluded[i]) << i;
    EXPECT_EQ(shown(text.toUpper()), found);
  }
  EXPECT_EQ(shown("pawn"), (std::vector<bool>{false, true, true, false}));
  // Only the first hyphen is the sign; the second is the text to exclude.
  EXPECT_EQ(shown("--"), std::vector<bool>(4, true));  // no issue holds a hyphen

  // A row hidden from the menu comes back at the next change; a new log shows every row.
  dialog->issuesTree->topLevelItem(0)->setHidden(true);
  // All four issues contain an "e", so the filter shows the row hidden by hand. This also makes
  // "-e" below hide every row before the new log is loaded.
  EXPECT_EQ(shown("e"), std::vector<bool>(4, true));
  dialog->filterIssues->setText(QStringLiteral("-e"));
  dialog->populate(testsupport::kHugsLibLog);
  EXPECT_EQ(shownItems(dialog->issuesTree, 1).size(), 4);
}

TEST_F(IssueFilterAndSearch, shouldHighlightEveryMatchOfThePattern) {
  dialog->show();
  dialog->fullLogText->setPlainText(QStringLiteral("abc axc a.c ABC abbbbc\nab\n"));
  typeSearch(QStringLiteral("a.c"));
  // The pattern's dot stands for any character and case is ignored, so four words match. The
  // literal jump finds only "a.c" itself, at 8 to 11.
  EXPECT_EQ(spans(), (std::vector<std::pair<int, int>>{{0, 3}, {4, 3}, {8, 3}, {12, 3}}));
  // The jumps look for the literal text; Return has jumped once already.
  EXPECT_EQ(selection(), std::make_pair(8, 11));
  typeSearch(QStringLiteral("ab+c"));  // each span as long as the search text
  // The search text has four characters, so the match at 12 is marked up to 16, where the match of
  // "abbbbc" begins. The two touching spans are joined into (12, 8).
  EXPECT_EQ(spans(), (std::vector<std::pair<int, int>>{{0, 4}, {12, 8}}));
  typeSearch(QStringLiteral("ab"));  // one or two characters only clear
  EXPECT_TRUE(spans().empty());
  // Earlier searches have moved the cursor; from the start, the first "bc" is at 1 to 3.
  dialog->fullLogText->moveCursor(QTextCursor::Start);
  typeSearch(QStringLiteral("bc"));
  EXPECT_TRUE(spans().empty());
  EXPECT_EQ(selection(), std::make_pair(1, 3));  // while the jump still moves
  // Puts highlights back, so that the invalid pattern has something to clear.
  typeSearch(QStringLiteral("abc"));
  typeSearch(QStringLiteral("(ab"));  // invalid: clears
  EXPECT_TRUE(spans().empty());
  // The match starts at 23 and the search text is six characters long, so its span would end at 29
  // in a text of 26.
  typeSearch(QStringLiteral("ab\\n*$"));  // a span beyond the log's end: not highlighted
  EXPECT_TRUE(spans().empty());
  // None of these searches may show a message, not even the invalid pattern; a failure prints the
  // message's text.
  for (const auto& m : messages()) ADD_FAILURE() << m.second.toStdString();
}

TEST_F(IssueFilterAndSearch, shouldJumpWithoutWrappingAround) {
  dialog->fullLogText->setPlainText(QStringLiteral("one Two three two TWO\n"));
  dialog->findText->setText(QStringLiteral("two"));
  dialog->fullLogText->moveCursor(QTextCursor::Start);
  QTest::mouseClick(dialog->nextBttn, Qt::LeftButton);
  EXPECT_EQ(selection(), std::make_pair(4, 7));
  QTest::mouseClick(dialog->nextBttn, Qt::LeftButton);
  // From 4 to 7, the two clicks pass the match at 14 and reach the last one at 18. Case is
  // ignored.
  QTest::mouseClick(dialog->nextBttn, Qt::LeftButton);
  EXPECT_EQ(selection(), std::make_pair(18, 21));
  EXPECT_TRUE(machine.prompter->messages.empty());
  QTest::mouseClick(dialog->nextBttn, Qt::LeftButton);
  QTest::mouseClick(dialog->nextBttn, Qt::LeftButton);
  // At the last match each further click shows a message and leaves the selection alone.
  EXPECT_EQ(selection(), std::make_pair(18, 21));
  QTest::mouseClick(dialog->prevBttn, Qt::LeftButton);
  // The search backwards starts before the selection, so it finds the match at 14 and not the
  // selected one again.
  EXPECT_EQ(selection(), std::make_pair(14, 17));
  dialog->fullLogText->moveCursor(QTextCursor::Start);
  QTest::mouseClick(dialog->prevBttn, Qt::LeftButton);
  const std::pair<QString, QString> last{"End of file", "That is the last occurance"};
  const std::pair<QString, QString> first{"End of file", "That is the first occurance"};
  EXPECT_EQ(messages(), (std::vector{last, last, first}));
  EXPECT_EQ(machine.prompter->messages.back().icon, "information");

  // A text the log lacks: nothing said. An empty text: both ends said.
  machine.prompter->messages.clear();
  dialog->findText->setText(QStringLiteral("four"));
  QTest::mouseClick(dialog->nextBttn, Qt::LeftButton);
  QTest::mouseClick(dialog->prevBttn, Qt::LeftButton);
  EXPECT_TRUE(messages().empty());
  dialog->findText->clear();
  QTest::mouseClick(dialog->nextBttn, Qt::LeftButton);
  QTest::mouseClick(dialog->prevBttn, Qt::LeftButton);
  EXPECT_EQ(messages(), (std::vector{last, first}));
}

// A dialog presses its first button on Return in a field: here that would be "Load log",
// reloading the log under the search and warning about the clipboard.
TEST_F(IssueFilterAndSearch, returnInTheFindFieldShouldOnlySearch) {
  dialog->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
  dialog->populate(testsupport::kHugsLibLog);
  // With this text on the clipboard, a press of the load button would show a warning, which the
  // checks for no messages would catch.
  testsupport::Clipboard::set(QStringLiteral("not a log"));
  typeSearch(QStringLiteral("BetterPawns"));
  EXPECT_TRUE(messages().empty());
  // The count is comparable because the search text has no special pattern characters. The check
  // after it makes sure that this is not zero equal to zero.
  EXPECT_EQ(int(spans().size()),
            dialog->fullLogText->toPlainText().count("betterpawns", Qt::CaseInsensitive));
  EXPECT_GT(spans().size(), 2u);
  EXPECT_EQ(dialog->fullLogText->textCursor().selectedText(), "BetterPawns");
  for (QLineEdit* field : {dialog->filterIssues, dialog->searchMods, dialog->searchHarmony}) {
    field->setFocus();
    QTest::keyClick(field, Qt::Key_Return);
  }
  EXPECT_TRUE(messages().empty());
}

// Closing takes the focus from the find field, which finishes its editing.
TEST_F(IssueFilterAndSearch, shouldCloseWhileTheFindFieldHasTheFocus) {
  dialog->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
  QApplication::setActiveWindow(dialog.get());
  dialog->populate(testsupport::kHugsLibLog);
  dialog->findText->setText(QStringLiteral("Pawn"));
  dialog->findText->setFocus();
  // Without the focus, destroying the dialog would not finish any editing and the test would prove
  // nothing.
  ASSERT_TRUE(dialog->findText->hasFocus());
  dialog.reset();
  EXPECT_TRUE(messages().empty());
}

TEST_F(IssueFilterAndSearch, ctrlFShouldSelectTheSearchText) {
  dialog->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
  QApplication::setActiveWindow(dialog.get());  // no window manager under Xvfb
  // The focus starts in another field and the text is deselected, so both final checks can only
  // hold through the shortcut.
  dialog->filterIssues->setFocus();
  dialog->findText->setText(QStringLiteral("old search"));
  dialog->findText->deselect();
  QTest::keySequence(dialog.get(), QKeySequence("Ctrl+F"));
  EXPECT_TRUE(dialog->findText->hasFocus());
  EXPECT_EQ(dialog->findText->selectedText(), "old search");
}

// Shows the views one after the other, four seconds each, for screenshots of the screen:
// an issue with patch owners, one with XML, the mods with assemblies, the Harmony patches
// filtered, and highlighted matches in the full log.
TEST_F(IssueView, DISABLED_showTheViewsForScreenshots) {
  dialog->move(0, 0);
  dialog->show();
  const QString location = QStringLiteral(
      "(Filename: C:\\buildslave\\unity\\build\\Runtime/Export/Debug/Debug.bindings.h Line: 39)");
  dialog->populate(testsupport::kHugsLibLog + "\n\nError in Mod.Pawn.Kill_Patch.Postfix: boom\n" +
                   "  at Mod.Pawn.Kill_Patch.Postfix (Verse.Pawn p) [0x00012] in <0a1b2c3d>:0\n" +
                   location +
                   "\n\nConfig error: could not read the def\n"
                   "  at Mod.Loader.Read (Verse.LoadableXmlAsset asset) [0x00021] in <7a1c2e4d>:0\n"
                   "XML block: <ThingDef><defName>Steel2</defName><label>steel</label>"
                   "<statBases><MaxHitPoints>100</MaxHitPoints></statBases></ThingDef>\n" +
                   location + "\n");
  dialog->issuesTree->setCurrentItem(dialog->issuesTree->topLevelItem(4));
  // qWait() keeps the event loop running, so the view is painted during the pause; a plain sleep
  // would block that.
  QTest::qWait(4000);
  dialog->issuesTree->setCurrentItem(dialog->issuesTree->topLevelItem(5));
  QTest::qWait(4000);
  dialog->modsTree->setCurrentItem(dialog->modsTree->topLevelItem(2));
  QTest::qWait(4000);
  dialog->tabWidget->setCurrentIndex(1);
  // The tree starts collapsed, so without this the owners left by the filter would not be seen.
  dialog->harmonyTree->expandAll();
  dialog->searchHarmony->setText(QStringLiteral("better"));
  QTest::qWait(4000);
  dialog->findText->setText(QStringLiteral("BetterPawns"));
  dialog->highlightText();
  QTest::qWait(4000);
}
