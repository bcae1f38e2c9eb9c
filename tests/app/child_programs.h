#pragma once

#include <QCoreApplication>
#include <QString>

// The programs that child-process tests start: the built program and the small fixture
// with test-only entries, both beside the test binary.
namespace testsupport {

inline QString builtProgram(const QString& name) {
  return QCoreApplication::applicationDirPath() + "/" + name;
}

inline QString childFixture() {
  return builtProgram(QStringLiteral("kolvanix_child_fixture"));
}

}  // namespace testsupport
