#pragma once

// Steam's Workshop manifest of the game ("appworkshop_294100.acf"): the items Steam
// holds as installed. Entries of items that are no longer installed mods make Steam
// believe it has them; removing the entries makes it fetch them again.

#include <QString>

#include <vector>

namespace workshopManifest {

// What the manifest steps read of a mod.
struct ModRecord {
  QString code;  // Workshop id as text
  bool steam = false;
  QString path;
};

// The manifest beside Steam's content folders: two levels above the Steam mods folder,
// cut from the text as written.
QString manifestPath(const QString& steamModsFolder);

// Drops from both item sections every id that is not the code of a listed Steam mod
// whose folder exists, and rewrites the file (also when nothing was dropped). No file
// there: nothing happens. A manifest that can't be read, lacks a section or can't be
// written is logged and left as it was. Returns whether the file was rewritten.
bool checkManifest(const QString& path, const std::vector<ModRecord>& listed);

// Drops the entries of `redown` and deletes their folders: the manifest is written
// first, so a failed write leaves every folder in place. False (nothing deleted) when
// no file is there or it can't be read or written.
bool forceFix(const QString& path, const std::vector<ModRecord>& redown);

}  // namespace workshopManifest
