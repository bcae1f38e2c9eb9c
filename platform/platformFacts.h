#pragma once

#include <QString>
#include <QStringList>
#include <vector>

namespace platform {

struct Environment;

// The systems the program knows the facts of.
enum class System { Windows, Linux };

// The system this build runs on (Linux facts serve every system but Windows).
System currentSystem();

// Everything that differs between the systems, in one table. On Windows every value is
// the documented one. Folders are given as a base and the names joined below it, so the
// same table serves any home (tests switch the system through Environment::system).
struct PlatformFacts {
  enum class Base {
    Home,        // the user's home folder
    ConfigHome,  // XDG_CONFIG_HOME when it is an absolute path, else ~/.config
    DriveRoot,   // the root of the default drive (C:\ on Windows)
  };
  struct Place {
    Base base;
    QStringList names;
  };
  // How outside text files that declare no encoding (libraryfolders.vdf, Player.log) are
  // written: in the ANSI code page on Windows, in UTF-8 by Steam and the game on Linux.
  enum class Encoding { AnsiCodePage, Utf8 };

  System system;
  QString word;              // "win", "linux"
  QString executableSuffix;  // ".exe"; none on Linux
  // Lower-case names that mark the game's program besides "…rimworld…" + the suffix
  // (an empty suffix marks nothing).
  QStringList gameExecutables;
  Place gameConfigFolder;           // where the game keeps ModsConfig.xml
  Place settingsFolder;             // where the program keeps config.ini
  std::vector<Place> steamFolders;  // where the Steam client may live, in trial order
  QString steamCmdArchive;          // file name of SteamCMD's download for this system
  QString steamCmdStart;            // the file in SteamCMD's folder that starts it
  Encoding outsideText;
  // The program that opens a file, folder or address with the program the system
  // associates with it, found on the search path.
  QString opener;

  // The facts of `system`, of the system whose word is `word` (none for an unknown word),
  // and of the system this build runs on.
  static const PlatformFacts& of(System system);
  static const PlatformFacts* named(const QString& word);
  static const PlatformFacts& current();

  // The folder `place` names on the machine `environment` describes, native separators.
  static QString resolve(const Place& place, const Environment& environment);
};

}  // namespace platform
