#pragma once

#include <QString>
#include <QStringList>

// The library folders that Steam's libraryfolders.vdf lists, in file order: the numbered
// values of the old format and the "path" of each numbered block of the current one.
// Doubled backslashes become single ones. Reads in one pass without recursion, so no
// nesting depth can exhaust the stack; what can't be parsed is skipped.
QStringList steamLibraryFolders(const QString& vdfText);
