#pragma once

#include <QDialog>
#include <memory>
#include <vector>

class Kolvanix;
class Mod;

// Writes a mod pack of the active mods. Keeps no reference to the main window:
// the operations that need it receive it as an argument.
class PackDialog : public QDialog {
  Q_OBJECT

 public:
  PackDialog(Kolvanix* mainApp, std::vector<std::shared_ptr<Mod>> mods);

  const std::vector<std::shared_ptr<Mod>> mods;
};
