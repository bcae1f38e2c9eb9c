/*
 * Builds the real window, often over a config.ini that the test writes first, and checks the look,
 * font, icon sizes and box states that result, along with the values stored in return. The file
 * has to be written before the window is constructed, since that is when it is read. Style sheet
 * and font belong to the whole application, so the fixture puts them back after each test.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QIcon>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>

#include "app/appTheme.h"
#include "program_pictures.h"
#include "recorded_fill_window.h"
#include "settings/settings.h"
#include "support/kolvanix_window.h"
#include "ui_design.h"

using testsupport::WindowMachine;

namespace {

// The real window with its theme switches counted once it is built.
class ThemeWindow : public testsupport::RecordedFillWindow {
 public:
  using RecordedFillWindow::RecordedFillWindow;
  // A virtual call made while the base constructor runs does not reach this override, so the theme
  // set at start-up is not counted and themeSwitches begins at 0 for the test's own actions.
  void changeTheme(QApplication* application) override {
    ++themeSwitches;
    Kolvanix::changeTheme(application);
  }
  int themeSwitches = 0;
};

// Restores the application's look and font, which the window changes for the process.
class ThemeAndFont : public ::testing::Test {
 protected:
  ~ThemeAndFont() override {
    qApp->setStyleSheet(QString());
    qApp->setFont(font_);
  }

  // Gives nullopt for a key that is absent and an empty string for a key that stands without a
  // value; the tests rely on that difference.
  std::optional<QString> stored(const ThemeWindow& window, const char* section,
                                const char* key) const {
    return window.settings->settings().get(QString::fromLatin1(section), QString::fromLatin1(key));
  }

  // Whether the action shows the picture of `file`.
  static bool showsPicture(const QAction* action, const char* file) {
    return testsupport::sameImage(action->icon(), QString::fromLatin1(file));
  }

  WindowMachine machine;

 private:
  // Copied while the fixture is built, before a test's window can change the font.
  const QFont font_ = qApp->font();
};

struct StoredTheme {
  const char* name;
  const char* config;            // config.ini before the start
  bool dark;                     // the look after the start
  std::optional<QString> theme;  // "theme" after the start
};

class StoredThemes : public ThemeAndFont, public ::testing::WithParamInterface<StoredTheme> {};

// A value that is no number ends as the dark look and is replaced: "theme = abc" becomes 2. An
// empty value means the light look and stays empty, while a missing key or section is filled in
// with 2.
TEST_P(StoredThemes, startShouldRestoreTheLookAndWriteOnlyOnAChange) {
  const StoredTheme& c = GetParam();
  machine.writeConfig(c.config);
  ThemeWindow window(machine);
  EXPECT_EQ(window.changeThemeBox->checkState(), c.dark ? Qt::Checked : Qt::Unchecked);
  EXPECT_EQ(qApp->styleSheet(), c.dark ? appTheme::darkStyleSheet() : QString());
  const QString comboSheet = c.dark ? QStringLiteral("QComboBox{padding-right: 4px;}") : QString();
  EXPECT_EQ(window.listInCombo->styleSheet(), comboSheet);
  EXPECT_EQ(window.listOutCombo->styleSheet(), comboSheet);
  EXPECT_EQ(stored(window, "Colors", "theme"), c.theme);
  EXPECT_TRUE(
      showsPicture(window.searchInAction, c.dark ? "images/Hide_w.png" : "images/Hide.png"));
  EXPECT_TRUE(
      showsPicture(window.searchOutAction, c.dark ? "images/Hide_w.png" : "images/Hide.png"));
}

INSTANTIATE_TEST_SUITE_P(
    ThemeAndFont, StoredThemes,
    ::testing::Values(StoredTheme{"noKey", "[Colors]\nmymod = #ff0000\n", true, "2"},
                      StoredTheme{"noSection", "", true, "2"},
                      StoredTheme{"plain", "[Colors]\ntheme = 0\n", false, "0"},
                      StoredTheme{"empty", "[Colors]\ntheme = \n", false, ""},
                      StoredTheme{"dark", "[Colors]\ntheme = 2\n", true, "2"},
                      StoredTheme{"notANumber", "[Colors]\ntheme = abc\n", true, "2"}),
    [](const ::testing::TestParamInfo<StoredTheme>& info) { return info.param.name; });

TEST_F(ThemeAndFont, uncheckingTheBoxShouldDropTheSheetsAndStoreZero) {
  ThemeWindow window(machine);
  // Only one of the two search actions is checked, so the pictures at the end show that the switch
  // picks each by its action's state: Show for the checked one, Hide for the other.
  window.searchInAction->setChecked(true);
  {
    // Keeps the tab change itself from reaching the window's slots, so the one message counted
    // below comes from the theme switch. The blocker ends with the braces, before the switch.
    const QSignalBlocker quiet(window.tabWidget);
    window.tabWidget->setCurrentWidget(window.tab_4);
  }
  // Without a config the window starts dark with the box checked, so this is a real change;
  // setting the state it already had would emit nothing.
  window.changeThemeBox->setChecked(false);
  EXPECT_EQ(window.themeSwitches, 1);
  // The switch refreshes the current tab: the Downloader reports its set-up.
  ASSERT_EQ(machine.prompter->messages.size(), 1u);
  EXPECT_EQ(machine.prompter->messages[0].title, "SteamCMD setup is not completed");
  EXPECT_EQ(qApp->styleSheet(), QString());
  EXPECT_EQ(window.listInCombo->styleSheet(), QString());
  EXPECT_EQ(stored(window, "Colors", "theme"), QStringLiteral("0"));
  EXPECT_TRUE(showsPicture(window.searchInAction, "images/Show.png"));
  EXPECT_TRUE(showsPicture(window.searchOutAction, "images/Hide.png"));
}

TEST_F(ThemeAndFont, aFontSizeShouldApplyAtOnceAndDefaultShouldRemoveItAndAskForARestart) {
  ThemeWindow window(machine);
  window.fontSizeComboBox->setCurrentText(QStringLiteral("12"));
  EXPECT_EQ(qApp->font().pointSize(), 12);
  EXPECT_EQ(stored(window, "Font", "Size"), QStringLiteral("12"));
  // The size once and the theme twice: three writes of the file.
  EXPECT_EQ(window.themeSwitches, 2);
  EXPECT_EQ(stored(window, "Colors", "theme"), QStringLiteral("2"));
  EXPECT_TRUE(machine.prompter->messages.empty());

  window.fontSizeComboBox->setCurrentText(QStringLiteral("Default"));
  // Default takes the size out of the settings but leaves the running application at 12 points,
  // which is why a message asks for a restart.
  EXPECT_EQ(qApp->font().pointSize(), 12);
  EXPECT_EQ(stored(window, "Font", "Size"), std::nullopt);
  // The key goes and its emptied section stays.
  ASSERT_NE(window.settings->settings().section(QStringLiteral("Font")), nullptr);
  EXPECT_TRUE(window.settings->readSettingsSection(QStringLiteral("Font")).isEmpty());
  ASSERT_EQ(machine.prompter->messages.size(), 1u);
  EXPECT_EQ(machine.prompter->messages[0].icon, QStringLiteral("information"));
  EXPECT_EQ(machine.prompter->messages[0].title, QStringLiteral("Restart Kolvanix"));
  EXPECT_EQ(machine.prompter->messages[0].text,
            QStringLiteral("To apply changes you should close the app and open it again"));
  EXPECT_EQ(window.themeSwitches, 2);
}

// The side of a check box's indicator as its style lays it out.
int indicatorSide(const QCheckBox* box) {
  QStyleOptionButton option;
  option.initFrom(box);
  return box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box).width();
}

TEST_F(ThemeAndFont, checkBoxesAndIconsShouldGrowWithTheFontInBothLooks) {
  const QFont start = qApp->font();
  for (const char* look : {"[Colors]\ntheme = 0\n", "[Colors]\ntheme = 2\n"}) {
    machine.writeConfig(look);
    ThemeWindow window(machine);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const int box = indicatorSide(window.minimizeBox);
    const QSize buttonIcon = window.prevPageBttn->iconSize();
    const QSize choiceIcon = window.listInCombo->iconSize();

    window.fontSizeComboBox->setCurrentText(QStringLiteral("24"));
    QCoreApplication::processEvents();
    // Twice the starting side is the least allowed: an indicator of 13 pixels has to reach 26 at
    // 24 points.
    EXPECT_GE(indicatorSide(window.minimizeBox), 2 * box) << look;
    EXPECT_GE(window.minimizeBox->sizeHint().height(), indicatorSide(window.minimizeBox)) << look;
    EXPECT_GE(window.prevPageBttn->iconSize().width(), 2 * buttonIcon.width()) << look;
    EXPECT_GE(window.listInCombo->iconSize().width(), 2 * choiceIcon.width()) << look;
    window.close();
    // The next look has to measure its starting sizes at the starting font; left at 24 points,
    // choosing 24 would grow nothing and the doubling could not hold.
    qApp->setFont(start);
  }
}

TEST_F(ThemeAndFont, aStoredSizeShouldComeBackAtTheNextStart) {
  machine.writeConfig("[Font]\nSize = 14\n");
  ThemeWindow window(machine);
  EXPECT_EQ(qApp->font().pointSize(), 14);
  EXPECT_EQ(window.fontSizeComboBox->currentText(), QStringLiteral("14"));
}

TEST_F(ThemeAndFont, onlyMinimizeOnCloseTrueShouldCheckTheBox) {
  for (const char* value : {"True", "true", "False", "", "1"}) {
    machine.writeConfig(QByteArray("[Settings]\nMinimizeOnClose = ") + value + "\n");
    ThemeWindow window(machine);
    // Comparing through QByteArray matches the text; two char pointers would compare addresses.
    // Only the exact spelling counts, so "true" and "1" leave the box unchecked.
    EXPECT_EQ(window.minimizeBox->isChecked(), QByteArray(value) == "True") << value;
  }
}

}  // namespace
