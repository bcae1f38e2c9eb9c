/*
 * Writes three shell scripts that pose as texture tools and steers them through files in their own
 * folder. Each script starts with the shared head, which records the start and obeys the marker
 * files, and then runs its own part. The methods hold no state but the folder path: setters leave
 * markers that a script looks for on its next start, and getters read the records that earlier
 * starts left. A setting therefore has to be made before the tool is started.
 */
#include "support/fake_texture_tools.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <stdexcept>

namespace testsupport {
namespace {

// Shared head: records the arguments, each ended by a NUL byte, and stops when told to write
// nothing.
const char kHead[] =
    "#!/bin/sh\n"
    "d=$(dirname \"$0\")\n"
    "t=$(basename \"$0\")\n"
    "rm -f \"$d/$t.args\"\n"
    "for a in \"$@\"; do printf '%s\\000' \"$a\" >> \"$d/$t.args\"; done\n"
    "touch \"$d/$t.args\"\n"
    "echo $$ >> \"$d/$t.pids\"\n"
    // A delay for one image (by its file name among the arguments), else for every image.
    "w=\"$d/$t.delay\"\n"
    "for a in \"$@\"; do [ -e \"$d/$t.delay.${a##*/}\" ] && w=\"$d/$t.delay.${a##*/}\"; done\n"
    "[ -e \"$w\" ] && sleep \"$(cat \"$w\")\"\n"
    // Output without a line end must never reach the worker's own.
    "printf 'working...'\n"
    "[ -e \"$d/$t.nothing\" ] && exit 0\n";

// Keeps a copy of the image it was given, which the job deletes afterwards.
const char kKeepImage[] = "mkdir -p \"$d/$t.images\" && cp \"$in\" \"$d/$t.images/\"\n";

// The loop keeps the last two arguments: for "-q a.png a.dds" it ends with prev=a.png and
// last=a.dds. `in` is what kKeepImage copies afterwards.
const char kBc7enc[] =
    "prev=; last=\n"
    "for a in \"$@\"; do prev=\"$last\"; last=\"$a\"; done\n"
    "in=\"$prev\"\n"
    "printf 'DDS bc7enc %s' \"$(basename \"$prev\")\" > \"$last\"\n";

// The image must be the first argument. "a.b.png -o /t" writes /t/a.b.dds, as only the last
// extension is cut; without -o the file lands in the current folder.
const char kTexconv[] =
    "in=\"$1\"; out=.; prev=\n"
    "for a in \"$@\"; do [ \"$prev\" = -o ] && out=\"$a\"; prev=\"$a\"; done\n"
    "b=$(basename \"$in\")\n"
    "printf 'DDS texconv %s' \"$b\" > \"$out/${b%.*}.dds\"\n";

const char kTexdiag[] =
    "if [ -e \"$d/texdiag.report\" ]; then cat \"$d/texdiag.report\"; else\n"
    "printf 'info:\\r\\n  width = 4\\r\\n  format = R8G8B8A8_UNORM\\r\\n'; fi\n";

// Closing comes before the script can be started: it flushes the text, and Linux may refuse to run
// a file still open for writing.
void writeScript(const QString& path, const QByteArray& body) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(body) != body.size())
    throw std::runtime_error("cannot write " + path.toStdString());
  file.close();
  file.setPermissions(file.permissions() | QFileDevice::ExeUser | QFileDevice::ExeOwner);
}

}  // namespace

FakeTextureTools::FakeTextureTools(const QString& folder) : folder_(folder) {
  QDir().mkpath(folder);
  // kKeepImage goes last because it needs the `in` that the tool's part sets; texdiag sets none
  // and keeps no image.
  writeScript(QDir(folder).filePath("bc7enc"), QByteArray(kHead) + kBc7enc + kKeepImage);
  writeScript(QDir(folder).filePath("texconv"), QByteArray(kHead) + kTexconv + kKeepImage);
  writeScript(QDir(folder).filePath("texdiag"), QByteArray(kHead) + kTexdiag);
}

QStringList FakeTextureTools::arguments(const QString& tool) const {
  QFile file(QDir(folder_).filePath(tool + ".args"));
  if (!file.open(QIODevice::ReadOnly)) return {};
  QList<QByteArray> fields = file.readAll().split('\0');
  // Each argument ends in NUL, so the split leaves one empty field at the end. Only that one goes:
  // "a", "" is stored as a, NUL, NUL and keeps its empty second argument.
  if (!fields.isEmpty() && fields.last().isEmpty()) fields.removeLast();
  QStringList arguments;
  for (const QByteArray& field : fields) arguments.append(QString::fromUtf8(field));
  return arguments;
}

// The head touches the .args file even for a start without arguments, so its existence is the
// sign.
bool FakeTextureTools::started(const QString& tool) const {
  return QFileInfo::exists(QDir(folder_).filePath(tool + ".args"));
}

// Only the marker's existence counts. The start is still recorded and any delay still kept before
// the script exits.
void FakeTextureTools::writeNothing(const QString& tool, bool nothing) const {
  const QString marker = QDir(folder_).filePath(tool + ".nothing");
  if (nothing)
    QFile(marker).open(QIODevice::WriteOnly);
  else
    QFile::remove(marker);
}

// A delay for one image wins over the general one: texconv.delay.a.png is used when an argument's
// last path part is a.png, else texconv.delay.
void FakeTextureTools::setDelay(const QString& tool, int seconds, const QString& image) const {
  const QString name = tool + ".delay" + (image.isEmpty() ? QString() : "." + image);
  QFile file(QDir(folder_).filePath(name));
  const QByteArray text = QByteArray::number(seconds);
  if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
    throw std::runtime_error("cannot write the delay of " + tool.toStdString());
}

// The head writes its process id before it sleeps, so a delayed tool can be found here while it
// still runs.
QList<qint64> FakeTextureTools::startedProcesses(const QString& tool) const {
  QFile file(QDir(folder_).filePath(tool + ".pids"));
  QList<qint64> pids;
  if (!file.open(QIODevice::ReadOnly)) return pids;
  for (const QByteArray& line : file.readAll().split('\n'))
    if (!line.trimmed().isEmpty()) pids.append(line.trimmed().toLongLong());
  return pids;
}

QString FakeTextureTools::givenImage(const QString& tool, const QString& fileName) const {
  const QString copy = QDir(folder_).filePath(tool + ".images/" + fileName);
  return QFileInfo::exists(copy) ? copy : QString();
}

// An empty report also replaces the built-in one, since the script checks only that the file
// exists.
void FakeTextureTools::setReport(const QByteArray& report) const {
  QFile file(QDir(folder_).filePath("texdiag.report"));
  if (!file.open(QIODevice::WriteOnly) || file.write(report) != report.size())
    throw std::runtime_error("cannot write the texdiag report");
}

void FakeTextureTools::remove(const QString& tool) const {
  QFile::remove(QDir(folder_).filePath(tool));
}

// Delays, "nothing" markers and the report are settings, not records, and stay in force.
void FakeTextureTools::clearRecords() const {
  for (const char* tool : {"bc7enc", "texdiag", "texconv"})
    for (const char* record : {".args", ".pids"})
      QFile::remove(QDir(folder_).filePath(QString::fromLatin1(tool) + record));
  for (const char* tool : {"bc7enc", "texconv"})
    QDir(QDir(folder_).filePath(QString::fromLatin1(tool) + ".images")).removeRecursively();
}

// Must match the printf formats in kBc7enc and kTexconv.
QByteArray FakeTextureTools::ddsContent(const QString& tool, const QString& image) {
  return "DDS " + tool.toUtf8() + " " + QFileInfo(image).fileName().toUtf8();
}

}  // namespace testsupport
