#pragma once

// The merge of the mods' language folders into the one Languages folder of the merged
// mod: XML language data element by element, text files line by line, images copied
// over, tar archives unpacked and merged the same way. No widget is touched here.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace soup {
class Document;
}

namespace merging {

enum class LanguageFileKind { Xml, Text, Image, Archive, Other };

// The kind of a language file from its name alone: ".xml" anywhere, ".txt" anywhere,
// an image extension, ".tar" anywhere, in this order.
LanguageFileKind languageFileKind(const QString& name);

// The folder of the merged mod that takes the files of `holding`, a folder at or below
// the language folder `languageName` of the mod in `modPath`: the components before the
// language folder dropped, the language subfolder cut before its first "(".
QString languageTargetFolder(const QString& holding, const QString& languageName,
                             const QString& modPath, const QString& toFolder);

// The folder of the merged mod under which the archive `archiveName` of `holding` is
// unpacked: every component of `holding` below the mod kept (the second one cut before
// its first "("), then the archive's name before its first "." and first "(".
QString archiveTargetFolder(const QString& holding, const QString& archiveName,
                            const QString& modPath, const QString& toFolder);

// Appends to the LanguageData of the XML file `target` every top-level element of the
// LanguageData of `added` that has no equal anywhere in it, and rewrites the file when
// one was appended. Nothing changes when either side has no LanguageData. True when the
// file was rewritten. `target` lies below `root`, the merged mod, and is read and written
// without following a link below it.
bool mergeLanguageData(const QString& target, const soup::Document* added, const QString& root);

// Rewrites the text file `target` (below `root`, as above) as its text, one line feed and
// `added`, in UTF-8 with CR LF line ends.
void mergeTextLines(const QString& target, const QString& added, const QString& root);

// Brings every file below the language folder `folder` (named `name` on disk) of the mod
// in `modPath` into the merged mod in `toFolder`. Only folders and regular files are
// taken, reached from `modPath` without following a link; a link or a special file is
// left out with a log line. Nothing is made or written outside `toFolder`. Throws
// MergeError naming the file on the first failure; what was written stays.
void mergeLanguages(const QString& folder, const QString& name, const QString& modPath,
                    const QString& toFolder);

// Unpacks the XML, text and PNG members of the tar archive `bytes`, the file
// `archiveName` of `holding`, into the merged mod, merging them with what is there.
// Members that aren't regular files or whose names lead out of their folder are skipped.
// Throws MergeError naming the archive when it can't be read.
void mergeLanguageArchive(const QByteArray& bytes, const QString& holding,
                          const QString& archiveName, const QString& modPath,
                          const QString& toFolder);

}  // namespace merging
