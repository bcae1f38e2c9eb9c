#pragma once

#include <QFile>
#include <QProcess>
#include <QString>

namespace testsupport {

// A folder whose entries can't be added or removed: immutable where the file system
// allows it (needed when the tests run with administrator rights), else without write
// permission.
class LockedFolder {
 public:
  explicit LockedFolder(const QString& path) : path_(path) {
    immutable_ = QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), path_}) == 0;
    if (!immutable_) QFile::setPermissions(path_, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    QFile probe(path_ + QStringLiteral("/probe"));
    locked_ = !probe.open(QIODevice::WriteOnly);
    if (!locked_) probe.remove();
  }
  ~LockedFolder() {
    if (immutable_) QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), path_});
    QFile::setPermissions(path_,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  }
  LockedFolder(const LockedFolder&) = delete;
  LockedFolder& operator=(const LockedFolder&) = delete;
  bool locked() const { return locked_; }

 private:
  QString path_;
  bool immutable_ = false;
  bool locked_ = false;
};

}  // namespace testsupport
