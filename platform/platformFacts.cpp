/*
 * Builds one table of facts for Windows and one for Linux and turns the places in them into real
 * paths. of() holds both tables, and named() and current() choose through it, so either table can
 * be used on either system. The tables hold only a base and names; resolve() joins them for the
 * machine an Environment describes.
 */
#include "platform/platformFacts.h"

#include <QDir>

#include "platform/environment.h"

namespace platform {
namespace {

using Base = PlatformFacts::Base;

const QString kRimWorldConfig = QStringLiteral("RimWorld by Ludeon Studios");
const QString kLudeon = QStringLiteral("Ludeon Studios");
const QString kSettingsName = QStringLiteral("Kolvanix Mod Manager");

// Shared by both tables. The order is the order of trial, so a new entry's position matters.
std::vector<PlatformFacts::Place> documentedSteamFolders() {
  return {
      {Base::DriveRoot, {QStringLiteral("Steam")}},
      {Base::Home, {QStringLiteral(".steam"), QStringLiteral("steam")}},
      {Base::Home, {QStringLiteral(".local"), QStringLiteral("share"), QStringLiteral("Steam")}},
      {Base::Home,
       {QStringLiteral("Library"), QStringLiteral("Application Support"), QStringLiteral("steam")}},
  };
}

PlatformFacts windowsFacts() {
  const QString appData = QStringLiteral("AppData");
  const QString localLow = QStringLiteral("LocalLow");
  // The values are matched to the fields of PlatformFacts by position, so a field added or moved
  // there must be added or moved in both tables.
  return {
      System::Windows,
      QStringLiteral("win"),
      QStringLiteral(".exe"),
      {},
      {Base::Home, {appData, localLow, kLudeon, kRimWorldConfig, QStringLiteral("Config")}},
      {Base::Home, {appData, localLow, kSettingsName}},
      documentedSteamFolders(),
      QStringLiteral("steamcmd.zip"),
      QStringLiteral("steamcmd.exe"),
      PlatformFacts::Encoding::AnsiCodePage,
      QStringLiteral("explorer"),
  };
}

PlatformFacts linuxFacts() {
  // A copy of the shared list, extended at its end: the sandbox's folder is tried last.
  std::vector<PlatformFacts::Place> steamFolders = documentedSteamFolders();
  // Steam installed from Flathub keeps its folder inside the sandbox's home.
  steamFolders.push_back(
      {Base::Home,
       {QStringLiteral(".var"), QStringLiteral("app"), QStringLiteral("com.valvesoftware.Steam"),
        QStringLiteral(".local"), QStringLiteral("share"), QStringLiteral("Steam")}});
  return {
      System::Linux,
      QStringLiteral("linux"),
      QString(),
      {QStringLiteral("rimworldlinux")},
      {Base::ConfigHome,
       {QStringLiteral("unity3d"), kLudeon, kRimWorldConfig, QStringLiteral("Config")}},
      {Base::ConfigHome, {kSettingsName}},
      steamFolders,
      QStringLiteral("steamcmd_linux.tar.gz"),
      QStringLiteral("steamcmd.sh"),
      PlatformFacts::Encoding::Utf8,
      QStringLiteral("xdg-open"),
  };
}

// Joins names below `base` like os.path.join: an empty base gives a relative path.
QString join(QString path, const QStringList& names) {
  for (const QString& name : names) {
    // Adds a separator only where one is missing: on Windows "C:\" and "Steam" give "C:\Steam",
    // with no doubled backslash.
    if (!path.isEmpty() && !path.endsWith(QLatin1Char('/')) && !path.endsWith(QDir::separator()))
      path += QDir::separator();
    path += name;
  }
  return path;
}

}  // namespace

System currentSystem() {
#ifdef _WIN32
  return System::Windows;
#else
  return System::Linux;
#endif
}

const PlatformFacts& PlatformFacts::of(System system) {
  // Built at the first call and kept until the program ends, so the references and pointers handed
  // out stay valid.
  static const PlatformFacts windows = windowsFacts();
  static const PlatformFacts linuxSide = linuxFacts();
  return system == System::Windows ? windows : linuxSide;
}

const PlatformFacts* PlatformFacts::named(const QString& word) {
  // The comparison is case-sensitive: "win" finds the Windows table, "Win" gives null.
  for (const System system : {System::Windows, System::Linux})
    if (of(system).word == word) return &of(system);
  return nullptr;
}

const PlatformFacts& PlatformFacts::current() {
  return of(currentSystem());
}

QString PlatformFacts::resolve(const Place& place, const Environment& environment) {
  QString base;
  switch (place.base) {
    case Base::Home: base = environment.home; break;
    case Base::DriveRoot: base = environment.defaultDriveRoot; break;
    case Base::ConfigHome:
      // A relative XDG_CONFIG_HOME is invalid and ignored, as the XDG rules say.
      base = QDir::isAbsolutePath(environment.configHome)
                 ? environment.configHome
                 : join(environment.home, {QStringLiteral(".config")});
      break;
  }
  // The base is converted before joining, as join() already puts native separators between the
  // names.
  return join(QDir::toNativeSeparators(base), place.names);
}

}  // namespace platform
