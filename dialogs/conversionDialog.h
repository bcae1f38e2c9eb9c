#pragma once

#include <QString>
#include <memory>
#include <vector>

#include "dialogs/kolvanixDialog.h"

class Mod;

// Renames manually downloaded mods' folders to the Workshop id the user types.
class ConversionDialog : public KolvanixDialog {
  Q_OBJECT

 public:
  ConversionDialog(Kolvanix* mainWindow, std::vector<std::shared_ptr<Mod>> modlist);

  // Whether a typed id may become a folder name: one or more ASCII digits and
  // nothing else, so no separator, dot or other character can move the folder
  // elsewhere or give it a name that is no Workshop id.
  static bool isWorkshopId(const QString& text);

  const std::vector<std::shared_ptr<Mod>> mods;
};
