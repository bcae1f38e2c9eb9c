/*
 * Decides for one mod row whether it passes the Steam/local box and whether a filter kind keeps
 * it. The text rules lower only the row's field, so the text has to come through filterText first,
 * or a capital in it would spoil the match. Nothing is kept between calls.
 */
#include "setup/listFilters.h"

#include "rmods/mod.h"
#include "utils/text/pycompat.h"

namespace listFilters {

namespace {

bool contains(const QString& field, const QString& text) {
  return pycompat::lower(field).contains(text);
}

// A leading dash negates: "-1.4" keeps the mods whose versions lack "1.4",
// and those that name "-1.4" itself.
bool versionMatches(const QString& version, const QString& text) {
  const QString versions = pycompat::lower(version);
  if (!text.startsWith(QLatin1Char('-'))) return versions.contains(text);
  // With "-1.4", versions "1.3, 1.4" contain the bare "1.4" and fail, while "1.3" passes. A lone
  // "-" leaves an empty bare text, which any string contains, so only versions with a dash pass.
  QString bare = text;
  bare.remove(QLatin1Char('-'));
  return !versions.contains(bare) || versions.contains(text);
}

}  // namespace

bool passesSteamLocal(SteamLocal state, const Mod& mod) {
  switch (state) {
    case SteamLocal::SteamOnly: return mod.steam;
    case SteamLocal::LocalOnly: return !mod.steam;
    case SteamLocal::All: break;
  }
  return true;
}

QString filterText(const QString& searchText) {
  return pycompat::lower(searchText);
}

std::optional<bool> kindMatches(const QString& kind, const QString& text, const Mod& mod,
                                const RowLooks& looks) {
  if (kind == QLatin1String("Name")) return contains(mod.name, text);
  if (kind == QLatin1String("Author")) return contains(mod.authors, text);
  if (kind == QLatin1String("Path")) return contains(mod.path, text);
  if (kind == QLatin1String("PackageId")) return contains(mod.packageId, text);
  if (kind == QLatin1String("Color code")) return contains(looks.backgroundName, text);
  if (kind == QLatin1String("Game version")) return versionMatches(mod.version, text);
  // Empty text is part of any name, so it keeps each row that has an icon.
  if (kind == QLatin1String("Warnings")) return looks.hasIssueIcon && contains(mod.name, text);
  return std::nullopt;
}

}  // namespace listFilters
