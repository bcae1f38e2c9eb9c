/*
 * Checks the startup parameters dialog from the window's menu action through to the settings
 * store. The edit helper hooks into the point where the window would run the dialog modally, works
 * the dialog there with keys and clicks, and reports the text it opened with. The stored helper
 * then reads the value back from the window's settings. Tests chain several edits on one window,
 * so each opening also proves what the previous one saved.
 */
#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "dialogs/startupDialog.h"
#include "settings/settings.h"
#include "support/kolvanix_window.h"
#include "support/qt_wait.h"
#include "ui_design.h"
#include "ui_startupDialog.h"

using testsupport::RecordingWindow;
using testsupport::WindowMachine;

namespace {

// The real dialog of the run button's menu entry, shown and driven by keys and clicks.
class StartupParameters : public ::testing::Test {
 protected:
  // An empty optional differs from an optional holding an empty string, so comparing with
  // QString() also proves that the value exists.
  std::optional<QString> stored() const {
    return window.settings->settings().get(QStringLiteral("StartupParams"),
                                           QStringLiteral("Params"));
  }

  // Opens the dialog as the menu entry does, types `typed` over the field's text and
  // presses `button`; gives what the field showed on opening.
  QString edit(const QString& typed, QDialogButtonBox::StandardButton button) {
    QString shown;
    // Runs inside changeStartUpParameters below, in place of a modal loop. The cast is to a
    // reference, so any other kind of dialog throws and fails the test.
    window.onExecDialog = [&](QDialog& dialog) {
      auto& startup = dynamic_cast<StartupDialog&>(dialog);
      startup.show();
      EXPECT_TRUE(QTest::qWaitForWindowExposed(&startup));
      shown = startup.lineEdit->text();
      startup.lineEdit->selectAll();
      QTest::keyClick(startup.lineEdit, Qt::Key_Delete);
      QTest::keyClicks(startup.lineEdit, typed);
      QTest::mouseClick(startup.buttonBox->button(button), Qt::LeftButton);
      EXPECT_FALSE(startup.isVisible());
    };
    window.changeStartUpParameters();
    // The hook refers to locals of this call and must not outlive it.
    window.onExecDialog = nullptr;
    return shown;
  }

  // Declared before the window, which is built on it and has to be destroyed first.
  WindowMachine machine;
  RecordingWindow window{machine};
};

TEST_F(StartupParameters, layoutShouldCarryTheFormsTextsAndButtons) {
  StartupDialog dialog(&window);
  EXPECT_EQ(dialog.objectName(), QStringLiteral("startupDialog"));
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Change startup parameters"));
  EXPECT_EQ(dialog.size(), QSize(421, 86));
  EXPECT_EQ(dialog.label->text(),
            QStringLiteral("Startup parameters (use spaces as separators,\"-savedatafolder\" not "
                           "supported):"));
  EXPECT_TRUE(dialog.lineEdit->isClearButtonEnabled());
  EXPECT_EQ(dialog.buttonBox->standardButtons(), QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  EXPECT_EQ(dialog.key, QStringLiteral("StartupParams"));
}

TEST_F(StartupParameters, okShouldStoreTheTrimmedTextAndTheNextOpeningShouldShowIt) {
  ASSERT_EQ(window.settings->readSettingsSection(QStringLiteral("StartupParams")).size(), 0);
  EXPECT_EQ(edit(QStringLiteral("  -popupwindow   -screen-width 800 "), QDialogButtonBox::Ok),
            QString());
  // Only the ends are trimmed; the three blanks between the parameters stay.
  EXPECT_EQ(stored(), QStringLiteral("-popupwindow   -screen-width 800"));
  EXPECT_TRUE(window.calls.contains(QStringLiteral("execDialog StartupDialog fresh window")));
  // What the store holds is what the file holds.
  SettingsManager reread(machine.services().environment);
  EXPECT_EQ(reread.settings().get(QStringLiteral("StartupParams"), QStringLiteral("Params")),
            stored());

  // Cancel discards the new text, yet the field still opened with the stored one.
  EXPECT_EQ(edit(QStringLiteral("-changed"), QDialogButtonBox::Cancel),
            QStringLiteral("-popupwindow   -screen-width 800"));
  EXPECT_EQ(stored(), QStringLiteral("-popupwindow   -screen-width 800"));
  EXPECT_EQ(edit(QString(), QDialogButtonBox::Ok),
            QStringLiteral("-popupwindow   -screen-width 800"));
  EXPECT_EQ(stored(), QString());
}

TEST_F(StartupParameters, okOnAnEmptyFieldShouldCreateTheSectionWithAnEmptyValue) {
  // Three blanks trim down to nothing, and Ok stores that as an empty value.
  edit(QStringLiteral("   "), QDialogButtonBox::Ok);
  EXPECT_EQ(stored(), QString());
  EXPECT_EQ(edit(QStringLiteral("-savedatafolder=x"), QDialogButtonBox::Ok), QString());
  // The dialog stores the parameter its label calls unsupported just as typed.
  EXPECT_EQ(stored(), QStringLiteral("-savedatafolder=x"));
}

}  // namespace
