#pragma once

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

// What the SteamCMD set-up, the batch download and the download list decide,
// without widgets: ids, argument lists, the workshop log and the address tests.
namespace steamcmd {

// The Workshop id in a download row's tool tip: its first run of 7 to 12 digits
// (a longer run gives its first 12), else "0000000000".
QString workshopIdOf(const QString& toolTip);

// SteamCMD's arguments for one batch run over `ids`, in row order.
QStringList downloadArguments(const QStringList& ids);

// Where SteamCMD's install folder keeps the game's Workshop items, under `steamCmdFolder`.
QString linkPath(const QString& steamCmdFolder);

// Where the workshop log may lie, in the order they are tried.
QStringList workshopLogCandidates(const QString& steamCmdFolder, const QString& home);

// SteamCMD's working state removed after each run, in removal order.
QStringList workingStatePaths(const QString& steamCmdFolder);

// The text of the first candidate that exists, every line end (CR LF, CR or LF) made
// one line feed; bytes outside ASCII are kept as they decode (Latin-1) and matter to
// nothing. Empty when no candidate exists or it can't be read.
QString readWorkshopLog(const QStringList& candidates);

// The ids that the last block of `log` (text after the last blank line) reports as
// downloaded: "Download item <id> result : OK" with <id> the line's first 7 to 12 digits.
QSet<QString> confirmedIds(const QString& log);

// Writes the Workshop date text `lastModified` into `modFolder`'s "DateStamp" (ASCII,
// no line end), replacing what was there. Throws std::runtime_error when it can't.
void writeDateStamp(const QString& modFolder, const QString& lastModified);

// The address typed into the browser's address line as it is to be loaded, or none when
// it is not on `host` ("Wrong site"): the host must stand, in this case, within the first
// 30 characters, and be the host of the parsed address. "https://" goes in front when the
// text does not start with it (in any case).
std::optional<QString> typedAddress(const QString& text, const QString& host);

// Whether `address` is an item page of the Workshop whose root (scheme and host with a
// trailing "/") is `root`.
bool isWorkshopItemAddress(const QString& address, const QString& root);

}  // namespace steamcmd
