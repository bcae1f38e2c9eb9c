#pragma once

#include <QString>
#include <QStringList>

namespace testsupport {

// A file system mounted on a folder for the life of the object, where the system lets
// the tests mount (as administrator on Linux); mounted() tells whether it worked, so
// that a test can skip cleanly elsewhere.
class Mount {
 public:
  // A fresh tmpfs of `size` (as mount(8) takes it, e.g. "64k") on the existing `folder`.
  static Mount tmpfs(const QString& folder, const QString& size);
  // The folder `source` shown a second time at the existing `folder`.
  static Mount bind(const QString& source, const QString& folder);
  // The same, where nothing can be written, also not by an administrator.
  static Mount readOnlyBind(const QString& source, const QString& folder);

  Mount(Mount&& other) noexcept;
  Mount& operator=(Mount&&) = delete;
  ~Mount();

  bool mounted() const { return mounted_; }
  // Writes a file on the mounted file system until it refuses for lack of space.
  void fillUp() const;

 private:
  Mount(const QString& folder, const QStringList& arguments);
  QString folder_;
  bool mounted_ = false;
};

}  // namespace testsupport
