#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// Fake bc7enc, texdiag and texconv scripts in a folder. Each records the arguments of its
// last start and does only what the texture jobs rely on: bc7enc writes a file at its
// last argument, texconv writes "<stem>.dds" into the folder after "-o", texdiag prints
// its report (CR LF line ends unless set otherwise). bc7enc and texconv keep a copy of the
// image they were given. Each can be told to write nothing,
// or to take its time.
namespace testsupport {

class FakeTextureTools {
 public:
  // Writes the scripts into `folder` (created when missing).
  explicit FakeTextureTools(const QString& folder);

  const QString& folder() const { return folder_; }
  // The arguments of the tool's last start; empty when it never started.
  QStringList arguments(const QString& tool) const;
  bool started(const QString& tool) const;
  // The tool leaves no file (texdiag: prints nothing).
  void writeNothing(const QString& tool, bool nothing = true) const;
  // The tool sleeps `seconds` before its work: for every image, or for the image of that
  // file name only.
  void setDelay(const QString& tool, int seconds, const QString& image = {}) const;
  // The process ids of the tool's starts, in order.
  QList<qint64> startedProcesses(const QString& tool) const;
  // The copy of the image of that file name that the tool was last given; empty when none.
  QString givenImage(const QString& tool, const QString& fileName) const;
  // What texdiag prints from now on.
  void setReport(const QByteArray& report) const;
  // Removes the tool's script.
  void remove(const QString& tool) const;
  // Forgets every recorded start.
  void clearRecords() const;

  // What a fake writes into a DDS file: the tool's name and the image it read.
  static QByteArray ddsContent(const QString& tool, const QString& image);

 private:
  QString folder_;
};

}  // namespace testsupport
