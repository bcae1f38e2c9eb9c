/*
 * Drives the merge dialog from a main window whose calls and messages are recorded, and checks the
 * messages, lists and files it leaves in a temporary game folder. The fixture fills the window's
 * folder fields, builds mods on disk and puts them in the active list; its open() clicks the main
 * window's button and hands the live dialog to the test. One window type replaces the path check
 * and the game run, another uses the window's own code with a fake game executable. The tests go
 * in the order a player works: layout and opening, merging into a new mod, exporting the XML tree,
 * cleaning that tree up. Each later step is given prepared files, so no test depends on another
 * one having run.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTreeWidgetItem>
#include <memory>
#include <thread>

#include "app/fake_programs.h"
#include "dialogs/merge/mergeModsDialog.h"
#include "dialogs/modsStrippingDialog.h"
#include "rmods/mod.h"
#include "settings/settings.h"
#include "support/kolvanix_window.h"
#include "support/mod_folder.h"
#include "support/temp_dir.h"
#include "ui_design.h"
#include "utils/mods/modListReaders.h"
#include "utils/qt_utils.h"
#include "utils/web/http.h"

using testsupport::FakeCall;
using testsupport::FakePrograms;
using testsupport::ModFolderBuilder;
using testsupport::RecordingWindow;
using testsupport::TempDir;
using testsupport::WindowMachine;

namespace {

// Package ids of the two mods the dialog wants active. They are in lower case, and the "capitals"
// case below shows that the same id in other capitals does not count.
const QString kLayout = "name.oskel.rimworld.rwlayout.alpha2";
const QString kExport = "name.oskel.rimworld.unifiedxmlexport";

// The main window whose saves and list fills are recorded.
class ListsWindow : public RecordingWindow {
 public:
  // Keeps a reference to the machine's prompter, so the machine has to outlive the window; the
  // fixture declares it first for that.
  explicit ListsWindow(const WindowMachine& machine)
      : RecordingWindow(machine), prompter(*machine.prompter) {}

  // Notes whether a path was given, then really saves. "save file" is a save to a named file and a
  // bare "save" one without a path, so a test can tell a kept copy of the list from the normal
  // save.
  std::optional<QString> save(const QString& path, bool toString) override {
    calls.append(QStringLiteral("save") + (path.isEmpty() ? "" : " file"));
    return RecordingWindow::save(path, toString);
  }
  void populate(const QString& path, const QString& config_path, const QString& string,
                PopulateCaller caller) override {
    // Counted before the lists are refilled, so a message shown during the refill is not included.
    // A value of 1 means the report came before the refresh.
    messagesAtPopulate = int(prompter.messages.size());
    RecordingWindow::populate(path, config_path, string, caller);
  }

  testsupport::RecordingPrompter& prompter;
  // Stays -1 while the lists have not been filled; a later fill overwrites an earlier count.
  int messagesAtPopulate = -1;
};

// A game of its own: the path check passes unless told otherwise, and the game, when run,
// writes Unified.xml into the local mods folder when told to.
class MergeWindow : public ListsWindow {
 public:
  using ListsWindow::ListsWindow;

  // With pathsRight off, only the game path is reported bad; the configuration and mods entries
  // stay "OK".
  SetupReport setupCheck() override {
    SetupReport report;
    report.ok = pathsRight ? "OK" : "BAD";
    report.game = pathsRight ? "OK" : "ERROR";
    report.config = report.mods = "OK";
    return report;
  }
  void runGame(const QStringList& params, bool wait, const std::optional<QString>& cwd) override {
    // Recorded ahead of the path check, so when a test finds no runGame entry, the dialog never
    // asked for a run at all.
    calls.append(QStringLiteral("runGame") + (params.isEmpty() ? "" : " params") +
                 (wait ? " wait" : "") + (cwd ? " cwd" : ""));
    if (setupCheck().ok != "OK") {
      wrongPathsWarning();
      return;
    }
    // A run that exports nothing leaves an older Unified.xml in place with its old time, which is
    // what the stale source test needs.
    if (!exports) return;
    QFile file(lm->text() + "/Unified.xml");
    // A failed ASSERT leaves only this function, not the test that led here; it compiles because
    // the function returns void.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The export test compares the copied file with exactly these bytes.
    file.write("<Defs><ThingDef><defName>Fresh</defName></ThingDef></Defs>");
  }

  bool pathsRight = true;
  bool exports = true;
};

// The window's own path check and game start, over the fake game.
class GameWindow : public ListsWindow {
 public:
  using ListsWindow::ListsWindow;

  // Writes the same kind of entry as MergeWindow, but then calls Kolvanix::runGame by its
  // qualified name, so the real path check and start are exercised.
  void runGame(const QStringList& params, bool wait, const std::optional<QString>& cwd) override {
    calls.append(QStringLiteral("runGame") + (params.isEmpty() ? "" : " params") +
                 (wait ? " wait" : "") + (cwd ? " cwd" : ""));
    Kolvanix::runGame(params, wait, cwd);
    // Taken once the real call has returned. If the window waited for the game, this cannot be
    // earlier than the end time the fake game recorded.
    gameReturned = QDateTime::currentMSecsSinceEpoch();
  }
  // Goes straight to the main window's own version, so that the fake game is really started as a
  // program.
  bool tryToOpen(const QString& filename, const launching::LaunchParams& params, bool sh,
                 bool shell, bool wait, const std::optional<QString>& cwd) override {
    return Kolvanix::tryToOpen(filename, params, sh, shell, wait, cwd);
  }

  qint64 gameReturned = 0;  // milliseconds since the epoch
};

// Holds the window, its machine and the game folders for a test. The window type is a parameter,
// so the same helpers serve both the replaced and the real game run.
template <class Window>
class MergeFixture : public ::testing::Test {
 public:
  // The configuration folder lies in "user", whose path the game is later given as its save data
  // folder. The 1.4 game version matters too: tests below put content under "1.4" and "v1.4" that
  // is picked up for this version.
  void SetUp() override {
    window = std::make_unique<Window>(machine);
    localMods = dir.makeDir("game/Mods");
    window->gf->setText(dir.makeDir("game"));
    window->cf->setText(dir.makeDir("user/Config"));
    window->lm->setText(localMods);
    window->gv->setText("1.4.3901 rev21");
  }

  // Builds the mod's folder and reads it back as a record. An empty parent means the local mods
  // folder. The mod is installed by this, not active; that takes activate().
  std::shared_ptr<Mod> mod(const QString& folder, const QString& packageId,
                           const QString& parent = {}) {
    return std::make_shared<Mod>(ModFolderBuilder(parent.isEmpty() ? localMods : parent, folder)
                                     .name(folder)
                                     .packageId(packageId)
                                     .build());
  }
  // Appends rows in the given order after those already there, so several calls build up one list.
  // The record travels in the user role of column 0, and the list widget owns the rows.
  void activate(const std::vector<std::shared_ptr<Mod>>& mods) {
    for (const auto& record : mods) {
      auto* row = new QTreeWidgetItem(QStringList{record->name});
      row->setData(0, Qt::UserRole, rowRecordVariant(RowRecord(record)));
      window->listOut->addTopLevelItem(row);
    }
  }
  // The layout mod comes first and the exporter second; tests that compare the whole list rely on
  // this order.
  void activateRequired() { activate({mod("RWLayout", kLayout), mod("Export", kExport)}); }

  // Opens the dialog by clicking the hidden button and runs `drive` on it.
  void open(const std::function<void(MergeModsDialog&)>& drive) {
    // The hook refers to the caller's `drive` and is good only until open() returns. Each open()
    // installs a new one.
    window->onExecDialog = [&](QDialog& dialog) {
      // The stripping dialog opened from the merge dialog passes here too.
      auto* merge = qobject_cast<MergeModsDialog*>(&dialog);
      // The cast gives null for any other dialog, so `drive` is not run a second time when the
      // stripping dialog opens from within it.
      if (merge && drive) drive(*merge);
    };
    // click() runs the window's handler before it returns, so `drive` has finished and its results
    // can be read as soon as open() is done.
    window->mergeModsBttn->click();
  }
  // Answers both pickers and clicks both buttons, so folder and picture are both replaced; without
  // a picture the image field is emptied. The lambda copies its values because the dialog keeps it
  // after this call.
  static void choose(MergeModsDialog& dialog, const QString& folder, const QString& picture = {}) {
    dialog.pickPath = [=](PackDialog::Picker picker, const QString&) {
      return picker == PackDialog::Picker::Folder ? folder : picture;
    };
    QTest::mouseClick(dialog.pathBttn, Qt::LeftButton);
    QTest::mouseClick(dialog.imageBttn, Qt::LeftButton);
  }

  // Flattens each message to "icon title: text", for example "warning Warning: Path not
  // specified!". Details and the rich text flag are left out and have to be read from the
  // prompter.
  QStringList messages() const {
    QStringList texts;
    for (const auto& message : machine.prompter->messages)
      texts.append(message.icon + " " + message.title + ": " + message.text);
    return texts;
  }

  // Declared before the window, and so destroyed after it, since the window is built on it.
  WindowMachine machine;
  std::unique_ptr<Window> window;
  TempDir dir;
  QString localMods;
};

using MergeTest = MergeFixture<MergeWindow>;

// ----- the layout -----

using MergeDialogLayout = MergeTest;

TEST_F(MergeDialogLayout, isBuiltAsTheForm) {
  open([](MergeModsDialog& d) {
    EXPECT_EQ(d.objectName(), "mergeModsDialog");
    EXPECT_EQ(d.windowTitle(), "Merge active mods into one mod");
    EXPECT_EQ(d.size(), QSize(781, 611));
    EXPECT_EQ(d.parentWidget(), nullptr);
    struct Cell {
      QWidget* widget;
      QGridLayout* grid;
      int row, column, rowSpan, columnSpan;
    };
    // Each entry gives row, column, row span and column span. The name field, for example, has 3,
    // 1, 1, 2: it starts in column 1 of row 3 and also covers column 2, where the rows above it
    // hold their "..." buttons.
    for (const Cell& c : std::vector<Cell>{{d.groupBox, d.gridLayout, 0, 0, 1, 2},
                                           {d.groupBox_2, d.gridLayout, 1, 0, 1, 2},
                                           {d.groupBox_3, d.gridLayout, 2, 0, 1, 2},
                                           {d.groupBox_4, d.gridLayout, 18, 0, 1, 2},
                                           {d.buttonBox, d.gridLayout, 19, 0, 1, 2},
                                           {d.label_2, d.gridLayout_2, 0, 0, 1, 1},
                                           {d.stripMods, d.gridLayout_2, 1, 0, 1, 1},
                                           {d.path, d.gridLayout_3, 0, 1, 1, 1},
                                           {d.pathBttn, d.gridLayout_3, 0, 2, 1, 1},
                                           {d.image, d.gridLayout_3, 2, 1, 1, 1},
                                           {d.imageBttn, d.gridLayout_3, 2, 2, 1, 1},
                                           {d.name, d.gridLayout_3, 3, 1, 1, 2},
                                           {d.author, d.gridLayout_3, 4, 1, 1, 2},
                                           {d.packageId, d.gridLayout_3, 5, 1, 1, 1},
                                           {d.label_4, d.gridLayout_3, 5, 0, 1, 1},
                                           {d.version, d.gridLayout_3, 6, 1, 1, 2},
                                           {d.description, d.gridLayout_3, 7, 1, 1, 2},
                                           {d.createMod, d.gridLayout_3, 8, 0, 1, 3},
                                           {d.label_3, d.gridLayout_4, 0, 0, 1, 1},
                                           {d.exportXML, d.gridLayout_4, 1, 0, 1, 1},
                                           {d.label_5, d.gridLayout_5, 0, 0, 1, 1},
                                           {d.cleanUp, d.gridLayout_5, 1, 0, 1, 1}}) {
      int row, column, rowSpan, columnSpan;
      const int index = c.grid->indexOf(c.widget);
      // indexOf() gives -1 for a widget that is not in that grid, and the position call below
      // would then have nothing to report.
      ASSERT_GE(index, 0) << c.widget->objectName().toStdString();
      c.grid->getItemPosition(index, &row, &column, &rowSpan, &columnSpan);
      EXPECT_EQ(QList<int>({row, column, rowSpan, columnSpan}),
                QList<int>({c.row, c.column, c.rowSpan, c.columnSpan}))
          << c.widget->objectName().toStdString();
    }
    EXPECT_TRUE(d.path->isReadOnly());
    EXPECT_TRUE(d.image->isReadOnly());
    EXPECT_FALSE(d.name->isReadOnly());
    for (QPushButton* button : {d.pathBttn, d.imageBttn}) {
      // As wide as its text needs, never stretched by the field beside it.
      EXPECT_EQ(button->sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
      EXPECT_EQ(button->text(), "...");
    }
    EXPECT_EQ(d.description->sizePolicy().verticalPolicy(), QSizePolicy::Expanding);
    EXPECT_EQ(d.path->sizePolicy().horizontalStretch(), 1);
    EXPECT_EQ(d.pathLbl->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    // Without wrapping, a label's text breaks only at its own newlines, so the long hint below
    // relies on the one it contains.
    for (QLabel* label : d.findChildren<QLabel*>()) EXPECT_FALSE(label->wordWrap());
    EXPECT_EQ(d.label_3->text(),
              "You need to run your game with button below to make it possible for 'Unified Xml "
              "Export' to extract XML tree from the game.\n Press button below, the game will be "
              "started. Wait till main menu appear and exit the game.");
    EXPECT_EQ(d.path->placeholderText(),
              "Folder to save merged mod (folder content will be deleted)");
    EXPECT_EQ(d.buttonBox->standardButtons(), QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  });
}

// ----- opening -----

struct RequiredCase {
  const char* label;
  // The first two say which required mods are active, `hidden` hides the first row of the list,
  // and `capitals` gives the exporter's id in mixed case.
  bool layout, exporter, hidden, capitals;
  // Whether the one warning about both mods is expected; the dialog has to open either way.
  bool warned;
};

class MergeDialogRequired : public MergeTest, public ::testing::WithParamInterface<RequiredCase> {};

// A copy of the layout mod in another folder is always installed but never put in the list, so a
// check that looked at installed mods would miss the "noLayout" and "none" cases.
TEST_P(MergeDialogRequired, warnsOnceWithBothLinksWhenEitherIsMissing) {
  const RequiredCase& c = GetParam();
  mod("Inactive", kLayout, dir.makeDir("elsewhere"));  // installed, not active
  if (c.layout) activate({mod("RWLayout", kLayout)});
  if (c.exporter)
    activate({c.capitals ? Mod::fromValues({.path = localMods + "/E",
                                            .packageId = "Name.Oskel.Rimworld.UnifiedXmlExport"})
                         : mod("Export", kExport)});
  activate({mod("Other", "some.mod")});
  // In the "bothHidden" case row 0 is the layout mod. A hidden row is still an active mod, so no
  // warning may come.
  if (c.hidden) window->listOut->topLevelItem(0)->setHidden(true);
  bool opened = false;
  open([&](MergeModsDialog&) { opened = true; });
  EXPECT_TRUE(opened);
  if (!c.warned) {
    EXPECT_TRUE(machine.prompter->messages.empty()) << messages().join("\n").toStdString();
    return;
  }
  ASSERT_EQ(machine.prompter->messages.size(), 1u);
  const auto& message = machine.prompter->messages.front();
  EXPECT_EQ(message.title, "You are missing needed mods");
  EXPECT_TRUE(message.richText);
  // The expected links are built from the same endpoint table, so the test checks the ids and the
  // wording and does not fix the host.
  const QString base =
      http::Endpoints::url(http::Service::SteamCommunity, "sharedfiles/filedetails/?id=");
  EXPECT_EQ(message.text,
            "Your active mods must contain next mods:<br>RWLayout <a href='" + base +
                "2209393954'>" + base + "2209393954</a><br>Unified Xml Export <a href='" + base +
                "2363322287'>" + base +
                "2363322287</a><br><br>You are missing one or both of them. Active both "
                "and try again, otherwise expect issues.");
}

// The label becomes the end of the test's name. In "capitals" both mods are active, yet a warning
// is expected because the ids are compared as written.
INSTANTIATE_TEST_SUITE_P(
    Cases, MergeDialogRequired,
    ::testing::Values(RequiredCase{"both", true, true, false, false, false},
                      RequiredCase{"bothHidden", true, true, true, false, false},
                      RequiredCase{"noLayout", false, true, false, false, true},
                      RequiredCase{"none", false, false, false, false, true},
                      RequiredCase{"capitals", true, true, false, true, true}),
    [](const auto& info) { return std::string(info.param.label); });

// The start folder is fixed when the dialog opens: changing the main window's field afterwards, or
// choosing another folder, does not move it.
TEST_F(MergeTest, MergeDialogPickersStartInTheLocalModsFolderOfTheOpeningAndACancelEmpties) {
  activateRequired();
  open([&](MergeModsDialog& d) {
    window->lm->setText("/changed");
    QStringList starts;
    // Taken one per click: the first two are real choices and the two empty ones stand for a
    // cancel, which clears the field instead of keeping the earlier choice.
    QStringList answers{"/chosen", "/picture.png", "", ""};
    d.pickPath = [&](PackDialog::Picker, const QString& folder) {
      starts.append(folder);
      return answers.takeFirst();
    };
    QTest::mouseClick(d.pathBttn, Qt::LeftButton);
    QTest::mouseClick(d.imageBttn, Qt::LeftButton);
    EXPECT_EQ(d.path->text(), "/chosen");
    EXPECT_EQ(d.image->text(), "/picture.png");
    QTest::mouseClick(d.pathBttn, Qt::LeftButton);
    QTest::mouseClick(d.imageBttn, Qt::LeftButton);
    EXPECT_EQ(d.path->text(), "");
    EXPECT_EQ(d.image->text(), "");
    EXPECT_EQ(starts, QStringList({localMods, localMods, localMods, localMods}));
  });
}

// Both dialogs go through the same window call, so the record shows the stripping dialog opening
// after the merge dialog and while it is being driven.
TEST_F(MergeTest, MergeDialogStripButtonOpensTheStrippingDialogForTheMainWindow) {
  activateRequired();
  open([&](MergeModsDialog& d) { QTest::mouseClick(d.stripMods, Qt::LeftButton); });
  EXPECT_EQ(window->calls.filter("execDialog"),
            QStringList({"execDialog MergeModsDialog fresh window",
                         "execDialog ModsStrippingDialog fresh window"}));
}

TEST_F(MergeTest, MergeDialogCopyImageCopiesOnlyWhatIsThere) {
  activateRequired();
  const QString picture = dir.writeFile("pic.png", "png bytes");
  const QString merged = dir.makeDir("game/Mods/Merged");
  open([&](MergeModsDialog& d) {
    // First round: the target is set but no picture, so there is nothing to copy.
    choose(d, merged, "");
    d.copyImage();
    EXPECT_FALSE(QFileInfo::exists(merged + "/About/Preview.png"));
    choose(d, merged, picture);
    d.copyImage();  // no About folder: nothing, and nothing said
    EXPECT_FALSE(QFileInfo::exists(merged + "/About"));
    // Writing the old picture also creates the About folder that was lacking, and its content
    // shows that an existing preview is replaced.
    dir.writeFile("game/Mods/Merged/About/Preview.png", "old");
    d.copyImage();
    EXPECT_EQ(testsupport::readFileBytes(merged + "/About/Preview.png"), "png bytes");
  });
  EXPECT_TRUE(machine.prompter->messages.empty());
}

// ----- step 2 -----

TEST_F(MergeTest, MergeDialogStep2WritesTheDescriptorMergesAndReportsAfterThePreview) {
  activateRequired();
  const auto textures = mod("Textured", "a.b");
  dir.writeFile("game/Mods/Textured/Textures/t.png", "t");
  dir.writeFile("game/Mods/Textured/Assemblies/T.dll", "dll");
  activate({textures});
  const QString picture = dir.writeFile("pic.png", "png bytes");
  const QString merged = localMods + "/Merged";
  // Step 2 is run twice on one target. The second click has to read the id field again and write
  // over the first result instead of failing on the files already there.
  open([&](MergeModsDialog& d) {
    choose(d, merged, picture);
    QTest::keyClicks(d.packageId, "First.Id");
    QTest::mouseClick(d.createMod, Qt::LeftButton);
    EXPECT_EQ(d.modPackageId, "First.Id");
    d.packageId->setText("Second.Id");
    QTest::mouseClick(d.createMod, Qt::LeftButton);
    EXPECT_EQ(d.modPackageId, "Second.Id");
  });
  // Only the second id can be expected here, since the descriptor was rewritten by the second run.
  EXPECT_TRUE(testsupport::readFileBytes(merged + "/About/About.xml")
                  .contains("<packageId>Second.Id</packageId>"));
  EXPECT_EQ(testsupport::readFileBytes(merged + "/About/Preview.png"), "png bytes");
  EXPECT_EQ(testsupport::readFileBytes(merged + "/Textures/t.png"), "t");
  // Textures keep their names, while an assembly is given a number in front: T.dll becomes
  // 000000_T.dll.
  EXPECT_EQ(testsupport::readFileBytes(merged + "/Assemblies/000000_T.dll"), "dll");
  // Step 3 copies its tree into this folder and does not create it, so step 2 has to make it even
  // when no mod brings any Defs.
  EXPECT_TRUE(QFileInfo(merged + "/Defs/Mods").isDir());
  const QString done =
      "information Merging done: Mods merging were done succesfully, your next step should be - "
      "export XML tree.";
  // One report for each click, and no warning in between.
  EXPECT_EQ(messages(), QStringList({done, done}));
}

TEST_F(MergeTest, MergeDialogStep2WithoutAPathWarnsAndWritesNothing) {
  activateRequired();
  open([&](MergeModsDialog& d) { QTest::mouseClick(d.createMod, Qt::LeftButton); });
  EXPECT_EQ(messages(), QStringList{"warning Warning: Path not specified!"});
  // With an empty path, "/About" could turn into a folder relative to the working directory, so
  // that place is checked as well.
  EXPECT_FALSE(QFileInfo::exists("About"));
}

// One target folder and whether step 2 must turn it down.
struct RefusalCase {
  const char* label;
  QString target;  // relative to the temporary folder; "~" for home
  bool refused;
};

class MergeDialogRefusal : public MergeTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(MergeDialogRefusal, refusesAFolderThatHoldsOrLiesInWhatTheMergeReads) {
  activateRequired();
  // A home of the test's own: a refusal that failed would write into it.
  const QByteArray savedHome = qgetenv("HOME");
  // Has to come before the target is worked out, because QDir::homePath() reads HOME.
  qputenv("HOME", dir.makeDir("home").toUtf8());
  // Restoring in a destructor also covers the early return of a failed ASSERT, so later tests get
  // the real home back.
  const struct Restore {
    QByteArray home;
    ~Restore() { qputenv("HOME", home); }
  } restore{savedHome};
  const QString target =
      GetParam().target == "~" ? QDir::homePath() : dir.filePath(GetParam().target);
  open([&](MergeModsDialog& d) {
    choose(d, target);
    QTest::mouseClick(d.createMod, Qt::LeftButton);
  });
  // Exactly one message in both outcomes: the refusal or the success report, never one after the
  // other.
  ASSERT_EQ(machine.prompter->messages.size(), 1u);
  const auto& message = machine.prompter->messages.front();
  if (GetParam().refused) {
    EXPECT_EQ(message.title, "Warning");
    EXPECT_TRUE(message.text.contains(target)) << message.text.toStdString();
    // The refusal has to come before the first write, so no descriptor may be found in the target.
    EXPECT_FALSE(QFileInfo::exists(target + "/About/About.xml"));
  } else {
    EXPECT_EQ(message.title, "Merging done");
  }
}

// Refused are a folder inside an active mod, folders that contain the mods, and the home folder.
// The home used here is empty and apart from the game, so it is turned down for being home and not
// for what it holds. A new folder beside the mods is the normal, accepted choice.
INSTANTIATE_TEST_SUITE_P(
    Targets, MergeDialogRefusal,
    ::testing::Values(RefusalCase{"insideAnActiveMod", "game/Mods/RWLayout/Merged", true},
                      RefusalCase{"localModsFolder", "game/Mods", true},
                      RefusalCase{"gameFolder", "game", true}, RefusalCase{"home", "~", true},
                      RefusalCase{"newFolderInLocalMods", "game/Mods/Merged", false}),
    [](const auto& info) { return std::string(info.param.label); });

// Two different failures in one dialog. The second click also shows that the dialog still works
// after the first.
TEST_F(MergeTest, MergeDialogFailuresGiveOneCriticalMessageAndTheWindowLives) {
  activateRequired();
  // The entry for the game's version names "Blocked" as a content folder, but a plain file is put
  // there, so the merge fails while reading this mod.
  dir.writeFile("game/Mods/Broken/LoadFolders.xml",
                "<loadFolders><v1.4><li>Blocked</li></v1.4></loadFolders>");
  dir.writeFile("game/Mods/Broken/Blocked", "a file where a folder should be");
  activate({std::make_shared<Mod>(localMods + "/Broken")});
  // Here the target itself is a file. No About folder can be made under it, so the step already
  // fails at the descriptor, before any mod's folder is merged.
  dir.writeFile("taken", "a file where the merged mod should go");
  open([&](MergeModsDialog& d) {
    choose(d, localMods + "/Merged");
    QTest::mouseClick(d.createMod, Qt::LeftButton);
    choose(d, dir.filePath("taken"));
    QTest::mouseClick(d.createMod, Qt::LeftButton);
  });
  const QStringList texts = messages();
  ASSERT_EQ(texts.size(), 2);
  EXPECT_TRUE(texts[0].startsWith("critical Error: Merging the mods' folders failed:"))
      << texts[0].toStdString();
  EXPECT_TRUE(texts[0].contains("Blocked"));
  EXPECT_TRUE(texts[1].startsWith("critical Error: Writing the merged mod's descriptor failed:"))
      << texts[1].toStdString();
  // A failure must not leave the main window disabled, or the player could not go on.
  EXPECT_TRUE(window->isEnabled());
}

// The two mods spell the same language differently: "German (Deutsch)" under a version folder, and
// "German" under a lower case "languages". Both have to end up in one Languages/German folder.
TEST_F(MergeTest, MergeDialogStep2MergesLanguagesAndABadArchiveStopsWithItsName) {
  activateRequired();
  const QByteArray a = "<LanguageData><A>1</A></LanguageData>";
  const QByteArray b = "<LanguageData><B>2</B></LanguageData>";
  dir.writeFile("game/Mods/First/1.4/Languages/German (Deutsch)/Keyed/x.xml", a);
  dir.writeFile("game/Mods/Second/languages/German/Keyed/x.xml", b);
  activate({mod("First", "first"), mod("Second", "second")});
  const QString merged = localMods + "/Merged";
  open([&](MergeModsDialog& d) {
    choose(d, merged);
    QTest::mouseClick(d.createMod, Qt::LeftButton);
  });
  // The keys of both files are joined under a single root in list order, A from the first mod and
  // B from the second.
  EXPECT_EQ(testsupport::readFileBytes(merged + "/Languages/German/Keyed/x.xml"),
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<LanguageData><A>1</A><B>2</B>"
            "</LanguageData>");
  // An added file directly in the languages folder makes the next merge stop, and the message has
  // to name it.
  dir.writeFile("game/Mods/Second/languages/Setup.targets", "<Project/>");
  open([&](MergeModsDialog& d) {
    choose(d, merged);
    QTest::mouseClick(d.createMod, Qt::LeftButton);
  });
  const QStringList texts = messages();
  // The first text is the success report of the first round, so the failure is the second.
  ASSERT_EQ(texts.size(), 2);
  EXPECT_TRUE(texts[1].startsWith("critical Error: Merging the mods' folders failed:"));
  EXPECT_TRUE(texts[1].contains("Setup.targets")) << texts[1].toStdString();
  EXPECT_TRUE(window->isEnabled());
}

// ----- step 3 -----

class MergeDialogExport : public MergeTest {
 public:
  // Prepares what step 2 would have left, so step 3 can be tested alone. "/Defs/Mods" has 10
  // characters, so cutting them off leaves the path of the merged mod.
  void SetUp() override {
    MergeTest::SetUp();
    activateRequired();
    merged = dir.makeDir("game/Mods/Merged/Defs/Mods").chopped(10);
  }
  // Opens a new dialog for each call. Step 3 therefore works from the chosen folder alone and
  // needs nothing remembered from step 2.
  void exportTree(const QString& folder) {
    open([&](MergeModsDialog& d) {
      choose(d, folder);
      QTest::mouseClick(d.exportXML, Qt::LeftButton);
    });
  }
  // Where the exported tree has to arrive; the game writes it directly into the local mods folder.
  QString target() const { return merged + "/Defs/Mods/Unified.xml"; }
  const QString failed = "warning Merging was not done: An issue occured while exporting XML tree.";
  QString merged;
};

TEST_F(MergeDialogExport, copiesTheFreshTreeReportsAndThenRefreshes) {
  // An older tree is put at the target to show that the copy replaces it.
  dir.writeFile("game/Mods/Merged/Defs/Mods/Unified.xml", "old");
  exportTree(merged);
  EXPECT_EQ(testsupport::readFileBytes(target()),
            "<Defs><ThingDef><defName>Fresh</defName></ThingDef></Defs>");
  // The copy keeps the source's modification time.
  EXPECT_EQ(QFileInfo(target()).lastModified(),
            QFileInfo(localMods + "/Unified.xml").lastModified());
  EXPECT_EQ(messages(), QStringList{"information Merging done: Mods merging were done "
                                    "succesfully. Move to next step."});
  // The one message was already there when the lists were refilled, so the report precedes the
  // refresh.
  EXPECT_EQ(window->messagesAtPopulate, 1);
  EXPECT_EQ(window->calls.filter(QRegularExpression("^(runGame|populate) ")),
            QStringList({"runGame wait", "populate [] [] [] [program]"}));
}

TEST_F(MergeDialogExport, failsWithoutAFreshSourceOrATargetFolder) {
  window->exports = false;
  exportTree(merged);  // no source at all
  // Written before the click, and the game exports nothing, so a file is found but it does not
  // come from this run.
  dir.writeFile("game/Mods/Unified.xml", "stale");
  exportTree(merged);  // left by an earlier run
  window->exports = true;
  exportTree("");                               // no folder chosen
  exportTree(dir.makeDir("game/Mods/NoDefs"));  // before step 2
  // Four causes, one and the same message. Its text does not tell them apart.
  EXPECT_EQ(messages(), QStringList({failed, failed, failed, failed}));
  EXPECT_FALSE(QFileInfo::exists(target()));
  // With no folder chosen, a path built from the empty text must not create Defs in the working
  // directory.
  EXPECT_FALSE(QFileInfo::exists("Defs"));
  // The lists are refilled after a success only.
  EXPECT_TRUE(window->calls.filter(QRegularExpression("^populate ")).isEmpty());
}

// The paths are checked before the game is asked for. A second check inside the run would add
// another warning, hence the count of one.
TEST_F(MergeDialogExport, wrongPathsWarnOnceAndCopyNothing) {
  dir.writeFile("game/Mods/Unified.xml", "left over");
  window->pathsRight = false;
  exportTree(merged);
  ASSERT_EQ(machine.prompter->messages.size(), 1u);
  EXPECT_EQ(machine.prompter->messages.front().icon, "critical");
  EXPECT_TRUE(window->calls.filter("runGame").isEmpty());
  EXPECT_FALSE(QFileInfo::exists(target()));
}

// ----- step 4 -----

// The merged mod among the window's lists, its Unified.xml, and a game folder set up as the
// window checks it, holding the fake game that writes the game's log when it runs.
class MergeCleanUp : public MergeFixture<GameWindow> {
 public:
  // Builds a setting that passes the window's real path check. The fake game is installed before
  // the settings are asked for the executable, and the last lines confirm the check and drop
  // messages from the preparation, so each test counts from zero.
  void SetUp() override {
    MergeFixture::SetUp();
    FakePrograms::install(window->gf->text() + "/RimWorldLinux");
    window->settings->saveSettings("Folders", "Game folder", window->gf->text());
    ASSERT_TRUE(window->settings->game_exe());
    dir.makeDir("game/Data/Core");
    dir.writeFile("user/Config/ModsConfig.xml", "<ModsConfigData><activeMods/></ModsConfigData>");
    activateRequired();
    merged = mod("Merged", "merged.mod");
    activate({merged});
    unified = dir.writeFile("game/Mods/Merged/Defs/Mods/Unified.xml", kTree);
    // The two lines differ in the capitals of the mod's id and in the def they name. With
    // "Merged.Mod" as the typed id, only the line about Foo applies.
    gameLog(
        "Mod Merged.Mod has multiple Verse.ThingDefs named Foo. Skipping.\r\n"
        "Mod merged.mod has multiple Verse.ThingDefs named Bar. Skipping.\r\n");
    ASSERT_TRUE(window->setupCheck().ok == "OK");
    machine.prompter->messages.clear();
  }
  // What the game writes as its log when it runs; nothing without `bytes`.
  void gameLog(const std::optional<QByteArray>& bytes) {
    const QString file = dir.filePath("gameLog");
    QFile::remove(file);
    if (bytes) dir.writeFile("gameLog", *bytes);
    fakes.setPlayerLog(file);
  }
  // Clicks step 4 with `typed` as the merged mod's id; true when the dialog closed.
  bool cleanUp(const QString& typed = "Merged.Mod") {
    bool closed = false;
    open([&](MergeModsDialog& d) {
      choose(d, merged->path);
      d.modPackageId = typed;
      // Needed because closing is read from visibility: a dialog that was never shown would count
      // as closed every time.
      d.show();
      QTest::mouseClick(d.cleanUp, Qt::LeftButton);
      closed = !d.isVisible();
    });
    return closed;
  }
  // Ids of the active mods in list order; rows that do not hold a mod are skipped.
  QStringList active() const {
    QStringList ids;
    for (const QVariant& data : getQTreeItemsData({window->listOut}))
      if (const auto mod = rowRecordAs<Mod>(data)) ids.append(mod->packageId);
    return ids;
  }
  // Also empty when the folder does not exist yet, which is how it starts.
  QStringList listFiles() const { return QDir(listsFolder()).entryList(QDir::Files); }
  QString listsFolder() const { return window->settings->settingsFolder() + "/ModLists"; }
  // The log lies beside the Config folder, in the save data folder given to the game.
  QString playerLog() const { return dir.filePath("user/Player.log"); }
  // Asserts that nothing of the lists, the saved list, the game or the tree changed.
  void expectNothingChanged() const {
    EXPECT_TRUE(window->calls.filter(QRegularExpression("^(save|runGame)")).isEmpty());
    EXPECT_TRUE(fakes.calls().isEmpty());
    EXPECT_EQ(active(), QStringList({kLayout, kExport, "merged.mod"}));
    EXPECT_TRUE(listFiles().isEmpty());
    EXPECT_EQ(testsupport::readFileBytes(window->cf->text() + "/ModsConfig.xml"),
              "<ModsConfigData><activeMods/></ModsConfigData>");
    EXPECT_EQ(testsupport::readFileBytes(unified), kTree);
  }

  // Two defs named Foo and two named Bar, so the cleaned tree shows which name was acted on. Tests
  // compare the file with this text byte by byte when it must stay untouched.
  static constexpr const char* kTree =
      "<Defs>\n  <ThingDef><defName>Foo</defName></ThingDef>\n"
      "  <ThingDef><defName>Foo</defName></ThingDef>\n"
      "  <ThingDef><defName>Bar</defName></ThingDef>\n"
      "  <ThingDef><defName>Bar</defName></ThingDef>\n</Defs>\n";
  // Uses the temporary folder, which is a member of the base class and therefore already exists
  // here.
  FakePrograms fakes{dir.filePath("calls.jsonl")};
  std::shared_ptr<Mod> merged;
  QString unified;
};

TEST_F(MergeCleanUp, keepsTheListRunsTheMergedModAloneAndCleansTheTree) {
  // Keeps the fake game running for a while; a step that did not wait would go on before the log
  // is there.
  fakes.setRunTime(300);
  EXPECT_TRUE(cleanUp());
  // The order protects the player's list: it is written to a file first, then the reduced list is
  // saved, and only then is the game run.
  EXPECT_EQ(window->calls.filter(QRegularExpression("^(save|runGame)")),
            QStringList({"save file", "save", "runGame wait"}));
  // The game ran once with the save data folder that holds the configuration folder, and
  // the step went on only after it had ended.
  const QList<FakeCall> game = fakes.calls();
  // One run leaves two records, its start and its end.
  ASSERT_EQ(game.size(), 2);
  EXPECT_EQ(game[0].program, QFileInfo(*window->settings->game_exe()).fileName());
  EXPECT_EQ(game[0].args,
            QStringList{"-savedatafolder=" + QDir::toNativeSeparators(dir.filePath("user"))});
  EXPECT_TRUE(game[1].ended);
  // Both times are in milliseconds since the epoch, so they can be compared directly: the game's
  // end may not lie after the return of the call.
  EXPECT_LE(game[1].at, window->gameReturned);
  // "Merged.Mod" was typed and the row holds "merged.mod", so the row is found regardless of
  // capitals, unlike the log lines further down.
  EXPECT_EQ(active(), QStringList{"merged.mod"});
  const QByteArray config = testsupport::readFileBytes(window->cf->text() + "/ModsConfig.xml");
  EXPECT_TRUE(config.contains("<li>merged.mod</li>")) << config.toStdString();
  EXPECT_FALSE(config.contains(kLayout.toUtf8()));
  // The reports name the id as typed: the line in lower case is not this mod's.
  EXPECT_EQ(testsupport::readFileBytes(unified),
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<Defs>\r\n<ThingDef><defName>Foo"
            "</defName></ThingDef>\r\n\r\n<ThingDef><defName>Bar</defName></ThingDef>\r\n"
            "<ThingDef><defName>Bar</defName></ThingDef>\r\n</Defs>");
  ASSERT_EQ(machine.prompter->messages.size(), 1u);
  const auto& done = machine.prompter->messages.front();
  EXPECT_EQ(done.icon, "information");
  EXPECT_EQ(done.title, "Clean up done");
  EXPECT_EQ(done.text,
            "Merged mod clean up was done succesfully. That was the final step.\nTo run merged "
            "mod disable all mods from your list, even Core mod. Then activate only newly "
            "created mod, press Save and then Run.");
  const QStringList files = listFiles();
  // One run keeps one copy of the list, named after the date and time so that later runs get files
  // of their own.
  ASSERT_EQ(files.size(), 1);
  EXPECT_TRUE(QRegularExpression("^Before merged mod clean-up \\d\\d_\\d\\d_\\d{4} "
                                 "\\d\\d_\\d\\d_\\d\\d\\.xml$")
                  .match(files.front())
                  .hasMatch())
      << files.front().toStdString();
  // The message's details name the kept file, so the player can find the old list again.
  EXPECT_TRUE(done.details.contains(files.front()));
  // The kept list is the player's whole list, read back as a mod list.
  const QString kept = utils::readListFile(listsFolder() + "/" + files.front());
  const qsizetype layout = kept.indexOf("<li>" + kLayout + "</li>");
  const qsizetype exporter = kept.indexOf("<li>" + kExport + "</li>");
  // A missing entry gives -1. The check on the first index together with the rising order
  // therefore proves that all three are present and in sequence.
  EXPECT_TRUE(layout >= 0 && layout < exporter && exporter < kept.indexOf("<li>merged.mod</li>"))
      << kept.toStdString();
}

TEST_F(MergeCleanUp, stopsWithNothingChangedOnWrongPathsOrAnAbsentMod) {
  const QString game = window->gf->text();
  // An empty folder makes the window's own path check fail. The right one is put back below, so
  // the second half fails for the absent mod alone.
  window->gf->setText(dir.makeDir("noGame"));
  EXPECT_FALSE(cleanUp());
  ASSERT_EQ(machine.prompter->messages.size(), 1u);
  EXPECT_EQ(machine.prompter->messages.front().icon, "critical");
  expectNothingChanged();
  window->gf->setText(game);
  EXPECT_FALSE(cleanUp("absent.mod"));
  // Messages add up within a test, so the second failure brings the count to two.
  ASSERT_EQ(machine.prompter->messages.size(), 2u);
  EXPECT_EQ(machine.prompter->messages.back().title, "Merged mod not found");
  EXPECT_TRUE(machine.prompter->messages.back().text.contains("absent.mod"));
  expectNothingChanged();
}

// Three failures in a row on one window, each getting one stage further: no log, an old log, then
// a good log with a tree that cannot be read.
TEST_F(MergeCleanUp, aMissingOrStaleLogOrAnUnreadableTreeLeavesTheTree) {
  gameLog(std::nullopt);
  EXPECT_FALSE(cleanUp());
  EXPECT_FALSE(QFileInfo::exists(playerLog()));
  EXPECT_EQ(testsupport::readFileBytes(unified), kTree);
  // A log an earlier game run left.
  dir.writeFile("user/Player.log", "Mod Merged.Mod has multiple Verse.ThingDefs named Foo.");
  QFile old(playerLog());
  ASSERT_TRUE(old.open(QIODevice::ReadWrite));
  // A file time can be set only while the file is open. A day back puts the log clearly before the
  // start of the coming run.
  ASSERT_TRUE(
      old.setFileTime(QDateTime::currentDateTime().addDays(-1), QFileDevice::FileModificationTime));
  old.close();
  EXPECT_FALSE(cleanUp());
  EXPECT_EQ(testsupport::readFileBytes(unified), kTree);
  // The game did run both times; what failed was the search for its log afterwards.
  EXPECT_EQ(fakes.startsOnceEnded(2).size(), 2);
  // The second opening warns of the required mods too: the list holds the merged mod alone.
  const QStringList texts = messages().filter("Clean up not done");
  ASSERT_EQ(texts.size(), 2) << messages().join("\n").toStdString();
  // The message has to give the path where the log was expected.
  for (const QString& text : texts) EXPECT_TRUE(text.contains(playerLog())) << text.toStdString();
  EXPECT_TRUE(messages().filter("Clean up done").isEmpty());

  // An empty log from this run is accepted, which lets the step reach the tree and fail there.
  gameLog("");
  const QByteArray garbage = "\x01\x02 no XML";
  dir.writeFile("game/Mods/Merged/Defs/Mods/Unified.xml", garbage);
  EXPECT_FALSE(cleanUp());
  // A tree that cannot be parsed is left as it was, not replaced by an empty one.
  EXPECT_EQ(testsupport::readFileBytes(unified), garbage);
  EXPECT_TRUE(messages().last().contains(unified)) << messages().last().toStdString();
}

}  // namespace
