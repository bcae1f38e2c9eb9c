/*
 * Exercises the window's folder settings: the verdicts of the set-up check, the warnings on path
 * fields and buttons, and what choosing, clearing or autodetecting a folder stores. A fixture
 * builds a folder tree that passes and shows it in the window, then a test spoils or changes
 * something and calls the window's own method. Verdicts are read from the returned report,
 * warnings from a short string made of the running animations. Stored folders are parsed again
 * from the configuration file on disk, so a value kept only in memory would not pass. The
 * machine's prompter gives the player's answers and records what was asked.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSplitter>
#include <QTest>
#include <QTimeLine>
#include <memory>

#include "platform/listFolder.h"
#include "recorded_fill_window.h"
#include "settings/settings.h"
#include "settings/settings_ini.h"
#include "setup/modsManager.h"
#include "support/kolvanix_window.h"
#include "ui_design.h"
#include "widgets/customQLineEdit.h"
#include "widgets/customQPushButton.h"
#include "widgets/themeColors.h"

using testsupport::WindowMachine;

// GoogleTest finds this overload by argument-dependent lookup, so it must stand in QString's own
// global namespace, outside the unnamed one below. Failed comparisons then print readable text.
inline void PrintTo(const QString& text, std::ostream* out) {
  *out << '"' << text.toStdString() << '"';
}

namespace {

// The status colours are those of the look in force, set up with the window.
const char* const kGameWhy = " (no game executable in game folder found)";
const char* const kConfigWhy = " (no ModsConfig.xml file in config folder found)";
const char* const kModsWhy = " (no Core mod in local mods or expansions folders)";

QString okText() {
  return themeColors::toned(themeColors::Tone::Good, QStringLiteral("OK"));
}
// Only the word ERROR takes the colour; the reason follows as plain text, with the leading space
// that each constant carries.
QString errorText(const char* why) {
  return themeColors::toned(themeColors::Tone::Bad, QStringLiteral("ERROR")) + QLatin1String(why);
}

QString native(const QString& path) {
  return QDir::toNativeSeparators(path);
}

using PathsWindow = testsupport::RecordedFillWindow;

// Both signs are required: a field whose time line has stopped but which still holds its warning
// action does not count as pulsing, nor does a running one without exactly one action.
bool animates(const CustomQLineEdit* field) {
  return field->timeLine->state() == QTimeLine::Running && field->actions().size() == 1;
}

// A game whose folders all pass: the game's program, Core beside the local mods
// folder (in Data), ModsConfig.xml, and a Workshop folder of the game; the window
// shows them.
struct Game {
  // The folders are made before the window, and the fields are filled last, so that a test starts
  // from paths that exist on disk. Nothing here runs the check; a test changes what it needs and
  // calls setupCheck itself.
  Game() {
    game = machine.dir.makeDir(QStringLiteral("RimWorld"));
    machine.dir.writeFile(QStringLiteral("RimWorld/RimWorldLinux"), "");
    localMods = machine.dir.makeDir(QStringLiteral("RimWorld/Mods"));
    machine.dir.makeDir(QStringLiteral("RimWorld/Data/Core"));
    config = machine.dir.makeDir(QStringLiteral("Config"));
    machine.dir.writeFile(QStringLiteral("Config/ModsConfig.xml"), "<ModsConfigData/>");
    workshop =
        native(machine.dir.makeDir(QStringLiteral("Steam/steamapps/workshop/content/294100")));
    window = std::make_unique<PathsWindow>(machine);
    window->settings->saveSettings(QStringLiteral("Folders"), QStringLiteral("Game folder"), game);
    window->rimworld->config_name = QStringLiteral("ModsConfig.xml");
    window->gf->setText(game);
    window->cf->setText(config);
    window->lm->setText(localMods);
    window->sm->setText(workshop);
  }

  // Which fields pulse and which buttons flash, in the order gf, cf, sm, lm.
  QString looks() const {
    // The result has four characters for the fields, a space, and three for the buttons, as no
    // button is read for the local mods folder. A bad game folder alone gives "!... !..", a bad
    // local mods folder alone "...! ...".
    QString text;
    for (const CustomQLineEdit* field : {window->gf, window->cf, window->sm, window->lm})
      text += animates(field) ? QLatin1Char('!') : QLatin1Char('.');
    text += QLatin1Char(' ');
    for (const CustomQPushButton* button : {window->changeGF, window->changeCF, window->changeSM})
      text += button->flashing ? QLatin1Char('!') : QLatin1Char('.');
    return text;
  }

  // Declared before the window, which is built on it: members are destroyed in reverse order, so
  // the window goes while its machine still exists.
  WindowMachine machine;
  QString game, localMods, config, workshop;
  std::unique_ptr<PathsWindow> window;
};

class PathChecks : public ::testing::Test, public Game {};

TEST_F(PathChecks, reportAndLooksShouldFollowEachFolder) {
  const QString kOk = okText(), kGameError = errorText(kGameWhy),
                kConfigError = errorText(kConfigWhy), kModsError = errorText(kModsWhy);
  // Each row names one change to a passing game and the outcome: three verdict texts, the overall
  // word, and the string that looks() gives. An ERROR in one of the three turns the overall word
  // to BAD.
  const struct Case {
    const char* name;
    std::function<void(Game&)> change;
    QString game, config, mods, ok, looks;
  } cases[] = {
      {"allPass", [](Game&) {}, kOk, kOk, kOk, "OK", ".... ..."},
      {"noGameProgram", [](Game& t) { QFile::remove(t.game + "/RimWorldLinux"); }, kGameError, kOk,
       kOk, "BAD", "!... !.."},
      {"gameFieldNamesAFile", [](Game& t) { t.window->gf->setText(t.game + "/RimWorldLinux"); },
       kGameError, kOk, kOk, "BAD", "!... !.."},
      {"noModsConfig", [](Game& t) { QFile::remove(t.config + "/ModsConfig.xml"); }, kOk,
       kConfigError, kOk, "BAD", ".!.. .!."},
      {"modsConfigSpelledAsFound",
       [](Game& t) {
         // The file and the name held by the manager change together, so the case passes only if
         // the check looks for config_name and not for one built-in spelling.
         QFile::rename(t.config + "/ModsConfig.xml", t.config + "/modsconfig.xml");
         t.window->rimworld->config_name = "modsconfig.xml";
       },
       kOk, kOk, kOk, "OK", ".... ..."},
      {"coreInTheLocalModsFolder",
       [](Game& t) {
         // Data goes first, so that the Core inside the local mods folder is the only one left and
         // has to satisfy the check alone.
         QDir(t.game + "/Data").removeRecursively();
         t.machine.dir.makeDir("RimWorld/Mods/Core");
       },
       kOk, kOk, kOk, "OK", ".... ..."},
      {"lowerCaseCoreCountsNowhere",
       [](Game& t) {
         // Both places now hold the folder as "core" and neither as "Core", so a comparison that
         // ignored case would let this pass.
         QDir(t.game + "/Data").rename("Core", "core");
         t.machine.dir.makeDir("RimWorld/Mods/core");
       },
       kOk, kOk, kModsError, "BAD", "...! ..."},
      {"localModsFolderMissing", [](Game& t) { t.window->lm->setText(t.game + "/Mods gone"); }, kOk,
       kOk, kModsError, "BAD", "...! ..."},
      {"emptySteamModsPasses", [](Game& t) { t.window->sm->clear(); }, kOk, kOk, kOk, "OK",
       ".... ..."},
      {"steamModsInCapitals",
       [](Game& t) {
         // Unlike Core, the ending of the Workshop path is expected to match in any case: no field
         // pulses here.
         const QString upper = t.machine.dir.makeDir("STEAM/STEAMAPPS/WORKSHOP/CONTENT/294100");
         t.window->sm->setText(native(upper));
       },
       kOk, kOk, kOk, "OK", ".... ..."},
      {"steamModsWithTrailingSeparator",
       [](Game& t) { t.window->sm->setText(t.workshop + QDir::separator()); }, kOk, kOk, kOk, "OK",
       "..!. ..!"},
      {"steamModsOfAnotherGame",
       [](Game& t) {
         // The path differs from the right one only in its last digit. The Steam mods field and
         // button warn, yet the report stays OK, since this folder has no entry in it.
         t.window->sm->setText(
             native(t.machine.dir.makeDir("Steam/steamapps/workshop/content/294101")));
       },
       kOk, kOk, kOk, "OK", "..!. ..!"},
      {"steamModsEndingRightButMissing",
       [](Game& t) { t.window->sm->setText(native("/nowhere/steamapps/workshop/content/294100")); },
       kOk, kOk, kOk, "OK", "..!. ..!"},
      {"everythingWrong",
       [](Game& t) {
         t.window->gf->clear();
         t.window->cf->clear();
         t.window->lm->clear();
         t.window->sm->setText("relative/path");
       },
       kGameError, kConfigError, kModsError, "BAD", "!!!! !!!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The changes delete and rename files, so each case gets a game of its own and cannot spoil
    // the next one.
    Game t;
    c.change(t);
    const Kolvanix::SetupReport report = t.window->setupCheck();
    EXPECT_EQ(report.entries(),
              (QList<QPair<QString, QString>>{
                  {"OK", c.ok}, {"Game", c.game}, {"Config", c.config}, {"Mods", c.mods}}));
    EXPECT_EQ(t.looks(), c.looks);
  }
}

TEST_F(PathChecks, aPassingRunShouldEndTheWarningsOfTheRunBefore) {
  window->gf->clear();
  // This text is no Workshop path, so the sm field and its button warn together with those of the
  // emptied game folder. The run after it has to end both pairs, by a valid path in one and an
  // empty text in the other.
  window->sm->setText("elsewhere");
  window->setupCheck();
  ASSERT_EQ(looks(), "!.!. !.!");
  window->gf->setText(game);
  window->sm->clear();
  EXPECT_EQ(window->setupCheck().ok, "OK");
  EXPECT_EQ(looks(), ".... ...");
  EXPECT_EQ(window->gf->styleSheet(), QString());
  EXPECT_EQ(window->changeGF->styleSheet(), QString());
}

TEST_F(PathChecks, aFolderThatCannotBeListedShouldFailQuietly) {
  const QString kGameError = errorText(kGameWhy), kConfigError = errorText(kConfigWhy),
                kModsError = errorText(kModsWhy);
  // Listing another process's mapped files is refused even to the administrator.
  const QString refused = QStringLiteral("/proc/1/map_files");
  // The test needs a folder that exists but refuses its listing. Where the path is missing, or the
  // listing succeeds, there is nothing to check and the test is skipped.
  if (!QFileInfo(refused).isDir() || platform::listFolder(refused))
    GTEST_SKIP() << "no folder here refuses its listing";
  window->gf->setText(refused);
  window->lm->setText(refused);
  window->cf->setText(refused);
  const Kolvanix::SetupReport report = window->setupCheck();
  EXPECT_EQ(report.ok, "BAD");
  EXPECT_EQ(report.game, kGameError);
  EXPECT_EQ(report.config, kConfigError);
  EXPECT_EQ(report.mods, kModsError);
  EXPECT_TRUE(machine.prompter->messages.empty());
}

// ---- changing the folders ----------------------------------------------------

class FolderChanges : public PathChecks {
 protected:
  std::optional<QString> stored(const QString& key) const {
    // Parsed from the file's bytes on each call, past anything that the window's settings object
    // may hold. An absent key gives no value, which differs from a stored empty text.
    const IniReadResult read = IniConfig::parse(testsupport::readFileBytes(machine.configPath()));
    return read.config.get(QStringLiteral("Folders"), key);
  }
  QStringList storedFolders() const {
    QStringList values;
    // Tests index into this order: 0 to 2 belong to the game folder, 3 is the configuration
    // folder, 4 the Steam mods. "(none)" keeps a missing key apart from an empty one.
    for (const char* key :
         {"Game folder", "Local mods", "Expansions", "Config folder", "Steam mods"})
      values << stored(key).value_or("(none)");
    return values;
  }
  QStringList fields() const {
    return {window->gf->text(), window->cf->text(), window->sm->text(), window->lm->text()};
  }
};

TEST_F(FolderChanges, choosingShouldStoreTheFolderAndRepopulate) {
  // The non-ASCII letter makes the path survive a write to the file and a read back before it can
  // compare equal.
  const QString chosen = machine.dir.makeDir(QStringLiteral("Chosen ü"));
  const QString sep = QDir::separator();
  const QStringList before = storedFolders();
  const struct Case {
    const char* button;
    QStringList folders;  // as stored afterwards
    QStringList fields;   // gf, cf, sm, lm
  } cases[] = {
      {"changeGF",
       {chosen, chosen + sep + "Mods", chosen + sep + "Data", before[3], before[4]},
       {chosen, config, workshop, chosen + sep + "Mods"}},
      {"changeCF",
       {before[0], before[1], before[2], chosen, before[4]},
       {game, chosen, workshop, localMods}},
      {"changeSM",
       {before[0], before[1], before[2], before[3], chosen},
       {game, config, chosen, localMods}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.button);
    // The cases share one window, so the fills, the five stored keys and the four fields are put
    // back first. Otherwise the folders of the changeGF case would show up in the next
    // expectation.
    window->populates.clear();
    const char* keys[] = {"Game folder", "Local mods", "Expansions", "Config folder", "Steam mods"};
    for (int i = 0; i < 5; ++i) window->settings->saveSettings("Folders", keys[i], before[i]);
    window->gf->setText(game);
    window->cf->setText(config);
    window->sm->setText(workshop);
    window->lm->setText(localMods);
    // The chooser gives its path with forward slashes on every system.
    machine.prompter->folders = {QDir::fromNativeSeparators(chosen)};
    window->changeFolder(c.button);
    EXPECT_EQ(machine.prompter->folderCaptions.back(), "Change directory");
    EXPECT_EQ(storedFolders(), c.folders);
    EXPECT_EQ(fields(), c.fields);
    // Exactly one fill, with its three arguments empty.
    EXPECT_EQ(window->populates, QStringList{"populate [] [] []"});
  }
}

TEST_F(FolderChanges, clearingShouldStoreEmptyFoldersAndRepopulateWithoutAsking) {
  window->changeFolder(QStringLiteral("changeGF"), true);
  // Clearing the game folder takes the two folders derived from it along: the first three stored
  // values are emptied, while the other two wait for their own buttons.
  EXPECT_EQ(storedFolders().mid(0, 3), QStringList({"", "", ""}));
  EXPECT_EQ(window->gf->text(), QString());
  EXPECT_EQ(window->lm->text(), QString());
  window->changeFolder(QStringLiteral("changeCF"), true);
  window->changeFolder(QStringLiteral("changeSM"), true);
  EXPECT_EQ(storedFolders(), QStringList({"", "", "", "", ""}));
  EXPECT_TRUE(machine.prompter->folderCaptions.empty());
  EXPECT_EQ(window->populates.size(), 3);
  // No change button of that name: nothing stored, still a fill.
  const QByteArray file = testsupport::readFileBytes(machine.configPath());
  window->changeFolder(QStringLiteral("somethingElse"), true);
  EXPECT_EQ(testsupport::readFileBytes(machine.configPath()), file);
  EXPECT_EQ(window->populates.size(), 4);
}

TEST_F(FolderChanges, cancellingTheChooserShouldChangeNothing) {
  for (const char* button : {"changeGF", "changeCF", "changeSM"}) {
    SCOPED_TRACE(button);
    const QByteArray file = testsupport::readFileBytes(machine.configPath());
    const QStringList shown = fields();
    // No folder is queued in the prompter, so the chooser comes back without one. The file is
    // compared byte by byte, so even a rewrite with other spacing would fail.
    window->changeFolder(button);
    EXPECT_EQ(testsupport::readFileBytes(machine.configPath()), file);
    EXPECT_EQ(fields(), shown);
    EXPECT_TRUE(window->populates.isEmpty());
  }
  EXPECT_EQ(machine.prompter->folderCaptions.size(), 3u);
}

TEST_F(FolderChanges, clickingADotsButtonShouldAskForItsFolder) {
  // The folder "sub" is not created: the chosen path is stored as given, and the click has to
  // reach changeFolder through the button's own connection.
  machine.prompter->folders = {config + "/sub"};
  QTest::mouseClick(window->changeCF, Qt::LeftButton);
  EXPECT_EQ(stored("Config folder"), native(config + "/sub"));
  EXPECT_EQ(window->populates.size(), 1);
}

TEST_F(FolderChanges, autodetectShouldForgetEveryFolderOnlyAfterContinue) {
  // A sixth key in the section, outside the five that the change buttons write, shows that
  // Continue removes the section as a whole.
  window->settings->saveSettings("Folders", "SteamCMD", game);
  const QByteArray file = testsupport::readFileBytes(machine.configPath());
  // The answers are button positions: 1 is Cancel, which must leave the file as it was, and 0
  // further down is Continue.
  machine.prompter->answers = {1};
  window->autoDetectPaths();
  ASSERT_EQ(machine.prompter->messages.size(), 1u);
  const Prompter::Message& question = machine.prompter->messages[0];
  EXPECT_EQ(question.icon, "warning");
  EXPECT_EQ(question.title, "Paths autodetection");
  EXPECT_EQ(question.text,
            "Kolvanix will try to autodetect paths to game, config and other folders. Restart "
            "Kolvanix manually for changes to be applied.");
  EXPECT_TRUE(question.question);
  EXPECT_EQ(question.ok, "Continue");
  EXPECT_EQ(question.cancel, "Cancel");
  EXPECT_EQ(testsupport::readFileBytes(machine.configPath()), file);
  EXPECT_TRUE(window->populates.isEmpty());

  machine.prompter->answers = {0};
  window->autoDetectPaths();
  const IniReadResult read = IniConfig::parse(testsupport::readFileBytes(machine.configPath()));
  EXPECT_FALSE(read.config.hasSection("Folders"));
  EXPECT_EQ(window->populates, QStringList{"populate [] [] []"});
  EXPECT_EQ(window->settings->game_folder(), QString());
}

// The top block as the player sees it with a wrong game folder.
TEST_F(PathChecks, screenshotOfAWrongGameFolder) {
  if (qEnvironmentVariableIsEmpty("KOLVANIX_SCREENSHOTS"))
    GTEST_SKIP() << "screenshots not asked for";
  QFile::remove(game + "/RimWorldLinux");
  window->resize(1200, 700);
  window->splitter->setSizes({200, 500});
  window->show();
  window->setupCheck();
  // Keeps the event loop running so that the window paints and the warning animations move on
  // before the picture is taken.
  QTest::qWait(700);
  const QString file = qEnvironmentVariable("KOLVANIX_SCREENSHOTS") + "/wrong_game_folder.png";
  // The target folder must exist already, because saving a pixmap does not create folders; the
  // expectation fails otherwise.
  EXPECT_TRUE(window->grab().save(file));
}

}  // namespace
