/*
 * Runs the current test again in a second process on an X server of its own. The parent starts
 * Xvfb, reads the display number it chose, and starts its own executable with that display and a
 * marker variable. A test asks isChild() to tell the two processes apart; without that check the
 * child would start yet another child.
 */
#include "private_display.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>

namespace privatedisplay {
namespace {
const char* const childMarker = "KOLVANIX_TEST_PRIVATE_DISPLAY";
}

bool isChild() {
  return qEnvironmentVariableIsSet(childMarker);
}

void runCurrentTestInChild() {
  QProcess server;
  server.setProgram(QStringLiteral("Xvfb"));
  // The server writes its display number to standard output once it accepts clients.
  server.setArguments({"-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp"});
  server.start();
  ASSERT_TRUE(server.waitForStarted(10000)) << "Xvfb did not start";
  // The number may arrive in pieces; only the line break shows that it is complete. Each wait has
  // its own limit of 10 seconds.
  QByteArray display;
  while (!display.contains('\n') && server.waitForReadyRead(10000)) display += server.readAll();
  ASSERT_TRUE(display.contains('\n')) << "Xvfb gave no display number";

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
  // A filter that matches no test can also end with exit code 0, so the summary must report one
  // passed test.
  EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}

}  // namespace privatedisplay
