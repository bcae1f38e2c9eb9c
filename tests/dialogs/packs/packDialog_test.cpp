#include <gtest/gtest.h>

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTreeWidgetItem>
#include <memory>
#include <optional>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "dialogs/packs/packDialog.h"
#include "rmods/mod.h"
#include "support/kolvanix_window.h"
#include "support/log_capture.h"
#include "support/mod_folder.h"
#include "support/pipe_watchdog.h"
#include "support/temp_dir.h"
#include "ui_design.h"
#include "utils/qt_utils.h"
#include "utils/text/pycompat.h"

namespace {

using testsupport::LogCapture;
using testsupport::ModFolderBuilder;
using testsupport::readFileBytes;
using testsupport::RecordingWindow;
using testsupport::TempDir;
using testsupport::WindowMachine;
using Mods = std::vector<std::shared_ptr<Mod>>;

// Sees the range of the copies' progress window and every value set on it.
class RecordingPackDialog : public PackDialog {
 public:
  using PackDialog::PackDialog;
  std::vector<int> maxima;
  std::vector<int> values;

 protected:
  QProgressDialog* createProgress(int maximum) override {
    maxima.push_back(maximum);
    return PackDialog::createProgress(maximum);
  }
  void setProgress(QProgressDialog& progress, int value) override {
    values.push_back(value);
    PackDialog::setProgress(progress, value);
  }
};

// The entries of a folder, sorted; empty for a missing one.
QStringList entries(const QString& folder) {
  return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

void click(QAbstractButton* button) {
  // Near the left edge: a radio button takes clicks on its indicator and text only.
  QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(8, button->height() / 2));
}

// A machine with a game, a user configuration folder with HugsLib settings beside it,
// local and Workshop mods folders, and the main window pointed at them.
class PackTest : public ::testing::Test {
 public:
  void SetUp() override {
    window = std::make_unique<RecordingWindow>(machine);
    game = dir.makeDir("game");
    localMods = dir.makeDir("game/Mods");
    config = dir.makeDir("user/Config");
    steamMods = dir.makeDir("steam/steamapps/workshop/content/294100");
    dir.writeFile("user/HugsLib/ModSettings.xml", "<SettingsData/>\n");
    window->gf->setText(game);
    window->cf->setText(config);
    window->lm->setText(localMods);
    window->sm->setText(steamMods);
    pack = dir.filePath("packs/My Pack");
    QDir().mkpath(pack);
  }

  std::shared_ptr<Mod> local(const QString& folder, const QString& name,
                             const QString& parent = {}) {
    const QString path = ModFolderBuilder(parent.isEmpty() ? localMods : parent, folder)
                             .name(name)
                             .packageId("me." + folder.toLower())
                             .preview()
                             .file("Defs/Things.xml", "<Defs/>")
                             .build();
    return std::make_shared<Mod>(path);
  }
  std::shared_ptr<Mod> workshop(const QString& id) {
    const QString path = ModFolderBuilder(steamMods, id)
                             .name("Workshop " + id)
                             .packageId("w.m" + id)
                             .publishedFileId(id)
                             .build();
    return std::make_shared<Mod>(path);
  }
  std::shared_ptr<Mod> core() {
    const QString path = ModFolderBuilder(dir.filePath("game/Data"), "Core")
                             .name("Core")
                             .packageId("Ludeon.RimWorld")
                             .build();
    return std::make_shared<Mod>(path);
  }

  void activate(const Mods& mods) {
    for (const auto& mod : mods) {
      auto* row = new QTreeWidgetItem(QStringList{mod->name});
      row->setData(0, Qt::UserRole, rowRecordVariant(RowRecord(mod)));
      window->listOut->addTopLevelItem(row);
    }
  }

  // Fills the dialog as a user would: the folder through its picker, then the mode.
  void fill(PackDialog& dialog, const QString& folder, QRadioButton* mode,
            const QString& prefix = {}) {
    dialog.show();
    dialog.pickPath = [folder](PackDialog::Picker, const QString&) { return folder; };
    click(dialog.pathBttn);
    if (mode) click(mode);
    if (!prefix.isEmpty()) QTest::keyClicks(dialog.prefix, prefix);
  }
  void ok(PackDialog& dialog) { click(dialog.buttonBox->button(QDialogButtonBox::Ok)); }

  // One run into `folder` of the given mode over `mods`; the dialog stays for reading.
  std::unique_ptr<RecordingPackDialog> run(const Mods& mods, bool steam, const QString& prefix = {},
                                           std::optional<QString> folder = std::nullopt) {
    auto dialog = std::make_unique<RecordingPackDialog>(window.get(), mods);
    fill(*dialog, folder.value_or(pack), steam ? dialog->steamModeRB : dialog->localModeRB, prefix);
    ok(*dialog);
    return dialog;
  }

  QStringList messageTexts() const {
    QStringList texts;
    for (const auto& message : machine.prompter->messages)
      texts.append(message.title + ": " + message.text);
    return texts;
  }
  QStringList opened() const { return window->calls.filter("tryToOpen"); }

  WindowMachine machine;
  std::unique_ptr<RecordingWindow> window;
  TempDir dir;
  QString game, localMods, config, steamMods, pack;
};

// ----- the dialog -----

using PackDialogTest = PackTest;

TEST_F(PackDialogTest, shouldBeBuiltAsTheForm) {
  PackDialog dialog(window.get(), {});
  EXPECT_EQ(dialog.objectName(), "packDialog");
  EXPECT_EQ(dialog.windowTitle(), "Mod pack settings");
  EXPECT_EQ(dialog.size(), QSize(475, 400));
  EXPECT_TRUE(dialog.path->isReadOnly());
  EXPECT_TRUE(dialog.image->isReadOnly());
  EXPECT_FALSE(dialog.version->isReadOnly());
  EXPECT_EQ(dialog.path->placeholderText(),
            "Folder to save mod pack (folder content will be deleted)");
  EXPECT_EQ(dialog.prefix->placeholderText(),
            "Unique prefix added to all mods (do not use for Steam collection!)");
  EXPECT_EQ(dialog.groupBox->title(), "Pack mode");
  EXPECT_TRUE(dialog.radioGroup->exclusive());
  EXPECT_EQ(dialog.radioGroup->buttons(),
            (QList<QAbstractButton*>{dialog.steamModeRB, dialog.localModeRB}));
  EXPECT_EQ(dialog.radioGroup->checkedButton(), nullptr);
  struct Cell {
    QWidget* widget;
    int row, column, columnSpan;
  };
  const Cell cells[] = {
      {dialog.pathLbl, 3, 0, 1},   {dialog.path, 3, 1, 1},      {dialog.pathBttn, 3, 2, 1},
      {dialog.label, 4, 0, 1},     {dialog.image, 4, 1, 1},     {dialog.imageBttn, 4, 2, 1},
      {dialog.prefix, 5, 1, 2},    {dialog.name, 7, 1, 2},      {dialog.author, 9, 1, 2},
      {dialog.version, 12, 1, 2},  {dialog.descLbl, 17, 0, 1},  {dialog.description, 17, 1, 2},
      {dialog.groupBox, 19, 0, 3}, {dialog.buttonBox, 20, 0, 3}};
  for (const Cell& cell : cells) {
    int row, column, rowSpan, columnSpan;
    dialog.gridLayout->getItemPosition(dialog.gridLayout->indexOf(cell.widget), &row, &column,
                                       &rowSpan, &columnSpan);
    EXPECT_EQ(QList<int>({row, column, rowSpan, columnSpan}),
              QList<int>({cell.row, cell.column, 1, cell.columnSpan}))
        << cell.widget->objectName().toStdString();
  }
  const int descIndex = dialog.gridLayout->indexOf(dialog.descLbl);
  EXPECT_EQ(dialog.gridLayout->itemAt(descIndex)->alignment(), Qt::AlignTop);
  dialog.resize(1600, 400);
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  // The browse buttons show their text whole and leave the room to their fields.
  for (QPushButton* button : {dialog.pathBttn, dialog.imageBttn}) {
    EXPECT_EQ(button->width(), button->sizeHint().width());
    EXPECT_LT(button->width(), dialog.width() / 4);
  }
}

TEST_F(PackDialogTest, cancelEscapeAndCloseShouldWriteNothingAndShowNoStatus) {
  activate({local("MyMod", "My Mod")});
  const std::function<void(PackDialog&)> ways[] = {
      [](PackDialog& d) { click(d.buttonBox->button(QDialogButtonBox::Cancel)); },
      [](PackDialog& d) { QTest::keyClick(&d, Qt::Key_Escape); }, [](PackDialog& d) { d.close(); }};
  for (const auto& leave : ways) {
    window->onExecDialog = [&](QDialog& d) {
      auto& dialog = dynamic_cast<PackDialog&>(d);
      fill(dialog, pack, dialog.localModeRB);
      leave(dialog);
      EXPECT_FALSE(dialog.isVisible());
    };
    window->Kolvanix::packMode();
  }
  EXPECT_EQ(entries(pack), QStringList());
  EXPECT_TRUE(machine.prompter->statuses.empty());
  EXPECT_EQ(opened(), QStringList());
}

TEST_F(PackDialogTest, pickersShouldStartInTheLocalModsFolderOfTheOpeningAndACancelEmpties) {
  PackDialog dialog(window.get(), {});
  window->lm->setText(dir.filePath("elsewhere"));
  dialog.show();
  QStringList asked;
  std::optional<QString> answer = pack;
  dialog.pickPath = [&](PackDialog::Picker picker, const QString& folder) {
    asked.append(QString(picker == PackDialog::Picker::Folder ? "folder " : "image ") + folder);
    return answer.value_or(QString());
  };
  click(dialog.pathBttn);
  EXPECT_EQ(dialog.path->text(), pack);
  answer = dir.filePath("a.png");
  click(dialog.imageBttn);
  EXPECT_EQ(dialog.image->text(), dir.filePath("a.png"));
  answer.reset();
  click(dialog.pathBttn);
  click(dialog.imageBttn);
  EXPECT_EQ(dialog.path->text(), "");
  EXPECT_EQ(dialog.image->text(), "");
  EXPECT_EQ(asked, QStringList({"folder " + localMods, "image " + localMods, "folder " + localMods,
                                "image " + localMods}));
}

TEST_F(PackDialogTest, aModeClickWithoutFolderShouldRemindEveryTimeAndStaySelected) {
  PackDialog dialog(window.get(), {});
  dialog.show();
  click(dialog.steamModeRB);
  click(dialog.steamModeRB);
  EXPECT_TRUE(dialog.steamModeRB->isChecked());
  click(dialog.localModeRB);
  EXPECT_TRUE(dialog.localModeRB->isChecked());
  EXPECT_FALSE(dialog.steamModeRB->isChecked());
  EXPECT_EQ(messageTexts(),
            QStringList({"Warning: Path not specified!", "Warning: Path not specified!",
                         "Warning: Path not specified!"}));
  EXPECT_EQ(machine.prompter->messages[0].icon, "warning");
  fill(dialog, pack, dialog.steamModeRB);
  EXPECT_EQ(machine.prompter->messages.size(), 3u);
}

TEST_F(PackDialogTest, okWithoutModeOrFolderShouldRefuseAndCloseWithoutStatus) {
  struct Case {
    const char* name;
    std::function<void(PackTest&, PackDialog&)> fill;
  };
  const Case cases[] = {
      {"no mode", [](PackTest& t, PackDialog& d) { t.fill(d, t.pack, nullptr); }},
      {"no folder", [](PackTest& t, PackDialog& d) { t.fill(d, "", d.localModeRB); }}};
  activate({local("MyMod", "My Mod")});
  for (const Case& c : cases) {
    machine.prompter->messages.clear();
    bool hidden = false;
    window->onExecDialog = [&](QDialog& d) {
      auto& dialog = dynamic_cast<PackDialog&>(d);
      c.fill(*this, dialog);
      QTest::keyClicks(dialog.name, "Typed name");
      ok(dialog);
      hidden = !dialog.isVisible();
    };
    window->Kolvanix::packMode();
    EXPECT_TRUE(hidden) << c.name;
    // Without a folder the mode click has reminded of it first.
    EXPECT_EQ(messageTexts().filter("Mode"), QStringList("Warning: Mode was not specified!"))
        << c.name;
    EXPECT_EQ(messageTexts().last(), "Warning: Mode was not specified!") << c.name;
  }
  EXPECT_EQ(entries(pack), QStringList());
  EXPECT_TRUE(machine.prompter->statuses.empty());
  EXPECT_EQ(opened(), QStringList());
}

TEST_F(PackDialogTest, aFinishedRunShouldShowTheStatusAndAReopenedDialogStartEmpty) {
  const Mods mods{local("MyMod", "My Mod"), local("Other", "Other")};
  activate(mods);
  window->listOut->topLevelItem(0)->setHidden(true);
  Mods received;
  window->onExecDialog = [&](QDialog& d) {
    auto& dialog = dynamic_cast<PackDialog&>(d);
    received = dialog.mods;
    fill(dialog, pack, dialog.localModeRB, "P");
    QTest::keyClicks(dialog.name, "Pack");
    QTest::keyClicks(dialog.description, "Two lines");
    ok(dialog);
  };
  window->Kolvanix::packMode();
  EXPECT_EQ(received, mods);
  EXPECT_EQ(machine.prompter->statuses, std::vector<QString>{"[OK] Mods configs packed!"});
  EXPECT_EQ(entries(pack + "/Mods"), QStringList({"P_MyMod", "P_Other"}));

  window->onExecDialog = [&](QDialog& d) {
    auto& dialog = dynamic_cast<PackDialog&>(d);
    for (QLineEdit* field :
         {dialog.path, dialog.image, dialog.prefix, dialog.name, dialog.author, dialog.version})
      EXPECT_EQ(field->text(), "") << field->objectName().toStdString();
    EXPECT_EQ(dialog.description->toPlainText(), "");
    EXPECT_EQ(dialog.radioGroup->checkedButton(), nullptr);
    dialog.reject();
  };
  window->Kolvanix::packMode();
  EXPECT_EQ(machine.prompter->statuses.size(), 1u);
}

TEST_F(PackDialogTest, theStatusShouldFollowOnlyAFinishedRun) {
  activate({local("MyMod", "My Mod")});
  window->onExecDialog = [&](QDialog& d) {
    auto& dialog = dynamic_cast<PackDialog&>(d);
    fill(dialog, localMods, dialog.localModeRB);
    ok(dialog);
  };
  window->Kolvanix::packMode();
  window->cf->setText("");
  window->onExecDialog = [&](QDialog& d) {
    auto& dialog = dynamic_cast<PackDialog&>(d);
    fill(dialog, pack, dialog.localModeRB);
    ok(dialog);
  };
  window->Kolvanix::packMode();
  ASSERT_EQ(machine.prompter->messages.size(), 2u);
  EXPECT_EQ(machine.prompter->messages[0].title, "Warning");
  EXPECT_EQ(machine.prompter->messages[1].title, "Error");
  EXPECT_TRUE(machine.prompter->statuses.empty());
}

// ----- the run -----

using PackWritingTest = PackTest;

TEST_F(PackWritingTest, aSteamCollectionShouldNameTheLocalModsOnceAndBeWrittenWhole) {
  const Mods mods{local("MyMod", "My Mod"), core(), workshop("123"), local("Two", "Second")};
  run(mods, true);
  EXPECT_EQ(messageTexts(), QStringList("Non steam mods: There are non steam mods detected:\n"
                                        "My Mod\nSecond\n"));
  EXPECT_EQ(machine.prompter->messages[0].icon, "warning");
  EXPECT_FALSE(machine.prompter->messages[0].richText);
  EXPECT_EQ(entries(pack), QStringList({"About", "Config", "HugsLib"}));
  EXPECT_EQ(entries(pack + "/About"), QStringList({"About.xml", "ModPack.xml"}));
  EXPECT_TRUE(readFileBytes(pack + "/Config/ModsConfig.xml").contains("<li>123</li>"));
  EXPECT_EQ(opened().size(), 1);

  machine.prompter->messages.clear();
  run(mods, false);
  EXPECT_EQ(messageTexts(), QStringList());
}

TEST_F(PackWritingTest, aSteamCollectionShouldLeaveModsAsItWasAndShowNoProgress) {
  dir.writeFile("packs/My Pack/Mods/Old/keep.txt", "old");
  const auto dialog = run({local("MyMod", "My Mod")}, true);
  EXPECT_EQ(readFileBytes(pack + "/Mods/Old/keep.txt"), "old");
  EXPECT_TRUE(dialog->maxima.empty());
  EXPECT_EQ(dialog->findChild<QProgressDialog*>(), nullptr);
}

TEST_F(PackWritingTest, progressShouldStepThroughEveryPositionOfficialModsIncluded) {
  struct Case {
    const char* name;
    std::function<Mods(PackTest&)> mods;
    int maximum;
    std::vector<int> values;
    QStringList copies;
  };
  const Case cases[] = {
      {"empty", [](PackTest&) { return Mods{}; }, -1, {0}, {}},
      {"official only", [](PackTest& t) { return Mods{t.core()}; }, 0, {0, 0}, {}},
      {"three",
       [](PackTest& t) {
         return Mods{t.local("A", "A"), t.core(), t.local("B", "B")};
       },
       2,
       {0, 0, 1, 2},
       {"A", "B"}},
  };
  for (const Case& c : cases) {
    const auto dialog = run(c.mods(*this), false);
    EXPECT_EQ(dialog->maxima, std::vector<int>{c.maximum}) << c.name;
    EXPECT_EQ(dialog->values, c.values) << c.name;
    EXPECT_EQ(entries(pack + "/Mods"), c.copies) << c.name;
    const auto* progress = dialog->findChild<QProgressDialog*>();
    ASSERT_NE(progress, nullptr);
    EXPECT_EQ(progress->labelText(), "Copying mods...");
    EXPECT_EQ(progress->windowTitle(), "Please wait");
    EXPECT_EQ(progress->windowModality(), Qt::WindowModal);
  }
}

TEST_F(PackWritingTest, thePrefixShouldNameTheCopiesAsTyped) {
  const Mods mods{local("Ruins", "Ruins")};
  for (const auto& [prefix, copy] :
       {std::pair<QString, QString>{"abc", "abc_Ruins"}, {" ", " _Ruins"}, {"", "Ruins"}}) {
    run(mods, false, prefix);
    EXPECT_EQ(entries(pack + "/Mods"), QStringList(copy));
    EXPECT_EQ(readFileBytes(pack + "/Mods/" + copy + "/Defs/Things.xml"), "<Defs/>");
  }
}

TEST_F(PackWritingTest, twoModsOfOneFolderNameShouldStopTheRunWithTheReason) {
  const Mods mods{local("Same", "First"), local("Same", "Second", dir.makeDir("more"))};
  LogCapture log;
  const auto dialog = std::make_unique<PackDialog>(window.get(), mods);
  fill(*dialog, pack, dialog->localModeRB);
  dialog->image->setText(dir.writeFile("img.png", "png"));
  ok(*dialog);
  ASSERT_EQ(machine.prompter->messages.size(), 1u);
  const auto& message = machine.prompter->messages[0];
  EXPECT_EQ(message.icon, "critical");
  EXPECT_EQ(message.title, "Error");
  EXPECT_TRUE(message.text.startsWith("Copying the mods failed:")) << message.text.toStdString();
  EXPECT_TRUE(message.text.contains(pack + "/Mods/Same")) << message.text.toStdString();
  EXPECT_FALSE(QFileInfo::exists(pack + "/About/Preview.png"));
  EXPECT_EQ(opened(), QStringList());
  EXPECT_FALSE(dialog->packed());
  EXPECT_FALSE(log.messages().filter("Copying the mods failed").isEmpty());
}

TEST_F(PackWritingTest, theImageShouldBeStoredAsIsAndGoWithTheNextRunWithoutOne) {
  const QByteArray gif("GIF89a\x01\x00\x01\x00\x00\xff", 12);
  const Mods mods{local("MyMod", "My Mod")};
  auto dialog = std::make_unique<PackDialog>(window.get(), mods);
  fill(*dialog, pack, dialog->steamModeRB);
  dialog->pickPath = [&](PackDialog::Picker, const QString&) {
    return dir.writeFile("picture.png", gif);
  };
  click(dialog->imageBttn);
  ok(*dialog);
  EXPECT_EQ(readFileBytes(pack + "/About/Preview.png"), gif);
  run(mods, true);
  EXPECT_FALSE(QFileInfo::exists(pack + "/About/Preview.png"));
}

TEST_F(PackWritingTest, thePlayersOtherFilesShouldSurviveAndTheOpenerGetTheNormalForm) {
  dir.writeFile("packs/My Pack/notes.txt", "mine");
  dir.writeFile("packs/My Pack/About/old.txt", "old");
  dir.writeFile("packs/My Pack/Config/old.xml", "old");
  dir.writeFile("packs/My Pack/HugsLib/old.xml", "old");
  dir.makeDir("packs/x");
  run({local("MyMod", "My Mod")}, false, {}, dir.path() + "/packs/./x/../My Pack/");
  EXPECT_EQ(readFileBytes(pack + "/notes.txt"), "mine");
  EXPECT_EQ(entries(pack + "/About"), QStringList({"About.xml", "ModPack.xml"}));
  EXPECT_FALSE(QFileInfo::exists(pack + "/Config/old.xml"));
  EXPECT_EQ(entries(pack + "/HugsLib"), QStringList("ModSettings.xml"));
  EXPECT_EQ(opened(), QStringList("tryToOpen [" + pycompat::normpath(pack) + "] [defaults]"));
}

TEST_F(PackWritingTest, configurationFilesShouldBeChosenByTheMatchListAndRenamed) {
  for (const QString name : {"Mod_MyMod_Settings.xml", "Mod_A_Mod_B.xml", "Mod_MyMod.XML",
                             "Mod_BetterPawns_Cfg.xml", "Unrelated.xml", "Prefs.xml"})
    dir.writeFile("user/Config/" + name, name.toUtf8());
  run({local("MyMod", "My Mod"), local("A_Mod", "Zq"), local("BP", "Better Pawns")}, false, "P");
  EXPECT_EQ(entries(pack + "/Config"),
            QStringList({"Mod_P_A_Mod_B.xml", "Mod_P_BetterPawns_Cfg.xml",
                         "Mod_P_MyMod_Settings.xml", "ModsConfig.xml"}));
  EXPECT_EQ(readFileBytes(pack + "/Config/Mod_P_A_Mod_B.xml"), "Mod_A_Mod_B.xml");
  EXPECT_EQ(readFileBytes(pack + "/HugsLib/ModSettings.xml"), "<SettingsData/>\n");

  run({local("Blank", " ")}, false);
  EXPECT_EQ(entries(pack + "/Config"),
            QStringList({"Mod_A_Mod_B.xml", "Mod_BetterPawns_Cfg.xml", "Mod_MyMod_Settings.xml",
                         "ModsConfig.xml", "Prefs.xml", "Unrelated.xml"}));
}

TEST_F(PackWritingTest, theHugsLibSettingsShouldBeLookedForBesideTheConfigurationFolder) {
  dir.writeFile("user/Config/HugsLib/ModSettings.xml", "inner");
  window->cf->setText(config + QDir::separator());
  run({}, false);
  EXPECT_EQ(readFileBytes(pack + "/HugsLib/ModSettings.xml"), "inner");
  QFile::remove(dir.filePath("user/HugsLib/ModSettings.xml"));
  window->cf->setText(config);
  run({}, false);
  EXPECT_EQ(entries(pack + "/HugsLib"), QStringList());
}

TEST_F(PackWritingTest, aFailedStepShouldStopWithTheReasonAndKeepWhatWasWritten) {
  struct Case {
    const char* name;
    QString configField, version;
    QStringList config;
  };
  const Case cases[] = {
      {"no configuration folder", "", "", {}},
      {"a version of letters", config, "abc", {"Mod_MyMod.xml"}},
  };
  dir.writeFile("user/Config/Mod_MyMod.xml", "x");
  for (const Case& c : cases) {
    machine.prompter->messages.clear();
    window->cf->setText(c.configField);
    auto dialog = std::make_unique<PackDialog>(window.get(), Mods{local("MyMod", "My Mod")});
    fill(*dialog, pack, dialog->localModeRB);
    QTest::keyClicks(dialog->version, c.version);
    dir.writeFile("packs/My Pack/Mods/keep.txt", "kept");
    ok(*dialog);
    EXPECT_EQ(entries(pack + "/About"), QStringList({"About.xml", "ModPack.xml"})) << c.name;
    EXPECT_EQ(entries(pack + "/Config"), c.config) << c.name;
    EXPECT_EQ(entries(pack + "/HugsLib"), QStringList()) << c.name;
    EXPECT_EQ(readFileBytes(pack + "/Mods/keep.txt"), "kept") << c.name;
    ASSERT_EQ(machine.prompter->messages.size(), 1u) << c.name;
    EXPECT_EQ(machine.prompter->messages[0].title, "Error");
    EXPECT_TRUE(machine.prompter->messages[0].text.startsWith(
        "Writing the pack's description and settings failed:"));
    EXPECT_FALSE(dialog->packed());
  }
  EXPECT_EQ(opened(), QStringList());
}

TEST_F(PackWritingTest, whatWentAwayAfterItWasPickedShouldStopTheRunWithItsName) {
  const auto gone = dir.makeDir("packs/Gone");
  auto dialog = std::make_unique<PackDialog>(window.get(), Mods{});
  fill(*dialog, gone, dialog->steamModeRB);
  QDir(gone).removeRecursively();
  ok(*dialog);
  ASSERT_EQ(machine.prompter->messages.size(), 1u);
  EXPECT_EQ(machine.prompter->messages[0].title, "Warning");
  EXPECT_TRUE(machine.prompter->messages[0].text.contains(gone + "/About"));
  EXPECT_FALSE(dialog->packed());

  machine.prompter->messages.clear();
  dialog = std::make_unique<PackDialog>(window.get(), Mods{});
  fill(*dialog, pack, dialog->steamModeRB);
  dialog->image->setText(dir.filePath("vanished.png"));
  ok(*dialog);
  ASSERT_EQ(machine.prompter->messages.size(), 1u);
  EXPECT_EQ(machine.prompter->messages[0].title, "Error");
  EXPECT_TRUE(machine.prompter->messages[0].text.startsWith("Copying the image failed:"));
  EXPECT_TRUE(machine.prompter->messages[0].text.contains("vanished.png"));
  EXPECT_EQ(opened(), QStringList());
}

// ----- what the run refuses -----

TEST_F(PackWritingTest, aFolderThatIsOrHoldsThePlayersFoldersShouldBeRefusedUntouched) {
  const QString home = dir.makeDir("home");
  const QByteArray savedHome = qgetenv("HOME");
  qputenv("HOME", home.toUtf8());
  struct Case {
    QString folder;
    bool refused;
  };
  const Case cases[] = {{game, true},
                        {dir.filePath("user"), true},
                        {localMods, true},
                        {steamMods, true},
                        {home, true},
                        {QDir::rootPath(), true},
                        {dir.filePath("game/Mods/New pack"), false}};
  QDir().mkpath(dir.filePath("game/Mods/New pack"));
  const Mods mods{core()};
  for (const Case& c : cases) {
    machine.prompter->messages.clear();
    const QStringList before = entries(c.folder);
    const auto dialog = run(mods, true, {}, c.folder);
    EXPECT_EQ(dialog->packed(), !c.refused) << c.folder.toStdString();
    if (!c.refused) continue;
    EXPECT_EQ(entries(c.folder), before) << c.folder.toStdString();
    ASSERT_EQ(machine.prompter->messages.size(), 1u) << c.folder.toStdString();
    EXPECT_EQ(machine.prompter->messages[0].title, "Warning");
    EXPECT_TRUE(machine.prompter->messages[0].text.contains(c.folder));
  }
  qputenv("HOME", savedHome);
  EXPECT_EQ(entries(dir.filePath("game/Mods/New pack")),
            QStringList({"About", "Config", "HugsLib"}));
}

TEST_F(PackWritingTest, aPrefixWithASeparatorShouldBeRefusedBeforeAnything) {
  for (const QString prefix : {"a/b", "..\\x"}) {
    machine.prompter->messages.clear();
    const auto dialog = run({local("MyMod", "My Mod")}, false, prefix);
    EXPECT_FALSE(dialog->packed());
    ASSERT_EQ(machine.prompter->messages.size(), 1u);
    EXPECT_TRUE(machine.prompter->messages[0].text.contains(prefix));
  }
  EXPECT_EQ(entries(pack), QStringList());
}

TEST_F(PackWritingTest, copiesThroughALinkIntoThePackOrAroundALinkCycleShouldEnd) {
  const auto mod = local("MyMod", "My Mod");
  if (!QFile::link(mod->path, mod->path + "/Defs/loop")) GTEST_SKIP() << "no links here";
  ASSERT_TRUE(QFile::link(pack, mod->path + "/Defs/pack"));
  LogCapture log;
  const auto dialog = run({mod}, false);
  EXPECT_TRUE(dialog->packed());
  EXPECT_EQ(readFileBytes(pack + "/Mods/MyMod/Defs/Things.xml"), "<Defs/>");
  EXPECT_FALSE(QFileInfo::exists(pack + "/Mods/MyMod/Defs/loop"));
  EXPECT_FALSE(QFileInfo::exists(pack + "/Mods/MyMod/Defs/pack/Mods/MyMod"));
  EXPECT_EQ(log.messages().filter("Not copying").size(), 2);
}

#ifndef _WIN32
// A local mod that links to the player's home, or to a secret in it, and holds a pipe:
// the pack, a folder made to be shared, gets none of it, and the copy ends.
TEST_F(PackWritingTest, PackCopySkipsLinks) {
  const QByteArray secret = "canary: the player's private key";
  const QString home = dir.makeDir("canary home");
  dir.writeFile("canary home/.ssh/id_rsa", secret);
  dir.writeFile("canary home/Documents/letter.txt", secret);
  const auto mod = local("MyMod", "My Mod");
  ASSERT_TRUE(QFile::link(home, mod->path + "/Sounds"));
  ASSERT_TRUE(QFile::link(home + "/.ssh/id_rsa", mod->path + "/Defs/Key.xml"));
  const QString pipe = mod->path + "/Defs/Pipe.xml";
  ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
  LogCapture log;
  testsupport::PipeWatchdog watchdog(pipe, std::chrono::seconds(20));

  const auto dialog = run({mod}, false);

  watchdog.done();
  EXPECT_FALSE(watchdog.fired()) << "the copy waited on the pipe";
  EXPECT_TRUE(dialog->packed()) << messageTexts().join('\n').toStdString();
  const QString copy = pack + "/Mods/MyMod";
  const QStringList files = testsupport::filesUnder(copy);
  EXPECT_TRUE(files.contains("Defs/Things.xml")) << files.join(' ').toStdString();
  for (const QString& file : files) {
    EXPECT_FALSE(file.startsWith("Sounds") || file.contains("Key") || file.contains("Pipe"))
        << file.toStdString();
    if (!file.endsWith('/')) {
      EXPECT_FALSE(readFileBytes(copy + "/" + file).contains("canary")) << file.toStdString();
    }
  }
  const QStringList lines = log.messages().filter("Not copying");
  for (const char* name : {"Sounds", "Key.xml", "Pipe.xml"})
    EXPECT_EQ(lines.filter(name).size(), 1) << name;
}
#endif

// The folder chooser opens in the local mods folder: a mod there, a folder inside one,
// or one reached through a link is refused before anything is touched. An earlier pack
// and a new folder beside the mods may be written.
TEST_F(PackWritingTest, PackFolderInsideModShouldBeRefusedAndTheModUntouched) {
  const auto mod = local("SomeMod", "Some Mod");
  dir.writeFile("game/Mods/SomeMod/Config/Mod_Settings.xml", "<mine/>");
  dir.writeFile("game/Mods/SomeMod/HugsLib/notes.txt", "mine");
  dir.writeFile("game/Mods/lower/about/about.xml", "<ModMetaData/>");
  const QString linked = dir.filePath("linked");
  const bool links = QFile::link(mod->path, linked);
  QDir().mkpath(dir.filePath("game/Mods/New pack"));
  struct Case {
    QString folder;
    QString mod;  // the installed mod named; empty: written
  } cases[] = {
      {mod->path, mod->path},
      {dir.makeDir("game/Mods/SomeMod/Textures/Packs"), mod->path},
      {dir.filePath("game/Mods/lower"), dir.filePath("game/Mods/lower")},
      {links ? linked : mod->path, links ? linked : mod->path},
      {dir.filePath("game/Mods/New pack"), {}},
  };
  QStringList before;
  QDirIterator files(mod->path, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (files.hasNext()) before << files.next() + " " + readFileBytes(files.filePath());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder.toStdString());
    machine.prompter->messages.clear();
    const auto dialog = run({mod}, true, {}, c.folder);
    EXPECT_EQ(dialog->packed(), c.mod.isEmpty());
    if (c.mod.isEmpty()) continue;
    ASSERT_EQ(machine.prompter->messages.size(), 1u);
    EXPECT_EQ(machine.prompter->messages[0].title, "Warning");
    EXPECT_EQ(machine.prompter->messages[0].text, "The mod pack can't be written into " + c.folder +
                                                      ".\nRefusing to write into " + c.folder +
                                                      ": it is or lies inside the installed mod " +
                                                      QDir::toNativeSeparators(c.mod) + ".");
  }
  QStringList after;
  QDirIterator again(mod->path, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (again.hasNext()) after << again.next() + " " + readFileBytes(again.filePath());
  before.sort();
  after.sort();
  EXPECT_EQ(after, before);
  // The new pack holds About/ModPack.xml now: writing it again is allowed.
  EXPECT_TRUE(run({mod}, true, {}, dir.filePath("game/Mods/New pack"))->packed());
}

}  // namespace
