#pragma once
// Texts of the main window form (design.ui) that the window's code reads back, compares or
// builds on: combo-box items, tab titles and the words that start texts rewritten at run time. They
// must stay equal, character for character, to the form; tests/gui checks that they do.

#include <QLatin1String>

#include <array>

namespace designTexts {

// fontSizeComboBox: "Default" or a point size in digits.
inline constexpr QLatin1String fontSizeDefault{"Default"};
inline constexpr std::array<QLatin1String, 11> fontSizes{
    fontSizeDefault,     QLatin1String("8"),  QLatin1String("9"),  QLatin1String("10"),
    QLatin1String("12"), QLatin1String("14"), QLatin1String("16"), QLatin1String("18"),
    QLatin1String("20"), QLatin1String("22"), QLatin1String("24")};

// listInCombo and listOutCombo: what a mod list's search text is matched against.
inline constexpr QLatin1String filterName{"Name"};
inline constexpr QLatin1String filterAuthor{"Author"};
inline constexpr QLatin1String filterPath{"Path"};
inline constexpr QLatin1String filterPackageId{"PackageId"};
inline constexpr QLatin1String filterColorCode{"Color code"};
inline constexpr QLatin1String filterGameVersion{"Game version"};
// Only the active list can be filtered by its warnings.
inline constexpr QLatin1String filterWarnings{"Warnings"};
inline constexpr std::array<QLatin1String, 6> listInFilters{
    filterName, filterAuthor, filterPath, filterPackageId, filterColorCode, filterGameVersion};
inline constexpr std::array<QLatin1String, 7> listOutFilters{
    filterName,      filterAuthor,      filterPath,    filterPackageId,
    filterColorCode, filterGameVersion, filterWarnings};

// packSettingsCombo: how a mod pack is installed.
inline constexpr QLatin1String packModePackConfigs{"Mod list + pack configs"};
inline constexpr QLatin1String packModeMyConfigs{"Mod list + my configs"};
inline constexpr QLatin1String packModeMixedConfigs{"Mod list + mixed configs"};
inline constexpr QLatin1String packModeListOnly{"Mod list only"};
inline constexpr std::array<QLatin1String, 4> packModes{packModePackConfigs, packModeMyConfigs,
                                                        packModeMixedConfigs, packModeListOnly};

// lcFilterCombo: what the local-copies filter text is matched against.
inline constexpr QLatin1String lcFilterName{"Name"};
inline constexpr QLatin1String lcFilterSteamId{"SteamId"};
inline constexpr QLatin1String lcFilterPackageId{"PackageId"};
inline constexpr std::array<QLatin1String, 3> lcFilters{lcFilterName, lcFilterSteamId,
                                                        lcFilterPackageId};

// fileSearchSettings: where the file search looks.
inline constexpr QLatin1String searchActiveMods{"Active mods"};
inline constexpr QLatin1String searchNotActiveMods{"Not active mods"};
inline constexpr QLatin1String searchAllMods{"All mods"};
inline constexpr QLatin1String searchConfigsFolder{"Configs folder"};
inline constexpr std::array<QLatin1String, 4> searchScopes{searchActiveMods, searchNotActiveMods,
                                                           searchAllMods, searchConfigsFolder};

// Titles of the tabWidget pages, in the order the form adds them.
inline constexpr QLatin1String tabMods{"Mods"};
inline constexpr QLatin1String tabModPacks{"Mod packs"};
inline constexpr QLatin1String tabLocalCopies{"Local copies (WIP)"};
inline constexpr QLatin1String tabDownloader{"Downloader"};
inline constexpr QLatin1String tabUpdateLog{"Update log"};
inline constexpr QLatin1String tabFileSearch{"File Search"};
inline constexpr std::array<QLatin1String, 6> tabTitles{tabMods,       tabModPacks,  tabLocalCopies,
                                                        tabDownloader, tabUpdateLog, tabFileSearch};

// The list counters show their word followed by the counts.
inline constexpr QLatin1String countInactive{"Inactive"};
inline constexpr QLatin1String countActive{"Active"};

// lc_checked's text while the box is not ticked.
inline constexpr QLatin1String lcShowAllMods{"Show all mods"};

// Index of the "Mod packs" page, which the main window takes out at start.
inline constexpr int modPacksTabIndex = 1;

}  // namespace designTexts
