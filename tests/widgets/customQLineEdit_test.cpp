/*
 * Drives the field's warning animation through its time line and reads the result back from the
 * style sheet. Moving the time line by hand changes the frame, and the field writes that frame as
 * the alpha of its background at once, so most tests need no waiting; one lets the animation run
 * in real time. StyleRecorder keeps the sheets in the order they were set, which shows whether
 * another colour slipped in between.
 */
#include "widgets/customQLineEdit.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QEvent>
#include <QRegularExpression>
#include <QTimeLine>

#include "widget_test_helpers.h"

namespace {

// Every style sheet the field takes, in order.
class StyleRecorder : public QObject {
 public:
  // The widget is not owned. The tests declare the recorder after the field, so the recorder is
  // destroyed first.
  explicit StyleRecorder(QWidget* widget) : widget_(widget) { widget->installEventFilter(this); }
  QStringList seen;

  // The alpha values of the recorded backgrounds of one colour ("255, 0, 0").
  QList<int> alphas(const QString& rgb) const {
    QList<int> result;
    const QRegularExpression re(QStringLiteral("^background-color: rgba\\(") +
                                QRegularExpression::escape(rgb) + QStringLiteral(", (\\d+)\\);$"));
    // Sheets of any other form are skipped, so a result shorter than the recorded list reveals
    // that something else was written.
    for (const QString& sheet : seen) {
      const auto match = re.match(sheet);
      if (match.hasMatch()) result << match.captured(1).toInt();
    }
    return result;
  }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    // The widget already returns the new sheet when this event arrives, and returning false lets
    // it process the event as usual.
    if (event->type() == QEvent::StyleChange) seen << widget_->styleSheet();
    return false;
  }

 private:
  QWidget* widget_;
};

// Moves a running time line to its end in its current direction, as its last tick would.
void runToEnd(QTimeLine* timeLine) {
  // Reaching the end while running makes the time line finish inside this call, so the turn of
  // direction can be checked right after it.
  timeLine->setCurrentTime(timeLine->direction() == QTimeLine::Forward ? timeLine->duration() : 0);
}

}  // namespace

TEST(CustomQLineEdit, newFieldShouldBeQuiet) {
  CustomQLineEdit field;
  field.setStyleSheet(QStringLiteral("color: blue;"));
  EXPECT_EQ(field.timeLine->state(), QTimeLine::NotRunning);
  EXPECT_EQ(field.timeLine->duration(), 1000);
  EXPECT_EQ(field.timeLine->startFrame(), 2);
  EXPECT_EQ(field.timeLine->endFrame(), 150);
  EXPECT_EQ(field.timeLine->parent(), &field);
  EXPECT_TRUE(field.actions().isEmpty());
  EXPECT_EQ(field.styleSheet(), QStringLiteral("color: blue;"));
}

TEST(CustomQLineEdit, startShouldShowOneIconAndWriteTheFrameAsRedAlpha) {
  CustomQLineEdit field;
  field.startAnimation();
  ASSERT_EQ(field.actions().size(), 1);
  EXPECT_EQ(field.actions().first(), field.warningAction);
  EXPECT_FALSE(field.warningAction->icon().isNull());
  EXPECT_EQ(field.timeLine->state(), QTimeLine::Running);

  field.timeLine->setCurrentTime(500);
  // A forward frame is truncated to an integer: with a curve value a hair below one half, 2 + 148
  // * 0.5 gives 75 and not 76.
  EXPECT_EQ(field.styleSheet(), QStringLiteral("background-color: rgba(255, 0, 0, 75);"));

  // At the end the time line turns round and runs again.
  runToEnd(field.timeLine);
  EXPECT_EQ(field.styleSheet(), QStringLiteral("background-color: rgba(255, 0, 0, 150);"));
  EXPECT_EQ(field.timeLine->direction(), QTimeLine::Backward);
  EXPECT_EQ(field.timeLine->state(), QTimeLine::Running);
  runToEnd(field.timeLine);
  EXPECT_EQ(field.styleSheet(), QStringLiteral("background-color: rgba(255, 0, 0, 2);"));
  EXPECT_EQ(field.timeLine->direction(), QTimeLine::Forward);
  EXPECT_EQ(field.timeLine->state(), QTimeLine::Running);
}

TEST(CustomQLineEdit, backgroundShouldRiseThenFallThenRiseAgainInRealTime) {
  CustomQLineEdit field;
  field.timeLine->setDuration(250);
  StyleRecorder recorder(&field);
  field.startAnimation();
  // The direction is Forward at the start too, so the counts keep the wait from ending before
  // anything has been recorded.
  ASSERT_TRUE(waitUntil([&] {
    return field.timeLine->direction() == QTimeLine::Forward &&
           recorder.alphas("255, 0, 0").size() > 5 && recorder.seen.size() > 20;
  }));
  const QList<int> alphas = recorder.alphas(QStringLiteral("255, 0, 0"));
  ASSERT_EQ(alphas.size(), recorder.seen.size());
  // Both searches return the first hit, so the rise is checked up to the first 150 and the fall
  // from there to the lowest frame. Equal neighbours count as sorted.
  const int peak = int(std::max_element(alphas.begin(), alphas.end()) - alphas.begin());
  EXPECT_LT(alphas.first(), 75);
  EXPECT_EQ(alphas[peak], 150);
  EXPECT_TRUE(std::is_sorted(alphas.begin(), alphas.begin() + peak + 1));
  const auto trough = std::min_element(alphas.begin() + peak, alphas.end());
  EXPECT_EQ(*trough, 2);
  EXPECT_TRUE(std::is_sorted(alphas.begin() + peak, trough + 1, std::greater<int>()));
  for (int alpha : alphas) {
    EXPECT_GE(alpha, 2);
    EXPECT_LE(alpha, 150);
  }
}

TEST(CustomQLineEdit, secondStartShouldChangeNothing) {
  CustomQLineEdit field;
  field.startAnimation();
  QAction* first = field.warningAction;
  field.timeLine->setCurrentTime(300);
  const int frame = field.timeLine->currentFrame();
  field.startAnimation();
  EXPECT_EQ(field.actions(), QList<QAction*>{first});
  EXPECT_EQ(field.timeLine->currentFrame(), frame);
  // One loop connection: the end turns the direction exactly once.
  runToEnd(field.timeLine);
  EXPECT_EQ(field.timeLine->direction(), QTimeLine::Backward);
}

TEST(CustomQLineEdit, stopShouldWithdrawTheWarningOnceAndThenDoNothing) {
  CustomQLineEdit field;
  field.setStyleSheet(QStringLiteral("color: blue;"));
  field.stopAnimation();  // never started: nothing at all
  EXPECT_EQ(field.styleSheet(), QStringLiteral("color: blue;"));

  field.startAnimation();
  field.timeLine->setCurrentTime(400);
  field.stopAnimation();
  EXPECT_TRUE(field.actions().isEmpty());
  // The blue sheet from before the start is not brought back, since the frames replaced it.
  EXPECT_EQ(field.styleSheet(), QString());
  EXPECT_EQ(field.timeLine->state(), QTimeLine::NotRunning);
  EXPECT_NE(field.warningAction, nullptr);

  field.setStyleSheet(QStringLiteral("color: blue;"));
  field.stopAnimation();
  EXPECT_EQ(field.styleSheet(), QStringLiteral("color: blue;"));
}

TEST(CustomQLineEdit, restartAfterAStopInTheFallingPhaseShouldRunDownFromTheTop) {
  CustomQLineEdit field;
  field.startAnimation();
  runToEnd(field.timeLine);
  // A restart does not resume at 700: a backward time line starts from its full duration, which is
  // frame 150.
  field.timeLine->setCurrentTime(700);
  field.stopAnimation();
  field.startAnimation();
  EXPECT_EQ(field.timeLine->direction(), QTimeLine::Backward);
  EXPECT_EQ(field.styleSheet(), QStringLiteral("background-color: rgba(255, 0, 0, 150);"));
  EXPECT_EQ(field.actions().size(), 1);
}

TEST(CustomQLineEdit, setColorShouldReplaceTheColourOfTheFramesThatFollow) {
  CustomQLineEdit field;
  StyleRecorder recorder(&field);
  field.setColor({10, 20, 30});
  EXPECT_TRUE(recorder.seen.isEmpty());  // nothing visible on a quiet field

  // This leaves two replaced colours to look for below, the default red and 10, 20, 30.
  field.setColor({255, 215, 0});
  field.startAnimation();
  field.timeLine->setCurrentTime(500);
  EXPECT_EQ(field.styleSheet(), QStringLiteral("background-color: rgba(255, 215, 0, 75);"));
  // Only one writer is ever connected: the replaced colours never show.
  EXPECT_TRUE(recorder.alphas(QStringLiteral("10, 20, 30")).isEmpty());
  EXPECT_TRUE(recorder.alphas(QStringLiteral("255, 0, 0")).isEmpty());
  EXPECT_EQ(recorder.alphas(QStringLiteral("255, 215, 0")).size(), recorder.seen.size());
}
