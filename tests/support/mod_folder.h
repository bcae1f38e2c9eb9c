#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

namespace testsupport {

// Builds an installed mod folder for a test in a few lines:
//
//   const QString path = ModFolderBuilder(dir.path(), "2009463077")
//                            .name("Harmony").packageId("brrainz.harmony")
//                            .supportedVersions({"1.4", "1.5"})
//                            .dependency("ludeon.rimworld", "Core")
//                            .publishedFileId("2009463077").preview()
//                            .build();
//
// About/About.xml is written with the elements in the order they were given
// (setting a single-value element again replaces it in place). Nothing touches
// the disk before build().
class ModFolderBuilder {
 public:
  ModFolderBuilder(QString parentFolder, QString folderName);

  // Single-text elements of About.xml.
  ModFolderBuilder& name(const QString& value) { return text("name", value); }
  ModFolderBuilder& packageId(const QString& value) { return text("packageId", value); }
  ModFolderBuilder& author(const QString& value) { return text("author", value); }
  ModFolderBuilder& description(const QString& value) { return text("description", value); }
  ModFolderBuilder& text(const QString& element, const QString& value);

  // <element><li>item</li>...</element>; `authors`, `supportedVersions`,
  // `loadBefore`, `loadAfter`, `incompatibleWith`, `forceLoadBefore`...
  ModFolderBuilder& authors(const QStringList& items) { return list("authors", items); }
  ModFolderBuilder& supportedVersions(const QStringList& items) {
    return list("supportedVersions", items);
  }
  ModFolderBuilder& loadBefore(const QStringList& items) { return list("loadBefore", items); }
  ModFolderBuilder& loadAfter(const QStringList& items) { return list("loadAfter", items); }
  ModFolderBuilder& incompatibleWith(const QStringList& items) {
    return list("incompatibleWith", items);
  }
  ModFolderBuilder& list(const QString& element, const QStringList& items);
  // <elementByVersion><v1.4><li>item</li></v1.4>...</elementByVersion>, one call per version.
  ModFolderBuilder& listByVersion(const QString& element, const QString& version,
                                  const QStringList& items);

  // One <li> of <modDependencies> (or of <modDependenciesByVersion><vX>), with the
  // child elements that are given.
  ModFolderBuilder& dependency(const QString& packageId, const QString& displayName = {},
                               const QString& steamWorkshopUrl = {});
  ModFolderBuilder& dependencyForVersion(const QString& version, const QString& packageId,
                                         const QString& displayName = {});

  // Root element name ("ModMetaData" by default) and file name spellings.
  ModFolderBuilder& rootElement(const QString& value);
  ModFolderBuilder& aboutFolderName(const QString& value);  // "About"
  ModFolderBuilder& aboutFileName(const QString& value);    // "About.xml"
  // The whole About.xml as given (malformed markup, odd encodings).
  ModFolderBuilder& aboutXml(const QByteArray& raw);
  // No About.xml at all (the About folder is still made when other files need it).
  ModFolderBuilder& withoutAbout();

  // About/PublishedFileId.txt holding exactly `content`.
  ModFolderBuilder& publishedFileId(const QString& content,
                                    const QString& fileName = "PublishedFileId.txt");
  // About/Manifest.xml: <Manifest><version>value</version></Manifest>, or raw bytes.
  ModFolderBuilder& manifestVersion(const QString& version);
  ModFolderBuilder& manifestXml(const QByteArray& raw);
  // About/Preview.png: a small real PNG image.
  ModFolderBuilder& preview(const QString& fileName = "Preview.png");
  // LoadFolders.xml: <loadFolders><vX><li>folder</li>...</vX>...</loadFolders>, one call per
  // version.
  ModFolderBuilder& loadFolders(const QString& version, const QStringList& folders);
  // Any further file, path relative to the mod folder.
  ModFolderBuilder& file(const QString& relativePath, const QByteArray& content);

  // The About.xml text that build() writes.
  QByteArray aboutXmlText() const;
  // Writes the folder and its files; returns the mod folder's path.
  QString build() const;

 private:
  struct Element {
    QString name;
    QString innerXml;
  };
  Element& element(const QString& name);
  void appendToByVersion(const QString& element, const QString& version, const QString& innerXml);

  QString parent_, folder_;
  QString root_ = "ModMetaData", aboutFolder_ = "About", aboutFile_ = "About.xml";
  std::vector<Element> elements_;
  std::optional<QByteArray> rawAbout_;
  bool writeAbout_ = true;
  struct File {
    bool inAbout;  // path relative to the About folder, whatever its final name
    QString path;
    QByteArray content;
  };
  ModFolderBuilder& addFile(File file);
  std::vector<File> files_;
  std::vector<std::pair<QString, QStringList>> loadFolders_;
};

// Text with &, <, > and quotes written as XML entities.
QString xmlEscaped(const QString& text);

}  // namespace testsupport
