#pragma once

// The loaded-mods section of a HugsLib log ("Loaded mods:" up to
// "Active Harmony patches:"), one line per mod such as
// "HugsLib(UnlimitedHugs.HugsLib)[ov:10.0.1]: 0Harmony(av:2.2.2,fv:1.2.0.1)".

#include <QList>
#include <QString>
#include <QStringList>

namespace utils {

// One mod line as the log analyzer lists it.
struct LoadedMod {
  QString name;       // the text before "(" and the identifier, trimmed, case kept
  QString packageId;  // the identifier in lower case
  QString line;       // the whole line, trimmed
};

struct HugsLibMods {
  // "<li>packageid</li>" per mod line, in log order, identifiers in lower case
  // without a "_steam" ending: the active list of a ModsConfig.xml.
  QString text;
  // The mods' names in lower case, in log order, duplicates kept.
  QStringList names;
  // The same lines as entries, in log order.
  QList<LoadedMod> entries;
};

// Reads the mod lines of `lines` (with or without their line terminators).
// Lines before the first "Loaded mods:" line (when there is one), empty lines and
// lines without a "(packageId)...:" part are skipped; the "Active Harmony
// patches:" line ends the reading.
HugsLibMods parseHugsLibLog(const QStringList& lines);

}  // namespace utils
