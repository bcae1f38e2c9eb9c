#pragma once
// A stand-in for SteamCMD, placed in a SteamCMD folder whose Workshop content folder is
// linked to a local mods folder.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include "platform/directoryLink.h"
#include "platform/executables.h"
#include "utils/steam/steamCmd.h"

namespace testsupport {

// A SteamCMD stand-in: records its arguments, works in its own folder, makes the
// items that plan.txt lets arrive ("arrive <id>") through the link, confirms those and
// the ones it names "confirm <id>" in its log (CR LF line ends, after an earlier
// block), and leaves the working state behind.
inline const char* const kFakeSteamCmd = R"sh(#!/bin/sh
cd "$(dirname "$0")" || exit 1
: > args.txt
for a in "$@";
do printf '%s\n' "$a" >> args.txt; done
work=downloader_helper/steamapps/workshop
mkdir -p userdata appcache depotcache logs "$work/downloads" "$work/temp"
: > "$work/appworkshop_294100.acf"
printf '[2024-03-01 10:00:00] Download item 3333333 result : OK\r\n\r\n' > logs/workshop_log.txt
for a in "$@";
do
  case "$a" in
    "+workshop_download_item 294100 "*)
      id=${a##* }
      if grep -qx "arrive $id" plan.txt; then
        mkdir -p "$work/content/294100/$id/About"
        printf '<ModMetaData/>' > "$work/content/294100/$id/About/About.xml"
      fi
      if grep -q " $id\$" plan.txt; then result=OK; else result=Failure; fi
      printf '[2024-03-05 19:06:01] [AppID 294100] Download item %s result : %s\r\n' "$id" "$result" >> logs/workshop_log.txt
      ;;
  esac
done
exit 0
)sh";

// Writes the stand-in as `folder`'s start file and links its Workshop content folder to
// `localMods`; false when any of it failed.
inline bool installFakeSteamCmd(const QString& folder, const QString& localMods) {
  QFile script(QDir(folder).filePath(platform::steamCmdStartName()));
  if (!script.open(QIODevice::WriteOnly) || script.write(kFakeSteamCmd) < 0) return false;
  script.close();
  script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
  const QString link = steamcmd::linkPath(folder);
  return QDir().mkpath(QFileInfo(link).absolutePath()) &&
         !platform::createDirectoryLink(link, localMods);
}

// What the next run lets arrive ("arrive <id>") and confirms ("confirm <id>").
inline void planFakeSteamCmd(const QString& folder, const QByteArray& text) {
  QFile file(folder + "/plan.txt");
  if (file.open(QIODevice::WriteOnly)) file.write(text);
}

}  // namespace testsupport
