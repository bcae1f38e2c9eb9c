/*
 * Drives the conversion dialog against mod folders in a temporary directory and checks what its
 * table shows and what it does on disk. The table tests share a fixture that owns the window and
 * the folders, and they click through the tree's viewport. The run tests work from a list of
 * cases: a case's rows give both the input and the expected folder tree and messages. The dialog
 * is then filled in, the prompt's answer queued and Convert pressed. Disk state is compared
 * through snapshots of the Mods folder, prompts through the messages that the machine's prompter
 * keeps.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QTest>
#include <QTreeWidget>
#include <functional>
#include <memory>
#include <ostream>
#include <tuple>
#include <vector>

#include "dialogs/conversionDialog.h"
#include "rmods/mod.h"
#include "support/item_clicks.h"
#include "support/kolvanix_window.h"
#include "support/qt_printers.h"
#include "support/qt_wait.h"
#include "support/steam_library.h"
#include "support/temp_dir.h"
#include "ui_design.h"
#include "utils/qt_utils.h"
#include "utils/web/http.h"

using testsupport::RecordingWindow;
using testsupport::TempDir;
using testsupport::TreeSnapshot;
using testsupport::WindowMachine;

namespace {

// The base comes from the endpoint table and not from a literal, so the expected link follows
// whatever base is in force during the run. No slash is added, so the base has to end with its
// own.
QString pageOf(const QString& id) {
  return http::Endpoints::base(http::Service::SteamCommunity) + "sharedfiles/filedetails/?id=" + id;
}

// Local mods folder with hand-downloaded mods, each a folder with its About.xml.
struct LocalMods {
  TempDir dir;

  // The record is built from values and not read back from About.xml, which holds just an empty
  // element so that the folder has content to move. With the default id, add("Alpha") gives the
  // name "Alpha name" and the package id "hand.Alpha".
  std::shared_ptr<Mod> add(const QString& folder, const QString& packageId = QString()) const {
    dir.writeFile("Mods/" + folder + "/About/About.xml", "<ModMetaData/>");
    return Mod::fromValues({.path = path(folder),
                            .name = folder + " name",
                            .packageId = packageId.isEmpty() ? "hand." + folder : packageId});
  }
  // Native separators matter because these paths are compared with the text of the dialog's
  // messages and are split at QDir::separator() to work out rename targets.
  QString path(const QString& folder) const {
    return QDir::toNativeSeparators(dir.filePath("Mods/" + folder));
  }
  // Rooted at Mods, so the keys begin with the mod folder's name, as in "Alpha/About/About.xml".
  // The run tests rely on that when they rename keys.
  TreeSnapshot snapshot() const { return testsupport::snapshotOf(dir.filePath("Mods")); }
};

class ConversionTable : public ::testing::Test {
 protected:
  // The window has to be on screen before a test clicks, since the click positions come from the
  // laid out tree. EXPECT is used because the ASSERT macros return without a value and can't stand
  // in a function that returns one.
  std::unique_ptr<ConversionDialog> open(std::vector<std::shared_ptr<Mod>> mods) {
    auto dialog = std::make_unique<ConversionDialog>(&window, std::move(mods));
    dialog->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    return dialog;
  }

  // Where a user double clicks a cell: on its text, away from the check box.
  static void doubleClick(QTreeWidget* tree, QTreeWidgetItem* item, int column) {
    const QRect row = tree->visualItemRect(item);
    // Viewport coordinates: 60 pixels right of the column's left edge. With column 0 at its width
    // of 180, a click in column 1 lands at x = 240 while the view isn't scrolled sideways.
    const QPoint at(tree->header()->sectionViewportPosition(column) + 60, row.center().y());
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, at);
  }

  static QLineEdit* openEditor(QTreeWidget* tree) {
    // Item views make their editors children of the viewport. One that was closed can linger
    // hidden until its deferred deletion runs, so being found is not enough and visibility
    // decides.
    for (auto* editor : tree->viewport()->findChildren<QLineEdit*>())
      if (editor->isVisible()) return editor;
    return nullptr;
  }

  // Must stay declared before the window, which is constructed from it: members are destroyed in
  // reverse order, so the machine outlives the window that refers to it.
  WindowMachine machine;
  RecordingWindow window{machine};
  LocalMods local;
};

// Built without mods and not shown, so this covers what construction alone sets up: names, sizes,
// grid cells, texts and header.
TEST_F(ConversionTable, layoutShouldHoldItsCellsTextsAndSizes) {
  const auto dialog =
      std::make_unique<ConversionDialog>(&window, std::vector<std::shared_ptr<Mod>>{});
  EXPECT_EQ(dialog->objectName(), "convertDialog");
  EXPECT_EQ(dialog->size(), QSize(711, 440));
  EXPECT_EQ(dialog->windowTitle(), "Convert to");
  EXPECT_FALSE(dialog->windowIcon().isNull());

  const struct {
    QObject* object;
    const char* name;
    // Expected grid position. The row span has no field because it is 1 for these four widgets.
    int row, column, columnSpan;
  } cells[] = {{dialog->label, "label", 0, 0, 3},
               {dialog->conversionTree, "conversionTree", 1, 0, 3},
               {dialog->convertBttn, "convertBttn", 2, 1, 1},
               {dialog->cancelBttn, "cancelBttn", 2, 2, 1}};
  for (const auto& c : cells) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.object->objectName(), c.name);
    int row, column, rowSpan, columnSpan;
    dialog->gridLayout->getItemPosition(
        dialog->gridLayout->indexOf(static_cast<QWidget*>(c.object)), &row, &column, &rowSpan,
        &columnSpan);
    EXPECT_EQ(std::make_tuple(row, column, rowSpan, columnSpan),
              std::make_tuple(c.row, c.column, 1, c.columnSpan));
  }
  EXPECT_EQ(dialog->gridLayout->objectName(), "gridLayout");
  // The cell to the left of the two buttons holds a spacer that expands sideways, which keeps
  // Convert and Cancel at the right edge when the dialog grows.
  QSpacerItem* spacer = dialog->gridLayout->itemAtPosition(2, 0)->spacerItem();
  ASSERT_NE(spacer, nullptr);
  EXPECT_EQ(spacer->sizeHint(), QSize(40, 20));
  EXPECT_EQ(spacer->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
  EXPECT_EQ(spacer->sizePolicy().verticalPolicy(), QSizePolicy::Minimum);
  EXPECT_EQ(dialog->convertBttn->text(), "Convert");
  EXPECT_EQ(dialog->cancelBttn->text(), "Cancel");

  EXPECT_EQ(dialog->label->text(),
            "If you downloaded mods manually and did not use Kolvanix Downloader, you will need to "
            "convert them to have proper structure to be able to use\nall Kolvanix DOwnloader "
            "features. There are two main conditions needed for Kolvanix Downloader to work "
            "properly:\n1. Mod must have special file in the folder - Datestamp;\n2. Folder for "
            "each mod must have specific name equal to mod steam workshop id (SteamId).\n\n"
            "Conversion will rename mod folders to appropriate SteamID codes and create empty "
            "DateStamp files in them. That is important to specify right\nSteamID (double click "
            "on it to change it). Click on links to check if SteamID corresponds to this mods and "
            "mods exist (mod page should appear).\nCheck only mods that you want to convert. After "
            "conversion, check for updates with Kolvanix Downloader feature - it will show you "
            "that all\nconverted mods are outdated, that is ok (check all of them and click on "
            "`Update` button)");
  EXPECT_FALSE(dialog->label->wordWrap());
  // Rich text would fold the newlines of this label into spaces. Plain and automatic format both
  // keep them, so the check just rules out the rich one.
  EXPECT_NE(dialog->label->textFormat(), Qt::RichText);

  QTreeWidget* tree = dialog->conversionTree;
  EXPECT_FALSE(tree->rootIsDecorated());
  EXPECT_EQ(tree->header()->defaultSectionSize(), 150);
  ASSERT_EQ(tree->columnCount(), 3);
  EXPECT_EQ(tree->headerItem()->text(0), "Mod");
  EXPECT_EQ(tree->headerItem()->text(1), "Convert to (SteamID)");
  EXPECT_EQ(tree->headerItem()->text(2), "Link (double click to open link)");
  // The first two columns override the default section size of 150 checked above, and the last one
  // stretches over the remaining width.
  EXPECT_EQ(tree->columnWidth(0), 180);
  EXPECT_EQ(tree->columnWidth(1), 120);
  EXPECT_TRUE(tree->header()->stretchLastSection());
  EXPECT_EQ(tree->topLevelItemCount(), 0);
}

TEST_F(ConversionTable, aWorkshopIdShouldShowWholeAtTheLargestFont) {
  const QFont font = QApplication::font();
  QFont large = font;
  large.setPointSize(24);
  // The font is set for the whole application before the dialog is built, so that column widths
  // worked out during construction already take it into account.
  QApplication::setFont(large);
  const auto dialog = open({local.add("2009463077")});
  QTreeWidget* tree = dialog->conversionTree;
  ASSERT_EQ(tree->topLevelItemCount(), 1);
  const QRect cell = tree->visualRect(tree->model()->index(0, 1));
  const int text = tree->fontMetrics().horizontalAdvance(QStringLiteral("2009463077"));
  // Put back after both measurements, which depend on the large font, and before the expectation.
  // The font belongs to the application and would otherwise carry over into later tests.
  QApplication::setFont(font);
  // The view keeps a few pixels of margin on each side of a cell's text.
  EXPECT_GE(cell.width() - 8, text);
}

// Of four mods two get rows: those with package ids starting with ludeon.rimworld are left out,
// whatever their letter case. The remaining rows keep the order of the input; sorted by name,
// "2009463077 name" would come before "Alpha Mod name".
TEST_F(ConversionTable, rowsShouldStartUncheckedWithTheFolderNameAndItsLink) {
  const auto core = local.add("Core", "Ludeon.RimWorld");
  const auto alpha = local.add("Alpha Mod");
  const auto royalty = local.add("Royalty", "ludeon.rimworld.royalty");
  const auto beta = local.add("2009463077");
  const auto dialog = open({core, alpha, royalty, beta});

  QTreeWidget* tree = dialog->conversionTree;
  ASSERT_EQ(tree->topLevelItemCount(), 2);
  const std::shared_ptr<Mod> shown[] = {alpha, beta};
  for (int i = 0; i < 2; ++i) {
    const QTreeWidgetItem* row = tree->topLevelItem(i);
    SCOPED_TRACE(row->text(0).toStdString());
    EXPECT_EQ(row->text(0), shown[i]->name);
    EXPECT_EQ(row->text(1), shown[i]->code);
    EXPECT_EQ(row->text(2), pageOf(shown[i]->code));
    EXPECT_EQ(row->checkState(0), Qt::Unchecked);
    // Comparing shared pointers compares addresses, so the row has to carry the very record that
    // was passed in, not an equal copy.
    EXPECT_EQ(rowRecordAs<Mod>(row->data(0, Qt::UserRole)), shown[i]);
    // Editing starts out switched off; a double click on column 1 turns it on, as the next test
    // shows.
    EXPECT_FALSE(row->flags() & Qt::ItemIsEditable);
    EXPECT_EQ(row->childCount(), 0);
  }
  // A literal check besides the loop, which compares with the record's own code: for a folder that
  // isn't named by a number, the code is the folder name itself.
  EXPECT_EQ(tree->topLevelItem(0)->text(1), "Alpha Mod");
  // The loop used the base in force, which a test setup may redirect. This looks at the built-in
  // default instead.
  EXPECT_TRUE(http::Endpoints::defaultBase(http::Service::SteamCommunity).startsWith("https://"));
}

// Each double click first decides on editing (checkEdit), then toggles the row.
TEST_F(ConversionTable, doubleClicksShouldSwitchEditingToggleTheRowAndOpenTheLink) {
  // The three columns crossed with both starting states of the editable flag. Column 1 leaves the
  // flag set and opens an editor, the others clear it. The link opens from column 2 only if the
  // row wasn't editable before the double click.
  const struct {
    const char* name;
    bool editableBefore;
    int column;
    bool editableAfter;
    bool editorOpens;
    bool linkOpens;
  } cases[] = {
      {"column 0", false, 0, false, false, false},
      {"column 1", false, 1, true, true, false},
      {"column 2", false, 2, false, false, true},
      {"column 0 while editable", true, 0, false, false, false},
      {"column 1 while editable", true, 1, true, true, false},
      {"column 2 while editable", true, 2, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The window is shared by the cases of this loop, so a link opened in an earlier case would
    // otherwise be counted again.
    window.calls.clear();
    const auto dialog = open({local.add("Alpha"), local.add("Beta")});
    QTreeWidget* tree = dialog->conversionTree;
    // The second row is the one clicked, so that the first can show that its neighbour's check box
    // stays as it was.
    QTreeWidgetItem* row = tree->topLevelItem(1);
    if (c.editableBefore) row->setFlags(row->flags() | Qt::ItemIsEditable);
    // The remaining flags are kept aside to show that the double click changes the editable bit
    // and no other.
    const Qt::ItemFlags others = row->flags() & ~Qt::ItemIsEditable;

    doubleClick(tree, row, c.column);

    EXPECT_EQ(bool(row->flags() & Qt::ItemIsEditable), c.editableAfter);
    EXPECT_EQ(row->flags() & ~Qt::ItemIsEditable, others);
    EXPECT_EQ(row->checkState(0), Qt::Checked);
    EXPECT_EQ(tree->topLevelItem(0)->checkState(0), Qt::Unchecked);
    EXPECT_EQ(openEditor(tree) != nullptr, c.editorOpens);
    // Recorded calls are plain strings, so the filter keeps those that contain the method name and
    // other calls to the window don't disturb the comparison.
    EXPECT_EQ(
        window.calls.filter("tryToOpen"),
        c.linkOpens ? QStringList{"tryToOpen [" + pageOf("Beta") + "] [defaults]"} : QStringList{});
    // A second double click on the same cell toggles the row back.
    if (!c.editorOpens) {
      doubleClick(tree, row, c.column);
      EXPECT_EQ(row->checkState(0), Qt::Unchecked);
    }
  }
}

TEST_F(ConversionTable, typingAnIdShouldRewriteTheLink) {
  const auto dialog = open({local.add("Alpha")});
  QTreeWidget* tree = dialog->conversionTree;
  QTreeWidgetItem* row = tree->topLevelItem(0);
  doubleClick(tree, row, 1);
  QLineEdit* editor = openEditor(tree);
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->text(), "Alpha");
  // Makes the typed digits replace the old id whatever the editor had selected; without a
  // selection, "123" could be added to "Alpha".
  editor->selectAll();
  QTest::keyClicks(editor, "123");
  QTest::keyClick(editor, Qt::Key_Return);
  // The view takes the edited text once the event loop runs.
  ASSERT_TRUE(testsupport::waitUntil([&] { return row->text(1) == "123"; }));

  EXPECT_EQ(row->text(1), "123");
  EXPECT_EQ(row->text(2), pageOf("123"));
  EXPECT_EQ(row->text(0), "Alpha name");
  // The link follows the id whatever writes it.
  row->setText(2, "typed over");
  EXPECT_EQ(row->text(2), pageOf("123"));
}

// Both ways out are tried with a checked row, so there is something to convert and an unchanged
// snapshot means something. No prompt may appear either; the machine serves both rounds, so its
// message list has to stay empty throughout.
TEST_F(ConversionTable, cancelAndEscapeShouldCloseTouchingNothing) {
  for (const bool escape : {false, true}) {
    const auto mod = local.add("Alpha");
    const TreeSnapshot before = local.snapshot();
    const auto dialog = open({mod});
    dialog->conversionTree->topLevelItem(0)->setCheckState(0, Qt::Checked);
    testsupport::dismiss(dialog.get(), dialog->cancelBttn, escape);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    EXPECT_EQ(local.snapshot(), before);
    EXPECT_TRUE(machine.prompter->messages.empty());
  }
}

// ---- The conversion run ----------------------------------------------------

enum class Outcome { Untouched, Converted, Failed, RenamedWithoutStamp };

// One mod of a run and what is expected to become of it. The defaults make {"Alpha", "1001"} a
// checked row that converts. RenamedWithoutStamp is a folder that was moved but got no DateStamp
// file, and it is reported along with the failures.
struct Row {
  QString folder;
  QString id;  // as typed into column 1
  bool checked = true;
  Outcome outcome = Outcome::Converted;
};

struct RunCase {
  const char* name;
  std::vector<Row> rows;
  int answer = 0;  // 0: Yes
  // Run before the dialog opens, in the local mods folder.
  std::function<void(const LocalMods&)> arrange = {};
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// RunCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const RunCase& c, std::ostream* os) {
  *os << c.name;
}

// Rows are handled in order and a failure doesn't stop the run: in twoRowsWithOneId Alpha takes
// 777, Beta finds it taken and fails, and Gamma still becomes 778. An id equal to the folder name
// counts as converted and just gains the stamp. A directory called DateStamp keeps the file of
// that name from being written after the rename.
const RunCase kRuns[] = {
    {"twoRowsSucceed", {{"Alpha", "1001"}, {"Beta", "1002"}}},
    {"no", {{"Alpha", "1001", true, Outcome::Untouched}}, 1},
    {"nothingChecked", {{"Alpha", "1001", false, Outcome::Untouched}}},
    {"emptyId", {{"Alpha", "", true, Outcome::Failed}, {"Beta", "1002"}}},
    {"idLeadingElsewhere", {{"Alpha", "12/../x", true, Outcome::Failed}}},
    {"idOfAnExistingEmptyFolder",
     {{"Alpha", "555", true, Outcome::Failed}},
     0,
     [](const LocalMods& mods) { mods.dir.makeDir("Mods/555"); }},
    {"twoRowsWithOneId",
     {{"Alpha", "777"}, {"Beta", "777", true, Outcome::Failed}, {"Gamma", "778"}}},
    {"idEqualToTheFolderName", {{"2009463077", "2009463077"}}},
    {"dateStampThatCantBeWritten",
     {{"Alpha", "1001", true, Outcome::RenamedWithoutStamp}},
     0,
     [](const LocalMods& mods) { mods.dir.makeDir("Mods/Alpha/DateStamp"); }},
    {"threeFailures",
     {{"Alpha", "", true, Outcome::Failed},
      {"Beta", "1002"},
      {"Gamma", "not an id", true, Outcome::Failed},
      {"Delta", "1004", false, Outcome::Untouched},
      {"Epsilon", "1001 ", true, Outcome::Failed}}},
};

class ConversionRun : public ::testing::TestWithParam<RunCase> {};

// The expected tree, question and report are worked out before the dialog exists, from the case's
// rows alone, and then compared with what the run leaves behind.
TEST_P(ConversionRun, shouldRenameTheCheckedRowsAndReportTheRest) {
  const RunCase& c = GetParam();
  WindowMachine machine;
  RecordingWindow window(machine);
  LocalMods local;
  std::vector<std::shared_ptr<Mod>> mods;
  for (const Row& row : c.rows) mods.push_back(local.add(row.folder));
  if (c.arrange) c.arrange(local);
  // Taken after the case's own arrangement, so that extra folders made there belong to the
  // expected tree too.
  TreeSnapshot expected = local.snapshot();
  QString details = "Next changes will apply:";
  QStringList failed;
  for (const Row& row : c.rows) {
    // The section call drops the last path component, so "/tmp/Mods/Alpha" with id 1001 becomes
    // "/tmp/Mods/1001". An empty id leaves a path that ends in the separator.
    const QString target =
        local.path(row.folder).section(QDir::separator(), 0, -2) + QDir::separator() + row.id;
    // The question lists the checked rows whether or not their rename will work, because it is
    // asked before a folder is touched.
    if (row.checked)
      details += "\n" + local.path(row.folder) + "\nwill be renamed to\n" + target + "\n";
    // After a No, the rows count for the question's text alone: nothing moves and nothing is
    // reported.
    if (c.answer != 0) continue;
    if (row.outcome == Outcome::Failed || row.outcome == Outcome::RenamedWithoutStamp)
      failed.append(local.path(row.folder));
    if (row.outcome == Outcome::Converted || row.outcome == Outcome::RenamedWithoutStamp) {
      // A rename changes keys, so the map is built anew. "Alpha/About/About.xml" turns into
      // "1001/About/About.xml". The slash in the test keeps a folder whose name merely starts with
      // "Alpha" out of the move.
      TreeSnapshot moved;
      for (const auto& [path, content] : expected) {
        const QString key = QString::fromStdString(path);
        const bool inside = key == row.folder || key.startsWith(row.folder + "/");
        moved[(inside ? row.id + key.mid(row.folder.size()) : key).toStdString()] = content;
      }
      expected = moved;
      if (row.outcome == Outcome::Converted) expected[(row.id + "/DateStamp").toStdString()] = "";
    }
  }

  ConversionDialog dialog(&window, mods);
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  for (size_t i = 0; i < c.rows.size(); ++i) {
    // Table rows line up with the case's rows because the "hand." package ids keep these mods from
    // being left out.
    QTreeWidgetItem* row = dialog.conversionTree->topLevelItem(int(i));
    row->setText(1, c.rows[i].id);
    if (c.rows[i].checked)
      testsupport::clickCheckBox(dialog.conversionTree,
                                 dialog.conversionTree->model()->index(int(i), 0));
  }
  // Queued before the click, since the question is asked and answered while the click is being
  // handled.
  machine.prompter->answers = {c.answer};
  QTest::mouseClick(dialog.convertBttn, Qt::LeftButton);

  // The dialog closes after a No and after failures as well as after a full success.
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(local.snapshot(), expected);
  const auto& messages = machine.prompter->messages;
  // The question comes in every case, even with nothing checked; the report follows only if some
  // mod failed.
  ASSERT_EQ(messages.size(), failed.isEmpty() ? 1u : 2u);
  const Prompter::Message& question = messages[0];
  EXPECT_EQ(question.icon, "information");
  EXPECT_EQ(question.title, "Apply changes?");
  EXPECT_EQ(question.text,
            "That operation will rename folders, check the details. \n\nAre you sure?");
  EXPECT_EQ(question.details, details);
  EXPECT_TRUE(question.question);
  EXPECT_EQ(question.ok, "Yes");
  EXPECT_EQ(question.cancel, "No");
  if (!failed.isEmpty()) {
    const Prompter::Message& report = messages[1];
    EXPECT_EQ(report.icon, "warning");
    EXPECT_EQ(report.title, "Issue occured");
    EXPECT_EQ(report.text, "Some mods were not renamed, check the details");
    EXPECT_EQ(report.details, "Next mods weren't renamed:\n" + failed.join('\n'));
    EXPECT_FALSE(report.question);
  }
  // The rows stay as they were.
  for (size_t i = 0; i < c.rows.size(); ++i)
    EXPECT_EQ(dialog.conversionTree->topLevelItem(int(i))->text(1), c.rows[i].id);
}

// The case names become part of the test names, so they have to be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Rows, ConversionRun, ::testing::ValuesIn(kRuns),
                         [](const auto& info) { return std::string(info.param.name); });

// Spells out the details text in full, where the run tests assemble it by a formula. The folders
// needn't exist, because the queued answer 1 is No and so no rename is tried.
TEST(ConversionRunDetails, twoRowsShouldReadLineByLine) {
  WindowMachine machine;
  RecordingWindow window(machine);
  const auto a = Mod::fromValues({.path = QDir::toNativeSeparators("/mods/Alpha"), .name = "A"});
  const auto b = Mod::fromValues({.path = QDir::toNativeSeparators("/mods/Beta"), .name = "B"});
  ConversionDialog dialog(&window, {a, b});
  for (int i = 0; i < 2; ++i) dialog.conversionTree->topLevelItem(i)->setCheckState(0, Qt::Checked);
  dialog.conversionTree->topLevelItem(0)->setText(1, "11");
  dialog.conversionTree->topLevelItem(1)->setText(1, "22");
  machine.prompter->answers = {1};
  dialog.convert();
  ASSERT_EQ(machine.prompter->messages.size(), 1u);
  const QString sep = QDir::separator();
  // A block ends with a newline and the next one begins with another, which gives the empty string
  // between the two mods. The last newline gives the empty string at the end.
  EXPECT_EQ(
      machine.prompter->messages[0].details.split('\n'),
      QStringList({"Next changes will apply:", sep + "mods" + sep + "Alpha", "will be renamed to",
                   sep + "mods" + sep + "11", "", sep + "mods" + sep + "Beta", "will be renamed to",
                   sep + "mods" + sep + "22", ""}));
}

}  // namespace
