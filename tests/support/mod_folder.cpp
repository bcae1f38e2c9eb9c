/*
 * Setters gather elements, files and per-version folder lists in memory and return the builder for
 * chaining; build() then writes them below the parent folder. Elements of About.xml go through
 * element(), which finds or adds an entry by name, while most other files queue up through
 * addFile(). Names and paths are resolved in build(), so the setters for the root element, About
 * folder and About file can come before or after the content they affect. A folder or file that
 * can't be written ends in std::runtime_error.
 */
#include "support/mod_folder.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <stdexcept>

namespace testsupport {
namespace {

// An empty list gives an empty string, so its element is still written, with nothing inside. The
// items "a" and "b&c" give <li>a</li><li>b&amp;c</li>.
QString listItems(const QStringList& items) {
  QString xml;
  for (const QString& item : items) xml += "<li>" + xmlEscaped(item) + "</li>";
  return xml;
}

// Replaces a file that already exists. The result of mkpath needs no check of its own: without the
// folder the open fails. A short write counts as a failure too.
void writeFile(const QString& path, const QByteArray& content) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
    throw std::runtime_error("cannot write " + path.toStdString());
}

QByteArray smallPng() {
  QImage image(4, 4, QImage::Format_ARGB32);
  image.fill(QColor(200, 120, 40));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

}  // namespace

QString xmlEscaped(const QString& text) {
  return text.toHtmlEscaped();
}

ModFolderBuilder::ModFolderBuilder(QString parentFolder, QString folderName)
    : parent_(std::move(parentFolder)), folder_(std::move(folderName)) {}

// Adds new names at the end, so the vector's order is the order in About.xml. The reference holds
// only until the next new element, since push_back may move the storage; callers use it at once.
ModFolderBuilder::Element& ModFolderBuilder::element(const QString& name) {
  for (Element& e : elements_)
    if (e.name == name) return e;
  elements_.push_back({name, {}});
  return elements_.back();
}

ModFolderBuilder& ModFolderBuilder::text(const QString& name, const QString& value) {
  element(name).innerXml = xmlEscaped(value);
  return *this;
}

ModFolderBuilder& ModFolderBuilder::list(const QString& name, const QStringList& items) {
  element(name).innerXml = listItems(items);
  return *this;
}

void ModFolderBuilder::appendToByVersion(const QString& name, const QString& version,
                                         const QString& innerXml) {
  // Appends, so several versions collect in one element: "loadAfter" for 1.4 and then 1.5 gives a
  // v1.4 and a v1.5 child inside loadAfterByVersion. The same version given twice makes two
  // siblings, not a merged one. innerXml must be escaped already.
  element(name + "ByVersion").innerXml += "<v" + version + ">" + innerXml + "</v" + version + ">";
}

ModFolderBuilder& ModFolderBuilder::listByVersion(const QString& name, const QString& version,
                                                  const QStringList& items) {
  appendToByVersion(name, version, listItems(items));
  return *this;
}

namespace {
QString dependencyItem(const QString& packageId, const QString& displayName, const QString& url) {
  QString xml = "<li><packageId>" + xmlEscaped(packageId) + "</packageId>";
  if (!displayName.isEmpty()) xml += "<displayName>" + xmlEscaped(displayName) + "</displayName>";
  if (!url.isEmpty()) xml += "<steamWorkshopUrl>" + xmlEscaped(url) + "</steamWorkshopUrl>";
  return xml + "</li>";
}
}  // namespace

ModFolderBuilder& ModFolderBuilder::dependency(const QString& packageId, const QString& displayName,
                                               const QString& steamWorkshopUrl) {
  // Calls add up, whereas a later list() or text() on modDependencies would drop the items
  // gathered so far.
  element("modDependencies").innerXml += dependencyItem(packageId, displayName, steamWorkshopUrl);
  return *this;
}

ModFolderBuilder& ModFolderBuilder::dependencyForVersion(const QString& version,
                                                         const QString& packageId,
                                                         const QString& displayName) {
  appendToByVersion("modDependencies", version, dependencyItem(packageId, displayName, {}));
  return *this;
}

ModFolderBuilder& ModFolderBuilder::rootElement(const QString& value) {
  root_ = value;
  return *this;
}
ModFolderBuilder& ModFolderBuilder::aboutFolderName(const QString& value) {
  aboutFolder_ = value;
  return *this;
}
ModFolderBuilder& ModFolderBuilder::aboutFileName(const QString& value) {
  aboutFile_ = value;
  return *this;
}
ModFolderBuilder& ModFolderBuilder::aboutXml(const QByteArray& raw) {
  rawAbout_ = raw;
  // Undoes an earlier withoutAbout(): whichever of the two is called last decides whether the file
  // is written.
  writeAbout_ = true;
  return *this;
}
ModFolderBuilder& ModFolderBuilder::withoutAbout() {
  writeAbout_ = false;
  return *this;
}

ModFolderBuilder& ModFolderBuilder::addFile(File file) {
  // Entries are written in this order, so a later one with the same path overwrites an earlier one
  // on disk.
  files_.push_back(std::move(file));
  return *this;
}

ModFolderBuilder& ModFolderBuilder::publishedFileId(const QString& content,
                                                    const QString& fileName) {
  return addFile({true, fileName, content.toUtf8()});
}

ModFolderBuilder& ModFolderBuilder::manifestVersion(const QString& version) {
  return manifestXml("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Manifest>\n  <identifier>" +
                     folder_.toUtf8() + "</identifier>\n  <version>" +
                     xmlEscaped(version).toUtf8() + "</version>\n</Manifest>\n");
}

ModFolderBuilder& ModFolderBuilder::manifestXml(const QByteArray& raw) {
  return addFile({true, "Manifest.xml", raw});
}

ModFolderBuilder& ModFolderBuilder::preview(const QString& fileName) {
  return addFile({true, fileName, smallPng()});
}

ModFolderBuilder& ModFolderBuilder::loadFolders(const QString& version,
                                                const QStringList& folders) {
  loadFolders_.emplace_back(version, folders);
  return *this;
}

ModFolderBuilder& ModFolderBuilder::file(const QString& relativePath, const QByteArray& content) {
  return addFile({false, relativePath, content});
}

QByteArray ModFolderBuilder::aboutXmlText() const {
  // The optional tells "not set" from "empty": empty raw bytes give an empty file, not the
  // generated text. Elements set beside raw bytes are ignored.
  if (rawAbout_) return *rawAbout_;
  QString xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<" + root_ + ">\n";
  for (const Element& e : elements_)
    xml += "  <" + e.name + ">" + e.innerXml + "</" + e.name + ">\n";
  xml += "</" + root_ + ">\n";
  return xml.toUtf8();
}

// Leaves the builder unchanged, so it can run again, but it doesn't clear the folder: files from
// before that aren't rewritten stay.
QString ModFolderBuilder::build() const {
  const QString modPath = QDir(parent_).filePath(folder_);
  if (!QDir().mkpath(modPath)) throw std::runtime_error("cannot create " + modPath.toStdString());
  const QDir mod(modPath);
  const QString about = mod.filePath(aboutFolder_);
  if (writeAbout_) writeFile(QDir(about).filePath(aboutFile_), aboutXmlText());
  // Comes after About.xml, so an entry with that same path replaces it.
  for (const File& f : files_)
    writeFile(f.inAbout ? QDir(about).filePath(f.path) : mod.filePath(f.path), f.content);
  // Written last, so it replaces a LoadFolders.xml added through file(); without a loadFolders()
  // call that one is left alone.
  if (!loadFolders_.empty()) {
    QString xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<loadFolders>\n";
    for (const auto& [version, folders] : loadFolders_)
      xml += "  <v" + version + ">" + listItems(folders) + "</v" + version + ">\n";
    writeFile(mod.filePath("LoadFolders.xml"), (xml + "</loadFolders>\n").toUtf8());
  }
  return modPath;
}

}  // namespace testsupport
