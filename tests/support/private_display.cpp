/*
 * Starts an Xvfb server, runs the test program again on it with a filter for the current test, and
 * turns the child's result into checks of the calling test. An environment variable marks the
 * child, which isChild() looks for so that the test doesn't start children without end. The drag
 * helper sends made-up mouse events straight to the views' viewports.
 */
#include "private_display.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTimer>

namespace privatedisplay {
namespace {
// Only its presence counts, not its value.
const char* const childMarker = "KOLVANIX_TEST_PRIVATE_DISPLAY";

void sendMouse(QWidget* widget, QEvent::Type type, QPoint pos) {
  // Qt reports no button as the cause of a move, though the left one is still held; on release it
  // is the other way round.
  const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
  const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
  QMouseEvent event(type, pos, widget->mapToGlobal(pos), button, held, Qt::NoModifier);
  QApplication::sendEvent(widget, &event);
}
}  // namespace

bool isChild() {
  return qEnvironmentVariableIsSet(childMarker);
}

void runCurrentTestInChild(QSize screen) {
  QProcess server;
  server.setProgram(QStringLiteral("Xvfb"));
  // The server writes its display number to standard output once it accepts clients.
  server.setArguments({"-displayfd", "1", "-screen", "0",
                       QStringLiteral("%1x%2x24").arg(screen.width()).arg(screen.height()),
                       "-nolisten", "tcp"});
  server.start();
  ASSERT_TRUE(server.waitForStarted(10000)) << "Xvfb did not start";
  // The number may arrive in pieces, so reading goes on until the line end. The ten seconds apply
  // to each wait, not to the whole loop.
  QByteArray display;
  while (!display.contains('\n') && server.waitForReadyRead(10000)) display += server.readAll();
  ASSERT_TRUE(display.contains('\n')) << "Xvfb gave no display number";

  // Null outside a running test, so this function must be called from a test body.
  const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
  QProcess child;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("DISPLAY"), ":" + QString::fromLatin1(display.trimmed()));
  environment.insert(QString::fromLatin1(childMarker), QStringLiteral("1"));
  child.setProcessEnvironment(environment);
  child.setProcessChannelMode(QProcess::MergedChannels);
  child.start(QCoreApplication::applicationFilePath(),
              {QStringLiteral("--gtest_filter=%1.%2").arg(test->test_suite_name(), test->name())});
  const bool ended = child.waitForFinished(60000);
  const QString output = QString::fromLocal8Bit(child.readAll());
  // The server is stopped before the checks, since a failing ASSERT returns at once.
  server.terminate();
  server.waitForFinished(5000);
  ASSERT_TRUE(ended) << "the test did not end on its display";
  EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output.toStdString();
  EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
  // The exit code is also 0 when the filter matches nothing or the test is skipped; this line
  // shows that one test really passed.
  EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}

void dragWithMouse(QAbstractItemView* source, QPoint from, QAbstractItemView* target, QPoint to) {
  QWidget* start = source->viewport();
  QWidget* end = target->viewport();
  sendMouse(start, QEvent::MouseButtonPress, from);
  // Once started, the drag runs its own event loop: the rest of the gesture is
  // delivered from inside it.
  QTimer::singleShot(50, [=] {
    sendMouse(end, QEvent::MouseMove, to + QPoint(0, 2));
    sendMouse(end, QEvent::MouseMove, to);
  });
  // Must come later than the moves at 50 ms, so that the drag is over the target when the button
  // goes up.
  QTimer::singleShot(150, [=] { sendMouse(end, QEvent::MouseButtonRelease, to); });
  // The first move arms the drag, the second starts it.
  sendMouse(start, QEvent::MouseMove, from + QPoint(0, 1));
  // Goes past the start distance: with a distance of 10 the pointer ends 15 pixels below the
  // press. The timers must be set before this call, because it returns only after the drag has
  // ended.
  sendMouse(start, QEvent::MouseMove, from + QPoint(0, QApplication::startDragDistance() + 5));
}

}  // namespace privatedisplay
