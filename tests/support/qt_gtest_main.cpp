// Test entry: a real QApplication (tests run under a virtual X server), then GoogleTest.
#include <gtest/gtest.h>

#include <QApplication>

#include "support/http_server.h"

int main(int argc, char* argv[]) {
  // The web engine refuses to start as root inside its sandbox; tests run as root in CI.
  // Set before the engine or any child process can read it; a value given by hand wins.
  if (!qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  QApplication application(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  testsupport::installNoNetworkGuard();
  return RUN_ALL_TESTS();
}
