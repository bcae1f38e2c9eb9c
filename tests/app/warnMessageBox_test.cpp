/*
 * Opens the real message box and busy dialog and checks the number each button returns, the box's
 * size, icon and text format, and when the busy dialog shows. A message box blocks in its own
 * event loop, so the tests hand answer() a callback that runs inside that loop, inspects the box
 * and closes it; what it saw goes out through captured variables. The busy dialog does not block:
 * it lives as long as the handle that busy() returns, and the tests look for it among the
 * top-level widgets.
 */
#include "app/warnMessageBox.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <functional>

#include "widgets/fontScaled.h"

namespace {

// Runs `act` on the message box once it is open (the box runs its own event loop).
int answer(const Prompter::Message& message, std::function<void(WarnMessageBox*)> act) {
  // Queued before the box exists, the timer fires once the box's own loop runs. The callback has
  // to close the box, since warning() returns only then.
  QTimer::singleShot(0, [act] {
    auto* box = qobject_cast<WarnMessageBox*>(QApplication::activeModalWidget());
    if (!box) {
      ADD_FAILURE() << "no message box open";
      return;
    }
    act(static_cast<WarnMessageBox*>(box));
  });
  return warning(message);
}

// The whole caption has to match. The result is null when no button has it, which one test uses to
// show that a button is absent.
QPushButton* buttonWithText(QWidget* box, const QString& text) {
  for (auto* button : box->findChildren<QPushButton*>())
    if (button->text() == text) return button;
  return nullptr;
}

// Leaves the dismiss caption unset, so the box has two buttons unless the test adds the third.
Prompter::Message question(QString ok = QStringLiteral("Yes"),
                           QString cancel = QStringLiteral("No")) {
  Prompter::Message message;
  message.icon = QStringLiteral("question");
  message.title = QStringLiteral("Title");
  message.text = QStringLiteral("Proceed?");
  message.question = true;
  message.ok = ok;
  message.cancel = cancel;
  return message;
}

}  // namespace

// Without a dismiss button, Escape and closing count as the cancel button, so leaving the box
// never passes for a yes. The numbers belong to the buttons, whatever their captions.
TEST(Warning, questionResultIsZeroOnlyForTheOkButton) {
  struct Case {
    const char* name;
    QString ok, cancel;
    std::function<void(WarnMessageBox*)> act;
    int expected;
  } cases[] = {
      {"Yes", "Yes", "No", [](auto* b) { buttonWithText(b, "Yes")->click(); }, 0},
      {"No", "Yes", "No", [](auto* b) { buttonWithText(b, "No")->click(); }, 1},
      {"Escape", "Yes", "No", [](auto* b) { QTest::keyClick(b, Qt::Key_Escape); }, 1},
      {"close", "Yes", "No", [](auto* b) { b->close(); }, 1},
      {"own ok caption", "Save and run", "Ignore and run",
       [](auto* b) { buttonWithText(b, "Save and run")->click(); }, 0},
      {"own cancel caption", "Save and run", "Ignore and run",
       [](auto* b) { buttonWithText(b, "Ignore and run")->click(); }, 1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(answer(question(c.ok, c.cancel), c.act), c.expected) << c.name;
}

// The third button takes over Escape and closing with 2, while ok and cancel keep 0 and 1. A
// caller can thus tell a refusal from backing out.
TEST(Warning, aDismissButtonShouldBeTheThirdAnswerAndWhatEscapeAndClosingGive) {
  struct Case {
    const char* name;
    std::function<void(WarnMessageBox*)> act;
    int expected;
  } cases[] = {
      {"save", [](auto* b) { buttonWithText(b, "Save and close")->click(); }, 0},
      {"ignore", [](auto* b) { buttonWithText(b, "Ignore and close")->click(); }, 1},
      {"cancel", [](auto* b) { buttonWithText(b, "Cancel")->click(); }, 2},
      {"Escape", [](auto* b) { QTest::keyClick(b, Qt::Key_Escape); }, 2},
      {"close", [](auto* b) { b->close(); }, 2},
  };
  Prompter::Message message = question("Save and close", "Ignore and close");
  message.dismiss = QStringLiteral("Cancel");
  for (const auto& c : cases) EXPECT_EQ(answer(message, c.act), c.expected) << c.name;
}

// Ten loops of eight long names, and a thousand more: the list scrolls inside a box
// that stays on the screen with its buttons.
TEST(LoopReportCount, aLongListingShouldScrollInABoxThatFitsTheScreen) {
  // A loop gives 9 lines, its heading and 8 names, with an empty line between loops: 99 lines of
  // text for 10 loops and 9999 for 1000.
  for (const int loops : {10, 1000}) {
    SCOPED_TRACE(loops);
    QStringList blocks;
    for (int loop = 1; loop <= loops; ++loop) {
      QString block = QStringLiteral("Loop №%1:\n").arg(loop);
      for (int member = 0; member < 8; ++member)
        block += QStringLiteral("author%1.some.rather.long.package.identifier%2\n")
                     .arg(loop)
                     .arg(member);
      blocks << block;
    }
    Prompter::Message message;
    message.icon = QStringLiteral("warning");
    message.title = QStringLiteral("Unable to sort");
    message.text = QStringLiteral("There are loops of dependencies in your mods list.");
    message.listing = blocks.join(QLatin1Char('\n'));
    answer(message, [&](WarnMessageBox* box) {
      const QRect screen = box->screen()->availableGeometry();
      // The frame's height includes the title bar, which has to fit as well.
      EXPECT_LE(box->frameGeometry().height(), screen.height());
      for (QPushButton* button : box->findChildren<QPushButton*>()) {
        // A button's position is relative to its parent, so it is mapped to screen coordinates
        // before the comparison, and the whole button has to lie inside.
        const QRect place(button->mapToGlobal(QPoint(0, 0)), button->size());
        EXPECT_TRUE(screen.contains(place)) << button->text().toStdString();
      }
      auto* listing = box->findChild<QPlainTextEdit*>(QStringLiteral("listing"));
      ASSERT_NE(listing, nullptr);
      // The text is complete, so the box fits by scrolling and not by cutting the listing.
      EXPECT_EQ(listing->toPlainText(), message.listing);
      // A maximum above 0 means that there is more text than the area shows.
      EXPECT_GT(listing->verticalScrollBar()->maximum(), 0);
      EXPECT_TRUE(listing->isReadOnly());
      box->close();
    });
  }
}

TEST(Warning, iconNamesAreTakenInAnyLetterCaseAndOthersFail) {
  for (const auto& [name, icon] :
       {std::pair{"Critical", QMessageBox::Critical}, std::pair{"CRITICAL", QMessageBox::Critical},
        std::pair{"warning", QMessageBox::Warning},
        std::pair{"Information", QMessageBox::Information},
        std::pair{"question", QMessageBox::Question}}) {
    Prompter::Message message;
    message.icon = name;
    // Starts as an icon that no case expects, so a callback that never ran cannot pass.
    QMessageBox::Icon seen = QMessageBox::NoIcon;
    answer(message, [&seen](auto* b) {
      seen = b->icon();
      b->close();
    });
    EXPECT_EQ(seen, icon) << name;
  }
  for (const char* bad : {"", "error"}) {
    Prompter::Message message;
    message.icon = bad;
    // Called directly and not through answer(): the exception comes before a box is open, and the
    // queued callback would later find none.
    EXPECT_THROW(warning(message), std::invalid_argument) << bad;
  }
}

// As every icon of the program, the box's icon grows with the font size chosen.
TEST(Warning, theIconShouldGrowWithTheFontSize) {
  fontScaled::install();
  // The font belongs to the whole application, so it is put back below before the results are
  // compared.
  const QFont font = QApplication::font();
  const auto shownIconWidth = [] {
    int width = 0;
    answer(question(), [&width](auto* b) {
      // The object name is the one QMessageBox gives its icon label. The template keyword is
      // needed because the type of b depends on the lambda's parameter.
      const auto* icon = b->template findChild<QLabel*>(QStringLiteral("qt_msgboxex_icon_label"));
      if (icon && icon->isVisible()) width = icon->pixmap(Qt::ReturnByValue).width();
      b->close();
    });
    return width;
  };
  const int design = shownIconWidth();
  QFont large = font;
  large.setPointSize(24);
  QApplication::setFont(large);
  const int grown = shownIconWidth();
  QApplication::setFont(font);
  // Keeps the next check meaningful: an icon that was not found gives width 0, and any width is at
  // least twice that.
  EXPECT_GT(design, 0);
  EXPECT_GE(grown, 2 * design);
}

TEST(Warning, detailsAreaIsRoomyAndOnlyThereWithDetails) {
  Prompter::Message message;
  message.icon = QStringLiteral("warning");
  message.text = QStringLiteral("x");
  // Starts with the value that fails, so the test cannot pass without the callback having looked.
  bool hadDetailsButton = true;
  answer(message, [&](auto* b) {
    // Looked up through Qt's own translation, so the caption matches in whatever language is
    // installed.
    hadDetailsButton = buttonWithText(b, QMessageBox::tr("Show Details...")) != nullptr;
    b->close();
  });
  EXPECT_FALSE(hadDetailsButton);

  message.details = QStringLiteral("line 1\nline 2");
  QSize detailsMinimum, boxMinimum;
  answer(message, [&](auto* b) {
    // The details area exists from the start, even while it is folded away, so no click on the
    // details button is needed.
    auto* edit = b->template findChild<QTextEdit*>();
    ASSERT_NE(edit, nullptr);
    detailsMinimum = edit->minimumSize();
    boxMinimum = b->minimumSize();
    b->close();
  });
  EXPECT_EQ(detailsMinimum, QSize(400, 300));
  EXPECT_EQ(boxMinimum, QSize(400, 50));
}

TEST(Warning, outsideTextIsPlainUnlessRichTextIsAsked) {
  Prompter::Message message;
  message.icon = QStringLiteral("information");
  message.text = QStringLiteral("<b>Mod</b>");
  // Neither of the two expected formats. Left on AutoText, a box would take the tags in this text
  // for markup and show the name in bold.
  Qt::TextFormat format = Qt::AutoText;
  const auto seeFormat = [&format](auto* b) {
    format = b->textFormat();
    b->close();
  };
  answer(message, seeFormat);
  EXPECT_EQ(format, Qt::PlainText);
  message.richText = true;
  answer(message, seeFormat);
  EXPECT_EQ(format, Qt::RichText);
}

namespace {

// The busy indicator is a window-modal dialog over a window on screen; a window
// still being built, under the splash screen, gets none.
TEST(BusyIndicator, aDialogShouldShowOnlyOverAWindowOnScreen) {
  // Counts just the visible progress dialogs with this label, so other top-level widgets do not
  // disturb the result.
  const auto openDialogs = [] {
    int count = 0;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      auto* dialog = qobject_cast<QProgressDialog*>(widget);
      count += dialog && dialog->isVisible() && dialog->labelText() == "Populating mods...";
    }
    return count;
  };
  QWidget window;
  MessageBoxPrompter prompter(&window, nullptr);
  {
    // The handle needs a name: a temporary would be destroyed at the end of the statement, and the
    // count of 0 would prove nothing.
    const auto hidden = prompter.busy("Please wait", "Populating mods...");
    EXPECT_EQ(openDialogs(), 0);
  }
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  {
    const auto shown = prompter.busy("Please wait", "Populating mods...");
    EXPECT_EQ(openDialogs(), 1);
  }
  // Leaving the block destroyed the handle, and that takes the dialog off the screen.
  EXPECT_EQ(openDialogs(), 0);
}

// Steps turn the busy indicator into a bar that moves; its end always shows, and
// the dialog stays until the work is done.
TEST(BusyIndicator, stepsShouldMoveTheBarAndItsEndShouldAlwaysShow) {
  QWidget window;
  MessageBoxPrompter prompter(&window, nullptr);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  // Held until the end of the test, as the dialog is used through a plain pointer below.
  const auto busy = prompter.busy("Please wait", "Populating mods...");
  QProgressDialog* dialog = nullptr;
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (auto* found = qobject_cast<QProgressDialog*>(widget); found && found->isVisible())
      dialog = found;
  ASSERT_TRUE(dialog);
  // First a step on the way, then the end. By default a QProgressDialog resets and hides itself on
  // reaching its maximum, so the value 2000 and the dialog still being visible show that this one
  // does not.
  for (const int done : {300, 2000}) {
    busy->progress(done, 2000);
    EXPECT_EQ(dialog->value(), done);
    EXPECT_EQ(dialog->maximum(), 2000);
  }
  EXPECT_TRUE(dialog->isVisible());
}

}  // namespace
