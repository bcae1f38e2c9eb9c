/*
 * Checks the text search in three ways: the search function called directly on a small tree of
 * mods, the search tab of a real window with worker processes behind it, and the path filter over
 * the result rows. The window tests put mods into the two lists, click the start button and wait
 * until it is enabled again, while lambdas connected in the fixture log the progress and the order
 * in which mod rows arrive. Rows are compared as text with paths cut down to the temporary folder.
 * The filter tests fill the result tree by hand and need no search.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTextCodec>
#include <QThread>
#include <QTreeWidget>
#include <algorithm>

#include "app/textSearch.h"
#include "child_programs.h"
#include "platform/processes.h"
#include "recorded_fill_window.h"
#include "rmods/mod.h"
#include "support/kolvanix_window.h"
#include "support/qt_wait.h"
#include "support/temp_dir.h"
#include "ui_design.h"
#include "utils/qt_utils.h"

using testsupport::TempDir;
using testsupport::waitUntil;
using testsupport::WindowMachine;

// GoogleTest finds this overload by argument-dependent lookup, so it stands in the global
// namespace beside QString and not in the unnamed one below.
inline void PrintTo(const QString& text, std::ostream* out) {
  *out << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QStringList& list, std::ostream* out) {
  *out << '[' << list.join(QStringLiteral(", ")).toStdString() << ']';
}

namespace {

// Gives the bytes of a file saved in the named encoding. codecForName returns null for a name Qt
// does not know, so `codec` must be one that the Qt build supports.
QByteArray encoded(const char* codec, const QString& text) {
  return QTextCodec::codecForName(codec)->fromUnicode(text);
}

// Two mods: "Alpha" with files in three encodings, both spellings of the
// translation folder, upper-case endings and one name in two folders; and a mod
// whose own folder holds "Languages".
class SearchTree {
 public:
  SearchTree() {
    alpha = dir.makeDir(QStringLiteral("mods/Alpha"));
    pack = dir.makeDir(QStringLiteral("mods/Languages Pack"));
    write("Alpha/About/About.xml", "<ModMetaData><description>Finds the Needle.</description>");
    write("Alpha/Languages/German/Keyed/Keys.xml", "<Keys>needle deutsch</Keys>");
    write("Alpha/languages/notes.txt", "small letters:needle.");
    // An ending the search passes over: X.PNG holds the word but is in none of the expected lists,
    // not even the one for the empty text.
    write("Alpha/Textures/X.PNG", "needle");
    write("Alpha/Defs/X.XML", "<Defs>needle</Defs>");
    write("Alpha/Same.xml", "needle one");
    // Same.xml exists twice and both copies hold the word, yet the expected lists have the name at
    // most once, with this copy's folder.
    write("Alpha/Sub/Same.xml", "needle two");
    write("Alpha/spaced.txt", "x needle x");
    // The Russian text says itself that its last words are there for detecting the encoding: a
    // single-byte file carries no mark of its encoding, so detection needs enough letters to go
    // by.
    write("Alpha/ru.txt",
          encoded("Windows-1251",
                  QStringLiteral("Это длинный русский текст о моде. В нём спрятана игла, и "
                                 "найти её должен поиск. Ещё немного слов для определения "
                                 "кодировки: строительство, оружие, животные, фракции.")));
    // FF FE is the byte order mark of little-endian UTF-16. The capitals in NEEDLE and the Ü serve
    // the cases on letter case: "needle" finds this file only when case is ignored, and "über
    // alles" must match "Über alles".
    write("Alpha/wide.txt",
          QByteArray("\xFF\xFE", 2) +
              encoded("UTF-16LE", QStringLiteral("A wide NEEDLE.\r\nÜber alles.")));
    write("Languages Pack/pack.xml", "needle");
  }

  void write(const char* relative, const QByteArray& content) const {
    dir.writeFile(QStringLiteral("mods/") + relative, content);
  }

  TempDir dir;
  QString alpha;
  QString pack;
};

struct SearchCase {
  // Becomes part of the test's name, so it must be unique in the table and consist of letters,
  // digits and underscores.
  const char* name;
  const char* text;
  bool caseInsensitive;
  bool skipTranslations;
  bool xmlOnly;
  QStringList files;  // "name@folder" below the mod, sorted; "." for the mod folder
};

class TextSearchTable : public ::testing::TestWithParam<SearchCase> {
 protected:
  // Writes each hit as name@folder with the folder relative to Alpha: Same.xml in mods/Alpha/Sub
  // becomes Same.xml@Sub. The mod folder itself reads as a dot even where the relative path comes
  // out empty. No result gives the same empty list as a result without files, so the table does
  // not tell the two apart.
  static QStringList found(const SearchTree& tree, const std::optional<SearchResult>& result) {
    QStringList files;
    if (!result) return files;
    for (const auto& [name, folder] : result->files) {
      const QString relative = QDir(tree.alpha).relativeFilePath(folder);
      files.append(name + "@" + (relative.isEmpty() ? QStringLiteral(".") : relative));
    }
    // Sorts by character code, capitals before small letters, so X.XML@Defs stands before
    // notes.txt@languages. The expected lists must be written in the same order.
    files.sort();
    return files;
  }
  SearchTree tree;
};

TEST_P(TextSearchTable, multiSearchShouldFindTheFilesThatHoldTheText) {
  const SearchCase& c = GetParam();
  const std::optional<SearchResult> result =
      multiSearch(QString::fromUtf8(c.text), {tree.alpha, QStringLiteral("Alpha")},
                  c.caseInsensitive, c.skipTranslations, c.xmlOnly);
  EXPECT_EQ(found(tree, result), c.files);
  if (result) {
    EXPECT_EQ(result->name, QStringLiteral("Alpha"));
    EXPECT_EQ(result->path, tree.alpha);
  }
}

// The flags after the text are ignore case, skip translations and XML only. With exact case
// "needle" loses About.xml, which has "Needle", and wide.txt, which has "NEEDLE". Skipping
// translations drops Keys.xml below "Languages" but keeps notes.txt below "languages", so the case
// of the folder name matters. That of the ending does not: X.XML counts as XML. Blanks in the text
// count, so " needle " finds only spaced.txt. The empty text also finds ru.txt, which does not
// hold the word.
INSTANTIATE_TEST_SUITE_P(
    TextSearch, TextSearchTable,
    ::testing::Values(
        SearchCase{"skippingTranslations",
                   "needle",
                   true,
                   true,
                   false,
                   {"About.xml@About", "Same.xml@Sub", "X.XML@Defs", "notes.txt@languages",
                    "spaced.txt@.", "wide.txt@."}},
        SearchCase{"withTranslations",
                   "needle",
                   true,
                   false,
                   false,
                   {"About.xml@About", "Keys.xml@Languages/German/Keyed", "Same.xml@Sub",
                    "X.XML@Defs", "notes.txt@languages", "spaced.txt@.", "wide.txt@."}},
        SearchCase{"xmlOnly",
                   "needle",
                   true,
                   true,
                   true,
                   {"About.xml@About", "Same.xml@Sub", "X.XML@Defs"}},
        SearchCase{"exactCase",
                   "needle",
                   false,
                   true,
                   false,
                   {"Same.xml@Sub", "X.XML@Defs", "notes.txt@languages", "spaced.txt@."}},
        SearchCase{"capitalsInUtf16", "NEEDLE", false, true, false, {"wide.txt@."}},
        SearchCase{"windows1251", "игла", true, true, false, {"ru.txt@."}},
        SearchCase{"utf16LowerCased", "über alles", true, true, false, {"wide.txt@."}},
        SearchCase{"spacesKept", " needle ", true, true, false, {"spaced.txt@."}},
        SearchCase{"emptyText",
                   "",
                   true,
                   true,
                   false,
                   {"About.xml@About", "Same.xml@Sub", "X.XML@Defs", "notes.txt@languages",
                    "ru.txt@.", "spaced.txt@.", "wide.txt@."}},
        SearchCase{"nothing", "haystack", true, true, false, {}}),
    [](const ::testing::TestParamInfo<SearchCase>& info) { return info.param.name; });

// ----- the search in the window -----

// The real window whose opening of files is recorded.
class SearchWindow : public testsupport::RecordedFillWindow {
 public:
  using RecordedFillWindow::RecordedFillWindow;
  // Notes the path and reports success in place of opening it, so a double click in the tests
  // starts no program.
  bool tryToOpen(const QString& filename, const launching::LaunchParams& = {}, bool = false,
                 bool = false, bool = false,
                 const std::optional<QString>& = std::nullopt) override {
    opened.append(filename);
    return true;
  }
  QStringList opened;
};

class TextSearch : public ::testing::Test {
 protected:
  TextSearch() {
    window.searchWorkerProgram = testsupport::childFixture();
    window.searchWorkerEntry = "slowSearch";
    // Connected before a search can start, so the report at its very beginning is logged too,
    // written as minimum, maximum, value.
    QObject::connect(&window, &Kolvanix::updateProgress, [this](const SearchProgress& p) {
      progress.append(QStringLiteral("%1 %2 %3").arg(p.minimum).arg(p.maximum).arg(p.value));
    });
    QObject::connect(window.fileSearchTree->model(), &QAbstractItemModel::rowsInserted,
                     [this](const QModelIndex& parent, int first) {
                       // Rows with a valid parent are file rows and are passed over. The name is
                       // read at the moment of insertion, so a mod row must have its text before
                       // it enters the tree.
                       if (!parent.isValid())
                         arrivals.append(window.fileSearchTree->topLevelItem(first)->text(0));
                     });
  }
  ~TextSearch() override {
    // Members are destroyed in reverse order, `progress` and `arrivals` before `window`, and the
    // lambdas above write to both. Waiting here makes sure that the search thread has ended by
    // then.
    if (window.searchThread) window.searchThread->wait();
  }

  // A mod named `name` in a folder of its own that holds a file with "needle".
  std::shared_ptr<Mod> mod(const QString& name) {
    const QString folder = dir.makeDir("mods/" + name);
    // Capitals here and "Needle" as the default search text: the two match only while case is
    // ignored.
    dir.writeFile("mods/" + name + "/Defs/found.xml", "a NEEDLE");
    return Mod::fromValues({.path = folder, .name = name, .packageId = name.toLower()});
  }
  void add(QTreeWidget* list, const std::shared_ptr<Mod>& record) {
    auto* row = new QTreeWidgetItem(list, {record->name});
    row->setData(0, Qt::UserRole, rowRecordVariant(record));
  }
  // Returns once the click is handled, and the search may still be running; a test must wait with
  // idle() before it reads the final rows.
  void search(const QString& text = QStringLiteral("Needle")) {
    window.fileSearchLine->setText(text);
    QTest::mouseClick(window.fileSearchStartBttn, Qt::LeftButton);
  }
  bool idle(int timeoutMs = 20000) {
    // The click has already disabled the start button when search() returns, so an enabled button
    // means that this search has ended and not that it has yet to begin.
    return waitUntil([this] { return window.fileSearchStartBttn->isEnabled(); }, timeoutMs);
  }
  // Each mod row with its file rows, mod rows by name (the view's sort order aside).
  QStringList rows() const {
    QList<QStringList> groups;
    const auto relative = [this](const QString& path) {
      return QDir(dir.path()).relativeFilePath(path);
    };
    for (int i = 0; i < window.fileSearchTree->topLevelItemCount(); ++i) {
      const QTreeWidgetItem* mod = window.fileSearchTree->topLevelItem(i);
      QStringList group{mod->text(0) + "|" + mod->text(1) + "|" + relative(mod->text(2))};
      for (int j = 0; j < mod->childCount(); ++j) {
        const QTreeWidgetItem* file = mod->child(j);
        group.append(file->text(0) + "|" + file->text(1) + "|" + relative(file->text(2)));
      }
      groups.append(group);
    }
    // Sorts whole groups by their mod row, so file rows stay behind their mod. first() is valid
    // because each group starts with that row.
    std::sort(groups.begin(), groups.end(),
              [](const QStringList& a, const QStringList& b) { return a.first() < b.first(); });
    QStringList texts;
    for (const QStringList& group : groups) texts += group;
    return texts;
  }
  void expectIdleTab() const {
    EXPECT_TRUE(window.fileSearchStartBttn->isEnabled());
    EXPECT_TRUE(window.fileSearchStopBttn->isEnabled());
    EXPECT_TRUE(window.fileSearchProgressBar->isHidden());
    EXPECT_FALSE(window.fileSearchStopRequest);
  }

  WindowMachine machine;
  TempDir dir;
  SearchWindow window{machine};
  QStringList progress;
  QStringList arrivals;
};

TEST_F(TextSearch, aModWhoseOwnPathHoldsLanguagesShouldGiveNothingWhenTranslationsAreSkipped) {
  const SearchTree tree;
  const SearchTarget pack{tree.pack, QStringLiteral("Pack")};
  // The skip rule looks at more than the path below the mod: pack.xml lies directly in the mod
  // folder, and it is that folder's own name that holds "Languages".
  EXPECT_EQ(multiSearch("needle", pack, true, true, false), std::nullopt);
  const std::optional<SearchResult> searched = multiSearch("needle", pack, true, false, false);
  ASSERT_TRUE(searched);
  EXPECT_EQ(searched->files.size(), 1u);
  // A folder that is gone, or no folder at all, gives nothing.
  EXPECT_EQ(multiSearch("", {tree.dir.filePath("gone"), "Gone"}, true, true, false), std::nullopt);
  EXPECT_EQ(multiSearch("", {QString(), "None"}, true, true, false), std::nullopt);
}

TEST_F(TextSearch, aWorkItemShouldCarryTheSixFieldsAndTheResultShouldComeBackWhole) {
  const SearchTree tree;
  const childmode::Json item =
      searchWorkItem("needle", folderTarget(tree.alpha), SearchFlags{true, true, true});
  std::vector<std::string> keys;
  for (const auto& entry : item.items()) keys.push_back(entry.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"text", "folder", "name", "caseInsensitive",
                                            "skipTranslations", "xmlOnly"}));
  EXPECT_EQ(item.at("name"), "Alpha");
  const std::optional<SearchResult> back = searchResultFromJson(multiSearchHelper(item));
  const std::optional<SearchResult> direct =
      multiSearch("needle", folderTarget(tree.alpha), true, true, true);
  ASSERT_TRUE(back && direct);
  EXPECT_EQ(back->name, direct->name);
  EXPECT_EQ(back->path, direct->path);
  EXPECT_EQ(back->files, direct->files);
  EXPECT_EQ(searchResultFromJson(multiSearchHelper(
                searchWorkItem("haystack", folderTarget(tree.alpha), SearchFlags{}))),
            std::nullopt);
}

TEST_F(TextSearch, rowsShouldArriveInListOrderBehindASlowItem) {
  window.show();
  window.fileSearchSettings->setCurrentText(QStringLiteral("Active mods"));
  add(window.listOut, mod("slow 1500"));
  add(window.listOut, mod("b"));
  add(window.listOut, mod("c"));
  add(window.listIn, mod("inactive"));
  search();
  EXPECT_FALSE(window.fileSearchProgressBar->isHidden());
  EXPECT_FALSE(window.fileSearchStartBttn->isEnabled());
  // Rows come in list order and the slow item is first in the list, so the first row means that
  // the slow item is done. Results of b and c that were ready earlier have been held back until
  // now.
  ASSERT_TRUE(waitUntil([this] { return !arrivals.isEmpty(); }, 20000));
  // The quick items were taken by the second worker while the slow one ran.
  EXPECT_TRUE(QFile::exists(dir.filePath("mods/b/worker.pid")));
  EXPECT_TRUE(QFile::exists(dir.filePath("mods/c/worker.pid")));
  ASSERT_TRUE(idle());
  EXPECT_EQ(arrivals, (QStringList{"slow 1500", "b", "c"}));
  // One report at the start, one for each of the three results, and a last one that repeats 3 of
  // 3. The inactive mod is not part of the 3.
  EXPECT_EQ(progress, (QStringList{"0 3 0", "0 3 1", "0 3 2", "0 3 3", "0 3 3"}));
  EXPECT_EQ(rows(), (QStringList{"b||mods/b", "|found.xml|mods/b/Defs", "c||mods/c",
                                 "|found.xml|mods/c/Defs", "slow 1500||mods/slow 1500",
                                 "|found.xml|mods/slow 1500/Defs"}));
  EXPECT_TRUE(window.fileSearchTree->topLevelItem(0)->isExpanded());
  expectIdleTab();
}

TEST_F(TextSearch, stopShouldKeepTheRowsTakenEndTheWorkersAndAllowANewSearchAtOnce) {
  // A program of this test's own, so that no other test's workers are counted.
  const QString program =
      dir.filePath(QStringLiteral("search_worker_%1").arg(QCoreApplication::applicationPid()));
  ASSERT_TRUE(QFile::copy(testsupport::childFixture(), program));
  QFile(program).setPermissions(QFile(program).permissions() | QFileDevice::ExeUser);
  window.searchWorkerProgram = program;
  const QString programName = QFileInfo(program).fileName();
  const auto workers = [&] {
    const QStringList names = platform::runningProcessNames().value_or(QStringList());
    return int(std::count_if(names.begin(), names.end(),
                             [&](const QString& name) { return name.contains(programName); }));
  };
  window.fileSearchSettings->setCurrentText(QStringLiteral("Active mods"));
  add(window.listOut, mod("a"));
  add(window.listOut, mod("slow 60000"));
  QElapsedTimer clock;
  clock.start();
  search();
  // The request stands until the search has taken its first result.
  QTest::mouseClick(window.fileSearchStopBttn, Qt::LeftButton);
  EXPECT_FALSE(window.fileSearchStopBttn->isEnabled());
  ASSERT_TRUE(idle());
  // Well below the 60000 in the slow item's name: the stopped search must end without waiting for
  // that item.
  EXPECT_LT(clock.elapsed(), 30000);
  EXPECT_EQ(rows(), (QStringList{"a||mods/a", "|found.xml|mods/a/Defs"}));
  expectIdleTab();

  // Searched again at once, while the stopped search may still be ending its workers.
  delete window.listOut->takeTopLevelItem(1);
  add(window.listOut, mod("b"));
  search();
  ASSERT_TRUE(idle());
  EXPECT_EQ(rows(), (QStringList{"a||mods/a", "|found.xml|mods/a/Defs", "b||mods/b",
                                 "|found.xml|mods/b/Defs"}));
  expectIdleTab();
  window.searchThread->wait();
  // The thread has ended, but a process can stay in the system's list for a moment longer, hence a
  // wait in place of a single count.
  EXPECT_TRUE(waitUntil([&] { return workers() == 0; }, 10000));
}

TEST_F(TextSearch, stopWithoutASearchShouldChangeNothing) {
  window.fileSearchSettings->setCurrentText(QStringLiteral("All mods"));
  add(window.listIn, mod("a"));
  add(window.listOut, mod("b"));
  QTest::mouseClick(window.fileSearchStopBttn, Qt::LeftButton);
  EXPECT_TRUE(window.fileSearchStopBttn->isEnabled());
  search();
  ASSERT_TRUE(idle());
  // "All mods" takes both lists, and both are searched to the end: the earlier click on stop
  // leaves no request behind that would cut this search short.
  EXPECT_EQ(progress.last(), QStringLiteral("0 2 2"));
  EXPECT_EQ(window.fileSearchTree->topLevelItemCount(), 2);
  expectIdleTab();
}

TEST_F(TextSearch, anEmptyScopeShouldGiveZeroOfZero) {
  window.fileSearchSettings->setCurrentText(QStringLiteral("Configs folder"));
  // No folder set, a relative name, and a folder that was never made: each leaves nothing to
  // search, and the reports at the start and the end are still sent, both 0 of 0.
  for (const QString& config : {QString(), QStringLiteral("Config"), dir.filePath("gone/Config")}) {
    progress.clear();
    window.cf->setText(config);
    search();
    ASSERT_TRUE(idle()) << config.toStdString();
    EXPECT_EQ(progress, (QStringList{"0 0 0", "0 0 0"})) << config.toStdString();
    EXPECT_EQ(window.fileSearchTree->topLevelItemCount(), 0);
    expectIdleTab();
  }
}

TEST_F(TextSearch, aFailingWorkerShouldGiveNoRowsAndTheSearchShouldGoOn) {
  window.searchWorkerEntry = "fail";
  window.fileSearchSettings->setCurrentText(QStringLiteral("Active mods"));
  add(window.listOut, mod("a"));
  search();
  ASSERT_TRUE(idle());
  EXPECT_EQ(window.fileSearchTree->topLevelItemCount(), 0);
  // A failed item still counts as done; otherwise the bar would stop short of its maximum.
  EXPECT_EQ(progress.last(), QStringLiteral("0 1 1"));
  expectIdleTab();
}

TEST_F(TextSearch, closingTheWindowShouldEndTheSearchAndItsWorkers) {
  auto second = std::make_unique<SearchWindow>(machine);
  second->searchWorkerProgram = testsupport::childFixture();
  second->searchWorkerEntry = "slowSearch";
  second->fileSearchSettings->setCurrentText(QStringLiteral("Active mods"));
  add(second->listOut, mod("slow 60000"));
  second->fileSearchLine->setText(QStringLiteral("needle"));
  QTest::mouseClick(second->fileSearchStartBttn, Qt::LeftButton);
  // The pid file shows that a worker has taken up the slow item. Without this wait the window
  // could close before there is a worker to end.
  ASSERT_TRUE(waitUntil(
      [this] { return QFile::exists(dir.filePath("mods/slow 60000/worker.pid")); }, 20000));
  QElapsedTimer clock;
  clock.start();
  second.reset();
  EXPECT_LT(clock.elapsed(), 10000);
}

// The built program as the two workers, over every scope, and the rows opened.
TEST_F(TextSearch, theBuiltProgramShouldSearchAndARowShouldOpenItsPath) {
  window.searchWorkerProgram = testsupport::builtProgram(QStringLiteral("Kolvanix"));
  window.searchWorkerEntry = "multiSearchHelper";
  add(window.listIn, mod("In"));
  add(window.listOut, mod("Out"));
  dir.writeFile("cfg/Config/Prefs.xml", "<volume>needle</volume>");
  dir.writeFile("cfg/Saves/a.rws", "nothing");
  dir.writeFile("cfg/top.txt", "needle beside the folders");
  window.cf->setText(dir.filePath("cfg/Config"));
  // Indexed by the entry of the scope box: 0 active, 1 inactive, 2 all mods, 3 the configs folder.
  // top.txt holds the word too, but it lies beside Config and is not found.
  const QStringList found[] = {
      {"Out||mods/Out", "|found.xml|mods/Out/Defs"},
      {"In||mods/In", "|found.xml|mods/In/Defs"},
      {"In||mods/In", "|found.xml|mods/In/Defs", "Out||mods/Out", "|found.xml|mods/Out/Defs"},
      {"Config||cfg/Config", "|Prefs.xml|cfg/Config"}};
  for (int scope = 0; scope < 4; ++scope) {
    window.fileSearchSettings->setCurrentIndex(scope);
    search();
    ASSERT_TRUE(idle());
    EXPECT_EQ(rows(), found[scope]) << scope;
  }
  expectIdleTab();
  // Case matters once the box is unchecked.
  window.fileSearchCase->setChecked(false);
  // The scope is still the configs folder, where Prefs.xml has "needle" in small letters, so
  // "Needle" finds nothing.
  search();
  ASSERT_TRUE(idle());
  EXPECT_EQ(window.fileSearchTree->topLevelItemCount(), 0);

  window.fileSearchCase->setChecked(true);
  window.fileSearchSettings->setCurrentText(QStringLiteral("Active mods"));
  search();
  ASSERT_TRUE(idle());
  window.show();
  window.tabWidget->setCurrentWidget(window.tab_5);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  QTreeWidgetItem* modRow = window.fileSearchTree->topLevelItem(0);
  for (QTreeWidgetItem* row : {modRow->child(0), modRow}) {
    const QRect place = window.fileSearchTree->visualItemRect(row);
    QTest::mouseClick(window.fileSearchTree->viewport(), Qt::LeftButton, {}, place.center());
    QTest::mouseDClick(window.fileSearchTree->viewport(), Qt::LeftButton, {}, place.center());
  }
  // The path is folder, separator and file name. A mod row has no file name, so its path ends in
  // the separator and stands for the folder.
  EXPECT_EQ(window.opened,
            (QStringList{dir.filePath("mods/Out/Defs") + QDir::separator() + "found.xml",
                         dir.filePath("mods/Out") + QDir::separator()}));
}

// ----- the path filter -----

class SearchResultsFilter : public ::testing::Test {
 protected:
  SearchResultsFilter() {
    QTreeWidget* tree = window.fileSearchTree;
    alpha = new QTreeWidgetItem(tree, {"Alpha", "", "/m/Alpha"});
    new QTreeWidgetItem(alpha, {"", "About.xml", "/m/Alpha/About"});
    new QTreeWidgetItem(alpha, {"", "Keys.xml", "/m/Alpha/Languages/German"});
    new QTreeWidgetItem(alpha, {"", "Things.xml", "/m/Alpha/Defs"});
    beta = new QTreeWidgetItem(tree, {"Beta", "", "/m/Beta"});
    new QTreeWidgetItem(beta, {"", "a.xml", "/m/Beta/about"});
    empty = new QTreeWidgetItem(tree, {"Empty", "", "/m/Empty"});
  }
  // The rows shown, by their names.
  QStringList shown() const {
    QStringList names;
    for (QTreeWidgetItem* mod : {alpha, beta, empty}) {
      if (mod->isHidden()) continue;
      names.append(mod->text(0));
      for (int i = 0; i < mod->childCount(); ++i)
        if (!mod->child(i)->isHidden()) names.append(mod->child(i)->text(1));
    }
    return names;
  }
  WindowMachine machine;
  testsupport::RecordedFillWindow window{machine};
  QTreeWidgetItem* alpha;
  QTreeWidgetItem* beta;
  QTreeWidgetItem* empty;
};

// The text is looked for in the third column without regard to case, and a mod row shows only
// while one of its file rows does. "alpha" keeps all three files of Alpha, whose folders begin
// with /m/Alpha. Empty has no file rows, so even the empty text does not show it.
TEST_F(SearchResultsFilter, shouldKeepTheFileRowsWhoseFolderHoldsTheText) {
  const struct {
    const char* filter;
    QStringList shown;
  } cases[] = {
      {"about", {"Alpha", "About.xml", "Beta", "a.xml"}},
      {"ABOUT", {"Alpha", "About.xml", "Beta", "a.xml"}},
      {"keys", {}},  // only in a file name
      {"alpha", {"Alpha", "About.xml", "Keys.xml", "Things.xml"}},
      {"german", {"Alpha", "Keys.xml"}},
      {"", {"Alpha", "About.xml", "Keys.xml", "Things.xml", "Beta", "a.xml"}},
  };
  for (const auto& c : cases) {
    // Typed as the user types, so the field's own signal runs the filter.
    window.fileSearchPathFilter->clear();
    // The empty filter sends no key; there clear() alone, coming from "german", runs the filter.
    QTest::keyClicks(window.fileSearchPathFilter, QString::fromLatin1(c.filter));
    EXPECT_EQ(shown(), c.shown) << c.filter;
  }
}

}  // namespace
