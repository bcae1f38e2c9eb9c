/*
 * Exercises the log analyzer dialog through its real widgets: the widget tree and grids, the
 * choice of a log source, the signal connections, the issue rows and the context menu. The dialog
 * reads the clipboard while it is being constructed, so a test sets the clipboard first and builds
 * the dialog afterwards. A click on the load button starts from the link field and may fall back
 * to the clipboard; an accepted text then passes through populate, which fills the issues, the
 * mods and the Harmony patches in that order. The loading tests send web requests to a local
 * server and collect warnings in a recording prompter. Two sample logs are told apart by their row
 * counts: 4 for the HugsLib log and 3 for the player log.
 */
#include "dialogs/loganalyzer/logAnalyzerDialog.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGridLayout>
#include <QHeaderView>
#include <QMenu>
#include <QPointer>
#include <QShortcut>
#include <QSplitter>
#include <QTabWidget>
#include <QTextCodec>
#include <QTimer>
#include <memory>
#include <vector>

#include "support/clipboard.h"
#include "support/game_logs.h"
#include "support/http_server.h"
#include "support/kolvanix_window.h"
#include "support/qt_wait.h"
#include "support/temp_dir.h"
#include "ui_design.h"
#include "ui_logAnalyzerDialog.h"

using testsupport::Clipboard;
using testsupport::HttpReply;
using testsupport::HttpServer;
using testsupport::RecordingWindow;
using testsupport::WindowMachine;

namespace {

// Compared in full with the recorded warning, so a change to the dialog's wording has to be
// repeated here, down to the blank line in the middle.
const QString kNotALog = QStringLiteral(
    "Kolvanix tried to load data from clipboard. Looks like it wasn't a link to HugsLib log on "
    "GitHub, nor file path to a HugsLib log file, nor HugsLib log copied into clipboard. Enter "
    "link or path manually to the field and press 'Load log' button.\n\nTo get HugsLib log, you "
    "need to press Ctrl+Alt+F12 in game. It will be loaded into clipboard.");

// Searches the whole subtree by object name and type. A miss is recorded as a non-fatal failure
// and null is returned, so a caller that dereferences the result has to check it first.
template <typename T>
T* child(QWidget& dialog, const char* name) {
  T* found = dialog.findChild<T*>(QString::fromLatin1(name));
  EXPECT_NE(found, nullptr) << name;
  return found;
}

// The column 3 texts of the rows, top to bottom.
QStringList issueTexts(const LogAnalyzerDialog& dialog) {
  // The user role of column 3 carries the complete issue text, while the visible text of that
  // column is shortened to 100 characters. Comparing the user role therefore catches differences
  // that the cell does not show.
  QStringList texts;
  for (int i = 0; i < dialog.issuesTree->topLevelItemCount(); ++i)
    texts.append(dialog.issuesTree->topLevelItem(i)->data(3, Qt::UserRole).toString());
  return texts;
}

// Builds the part of a gist API answer that leads to the log: files, then output_log.txt, then
// raw_url. The tests pass a URL on their own server, so the second request of a load lands there
// as well.
QString gistAnswer(const QString& rawUrl) {
  return QStringLiteral(R"({"id": "x", "files": {"output_log.txt": {"filename": "output_log.txt",
      "raw_url": "%1"}}})")
      .arg(rawUrl);
}

}  // namespace

// --- layout ---

TEST(LogAnalyzerLayout, shouldBuildTheWidgetTreeWithItsObjectNames) {
  // The dialog would load whatever the clipboard holds as soon as it is built. Emptying it first
  // keeps the labels and trees in their initial state.
  Clipboard clipboard({});
  WindowMachine machine;
  RecordingWindow window(machine);
  LogAnalyzerDialog dialog(&window);
  EXPECT_EQ(dialog.objectName(), "logAnalyzerDialog");
  EXPECT_EQ(dialog.size(), QSize(1300, 800));
  // The parents listed are the ones Qt reports at run time. A QTabWidget moves its pages into an
  // internal stacked widget, which is why tab and tab_2 name qt_tabwidget_stackedwidget and not
  // tabWidget. Splitters likewise become the parents of the widgets put into them.
  const struct {
    const char* name;
    const char* className;
    const char* parent;
  } widgets[] = {
      {"loadLogBttn", "QPushButton", "logAnalyzerDialog"},
      {"linkLineEdit", "QLineEdit", "logAnalyzerDialog"},
      {"label_2", "QLabel", "logAnalyzerDialog"},
      {"splitter_3", "QSplitter", "logAnalyzerDialog"},
      {"frame_5", "QFrame", "splitter_3"},
      {"tabWidget", "QTabWidget", "frame_5"},
      {"tab", "QWidget", "qt_tabwidget_stackedwidget"},
      {"assembliesText", "QCodeEditor", "tab"},
      {"modsTree", "QTreeWidget", "tab"},
      {"searchMods", "QLineEdit", "tab"},
      {"label_3", "QLabel", "tab"},
      {"tab_2", "QWidget", "qt_tabwidget_stackedwidget"},
      {"searchHarmony", "QLineEdit", "tab_2"},
      {"harmonyTree", "QTreeWidget", "tab_2"},
      {"frame_4", "QFrame", "splitter_3"},
      {"splitter_2", "QSplitter", "frame_4"},
      {"splitter", "QSplitter", "splitter_2"},
      {"frame", "QFrame", "splitter"},
      {"filterIssues", "QLineEdit", "frame"},
      {"issuesTree", "QTreeWidget", "frame"},
      {"totalIssuesLbl", "QLabel", "frame"},
      {"frame_2", "QFrame", "splitter"},
      {"issueText", "QTextEdit", "frame_2"},
      {"gameVerLbl", "QLabel", "frame_2"},
      {"frame_3", "QFrame", "splitter_2"},
      {"nextBttn", "QPushButton", "frame_3"},
      {"prevBttn", "QPushButton", "frame_3"},
      {"findText", "QLineEdit", "frame_3"},
      {"label", "QLabel", "frame_3"},
      {"fullLogText", "QCodeEditor", "frame_3"},
  };
  for (const auto& w : widgets) {
    SCOPED_TRACE(w.name);
    auto* widget = child<QWidget>(dialog, w.name);
    // Ends the test on a missing widget, since the lines below dereference the pointer.
    ASSERT_NE(widget, nullptr);
    EXPECT_STREQ(widget->metaObject()->className(), w.className);
    EXPECT_EQ(widget->parentWidget()->objectName(), w.parent);
    EXPECT_TRUE(widget->isEnabled());
  }
  for (auto* frame :
       {dialog.frame, dialog.frame_2, dialog.frame_3, dialog.frame_4, dialog.frame_5}) {
    EXPECT_EQ(frame->frameShape(), QFrame::NoFrame);
    EXPECT_EQ(frame->frameShadow(), QFrame::Raised);
  }
  // A splitter's index order is its screen order: widget(0) is at the left of a horizontal one and
  // at the top of a vertical one. Adding the same children in another order would keep the parents
  // checked above and fail only here.
  EXPECT_EQ(dialog.splitter_3->orientation(), Qt::Horizontal);
  EXPECT_EQ(dialog.splitter_3->widget(0), dialog.frame_5);
  EXPECT_EQ(dialog.splitter_3->widget(1), dialog.frame_4);
  EXPECT_EQ(dialog.splitter_2->orientation(), Qt::Vertical);
  EXPECT_EQ(dialog.splitter_2->widget(0), dialog.splitter);
  EXPECT_EQ(dialog.splitter_2->widget(1), dialog.frame_3);
  EXPECT_EQ(dialog.splitter->orientation(), Qt::Horizontal);
  EXPECT_EQ(dialog.splitter->widget(0), dialog.frame);
  EXPECT_EQ(dialog.splitter->widget(1), dialog.frame_2);
  EXPECT_EQ(dialog.tabWidget->widget(0), dialog.tab);
  EXPECT_EQ(dialog.tabWidget->widget(1), dialog.tab_2);
  EXPECT_EQ(dialog.tabWidget->currentIndex(), 0);
}

TEST(LogAnalyzerLayout, shouldPlaceTheWidgetsInTheirCells) {
  Clipboard clipboard({});
  WindowMachine machine;
  RecordingWindow window(machine);
  LogAnalyzerDialog dialog(&window);
  // A cell has no row span because each widget is expected to cover a single row; the comparison
  // below fills in that 1.
  struct Cell {
    const char* widget;
    int row, column, columnSpan;
  };
  // One entry for each grid, with the widget that owns it and the cells it should hold. Margins
  // and spacings left at their defaults come from the widget style, which can differ between
  // platforms, so the two marker values exclude them from the checks.
  const struct {
    const char* layout;
    QWidget* owner;
    std::vector<Cell> cells;
    int margins;                             // -1: left at the default
    int horizontalSpacing, verticalSpacing;  // -2: left at the default
  } layouts[] = {
      {"gridLayout",
       &dialog,
       {{"label_2", 0, 0, 1},
        {"linkLineEdit", 0, 1, 1},
        {"loadLogBttn", 0, 2, 1},
        {"splitter_3", 1, 0, 3}},
       -1,
       -2,
       -2},
      {"gridLayout_6", dialog.frame_5, {{"tabWidget", 0, 0, 1}}, 0, 6, 6},
      {"gridLayout_7",
       dialog.tab,
       {{"searchMods", 0, 0, 1},
        {"modsTree", 1, 0, 1},
        {"label_3", 2, 0, 1},
        {"assembliesText", 3, 0, 1}},
       0,
       -2,
       -2},
      {"gridLayout_8",
       dialog.tab_2,
       {{"searchHarmony", 0, 0, 1}, {"harmonyTree", 1, 0, 1}},
       0,
       -2,
       -2},
      {"gridLayout_5", dialog.frame_4, {{"splitter_2", 0, 0, 1}}, 0, 0, 0},
      {"gridLayout_2",
       dialog.frame,
       {{"totalIssuesLbl", 0, 0, 1}, {"filterIssues", 1, 0, 1}, {"issuesTree", 2, 0, 2}},
       0,
       0,
       -2},
      {"gridLayout_3", dialog.frame_2, {{"gameVerLbl", 0, 0, 1}, {"issueText", 1, 0, 2}}, 0, 0, -2},
      {"gridLayout_4",
       dialog.frame_3,
       {{"label", 0, 0, 1},
        {"findText", 1, 0, 1},
        {"prevBttn", 1, 1, 1},
        {"nextBttn", 1, 2, 1},
        {"fullLogText", 2, 0, 4}},
       0,
       -2,
       -2},
  };
  const QGridLayout defaults;
  for (const auto& l : layouts) {
    SCOPED_TRACE(l.layout);
    auto* grid = qobject_cast<QGridLayout*>(l.owner->layout());
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->objectName(), l.layout);
    // Comparing the count catches an extra item in the grid, which the loop over the expected
    // cells would miss.
    EXPECT_EQ(grid->count(), int(l.cells.size()));
    for (const Cell& cell : l.cells) {
      SCOPED_TRACE(cell.widget);
      // indexOf looks only at items placed directly in this grid and gives -1 for others. A widget
      // that exists but sits in a different layout therefore stops the test here, before
      // getItemPosition is asked about an invalid index.
      const int index = grid->indexOf(child<QWidget>(dialog, cell.widget));
      ASSERT_GE(index, 0);
      int row, column, rowSpan, columnSpan;
      grid->getItemPosition(index, &row, &column, &rowSpan, &columnSpan);
      // Both sides are ordered row, column, row span, column span. The entry {"splitter_3", 1, 0,
      // 3}, for example, becomes {1, 0, 1, 3}: second row, first column, one row high and three
      // columns wide.
      EXPECT_EQ(std::vector<int>({row, column, rowSpan, columnSpan}),
                std::vector<int>({cell.row, cell.column, 1, cell.columnSpan}));
    }
    // The margin number in the table only decides whether to check: the entries that set margins
    // all use 0, and that is the value compared.
    if (l.margins >= 0) {
      EXPECT_EQ(grid->contentsMargins(), QMargins(0, 0, 0, 0));
    }
    if (l.horizontalSpacing != -2) {
      EXPECT_EQ(grid->horizontalSpacing(), l.horizontalSpacing);
    }
    if (l.verticalSpacing != -2) {
      EXPECT_EQ(grid->verticalSpacing(), l.verticalSpacing);
    }
  }
}

TEST(LogAnalyzerLayout, shouldSetUpTheTreesFieldsAndSizePolicies) {
  Clipboard clipboard({});
  WindowMachine machine;
  RecordingWindow window(machine);
  LogAnalyzerDialog dialog(&window);

  // Extended selection matters to the context menu, whose Hide action works on several rows at
  // once. Sorting is switched on because the rows are expected in order of first occurrence.
  EXPECT_EQ(dialog.issuesTree->columnCount(), 4);
  EXPECT_TRUE(dialog.issuesTree->isSortingEnabled());
  EXPECT_FALSE(dialog.issuesTree->isHeaderHidden());
  EXPECT_EQ(dialog.issuesTree->selectionMode(), QAbstractItemView::ExtendedSelection);
  EXPECT_TRUE(dialog.issuesTree->alternatingRowColors());
  EXPECT_FALSE(dialog.issuesTree->rootIsDecorated());
  EXPECT_FALSE(dialog.issuesTree->itemsExpandable());
  EXPECT_EQ(dialog.modsTree->columnCount(), 3);
  EXPECT_TRUE(dialog.modsTree->isHeaderHidden());
  EXPECT_FALSE(dialog.modsTree->rootIsDecorated());
  EXPECT_EQ(dialog.harmonyTree->columnCount(), 1);
  EXPECT_TRUE(dialog.harmonyTree->isHeaderHidden());
  // A hidden header still has its header item, so the texts of modsTree and harmonyTree can be
  // read although the user does not see them.
  const struct {
    QTreeWidget* tree;
    QStringList headers;
  } trees[] = {
      {dialog.issuesTree, {"First occurance", "Count", "Footprints", "Issues"}},
      {dialog.modsTree, {"Num", "Mod/packageId", "Icon"}},
      {dialog.harmonyTree, {"1"}},
  };
  for (const auto& t : trees) {
    QStringList headers;
    for (int c = 0; c < t.tree->columnCount(); ++c) headers.append(t.tree->headerItem()->text(c));
    EXPECT_EQ(headers, t.headers);
  }
  // Column widths set by the window; the header keeps its least width.
  EXPECT_EQ(dialog.issuesTree->columnWidth(0),
            std::max(10, dialog.issuesTree->header()->minimumSectionSize()));
  // Unlike column 0, whose requested width of 10 may lie below the header's minimum section size,
  // this column is expected to get exactly the width asked for.
  EXPECT_EQ(dialog.issuesTree->columnWidth(1), 60);

  for (QLineEdit* edit : {dialog.linkLineEdit, dialog.searchMods, dialog.searchHarmony,
                          dialog.filterIssues, dialog.findText}) {
    EXPECT_TRUE(edit->isClearButtonEnabled()) << edit->objectName().toStdString();
    EXPECT_FALSE(edit->isReadOnly());
  }
  EXPECT_FALSE(dialog.issueText->isReadOnly());
  EXPECT_FALSE(dialog.fullLogText->isReadOnly());
  EXPECT_FALSE(dialog.assembliesText->isReadOnly());

  // Stretch factors say who gains when there is room to spare. In the mods tab the tree has 7
  // against 1 for the assemblies text, and in the outer splitter frame_4 has 5 against 2 for
  // frame_5.
  const struct {
    QWidget* widget;
    QSizePolicy::Policy horizontal, vertical;
    int horizontalStretch, verticalStretch;
  } policies[] = {
      {dialog.frame_5, QSizePolicy::Expanding, QSizePolicy::Preferred, 2, 0},
      {dialog.assembliesText, QSizePolicy::Expanding, QSizePolicy::Expanding, 0, 1},
      {dialog.modsTree, QSizePolicy::Expanding, QSizePolicy::Expanding, 0, 7},
      {dialog.frame_4, QSizePolicy::Expanding, QSizePolicy::Preferred, 5, 0},
      {dialog.splitter, QSizePolicy::Expanding, QSizePolicy::Preferred, 0, 0},
      {dialog.frame, QSizePolicy::Expanding, QSizePolicy::Preferred, 0, 0},
      {dialog.issuesTree, QSizePolicy::Expanding, QSizePolicy::Expanding, 0, 0},
      {dialog.frame_2, QSizePolicy::Expanding, QSizePolicy::Preferred, 0, 0},
      {dialog.issueText, QSizePolicy::Expanding, QSizePolicy::Expanding, 1, 0},
      {dialog.gameVerLbl, QSizePolicy::Expanding, QSizePolicy::Preferred, 10, 0},
  };
  for (const auto& p : policies) {
    SCOPED_TRACE(p.widget->objectName().toStdString());
    const QSizePolicy policy = p.widget->sizePolicy();
    EXPECT_EQ(policy.horizontalPolicy(), p.horizontal);
    EXPECT_EQ(policy.verticalPolicy(), p.vertical);
    EXPECT_EQ(policy.horizontalStretch(), p.horizontalStretch);
    EXPECT_EQ(policy.verticalStretch(), p.verticalStretch);
  }
  EXPECT_EQ(dialog.frame_3->sizePolicy().horizontalPolicy(), QSizePolicy::Preferred);
  EXPECT_EQ(dialog.frame_3->sizePolicy().verticalStretch(), 0);
  EXPECT_EQ(dialog.totalIssuesLbl->alignment(), Qt::AlignCenter);
  EXPECT_EQ(dialog.label->alignment(), Qt::AlignLeading | Qt::AlignLeft | Qt::AlignVCenter);
}

// The texts are those of a dialog without a log. Loading one changes some of them: "Issues" gains
// a total in brackets and "Game version:" gains the version.
TEST(LogAnalyzerLayout, shouldShowItsTexts) {
  Clipboard clipboard({});
  WindowMachine machine;
  RecordingWindow window(machine);
  LogAnalyzerDialog dialog(&window);
  EXPECT_EQ(dialog.windowTitle(), "Kolvanix Log Analyzer");
  EXPECT_EQ(dialog.loadLogBttn->text(), "Load log");
  // Only the beginning and the end of this placeholder are pinned, so the sample link between them
  // may change without breaking the test.
  EXPECT_TRUE(dialog.linkLineEdit->placeholderText().startsWith("https://gist.github.com/"));
  EXPECT_TRUE(dialog.linkLineEdit->placeholderText().endsWith(
      "... or path local log file. If no link provided, data from clipboard will be used"));
  EXPECT_EQ(dialog.label_2->text(), "Enter link or path to log file");
  EXPECT_EQ(dialog.searchMods->placeholderText(), "Search by name, packageId or assemblies names");
  EXPECT_EQ(dialog.label_3->text(), "Assemblies:");
  EXPECT_EQ(dialog.tabWidget->tabText(0), "Mods");
  EXPECT_EQ(dialog.searchHarmony->placeholderText(), "Find harmony patch");
  EXPECT_EQ(dialog.tabWidget->tabText(1), "Harmony patches");
  EXPECT_EQ(dialog.filterIssues->placeholderText(),
            "Filter issues (use \"-\" before text to find issues that do not contain text after "
            "it)");
  EXPECT_EQ(dialog.totalIssuesLbl->text(), "Issues");
  EXPECT_EQ(dialog.gameVerLbl->text(), "Game version:");
  EXPECT_EQ(dialog.nextBttn->text(), "Jump to next");
  EXPECT_EQ(dialog.prevBttn->text(), "Jump to previous");
  EXPECT_EQ(dialog.findText->placeholderText(), "Find text");
  EXPECT_EQ(dialog.label->text(), "HugsLib Full Log");
  // The text is empty, yet the HTML form still carries the document's default font. That makes
  // toHtml the way to check the font before any issue is shown.
  EXPECT_TRUE(dialog.issueText->toPlainText().isEmpty());
  const QString html = dialog.issueText->toHtml();
  EXPECT_TRUE(html.contains("qrichtext")) << html.toStdString();
  EXPECT_TRUE(html.contains("font-family:'MS Shell Dlg 2'; font-size:8.25pt"));
  EXPECT_TRUE(dialog.fullLogText->toPlainText().isEmpty());
  EXPECT_EQ(dialog.shortcutSearchAction->key(), QKeySequence("Ctrl+F"));
  // As a child of the dialog, the shortcut is destroyed together with it.
  EXPECT_EQ(dialog.shortcutSearchAction->parent(), &dialog);
}

// --- loading ---

namespace {

// Notes whether an analyzer window was already visible when a message came.
class WindowWatchingPrompter : public testsupport::RecordingPrompter {
 public:
  // Gets one entry per warning, in the order of arrival.
  std::vector<bool> analyzerVisible;
  // Looks through the application's top-level windows at the moment of the warning, because
  // visibility checked afterwards would say nothing about the order. Any visible analyzer counts,
  // including one left from an earlier opening. The base class is still called so that the message
  // itself is recorded.
  int warning(const Message& message) override {
    bool visible = false;
    for (QWidget* widget : QApplication::topLevelWidgets())
      if (qobject_cast<LogAnalyzerDialog*>(widget) && widget->isVisible()) visible = true;
    analyzerVisible.push_back(visible);
    return RecordingPrompter::warning(message);
  }
};

// Gives each loading test its own window, prompter and web server. Member order matters: redirect
// reads server.baseUrl(), so server has to be declared before it. The window is created in the
// constructor body, once the redirect is in place, and during teardown it is destroyed before the
// machine it refers to.
class LogLoading : public ::testing::Test {
 protected:
  LogLoading() {
    // The prompter has to be in the machine before the window is built from it. Visibility entries
    // noted during that construction are then dropped, so a test starts with an empty list.
    machine.prompter = prompter;
    window = std::make_unique<RecordingWindow>(machine);
    prompter->analyzerVisible.clear();
  }
  // open() sets the clipboard without an object that would restore it, so the fixture clears it to
  // keep a log from leaking into the next test.
  ~LogLoading() override { QGuiApplication::clipboard()->clear(); }

  // Sets the clipboard before constructing, because the constructor already tries to load from it.
  // The tests keep the result in a local variable, so the dialog is gone before the fixture
  // destroys its window.
  std::unique_ptr<LogAnalyzerDialog> open(const QString& clipboard) {
    Clipboard::set(clipboard);
    return std::make_unique<LogAnalyzerDialog>(window.get());
  }

  QStringList messages() const {
    QStringList texts;
    for (const auto& m : prompter->messages) texts.append(m.text);
    return texts;
  }

  std::shared_ptr<WindowWatchingPrompter> prompter = std::make_shared<WindowWatchingPrompter>();
  WindowMachine machine;
  std::unique_ptr<RecordingWindow> window;
  HttpServer server;
  testsupport::ScopedWebRedirect redirect{server.baseUrl()};
};

}  // namespace

// An empty clipboard is no error at opening: no warning appears, unlike with a text that is not a
// log.
TEST_F(LogLoading, shouldOpenEmptyWithAnEmptyClipboard) {
  const auto dialog = open({});
  EXPECT_TRUE(prompter->messages.empty());
  EXPECT_EQ(dialog->issuesTree->topLevelItemCount(), 0);
  EXPECT_TRUE(dialog->fullLogText->toPlainText().isEmpty());
  EXPECT_TRUE(dialog->linkLineEdit->text().isEmpty());
}

TEST_F(LogLoading, shouldLoadALogFromTheClipboardAtOnce) {
  const auto dialog = open(testsupport::kHugsLibLog);
  EXPECT_TRUE(prompter->messages.empty());
  EXPECT_TRUE(dialog->linkLineEdit->text().isEmpty());
  // Four rows but five issues: a repeated issue shares one row and raises its count, while the
  // total counts every occurrence.
  EXPECT_EQ(dialog->issuesTree->topLevelItemCount(), 4);
  EXPECT_EQ(dialog->totalIssuesLbl->text(), "Issues [5]");
  EXPECT_EQ(dialog->gameVerLbl->text(), "Game version: 1.5.4104 rev435");
  EXPECT_EQ(dialog->count, 5);
  EXPECT_EQ(dialog->modsList.size(), 4);
  EXPECT_EQ(dialog->harmonyPatches.entries().size(), 2u);
  EXPECT_TRUE(dialog->fullLogText->toPlainText().startsWith("Log uploaded on"));
}

TEST_F(LogLoading, shouldAcceptAPlayerLogByItsMonoPathLine) {
  const auto dialog = open(testsupport::kPlayerLog);
  EXPECT_TRUE(prompter->messages.empty());
  EXPECT_EQ(dialog->issuesTree->topLevelItemCount(), 3);
  // A player log can be accepted and still leave the mod list empty, so an empty list is no sign
  // of a failed load.
  EXPECT_TRUE(dialog->modsList.isEmpty());
}

TEST_F(LogLoading, shouldWarnAboutUnrelatedTextBeforeTheWindowShows) {
  Clipboard::set(QStringLiteral("just some words"));
  // The qualified name calls the Kolvanix implementation directly, without virtual dispatch, so an
  // override in RecordingWindow could not take its place.
  window->Kolvanix::logAnalyzer();
  ASSERT_EQ(prompter->messages.size(), 1u);
  EXPECT_EQ(prompter->messages[0].icon, "warning");
  EXPECT_EQ(prompter->messages[0].title, "Issue occured");
  EXPECT_EQ(prompter->messages[0].text, kNotALog);
  // Exactly one warning, raised while no analyzer was on screen. The rejected text does not stop
  // the window from opening afterwards, only without rows.
  EXPECT_EQ(prompter->analyzerVisible, std::vector<bool>{false});
  EXPECT_TRUE(window->logDialog->isVisible());
  EXPECT_EQ(window->logDialog->issuesTree->topLevelItemCount(), 0);
}

TEST_F(LogLoading, shouldMakeANewWindowForEveryOpening) {
  Clipboard::set({});
  window->Kolvanix::logAnalyzer();
  // QPointer turns null when its object is deleted. The check after the second call therefore
  // proves that the first dialog was destroyed, not merely hidden or reused.
  QPointer<LogAnalyzerDialog> first = window->logDialog.get();
  ASSERT_TRUE(first);
  EXPECT_TRUE(first->isVisible());
  EXPECT_FALSE(first->isModal());
  window->Kolvanix::logAnalyzer();
  EXPECT_TRUE(first.isNull());
  EXPECT_TRUE(window->logDialog->isVisible());
}

TEST_F(LogLoading, shouldLoadTheGistOfALinkInTheClipboard) {
  // Loading takes two requests: the gist is fetched by the id at the end of the link, then the log
  // from the raw_url in the answer. The user name in the link plays no part in the request path.
  server.route("/gists/a1b2c3", HttpReply::json(gistAnswer(server.url("raw/a1b2c3")).toUtf8()));
  server.route("/raw/a1b2c3",
               HttpReply::bytes(testsupport::kPlayerLog.toUtf8(), "text/plain; charset=utf-8"));
  const QString link = QStringLiteral("https://gist.github.com/HugsLibRecordKeeper/a1b2c3");
  const auto dialog = open(link);
  EXPECT_EQ(dialog->linkLineEdit->text(), link);
  EXPECT_TRUE(prompter->messages.empty());
  // value(0) gives an empty string when there are no rows, so a failed load shows up as a mismatch
  // and not as a crash.
  EXPECT_EQ(issueTexts(*dialog).value(0), "RimWorld 1.4.3704 rev1234");
  EXPECT_EQ(dialog->issuesTree->topLevelItemCount(), 3);
  EXPECT_EQ(server.requestCount("/gists/a1b2c3"), 1);
}

TEST_F(LogLoading, shouldPercentEncodeTheGistId) {
  const auto dialog = open({});
  // Everything after the last slash is the id. Unencoded, the "?" would begin a query and the "#"
  // a fragment, and the server would see a shorter path. Encoded, the space becomes %20, "?"
  // becomes %3F and "#" becomes %23.
  dialog->linkLineEdit->setText(QStringLiteral("https://gist.github.com/u/a b?c#d"));
  QTest::mouseClick(dialog->loadLogBttn, Qt::LeftButton);
  // The window's own version check may ask the same server meanwhile.
  std::vector<testsupport::RecordedRequest> requests;
  for (const auto& request : server.requests())
    if (request.path.startsWith("/gists/")) requests.push_back(request);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].path, "/gists/a%20b%3Fc%23d");
}

TEST_F(LogLoading, shouldFallBackToTheClipboardWhenTheLinkOrPathFails) {
  server.route("/gists/nolog", HttpReply::json(R"({"files": {"other.txt": {"raw_url": "x"}}})"));
  server.route("/gists/badutf8", HttpReply::json(gistAnswer(server.url("raw/bad")).toUtf8()));
  // The bytes FF and FE cannot occur in valid UTF-8. The rest is a good player log, so only the
  // strict decoding of the raw file can make this case fail over to the clipboard.
  server.route("/raw/bad",
               HttpReply::bytes(testsupport::kPlayerLog.toUtf8() + "\xff\xfe", "text/plain"));
  // The number is how many requests the click may cause. A gist without the log file stops after
  // 1, while the bad raw file is only discovered by the second. The trailing slash still asks for
  // a gist with an empty id, and the last three cases never reach the web.
  const struct {
    const char* name;
    QString link;
    int requests;
  } cases[] = {
      {"a gist without output_log.txt", "https://gist.github.com/u/nolog", 1},
      {"a raw file with invalid UTF-8", "https://gist.github.com/u/badutf8", 2},
      {"a link ending in a slash", "https://gist.github.com/u/", 1},
      {"GitHub with capitals is a path", "https://gist.GitHub.com/u/nolog", 0},
      {"a missing file", "/no/such/file.log", 0},
      {"an empty field", "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Opened with an empty clipboard, so nothing is loaded yet. The log is put there only
    // afterwards, which means the rows found below can come from the click alone.
    const auto dialog = open({});
    // The server is shared by all the cases and its list keeps growing, so each case compares the
    // difference.
    const int before = int(server.requests().size());
    dialog->linkLineEdit->setText(c.link);
    Clipboard::set(testsupport::kHugsLibLog);
    QTest::mouseClick(dialog->loadLogBttn, Qt::LeftButton);
    EXPECT_TRUE(prompter->messages.empty());
    // Four rows identify the HugsLib log from the clipboard; the player log served for the bad
    // UTF-8 case would have given three.
    EXPECT_EQ(dialog->issuesTree->topLevelItemCount(), 4);
    EXPECT_EQ(int(server.requests().size()) - before, c.requests);
  }
  // The one request with an empty id comes from the link ending in a slash.
  EXPECT_EQ(server.requestCount("/gists/"), 1);
}

// An error answer for the raw file is still a text: it is tested as a log, and the
// clipboard is not looked at.
TEST_F(LogLoading, shouldWarnWhenTheRawFileAnswersAnError) {
  server.route("/gists/gone", HttpReply::json(gistAnswer(server.url("raw/gone")).toUtf8()));
  const auto dialog = open({});
  dialog->linkLineEdit->setText(QStringLiteral("https://gist.github.com/u/gone"));
  // A valid log waits in the clipboard. The warning and the empty tree below show that it was not
  // used as a replacement.
  Clipboard::set(testsupport::kHugsLibLog);
  QTest::mouseClick(dialog->loadLogBttn, Qt::LeftButton);
  EXPECT_EQ(messages(), QStringList{kNotALog});
  EXPECT_EQ(dialog->issuesTree->topLevelItemCount(), 0);
  EXPECT_EQ(server.requestCount("/raw/gone"), 1);
}

TEST_F(LogLoading, shouldRejectAFilePathInTheClipboard) {
  testsupport::TempDir dir;
  const QString path =
      dir.writeFile(QStringLiteral("Player.log"), testsupport::kPlayerLog.toUtf8());
  // The file exists and holds a valid log, but a path is followed only when it stands in the link
  // field. From the clipboard it is judged as log text and refused.
  const auto dialog = open(path);
  EXPECT_TRUE(dialog->linkLineEdit->text().isEmpty());
  EXPECT_EQ(messages(), QStringList{kNotALog});
  EXPECT_EQ(dialog->issuesTree->topLevelItemCount(), 0);
}

TEST_F(LogLoading, shouldReadLogFilesInTheirOwnEncoding) {
  testsupport::TempDir dir;
  // ASCII characters have the same bytes in UTF-8 and Windows-1251, so only text such as this
  // Cyrillic sentence can reveal a wrong choice of encoding.
  const QString russian = QStringLiteral(
      "Не удалось загрузить определения мода «Ёжик»: ошибка разбора файла, повторите попытку "
      "позже. Проверьте, что все зависимости установлены и включены в правильном порядке.");
  const QString log = testsupport::kPlayerLog + russian + "\n" + russian + "\n";
  const struct {
    const char* name;
    QByteArray bytes;
  } files[] = {
      {"utf8.log", log.toUtf8()},
      {"cp1251.log", QTextCodec::codecForName("Windows-1251")->fromUnicode(log)},
  };
  // Both files are opened the same way and nothing in the dialog is told which encoding to use.
  // The sentence has to come back unchanged in each case.
  for (const auto& f : files) {
    SCOPED_TRACE(f.name);
    const auto dialog = open({});
    dialog->linkLineEdit->setText(dir.writeFile(QString::fromLatin1(f.name), f.bytes));
    QTest::mouseClick(dialog->loadLogBttn, Qt::LeftButton);
    EXPECT_TRUE(prompter->messages.empty());
    EXPECT_TRUE(dialog->fullLogText->toPlainText().contains(russian));
  }
}

TEST_F(LogLoading, shouldKeepThePreviousRowsAfterARejectedText) {
  const auto dialog = open(testsupport::kHugsLibLog);
  Clipboard::set(QStringLiteral("not a log"));
  QTest::mouseClick(dialog->loadLogBttn, Qt::LeftButton);
  EXPECT_EQ(messages(), QStringList{kNotALog});
  // The parts are treated differently after a refusal: the four rows of the earlier log stay
  // visible, while the mod list and the patches end up empty. Code that uses them together cannot
  // assume that they describe the same log.
  EXPECT_EQ(dialog->issuesTree->topLevelItemCount(), 4);
  EXPECT_TRUE(dialog->modsList.isEmpty());
  EXPECT_TRUE(dialog->harmonyPatches.empty());
}

// --- wiring ---

namespace {

// Records the later views' slots and the lists that populate hands on.
class RecordingAnalyzer : public LogAnalyzerDialog {
 public:
  using LogAnalyzerDialog::LogAnalyzerDialog;
  // Receives one entry per call, in order. While the base constructor runs, virtual calls still
  // reach the base versions, so nothing is recorded before this member exists.
  QStringList calls;
  void showIssue() override { calls.append("showIssue"); }
  void filterNames() override { calls.append("filterNames"); }
  void highlightText() override { calls.append("highlightText"); }
  void findPrevOccurance() override { calls.append("findPrevOccurance"); }
  void findNextOccurance() override { calls.append("findNextOccurance"); }
  void search() override { calls.append("search"); }
  void filterMods() override { calls.append("filterMods"); }
  void showAssemblies() override { calls.append("showAssemblies"); }
  void filterHarmonyPatches() override { calls.append("filterHarmonyPatches"); }
  // Replaces the real filling of the mods tree. Noting the number of issue rows as well shows
  // whether the issues were already in place when this was called.
  void populateModsList() override {
    calls.append(QStringLiteral("populateModsList %1 rows %2")
                     .arg(modsList.size())
                     .arg(issuesTree->topLevelItemCount()));
  }
  void populateHarmonyList() override {
    calls.append(QStringLiteral("populateHarmonyList %1").arg(harmonyPatches.entries().size()));
  }
};

}  // namespace

TEST(LogAnalyzerWiring, shouldConnectTheWidgetsToTheirSlots) {
  Clipboard clipboard({});
  WindowMachine machine;
  RecordingWindow window(machine);
  RecordingAnalyzer dialog(&window);
  // Key events and the Ctrl+F shortcut depend on focus and on an active window, so the dialog has
  // to be exposed and activated before any input is sent.
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  QApplication::setActiveWindow(&dialog);  // no window manager under Xvfb
  // Supplies rows to select in the issue tree. The calls that populate itself causes are then
  // discarded, leaving only those triggered by the input below.
  dialog.populate(testsupport::kHugsLibLog);
  dialog.calls.clear();

  dialog.issuesTree->setCurrentItem(dialog.issuesTree->topLevelItem(1));
  // A single character per field changes its text once, so one call is expected from each filter.
  QTest::keyClicks(dialog.filterIssues, "a");
  QTest::keyClicks(dialog.searchMods, "b");
  QTest::keyClicks(dialog.searchHarmony, "c");
  // The overridden populateModsList adds no rows, so the mods tree needs one made by hand before
  // its current item can change.
  dialog.modsTree->addTopLevelItem(new QTreeWidgetItem(QStringList{"0", "Core"}));
  dialog.modsTree->setCurrentItem(dialog.modsTree->topLevelItem(0));
  QTest::mouseClick(dialog.prevBttn, Qt::LeftButton);
  QTest::mouseClick(dialog.nextBttn, Qt::LeftButton);
  dialog.findText->setFocus();
  QTest::keyClick(dialog.findText, Qt::Key_Return);
  QTest::keySequence(&dialog, QKeySequence("Ctrl+F"));
  // The whole list is compared, so a missing, doubled or misrouted connection fails.
  // findNextOccurance appears twice because both the next button and Return in the find field lead
  // to it.
  EXPECT_EQ(dialog.calls,
            (QStringList{"showIssue", "filterNames", "filterMods", "filterHarmonyPatches",
                         "showAssemblies", "findPrevOccurance", "findNextOccurance",
                         "findNextOccurance", "highlightText", "search"}));
}

// The lists are filled after every accepted log, also when its Harmony section is odd.
TEST(LogAnalyzerWiring, populateShouldFillTheIssuesThenTheModsThenThePatches) {
  Clipboard clipboard({});
  WindowMachine machine;
  RecordingWindow window(machine);
  RecordingAnalyzer dialog(&window);
  dialog.populate(testsupport::kHugsLibLog);
  // The second text puts irregular patch lines in front of a player log. It has no mod list of its
  // own, yet 4 mods are reported again: populate leaves the earlier list in place, while the issue
  // rows are replaced, from 4 to 3.
  dialog.populate(QStringLiteral("Active Harmony patches: cut\nA.B PRE x\nC: POST: y\n\n") +
                  testsupport::kPlayerLog);
  EXPECT_EQ(dialog.calls, (QStringList{"populateModsList 4 rows 4", "populateHarmonyList 2",
                                       "populateModsList 4 rows 3", "populateHarmonyList 3"}));
}

// --- issue rows ---

TEST(LogIssueExtraction, shouldFillTheRowsSortedByFirstOccurrence) {
  Clipboard clipboard({});
  WindowMachine machine;
  RecordingWindow window(machine);
  LogAnalyzerDialog dialog(&window);
  QString log = QStringLiteral("Mono path[0] = 'x'\n\n");
  // Twelve issues take the numbers past 9. Sorted as text, 10 and 11 would come before 2, so the
  // order checked below holds only if column 0 is compared as a number. The 120 trailing
  // characters make each issue longer than its cell may show.
  for (int i = 0; i < 12; ++i)
    log += QStringLiteral(
               "Exception: issue %1 in MyMod.Patches.Foo%1 %2\n(Filename: "
               "Debug.bindings.h Line: 39)\n\n")
               .arg(i)
               .arg(QString(120, QLatin1Char('x')));
  // Repeats issue 3 word for word at the very end, without a closing blank line. It has to be
  // recognised as the same issue and counted even though the log stops right there.
  log += QStringLiteral(
             "Exception: issue 3 in MyMod.Patches.Foo3 %1\n(Filename: Debug.bindings.h "
             "Line: 39)")
             .arg(QString(120, QLatin1Char('x')));
  dialog.gameVerLbl->setText(QStringLiteral("kept"));
  // Calls the issue step alone, so neither the check for a valid log nor the mods and patches are
  // involved.
  dialog.populateIssues(log);

  ASSERT_EQ(dialog.issuesTree->topLevelItemCount(), 12);
  for (int i = 0; i < 12; ++i) {
    SCOPED_TRACE(i);
    const QTreeWidgetItem* row = dialog.issuesTree->topLevelItem(i);
    // Column 0 holds an integer, not a string. Row 3 keeps its place by its first appearance,
    // although the issue occurs again after number 11.
    EXPECT_EQ(row->data(0, Qt::DisplayRole), QVariant(i));
    EXPECT_EQ(row->data(1, Qt::DisplayRole), QVariant(i == 3 ? 2 : 1));
    // Only the first part of the dotted name MyMod.Patches.Foo is shown as the footprint.
    EXPECT_EQ(row->text(2), "MyMod");
    EXPECT_TRUE(row->font(2).bold());
    EXPECT_EQ(row->foreground(2).color(), QColor(Qt::green));
    EXPECT_EQ(row->foreground(0).color(), QColor(Qt::gray));
    EXPECT_EQ(row->textAlignment(0), int(Qt::AlignRight));
    // In Qt, darker() with a factor below 100 lightens: the colour's value is multiplied by
    // 100/60, so 60 becomes 100. The rows thus stand out from the base colour of the log view.
    EXPECT_EQ(row->background(0).color(), dialog.fullLogText->palette().base().color().darker(60));
    const QString issue = row->data(3, Qt::UserRole).toString();
    EXPECT_TRUE(issue.startsWith(QStringLiteral("Exception: issue %1 ").arg(i)));
    EXPECT_TRUE(issue.endsWith('\n'));
    // The cell drops line breaks and keeps 100 characters. For issue 0 these are the 41 characters
    // up to the first x, followed by 59 of the 120 x's.
    EXPECT_EQ(row->text(3), QString(issue).remove('\n').left(100));
  }
  // Twelve distinct issues plus the one repeat.
  EXPECT_EQ(dialog.count, 13);
  EXPECT_EQ(dialog.totalIssuesLbl->text(), "Issues [13]");
  EXPECT_EQ(dialog.gameVerLbl->text(), "kept");  // the log names no version
}

// --- context menu ---

namespace {

// Sends a context-menu event to `target` as a right click does, and runs `onMenu`
// with the menu that opens (null when none does) before closing it.
void rightClick(QWidget* target, const std::function<void(QMenu*)>& onMenu) {
  // The timer is started before the event is sent because a menu run with its own event loop would
  // keep sendEvent from returning. The timer then fires inside that loop and can inspect the menu.
  bool ran = false;
  QTimer::singleShot(100, [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ran = true;
    onMenu(menu);
    // Closing the menu ends such a loop and lets sendEvent return. A failed ASSERT inside onMenu
    // leaves only that callback, so this line is still reached.
    if (menu && menu->isVisible()) menu->close();
  });
  QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5),
                          target->mapToGlobal(QPoint(5, 5)));
  QApplication::sendEvent(target, &event);
  // Without a menu sendEvent returns at once, before the timer has fired. The wait gives it time
  // to run, and keeps the captured locals alive meanwhile.
  testsupport::waitUntil([&] { return ran; });
}

}  // namespace

TEST(LogIssueMenu, shouldHideOnlyTheSelectedRows) {
  Clipboard clipboard(testsupport::kHugsLibLog);
  WindowMachine machine;
  RecordingWindow window(machine);
  LogAnalyzerDialog dialog(&window);
  dialog.show();
  ASSERT_EQ(dialog.issuesTree->topLevelItemCount(), 4);
  // Rows 0 and 2 are chosen with a gap between them, so hiding a whole range would be noticed at
  // row 1.
  dialog.issuesTree->topLevelItem(0)->setSelected(true);
  dialog.issuesTree->topLevelItem(2)->setSelected(true);

  QStringList actions;
  // The event goes to the viewport, the child widget of a scroll area that receives the pointer
  // events over its contents.
  rightClick(dialog.issuesTree->viewport(), [&](QMenu* menu) {
    ASSERT_NE(menu, nullptr);
    for (QAction* action : menu->actions()) actions.append(action->text());
    menu->actions().first()->trigger();
  });
  EXPECT_EQ(actions, QStringList{"Hide"});
  std::vector<bool> hidden;
  for (int i = 0; i < 4; ++i) hidden.push_back(dialog.issuesTree->topLevelItem(i)->isHidden());
  EXPECT_EQ(hidden, (std::vector<bool>{true, false, true, false}));

  // With rows 0 and 2 hidden, row 1 is now the topmost and lies under the click position. It has
  // to stay visible, because Hide follows the selection and not the row under the pointer.
  dialog.issuesTree->clearSelection();
  rightClick(dialog.issuesTree->viewport(), [](QMenu* menu) {
    ASSERT_NE(menu, nullptr);
    menu->actions().first()->trigger();
  });
  EXPECT_FALSE(dialog.issuesTree->topLevelItem(1)->isHidden());
}

TEST(LogIssueMenu, shouldOpenOnTheIssueListOnly) {
  Clipboard clipboard(testsupport::kHugsLibLog);
  WindowMachine machine;
  RecordingWindow window(machine);
  LogAnalyzerDialog dialog(&window);
  dialog.show();
  // A context-menu event that a widget ignores travels on to its parents. Finding no menu here
  // therefore also covers the frames around these widgets and the dialog itself.
  for (QWidget* other :
       std::initializer_list<QWidget*>{dialog.modsTree->viewport(), dialog.harmonyTree->viewport(),
                                       dialog.totalIssuesLbl, dialog.gameVerLbl}) {
    SCOPED_TRACE(other->objectName().toStdString());
    rightClick(other, [](QMenu* menu) { EXPECT_EQ(menu, nullptr); });
  }
}

// Shows the analyzer with the HugsLib log for a while, for a screenshot of the screen.
TEST(LogAnalyzerLayout, DISABLED_showTheHugsLibLogForAScreenshot) {
  // GoogleTest skips tests whose name begins with DISABLED_ unless they are requested explicitly,
  // so the long wait does not slow down a normal run.
  Clipboard clipboard(testsupport::kHugsLibLog);
  WindowMachine machine;
  RecordingWindow window(machine);
  LogAnalyzerDialog dialog(&window);
  dialog.move(0, 0);
  dialog.show();
  dialog.issuesTree->setCurrentItem(dialog.issuesTree->topLevelItem(1));
  // qWait keeps processing events, so the window is painted and stays responsive for these eight
  // seconds, which a plain sleep would prevent.
  QTest::qWait(8000);
}
