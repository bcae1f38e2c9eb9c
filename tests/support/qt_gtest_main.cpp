// Test entry: a real QApplication (tests run under a virtual X server), then GoogleTest.
#include <gtest/gtest.h>

#include <QApplication>

#include "support/http_server.h"

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  testsupport::installNoNetworkGuard();
  return RUN_ALL_TESTS();
}
