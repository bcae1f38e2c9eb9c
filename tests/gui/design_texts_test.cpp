// Every text the form shows, and the texts other code compares with (gui/designTexts.h).
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QStringList>
#include <QTabWidget>
#include <QTreeWidget>

#include <vector>

#include "form_window.h"
#include "gui/designTexts.h"

namespace formtest {
namespace {

// One expected text: named() finds the object by `name`, and `text` is decoded as UTF-8 and
// compared whole, so outer spaces and line breaks count, as in " Autodetect paths ".
struct TextCheck {
  const char* name;
  const char* text;
};

// Button, label and check box texts; placeholders of line edits; titles of group boxes.
const std::vector<TextCheck> kTexts = {
    {"settingsBttn2", "Settings"},
    {"gfBttn2", "Game folder"},
    {"cfBttn2", "Config folder"},
    {"smBttn2", "Steam mods"},
    {"lmBttn2", "Local mods"},
    {"expBttn2", "Expansions"},
    {"wikiBttn2", "Kolvanix Wiki"},
    {"sm", "this field should be empty for no steam users"},
    {"cfBttn", "Config folder"},
    {"changeSM", "..."},
    {"autoPathsBttn", " Autodetect paths "},
    {"changeGF", "..."},
    {"lmBttn", "Local mods"},
    {"changeCF", "..."},
    {"wikiBttn", "  Kolvanix Wiki  "},
    {"changeThemeBox", "Dark theme"},
    {"minimizeBox", "Minimize on close"},
    {"smBttn", "Steam mods"},
    {"settingsBttn", "Settings"},
    {"expBttn", "Expansions"},
    {"label_14", "Game version:"},
    {"label_12", "Font size"},
    {"gfBttn", "Game folder"},
    {"updatesBttn", "Updates"},
    {"label_2", "Name:"},
    {"label", "Path:"},
    {"label_8", "Authors:"},
    {"label_10", "PackageID:"},
    {"searchIn", "Search by"},
    {"countOutLbl", "Active"},
    {"warningLblText", "warnings"},
    {"errorsLbl", "img"},
    {"warningLbl", "img"},
    {"errorsLblText", "errors"},
    {"searchOut", "Search by"},
    {"countInLbl", "Inactive"},
    {"loadListBttn", "Import list"},
    {"sortBttn", "Sort"},
    {"integrityBttn", "Fix integrity"},
    {"label_13", "Mod lists"},
    {"saveBttn", "Save"},
    {"compressTexturesBttn", "Optimize tex"},
    {"packCfgBttn", "Create pack"},
    {"mergeModsBttn", "Merge mods"},
    {"clipboardBttn", "To Clipboard"},
    {"donateBttn", "Donate"},
    {"label_7", "Share"},
    {"shareBttn", "To Rentry"},
    {"clearBttn", "Clear"},
    {"restoreBttn", "Restore"},
    {"stripBttn", "Strip mods"},
    {"logAnalyzerBttn", "Log analyzer"},
    {"loadSaveBttn", "Import save"},
    {"saveListBttn", "Export list"},
    {"runBttn", "Run!"},
    {"label_4", "Mod pack content"},
    {"label_3", "Mod packs"},
    {"runPackBttn", "Run pack"},
    {"label_5", "Mod pack status:"},
    {"installPackBttn", "Install\nmodpack"},
    {"uninstallPackBttn", "Uninstall modpack"},
    {"groupBox_3", "Paths"},
    {"label_15", "Steam mod:"},
    {"label_16", "Local copy:"},
    {"lcIssuesGroup", "Issues"},
    {"lcIssuesLbl", "img"},
    {"lcIssuesText", "text"},
    {"label_17", ":"},
    {"lcFilterLineEdit",
     "Enter text here to filter list by parameter (mod name, steamId or packageId)"},
    {"groupBox", "Select mods"},
    {"lcSelectInactiveBttn", "Inactive mods"},
    {"lcSelectActiveBttn", "Active mods"},
    {"lcOutdatedBttn", "Outdated"},
    {"lcDeselectAllBttn", "Deselect all"},
    {"lcHasCopiesBttn", "With local copies"},
    {"lc_checked", "Show all mods"},
    {"groupBox_2", "Apply changes"},
    {"lcCreateLocalBttn", "Create/update\n local copies"},
    {"lcDeleteLocalBttn", "Delete\nlocal copies"},
    {"setupSteamCmd", "Setup SteamCMD"},
    {"checkModsUpdates", "Check for updates"},
    {"downloadBttn", "Download"},
    {"addToDownloadListBttn", "Add mod or collection to the list"},
    {"ignoreDateStampsBox", "Empty\ndate stamps"},
    {"fileSearchStartBttn", "Search"},
    {"fileSearchStopBttn", "Stop"},
    {"fileSearchCase", "Case insensitive"},
    {"label_9", "Search text"},
    {"skipTranslationsCheck", "Skip translations"},
    {"fileSearchPathFilter",
     "Only paths that contain specified text will be shown (applies to paths, filenames are "
     "ignored)"},
    {"fileSearchLine", "Files that contains that text will be shown"},
    {"xmlOnlyBox", "XML only"},
    {"label_11", "Filter paths"},
};

// Adjacent literals join with nothing between them, so a space at the end of a piece belongs to
// the text. The six blocks have 4, 4, 6, 3, 2 and 2 lines; those 21 and the 5 blank lines between
// the blocks give the 26 that the test counts.
const char kPackHelp[] =
    "Mod list + pack configs\nBoth mod list (ModsConfig.xml) and mods\nconfig files (mods "
    "settings) will be used\nfrom mod pack.\n\nMod list + my configs\nModsConfig.xml from mod "
    "pack will be\nused. Also mods settings from your\nmain profile will be copied.\n\nMod list + "
    "mixed config\nModsConfig.xml from mod pack will be\nused. Also mods settings from your\nmain "
    "profile will be copied. If there are mods\nsettings in mod pack that are not found in\n your "
    "main profile, they also be used.\n\nMod list only\nOnly ModsConfig.xml from mod pack will "
    "be\ncopied.\n\nIf you install local mod pack, all mods from\nmod pack will be copied to your "
    "local mods folder.\n\nUninstall modpack\nDeletes installed local mods and configs";

// Picks the text by widget type, since the property differs: a line edit gives its placeholder, a
// group box its title, and other objects their `text` property. An object without such a property
// gives an invalid QVariant, which becomes an empty string. `object` must not be null, because the
// last line dereferences it.
QString shownText(QObject* object) {
  if (auto* edit = qobject_cast<QLineEdit*>(object)) return edit->placeholderText();
  if (auto* group = qobject_cast<QGroupBox*>(object)) return group->title();
  return object->property("text").toString();
}

TEST(DesignTexts, everyWidgetShouldShowItsTextExactly) {
  FormWindow window;
  EXPECT_EQ(window.windowTitle(), "Kolvanix Mod Manager by Tovrel");
  for (const TextCheck& check : kTexts) {
    QObject* object = named(window, check.name);
    // A missing object ends the test here, because shownText would dereference null; named() has
    // already reported the name.
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(shownText(object), QString::fromUtf8(check.text)) << check.name;
  }
  EXPECT_EQ(window.label_6->text(), QString::fromUtf8(kPackHelp));
  // 26 lines in six blocks.
  EXPECT_EQ(window.label_6->text().count('\n') + 1, 26);
  // QString::count counts overlapping matches, so one extra blank line between two blocks would
  // make this 6.
  EXPECT_EQ(window.label_6->text().count(QLatin1String("\n\n")), 5);
}

// The counterpart of kTexts: what line edits hold, what labels and buttons show, and the
// placeholders of edits that have no row in that table. `searchIn` is in the first loop but not in
// the last, because it does have a placeholder.
TEST(DesignTexts, fieldsValuesAndIconPlacesShouldStartEmpty) {
  FormWindow window;
  for (const char* name : {"gf", "cf", "lm", "gv", "searchIn", "searchOut", "urlBar",
                           "lcFilterLineEdit", "fileSearchLine", "fileSearchPathFilter"}) {
    // Reads `text` directly, because shownText would return the placeholder of a line edit, such
    // as "Search by" for `searchIn`.
    EXPECT_TRUE(named(window, name)->property("text").toString().isEmpty()) << name;
  }
  for (const char* name :
       {"modNameLbl",       "modAuthorsLbl",    "packageIdLbl",     "modPathLbl",
        "imageLabel",       "placeholderLbl_1", "placeholderLbl_2", "placeholderLbl_3",
        "placeholderLbl_4", "filterInIconLbl",  "filterOutIconLbl", "slInIconLbl",
        "slOutIconLbl",     "filterInModsBox",  "filterOutModsBox", "packStatuLabel",
        "imageLabel2",      "lcDiffPackageId",  "lcSteamPath",      "lcLocalPath",
        "lcDiffPaths",      "prevPageBttn",     "forwPageBttn",     "homePageBttn",
        "urlBttn"}) {
    EXPECT_TRUE(shownText(named(window, name)).isEmpty()) << name;
  }
  for (const char* name : {"gf", "cf", "lm", "gv", "urlBar"}) {
    EXPECT_TRUE(named(window, name)->property("placeholderText").toString().isEmpty()) << name;
  }
  EXPECT_TRUE(window.textEdit->toPlainText().isEmpty());
  // The qualifier is needed: QMainWindow has a statusBar() function, so the bare name would be
  // ambiguous between the two base classes.
  EXPECT_TRUE(window.Ui_MainWindow::statusBar->currentMessage().isEmpty());
}

// Turns a shared constant array into a QStringList, so that EXPECT_EQ can compare it with texts
// read from widgets in one step, order and length included. The size N is deduced from the
// argument.
template <std::size_t N>
QStringList listOf(const std::array<QLatin1String, N>& texts) {
  QStringList list;
  for (QLatin1String text : texts) list << QString(text);
  return list;
}

QStringList itemsOf(const QComboBox* combo) {
  QStringList items;
  for (int i = 0; i < combo->count(); ++i) items << combo->itemText(i);
  return items;
}

// Ties three sources together for each combo box: the form, the designTexts constants and a
// typed-out copy. After that it looks up single constants and checks the index they are found at.
TEST(DesignTexts, comboBoxItemsShouldEqualTheSharedConstants) {
  FormWindow window;
  struct ComboCase {
    const QComboBox* combo;
    QStringList expected;
    QStringList literal;  // as the window shows them, typed out once more
  };
  const std::vector<ComboCase> cases = {
      {window.fontSizeComboBox,
       listOf(designTexts::fontSizes),
       {"Default", "8", "9", "10", "12", "14", "16", "18", "20", "22", "24"}},
      {window.listInCombo,
       listOf(designTexts::listInFilters),
       {"Name", "Author", "Path", "PackageId", "Color code", "Game version"}},
      {window.listOutCombo,
       listOf(designTexts::listOutFilters),
       {"Name", "Author", "Path", "PackageId", "Color code", "Game version", "Warnings"}},
      {window.packSettingsCombo,
       listOf(designTexts::packModes),
       {"Mod list + pack configs", "Mod list + my configs", "Mod list + mixed configs",
        "Mod list only"}},
      {window.lcFilterCombo, listOf(designTexts::lcFilters), {"Name", "SteamId", "PackageId"}},
      {window.fileSearchSettings,
       listOf(designTexts::searchScopes),
       {"Active mods", "Not active mods", "All mods", "Configs folder"}},
  };
  int total = 0;
  for (const ComboCase& c : cases) {
    SCOPED_TRACE(c.combo->objectName().toStdString());
    EXPECT_EQ(itemsOf(c.combo), c.expected);
    // The line above compares the form with the constants, this one the constants with the typed
    // copy. If an entry is renamed in both the form and the constants, the first check still
    // passes and only this one fails.
    EXPECT_EQ(c.expected, c.literal);
    EXPECT_EQ(c.combo->currentIndex(), 0);
    for (int i = 0; i < c.combo->count(); ++i) {
      // Entries carry neither icon nor user data, so the text alone identifies one; that is why
      // the lookups below go by text.
      EXPECT_TRUE(c.combo->itemIcon(i).isNull());
      EXPECT_FALSE(c.combo->itemData(i).isValid());
    }
    total += c.combo->count();
  }
  // The sum is 11 + 6 + 7 + 4 + 3 + 4, in the order of the cases. A new entry needs this number
  // changed as well as its case.
  EXPECT_EQ(total, 35);
  // Code picks entries by these names; they must find the right item.
  EXPECT_EQ(window.fontSizeComboBox->findText(designTexts::fontSizeDefault), 0);
  // The two list filters share their first six entries. "Warnings" is the seventh in listOutCombo,
  // at index 6, and findText returns -1 for it in listInCombo.
  EXPECT_EQ(window.listOutCombo->findText(designTexts::filterWarnings), 6);
  EXPECT_EQ(window.listInCombo->findText(designTexts::filterWarnings), -1);
  EXPECT_EQ(window.packSettingsCombo->findText(designTexts::packModeMixedConfigs), 2);
  EXPECT_EQ(window.lcFilterCombo->findText(designTexts::lcFilterSteamId), 1);
  EXPECT_EQ(window.fileSearchSettings->findText(designTexts::searchConfigsFolder), 3);
}

// Reads the titles by current position, so after removeTab the later ones appear one place
// earlier.
QStringList tabTitles(const QTabWidget* tabs) {
  QStringList titles;
  for (int i = 0; i < tabs->count(); ++i) titles << tabs->tabText(i);
  return titles;
}

// kTexts checks the same three widgets against typed-out words, so together the two tests hold the
// form and these constants to the same spelling.
TEST(DesignTexts, textsRewrittenAtRunTimeShouldStartAsTheSharedWords) {
  FormWindow window;
  EXPECT_EQ(window.countInLbl->text(), QString(designTexts::countInactive));
  EXPECT_EQ(window.countOutLbl->text(), QString(designTexts::countActive));
  EXPECT_EQ(window.lc_checked->text(), QString(designTexts::lcShowAllMods));
}

TEST(DesignTexts, tabTitlesShouldStayWithTheirPagesWhenThePackPageIsRemoved) {
  FormWindow window;
  EXPECT_EQ(tabTitles(window.tabWidget), listOf(designTexts::tabTitles));
  EXPECT_EQ(tabTitles(window.tabWidget), QStringList({"Mods", "Mod packs", "Local copies (WIP)",
                                                      "Downloader", "Update log", "File Search"}));
  // The form opens on this tab and not on the first one. Its index is 2 here and would be 1 after
  // the removal below, so the check goes by title.
  EXPECT_EQ(window.tabWidget->tabText(window.tabWidget->currentIndex()),
            QString(designTexts::tabLocalCopies));

  // Guards the removal: if the constant pointed at another page, the wrong one would go and the
  // checks after it would mean nothing.
  ASSERT_EQ(window.tabWidget->widget(designTexts::modPacksTabIndex), window.tab_2);
  // removeTab shifts the later pages down by one, so "Downloader" goes from index 3 to 2 and an
  // index kept from before no longer fits. It does not delete the page.
  window.tabWidget->removeTab(designTexts::modPacksTabIndex);
  EXPECT_EQ(tabTitles(window.tabWidget),
            QStringList({"Mods", "Local copies (WIP)", "Downloader", "Update log", "File Search"}));
  // Later code finds pages by title or object name.
  EXPECT_EQ(window.tabWidget->widget(2)->objectName(), "tab_4");
  EXPECT_EQ(window.tabWidget->tabText(window.tabWidget->indexOf(window.tab_3)),
            QString(designTexts::tabUpdateLog));
  // The removed page stays alive with its widgets and their texts.
  EXPECT_EQ(window.tabWidget->indexOf(window.tab_2), -1);
  // findChild searches the object tree below the window, so getting the same combo box back shows
  // that the removed page still belongs to the window.
  EXPECT_EQ(window.findChild<QComboBox*>("packSettingsCombo"), window.packSettingsCombo);
  EXPECT_EQ(itemsOf(window.packSettingsCombo), listOf(designTexts::packModes));
  EXPECT_EQ(window.runPackBttn->text(), "Run pack");
}

struct TreeCase {
  const char* name;
  QStringList headers;
  // Says both whether sorting is switched on and which row order the test expects.
  bool sorted;
};

TEST(DesignTexts, treesShouldTakeTheirColumnsFromTheirHeadersAndSortWhereAsked) {
  FormWindow window;
  const std::vector<TreeCase> cases = {
      {"listIn", {"Information", "Mod name"}, false},
      {"listOut", {"Information", "Mod name"}, false},
      {"localCopiesTree",
       {"Mod name", "SteamId", "PackageId", "Last modified", "Last modified (local copy)",
        "Outdated (days)", "Needs update"},
       true},
      {"updatesTree",
       {"Date", "Mod name", "Type", "Active", "Path", "Exists", "URL", "SteamID"},
       true},
      {"fileSearchTree", {"Mod name", "Name", "Path"}, true},
  };
  for (const TreeCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto* tree = qobject_cast<QTreeWidget*>(named(window, c.name));
    ASSERT_NE(tree, nullptr);
    ASSERT_EQ(tree->columnCount(), c.headers.size());
    QStringList headers;
    for (int i = 0; i < tree->columnCount(); ++i) headers << tree->headerItem()->text(i);
    EXPECT_EQ(headers, c.headers);
    EXPECT_EQ(tree->isSortingEnabled(), c.sorted);

    // A sorting tree sorts by a clicked header; it starts on column 0, descending (Qt's
    // default). The mod lists keep rows in the order given: the active list's is the load order.
    EXPECT_EQ(tree->header()->isSortIndicatorShown(), c.sorted);
    EXPECT_EQ(tree->header()->sectionsClickable(), c.sorted);
    // The order b, c, a is neither ascending nor descending, so an untouched list can be told from
    // one sorted either way. Each item gets text in column 0 only, and the tree takes ownership of
    // it.
    for (const char* text : {"b", "c", "a"}) tree->addTopLevelItem(new QTreeWidgetItem({text}));
    QStringList rows;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) rows << tree->topLevelItem(i)->text(0);
    EXPECT_EQ(rows, c.sorted ? QStringList({"c", "b", "a"}) : QStringList({"b", "c", "a"}));
  }
}

}  // namespace
}  // namespace formtest
