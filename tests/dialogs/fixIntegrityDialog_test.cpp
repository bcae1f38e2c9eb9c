/*
 * Runs a dialog of destructive repair options against a Steam library tree on disk and a window
 * that records its prompts. The fixture points the window's four folder fields at that tree; the
 * tests tick boxes, press a button and compare snapshots from before and after. One test pins the
 * form itself, one checks that leaving the dialog changes nothing, and a parameter table drives
 * Apply. Expected trees are made by dropping paths from a snapshot, so an unexpected deletion
 * shows up as well as a missing one.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <QTextDocument>
#include <functional>
#include <memory>
#include <ostream>
#include <tuple>
#include <vector>

#include "dialogs/fixIntegrityDialog.h"
#include "support/item_clicks.h"
#include "support/kolvanix_window.h"
#include "support/qt_printers.h"
#include "support/steam_library.h"
#include "ui_design.h"
#include "widgets/customQLineEdit.h"
#include "widgets/themeColors.h"

using testsupport::RecordingWindow;
using testsupport::TreeSnapshot;
using testsupport::WindowMachine;
using namespace testsupport::steamLibrary;

namespace {

// Clicks a check box on its indicator, as a user would.
void tick(QCheckBox* box) {
  // A check box may be wider than its indicator and text, so the middle of the widget is not a
  // reliable target. The style is asked for the indicator's rectangle, given the box's current
  // state and size.
  QStyleOptionButton option;
  option.initFrom(box);
  const QRect indicator = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
  QTest::mouseClick(box, Qt::LeftButton, {}, indicator.center());
}

// The members are built before the constructor body runs, so the window and the tree both exist
// when the fields are filled. `window` keeps its place after `machine` because it is constructed
// from it.
class IntegrityFixDialog : public ::testing::Test {
 protected:
  IntegrityFixDialog() {
    window.cf->setText(tree.native(kConfig));
    window.sm->setText(tree.native(kSteamMods));
    window.gf->setText(tree.native(kGame));
    window.lm->setText(tree.native(kLocalMods));
  }

  // Hands over a shown dialog owned by the caller. The exposure check is an EXPECT because ASSERT
  // macros return without a value and can't be used in a function that returns one.
  std::unique_ptr<FixIntegrityDialog> open() {
    auto dialog = std::make_unique<FixIntegrityDialog>(&window);
    dialog->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    return dialog;
  }

  WindowMachine machine;
  RecordingWindow window{machine};
  testsupport::SteamLibraryTree tree;
};

TEST_F(IntegrityFixDialog, layoutShouldHoldItsCellsTextsAndFocusOrder) {
  const auto dialog = std::make_unique<FixIntegrityDialog>(&window);
  EXPECT_EQ(dialog->objectName(), "fixIssuesDialog");
  EXPECT_EQ(dialog->size(), QSize(514, 240));
  EXPECT_EQ(dialog->windowTitle(), "Game and mod files integrity fix");
  EXPECT_FALSE(dialog->windowIcon().isNull());

  const auto cellOf = [](QGridLayout* layout, QWidget* widget) {
    int row, column, rowSpan, columnSpan;
    layout->getItemPosition(layout->indexOf(widget), &row, &column, &rowSpan, &columnSpan);
    return std::make_tuple(row, column, rowSpan, columnSpan);
  };
  EXPECT_EQ(cellOf(dialog->gridLayout, dialog->frame), std::make_tuple(0, 0, 1, 3));
  EXPECT_EQ(cellOf(dialog->gridLayout, dialog->applyBttn), std::make_tuple(1, 1, 1, 1));
  EXPECT_EQ(cellOf(dialog->gridLayout, dialog->cancelBttn), std::make_tuple(1, 2, 1, 1));
  QSpacerItem* spacer = dialog->gridLayout->itemAtPosition(1, 0)->spacerItem();
  // `spacerItem()` gives null for a layout item that is a widget or a layout, so the test stops
  // here before the pointer is used.
  ASSERT_NE(spacer, nullptr);
  EXPECT_EQ(spacer->sizeHint(), QSize(40, 20));
  EXPECT_EQ(spacer->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
  EXPECT_EQ(spacer->sizePolicy().verticalPolicy(), QSizePolicy::Minimum);
  EXPECT_EQ(dialog->frame->frameShape(), QFrame::NoFrame);
  EXPECT_EQ(dialog->frame->frameShadow(), QFrame::Raised);
  EXPECT_EQ(dialog->gridLayout_2->parentWidget(), dialog->frame);
  EXPECT_EQ(dialog->gridLayout_2->contentsMargins(), QMargins(0, 0, 0, 0));

  const struct {
    QWidget* widget;
    const char* name;
    int row, columnSpan;
    QString text;
  } cells[] = {
      {dialog->redownloadGame, "redownloadGame", 1, 1,
       "Delete and redownload game files (all data in game folder will be deleted, except your "
       "local mods)"},
      {dialog->redownloadAll, "redownloadAll", 2, 1,
       "Delete and redownload all steam mods (all steam mods will be deleted)"},
      {dialog->deleteConfigs, "deleteConfigs", 3, 1,
       "Delete mods configs (delete game and mods config files, except ModsConfig.xml and "
       "Prefs.xml)"},
      {dialog->deleteGameConfigs, "deleteGameConfigs", 4, 1,
       "Delete game configs (delete ModsConfig.xml, Prefs.xml and KeyPrefs.xml files)*"},
      {dialog->label_2, "label_2", 5, 1,
       "*since ModsConfig.xml will be deleted, you will need to start game directly from exe or\n"
       "Steam for new ModsConfig.xml to be created. After that you will need to restart "
       "Kolvanix.\n\nTo redownload local mods, you need to use Kolvanix Downloader or redownload "
       "mods manually."},
      {dialog->label, "label", 0, 2, {}},
  };
  // A null `text` means the wording is not compared in this loop; `label` uses it because its rich
  // text is examined separately below.
  for (const auto& c : cells) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.widget->objectName(), c.name);
    EXPECT_EQ(cellOf(dialog->gridLayout_2, c.widget), std::make_tuple(c.row, 0, 1, c.columnSpan));
    EXPECT_TRUE(c.widget->toolTip().isEmpty());
    if (auto* box = qobject_cast<QCheckBox*>(c.widget)) {
      EXPECT_EQ(box->text(), c.text);
      EXPECT_FALSE(box->isChecked());
      EXPECT_EQ(box->group(), nullptr);
    } else if (!c.text.isNull()) {
      EXPECT_EQ(static_cast<QLabel*>(c.widget)->text(), c.text);
    }
  }

  // The warning is the program's own rich text, its last line in the look's red.
  const QString warning = dialog->label->text();
  EXPECT_TRUE(Qt::mightBeRichText(warning));
  EXPECT_TRUE(warning.contains(
      "color:" + themeColors::toneColor(themeColors::Tone::Bad).name() +
      ";\">WARNING!!! This changes cannot be undone, data will be deleted!</span>"))
      << warning.toStdString();
  // Rendering the markup to plain text checks the wording and the line breaks a user sees,
  // independent of the tags that produce them.
  QTextDocument shown;
  shown.setHtml(warning);
  EXPECT_EQ(shown.toPlainText(),
            "If you experience issues in game, you may try to do next operations (check one or "
            "several).\nSteam client will be automatically restarted.\nWARNING!!! This changes "
            "cannot be undone, data will be deleted!");

  // Created, hence focused, from Cancel on.
  QStringList focusOrder;
  QWidget* widget = dialog->cancelBttn;
  // The focus chain is a ring, so the walk ends on returning to Cancel; testing at the bottom lets
  // it leave Cancel first. Widgets without tab focus are passed over, and the cap of 10 names
  // bounds the result.
  do {
    if (widget->focusPolicy() & Qt::TabFocus) focusOrder.append(widget->objectName());
    widget = widget->nextInFocusChain();
  } while (widget != dialog->cancelBttn && focusOrder.size() < 10);
  EXPECT_EQ(focusOrder, QStringList({"cancelBttn", "applyBttn", "deleteConfigs", "redownloadAll",
                                     "redownloadGame", "deleteGameConfigs"}));
}

// One snapshot covers both rounds, first the Cancel button and then Escape. All four boxes are
// ticked each time, so work done in spite of the rejection would alter the tree.
TEST_F(IntegrityFixDialog, cancelAndEscapeShouldRejectTouchingNothing) {
  const TreeSnapshot before = tree.snapshot();
  for (const bool escape : {false, true}) {
    const auto dialog = open();
    for (QCheckBox* box : {dialog->deleteConfigs, dialog->deleteGameConfigs, dialog->redownloadAll,
                           dialog->redownloadGame})
      tick(box);
    testsupport::dismiss(dialog.get(), dialog->cancelBttn, escape);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
  }
  EXPECT_EQ(tree.snapshot(), before);
  EXPECT_TRUE(machine.prompter->messages.empty());
}

struct ApplyCase {
  const char* name;
  // Pointers to members, because the table is built before a dialog exists; the test applies them
  // to the dialog it opens.
  std::vector<QCheckBox * Ui_fixIssuesDialog::*> boxes;
  std::function<void(RecordingWindow&, const testsupport::SteamLibraryTree&)> arrange;
  QStringList gone;
  // The app manifest's bytes afterwards, when it is rewritten.
  QByteArray appManifest;
  int result;
  // The one message expected: its icon and the texts its text holds.
  QString icon;
  QStringList says;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name instead of the raw
// bytes of the struct.
void PrintTo(const ApplyCase& c, std::ostream* os) {
  *os << c.name;
}

// In the last two cases one block is refused and the other keeps its effect. With the Steam mods
// field naming the local mods folder, no mod is deleted, a warning is shown, and the configs still
// go with an Accepted result. With a manifest lacking AppState, the configs are already gone when
// the game block fails, so the result is Rejected and the message lists what was done.
const ApplyCase kApplies[] = {
    {"noneTicked", {}, {}, {}, {}, QDialog::Accepted, {}, {}},
    {"configurationAndGameFiles",
     {&Ui_fixIssuesDialog::deleteConfigs, &Ui_fixIssuesDialog::redownloadGame},
     {},
     {kData + "/Player.log", kData + "/HugsLib", kConfig + "/Mod_1001_Settings.xml",
      kConfig + "/PerModSettings", kGame + "/RimWorldWin64.exe", kGame + "/Version.txt",
      kGame + "/Data"},
     appManifestWithoutDepots(),
     QDialog::Accepted,
     {},
     {}},
    {"steamModsFieldNamingTheLocalMods",
     {&Ui_fixIssuesDialog::redownloadAll, &Ui_fixIssuesDialog::deleteGameConfigs},
     [](RecordingWindow& window, const auto&) { window.sm->setText(window.lm->text()); },
     {kConfig + "/ModsConfig.xml", kConfig + "/Prefs.xml", kConfig + "/KeyPrefs.xml"},
     {},
     QDialog::Accepted,
     "warning",
     {"Delete and redownload all steam mods: ", "is not the game's Workshop content folder"}},
    {"appManifestWithoutAppState",
     {&Ui_fixIssuesDialog::deleteGameConfigs, &Ui_fixIssuesDialog::redownloadGame},
     [](RecordingWindow&, const testsupport::SteamLibraryTree& tree) {
       tree.dir.writeFile(kAppManifest, "\"AppWorkshop\"\n{\n}\n");
     },
     {kConfig + "/ModsConfig.xml", kConfig + "/Prefs.xml", kConfig + "/KeyPrefs.xml"},
     {},
     QDialog::Rejected,
     "critical",
     {"has no AppState", "Done before it stopped: Delete game configs."}},
};

class IntegrityFixApply : public IntegrityFixDialog,
                          public ::testing::WithParamInterface<ApplyCase> {};

TEST_P(IntegrityFixApply, shouldRunTheTickedBlocksWhileTheWindowWaits) {
  const ApplyCase& c = GetParam();
  // Must come before the snapshot: a case may rewrite the manifest, and the expected tree has to
  // start from that altered state.
  if (c.arrange) c.arrange(window, tree);
  TreeSnapshot expected = testsupport::withoutPaths(tree.snapshot(), c.gone);
  if (!c.appManifest.isNull()) expected[kAppManifest.toStdString()] = c.appManifest.toStdString();
  const auto dialog = open();
  const auto& busy = machine.prompter->busyRecords();
  // Counted after the dialog is open, so the later difference of one belongs to ticking and
  // applying. `busy` is a reference, so it shows records added by the click.
  const size_t busyBefore = busy.size();
  for (const auto box : c.boxes) tick((*dialog).*box);
  QTest::mouseClick(dialog->applyBttn, Qt::LeftButton);

  EXPECT_EQ(tree.snapshot(), expected);
  EXPECT_EQ(dialog->result(), c.result);
  EXPECT_FALSE(dialog->isVisible());
  // One busy box is expected in each case, even with nothing ticked, and it must be closed again
  // by now.
  ASSERT_EQ(busy.size(), busyBefore + 1);
  EXPECT_EQ(busy.back()->title, "Please wait");
  EXPECT_FALSE(busy.back()->open);
  const auto& messages = machine.prompter->messages;
  if (c.icon.isEmpty()) {
    EXPECT_TRUE(messages.empty());
    return;
  }
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].icon, c.icon);
  for (const QString& part : c.says)
    EXPECT_TRUE(messages[0].text.contains(part)) << messages[0].text.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Boxes, IntegrityFixApply, ::testing::ValuesIn(kApplies),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
