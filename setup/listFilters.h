#pragma once
// What the filter bar of a mod list decides for one row, without widgets: the
// Steam/local limit and the match rule of each filter kind.

#include <QString>
#include <optional>

class Mod;

namespace listFilters {

// The three states of the Steam/local box (the values of Qt::CheckState).
enum class SteamLocal { All = 0, SteamOnly = 1, LocalOnly = 2 };

// Whether a row passes the Steam/local box.
bool passesSteamLocal(SteamLocal state, const Mod& mod);

// What a row shows besides its record.
struct RowLooks {
  // The name of the colour of the row's column-0 background ("#rrggbb").
  QString backgroundName;
  // Column 1 holds an issue icon.
  bool hasIssueIcon = false;
};

// The filter text as the kinds compare it: Unicode lower case, not trimmed.
QString filterText(const QString& searchText);

// Whether a row matches `text` (already lower case, see filterText) under the
// kind named by the combo entry `kind` ("Name", "Author", "Path", "PackageId",
// "Color code", "Game version", "Warnings"). Absent for any other kind: the
// row stays as the Steam/local box left it.
std::optional<bool> kindMatches(const QString& kind, const QString& text, const Mod& mod,
                                const RowLooks& looks);

}  // namespace listFilters
