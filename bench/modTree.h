#pragma once

#include <QByteArray>
#include <QString>

// A synthetic player's machine for benchmarks: Workshop, local and expansion
// mods with realistic About.xml files (names, authors, several game versions,
// dependencies, load-order rules, long descriptions, a few without a package
// identifier), Workshop ids, previews and manifests for some, the game's
// Version.txt, an active list naming half of the mods and a user rules file.
// Every mod also carries what stripping removes: old version folders, unused
// translations, sources and loose files.
struct ModTree {
  QString home;    // the user's home folder (settings live below it)
  QString game;    // holds Version.txt and the expansions folder Data
  QString config;  // holds ModsConfig.xml
  QString workshopMods;
  QString localMods;
  QString expansions;
};

class SettingsManager;

struct ModTreeOptions {
  // Gives every mod the body a released mod has on top of the rest: Defs and
  // Languages XML files, an Assemblies dll and a Textures tree of a few dozen
  // images at several depths. Off, the tree is the same as without options.
  bool realisticBody = false;
  // Off, a mod carries its About folder and nothing of what stripping removes:
  // a tree of many mods that a date scan walks in seconds.
  bool strippableContent = true;
  // With the body, its weapon definitions are XML lists as a released mod writes
  // them, so that a search for "<li>" finds about two files in every mod.
  bool definitionLists = false;
};

// Writes the tree of `count` mods below `root` (same seed, same tree).
ModTree generateModTree(const QString& root, int count, ModTreeOptions options = {});

// Stores the tree's folders in the settings, as the folder detection would.
void storeFolders(const ModTree& tree, SettingsManager& settings);

// Writes `content` to `path`, creating its folders; a benchmark's fixture that can't be
// written throws, so no figure is taken over a broken tree.
void writeFile(const QString& path, const QByteArray& content);
