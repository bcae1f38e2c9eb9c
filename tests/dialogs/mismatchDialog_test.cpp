/*
 * Checks the dialog that sets the current mod list beside one about to be imported. The fixture
 * makes a recording window; open() turns short word lists into the list text the dialog parses,
 * and rowsOf() turns the two list widgets back into strings to compare. The rows exist once the
 * constructor returns, so checks of content can skip showing the dialog, while clicks, drags and
 * scrolling need it on screen first. An import is recognised by the window's recorded calls,
 * because exec() returns Rejected with or without one.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <memory>

#include "dialogs/mismatchDialog.h"
#include "setup/modsManager.h"
#include "support/kolvanix_window.h"
#include "support/private_display.h"
#include "support/qt_wait.h"
#include "ui_design.h"

using testsupport::RecordingWindow;
using testsupport::WindowMachine;

// gtest finds this by argument-dependent lookup in the namespace of QString, the global one, so it
// has to stay outside the unnamed namespace below. Moved inside, it would no longer be found and
// failures would not print the quoted text.
inline void PrintTo(const QString& text, std::ostream* out) {
  *out << '"' << text.toStdString() << '"';
}

namespace {

// "a b" with version 1.3 gives the lines <version>1.3</version>, <li>a</li> and <li>b</li>, with
// no root element around them. Words are not escaped, so c&d goes in raw. An empty version leaves
// its line out.
QString listText(const char* words, const QString& version = QString()) {
  QString text = version.isEmpty() ? QString() : "<version>" + version + "</version>\n";
  // SkipEmptyParts makes "" give no entries at all and lets a word list end in a space, as the one
  // in the scroll test does.
  for (const QString& word : QString::fromUtf8(words).split(' ', Qt::SkipEmptyParts))
    text += "<li>" + word + "</li>\n";
  return text;
}

// A row as "left|right", each cell its text with " (red)" or " (green)" for a
// marked cell, "" for a gap.
QString cellText(const QListWidgetItem* item) {
  QString text = item->text();
  const QStringList data = item->data(Qt::UserRole).toStringList();
  // The colour is read just for items that hold two strings under UserRole; other cells give their
  // bare text. A colour other than red or green becomes " (?)", so it fails the comparison instead
  // of passing as unmarked.
  if (data.size() == 2) {
    const QColor background = item->background().color();
    text += background == QColor("red")     ? " (red)"
            : background == QColor("green") ? " (green)"
                                            : " (?)";
  }
  return text;
}

// Runs to the end of the longer list. item() returns null past the end, which prints as "-", so a
// missing row can be told from a gap, which prints as an empty string.
QStringList rowsOf(const MismatchDialog& dialog) {
  QStringList rows;
  const int count = std::max(dialog.currentList->count(), dialog.loadedList->count());
  for (int i = 0; i < count; ++i) {
    const QListWidgetItem* left = dialog.currentList->item(i);
    const QListWidgetItem* right = dialog.loadedList->item(i);
    rows << (left ? cellText(left) : "-") + "|" + (right ? cellText(right) : "-");
  }
  return rows;
}

QStringList texts(const QListWidget* list) {
  QStringList out;
  for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
  return out;
}

class MismatchDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window = std::make_unique<RecordingWindow>(machine);
    // Differs from the 1.3 that open() puts into the imported text, so a test can tell which of
    // the two sources a version came from.
    window->rimworld->version = QStringLiteral("1.4.3901 rev1");
  }

  std::unique_ptr<MismatchDialog> open(const char* old, const char* fresh,
                                       const QString& version = QStringLiteral("1.3")) {
    // Only the right-hand text carries a version; the left one is bare entries.
    return std::make_unique<MismatchDialog>(window.get(), listText(old), listText(fresh, version));
  }

  // Shows the dialog and waits until its rows have their places.
  void show(MismatchDialog& dialog) {
    dialog.show();
    // A fatal assertion inside a helper returns from the helper alone: the calling test goes on
    // after a failure here.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  }

  void doubleClick(QListWidget* list, int row) {
    // visualItemRect() gives viewport coordinates, so the row is scrolled into view first and the
    // events go to the viewport rather than to the list itself.
    list->scrollToItem(list->item(row));
    const QPoint at = list->visualItemRect(list->item(row)).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
  }

  // The populate call that an import ended in: its list text.
  QString importedText() const {
    // The prefix is 16 characters long, which mid(16) drops; chopped(11) cuts the last eleven
    // characters of the call. The first matching call wins, and an empty result means that no
    // import took place.
    for (const QString& call : window->calls)
      if (call.startsWith("populate [] [] [")) return call.mid(16).chopped(11);
    return QString();
  }

  // Declared before window, which is built from it: members are destroyed in reverse order, so the
  // machine outlives the window.
  WindowMachine machine;
  std::unique_ptr<RecordingWindow> window;
};

// The name becomes part of the gtest test name, so it may hold only letters, digits and
// underscores. The rows are written in the form rowsOf() returns.
struct UnpairCase {
  const char* name;
  const char* old;
  const char* fresh;
  QStringList rows;
};

class MismatchDialogRows : public MismatchDialogTest,
                           public ::testing::WithParamInterface<UnpairCase> {};

TEST_P(MismatchDialogRows, shouldShowRemovedAndAddedModsOppositeGaps) {
  const UnpairCase& c = GetParam();
  const auto dialog = open(c.old, c.fresh);
  EXPECT_EQ(rowsOf(*dialog), c.rows);
}

// A changed run between common rows lists removed mods before added ones (pear, apple, then kiwi,
// mango); a run at the very top lists the added ones first. Near matches stand together: p before
// s, mod.alpha before mod.alpho, with the unmatched q between. A mod that only moved shows twice,
// green at its new place and red at its old one.
INSTANTIATE_TEST_SUITE_P(
    Examples, MismatchDialogRows,
    ::testing::Values(
        UnpairCase{"nineRows",
                   "core plum pear apple cherry zebra",
                   "core plum kiwi mango cherry zebra lemon",
                   {"core|core", "plum|plum", "pear (red)|", "apple (red)|", "|kiwi (green)",
                    "|mango (green)", "cherry|cherry", "zebra|zebra", "|lemon (green)"}},
        UnpairCase{"changedRunAtTheTopShowsAddedModsFirst",
                   "apple kiwi core banana",
                   "mango core banana grape zebra",
                   {"|mango (green)", "apple (red)|", "kiwi (red)|", "core|core", "banana|banana",
                    "|grape (green)", "|zebra (green)"}},
        UnpairCase{"similarLinesPaired",
                   "core p q mod.alpha r",
                   "core s mod.alpho r",
                   {"core|core", "p (red)|", "|s (green)", "q (red)|", "mod.alpha (red)|",
                    "|mod.alpho (green)", "r|r"}},
        UnpairCase{"aModThatOnlyMoved",
                   "a.one b.two c.three",
                   "c.three a.one b.two",
                   {"|c.three (green)", "a.one|a.one", "b.two|b.two", "c.three (red)|"}},
        UnpairCase{"twoChangedRunsAtTheTop",
                   "a1 a2 core",
                   "b1 b2 core",
                   {"|b1 (green)", "|b2 (green)", "a1 (red)|", "a2 (red)|", "core|core"}},
        UnpairCase{"twoEmptyListsGiveNoRows", "", "", {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MismatchDialogTest, shouldBuildTheFormWithItsTextsSizeAndFocusOrder) {
  const auto dialog = open("a", "a");
  EXPECT_EQ(dialog->windowTitle(), "Mismatch dialog");
  EXPECT_EQ(dialog->size(), QSize(625, 484));
  EXPECT_EQ(dialog->loadBttn->text(), "Import list");
  EXPECT_EQ(dialog->cancelBttn->text(), "Cancel");
  EXPECT_EQ(dialog->currentList->dragDropMode(), QAbstractItemView::DragDrop);
  EXPECT_EQ(dialog->loadedList->defaultDropAction(), Qt::MoveAction);
  EXPECT_EQ(dialog->loadedList->verticalScrollMode(), QAbstractItemView::ScrollPerPixel);
  QList<QWidget*> order;
  const QList<QWidget*> focusable{dialog->currentList, dialog->loadedList, dialog->loadBttn,
                                  dialog->cancelBttn};
  // The focus chain is a ring that also runs through widgets of no interest here, so the walk goes
  // once round from the left list and keeps just the ones in focusable.
  for (QWidget* w = dialog->currentList->nextInFocusChain(); w != dialog->currentList;
       w = w->nextInFocusChain())
    if (focusable.contains(w)) order << w;
  EXPECT_EQ(order, (QList<QWidget*>{dialog->loadedList, dialog->loadBttn, dialog->cancelBttn}));
  EXPECT_EQ(dialog->vs1, dialog->currentList->verticalScrollBar());
  EXPECT_EQ(dialog->vs2, dialog->loadedList->verticalScrollBar());
  EXPECT_EQ(dialog->current, QStringList{"a"});
  EXPECT_EQ(dialog->loaded_ver, "1.3");
}

TEST_F(MismatchDialogTest, countersShouldCountModRowsAndFollowSwapsAndDrags) {
  // Outside the child process the test hands itself over and returns, so the mouse drag below runs
  // only where isChild() is true.
  if (!privatedisplay::isChild()) return privatedisplay::runCurrentTestInChild();
  const auto dialog =
      open("core plum pear apple cherry zebra", "core plum kiwi mango cherry zebra lemon");
  // Both lists have nine rows here; gaps are not counted, which leaves six mods on the left and
  // seven on the right.
  EXPECT_EQ(dialog->currentLbl->text(), "Current [6]");
  EXPECT_EQ(dialog->loadedLbl->text(), "Will be loaded [7]");
  show(*dialog);

  // pear (row 2) goes to the import: one count moves across.
  doubleClick(dialog->currentList, 2);
  EXPECT_EQ(dialog->currentLbl->text(), "Current [5]");
  EXPECT_EQ(dialog->loadedLbl->text(), "Will be loaded [8]");
  EXPECT_EQ(dialog->loadedList->item(2)->text(), "pear");
  EXPECT_EQ(dialog->currentList->item(2)->text(), "");
  // And back.
  doubleClick(dialog->loadedList, 2);
  EXPECT_EQ(dialog->currentLbl->text(), "Current [6]");
  EXPECT_EQ(texts(dialog->loadedList).at(2), "");

  // Two selected mod rows dragged from the right into the left list.
  QListWidget* from = dialog->loadedList;
  QListWidget* to = dialog->currentList;
  from->clearSelection();
  from->item(0)->setSelected(true);
  from->item(1)->setSelected(true);
  // Row 8 is the last row on the left, so a point 4 pixels under its bottom edge lies below all
  // rows, and the drop does not land on an existing one.
  privatedisplay::dragWithMouse(from, from->visualItemRect(from->item(0)).center(), to,
                                to->visualItemRect(to->item(8)).bottomLeft() + QPoint(10, 4));
  // A move takes the two rows out of the source, 9 - 2 = 7. The counters follow: 6 + 2 = 8 on the
  // left, 7 - 2 = 5 on the right.
  ASSERT_EQ(from->count(), 7) << texts(from).join(',').toStdString();
  EXPECT_EQ(dialog->currentLbl->text(), "Current [8]");
  EXPECT_EQ(dialog->loadedLbl->text(), "Will be loaded [5]");
}

TEST_F(MismatchDialogTest, aDoubleClickOnARowOfOneListAloneShouldChangeNothing) {
  const auto dialog = open("a b", "a b c");
  // takeItem() hands ownership to the caller, hence the delete. The right list now ends at row 1,
  // while x becomes row 3 on the left.
  delete dialog->loadedList->takeItem(2);
  dialog->currentList->addItem("x");
  // Called directly with a model index, so no shown window is needed. Row 3 has no partner on the
  // right to swap with, and both lists must stay as they are.
  dialog->moveItem(dialog->currentList->model()->index(3, 0));
  EXPECT_EQ(texts(dialog->currentList), (QStringList{"a", "b", "", "x"}));
  EXPECT_EQ(texts(dialog->loadedList), (QStringList{"a", "b"}));
}

TEST_F(MismatchDialogTest, scrollBarsShouldFollowEachOtherBothWays) {
  QString many;
  for (int i = 0; i < 200; ++i) many += QStringLiteral("mod.%1 ").arg(i);
  const QByteArray words = many.toUtf8();
  const auto dialog = open(words.constData(), (words + "extra.one extra.two").constData());
  // Its two gap rows gone, the left list is the shorter one.
  delete dialog->currentList->takeItem(201);
  // The higher index goes first; removing row 200 before row 201 would shift the second gap down
  // to 200.
  delete dialog->currentList->takeItem(200);
  show(*dialog);
  dialog->vs1->setValue(300);
  EXPECT_EQ(dialog->vs2->value(), 300);
  // The right bar's maximum lies beyond the left bar's range, and QScrollBar clamps a value set
  // past its end.
  dialog->vs2->setValue(dialog->vs2->maximum());
  // The left list is shorter by two rows: it stops at its own end.
  EXPECT_EQ(dialog->vs1->value(), dialog->vs1->maximum());
  EXPECT_LT(dialog->vs1->maximum(), dialog->vs2->maximum());
  QTest::keyClick(dialog->currentList, Qt::Key_Home);
  EXPECT_EQ(dialog->vs2->value(), 0);
}

TEST_F(MismatchDialogTest, cancelEscapeAndCloseShouldImportNothing) {
  for (const auto& end : std::vector<std::function<void(MismatchDialog&)>>{
           [](MismatchDialog& d) { QTest::mouseClick(d.cancelBttn, Qt::LeftButton); },
           [](MismatchDialog& d) { QTest::keyClick(&d, Qt::Key_Escape); },
           [](MismatchDialog& d) { d.close(); }}) {
    const auto dialog = open("a b", "a c");
    // exec() blocks, so the closing action is queued beforehand and runs inside the dialog's own
    // event loop. Each way of closing gets a fresh dialog.
    QTimer::singleShot(0, [&] { end(*dialog); });
    EXPECT_EQ(dialog->exec(), QDialog::Rejected);
  }
  EXPECT_EQ(importedText(), "");
}

TEST_F(MismatchDialogTest, importShouldWriteTheRightSideWithTheImportedVersion) {
  const auto dialog =
      open("ludeon.rimworld a.b", "ludeon.rimworld ludeon.rimworld.royalty c&d a.b");
  QTimer::singleShot(0, [&] { QTest::mouseClick(dialog->loadBttn, Qt::LeftButton); });
  EXPECT_EQ(dialog->exec(), QDialog::Rejected);
  // The version is the imported 1.3, not the window's 1.4.3901 rev1, and the raw c&d comes out
  // escaped. Of the four active mods, just the two ludeon.rimworld ids are repeated under
  // knownExpansions.
  EXPECT_EQ(importedText(),
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
            "<ModsConfigData>\n"
            "    <version>1.3</version>\n"
            "    <activeMods>\n"
            "        <li>ludeon.rimworld</li>\n"
            "        <li>ludeon.rimworld.royalty</li>\n"
            "        <li>c&amp;d</li>\n"
            "        <li>a.b</li>\n"
            "    </activeMods>\n"
            "    <knownExpansions>\n"
            "        <li>ludeon.rimworld</li>\n"
            "        <li>ludeon.rimworld.royalty</li>\n"
            "    </knownExpansions>\n"
            "</ModsConfigData>\n");
}

TEST_F(MismatchDialogTest, versionShouldFallBackToGameVersionThenToTheRunningGame) {
  // Written by hand because listText() can only produce a <version> tag. The order of choice is
  // <version>, then <gameVersion>, then the window's game version; with none of them the
  // constructor throws.
  const auto fromSave = std::make_unique<MismatchDialog>(
      window.get(), listText("a"), "<gameVersion>1.2.1</gameVersion><li>a</li>");
  EXPECT_EQ(fromSave->loaded_ver, "1.2.1");
  const auto fromGame =
      std::make_unique<MismatchDialog>(window.get(), listText("a"), listText("a"));
  EXPECT_EQ(fromGame->loaded_ver, "1.4.3901 rev1");
  window->rimworld->version.reset();
  EXPECT_THROW(MismatchDialog(window.get(), listText("a"), listText("a")), std::exception);
}

struct DuplicateCase {
  const char* fresh;
  QStringList named;
};

class MismatchDialogDuplicates : public MismatchDialogTest,
                                 public ::testing::WithParamInterface<DuplicateCase> {};

TEST_P(MismatchDialogDuplicates, shouldKeepTheDialogOpenAndNameEachRepeat) {
  const auto dialog = open("x", GetParam().fresh);
  show(*dialog);
  // The dialog is shown without exec(), so the click returns here and the still open dialog can be
  // examined along with the recorded message.
  QTest::mouseClick(dialog->loadBttn, Qt::LeftButton);
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_EQ(importedText(), "");
  ASSERT_EQ(machine.prompter->messages.size(), 1u);
  const Prompter::Message& message = machine.prompter->messages[0];
  EXPECT_EQ(message.icon, "critical");
  EXPECT_EQ(message.title, "Duplicate packageIds");
  QString expected = "There are mods that have the same packageId: ";
  for (const QString& id : GetParam().named) expected += "\n" + id;
  expected += "\n\nThat will cause issues. Deactivate one or more mods with the same packageId.";
  EXPECT_EQ(message.text, expected);
}

// abc.mod and abc.mod_steam count as the same id and are reported without the suffix. An id is
// named once for each repeat after its first use: a.b occurs three times and is listed twice, c
// not at all.
INSTANTIATE_TEST_SUITE_P(Repeats, MismatchDialogDuplicates,
                         ::testing::Values(DuplicateCase{"abc.mod abc.mod_steam", {"abc.mod"}},
                                           DuplicateCase{"a.b c a.b a.b", {"a.b", "a.b"}}));

}  // namespace
