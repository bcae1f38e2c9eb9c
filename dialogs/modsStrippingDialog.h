#pragma once

#include <QMetaType>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

#include "dialogs/kolvanixDialog.h"
#include "setup/modsStripping.h"
#include "ui_modsStrippingDialog.h"

class Mod;
class ProgressBar;
class QThread;
class QTreeWidgetItem;

// A mod row's removal map, shared by the row and the run that deletes it.
Q_DECLARE_METATYPE(std::shared_ptr<stripping::RemovalMap>)

// Removes loose files, development and unused language folders and outdated version folders from
// mods. Deletes on a thread of its own; its signals reach the window thread queued.
class ModsStrippingDialog : public KolvanixDialog, public Ui_strippingDialog {
  Q_OBJECT

 public:
  // One path of a run, with its size when the tree was filled and the mod folder it
  // must still lie in when it is deleted.
  struct Target {
    QString path;
    qint64 size = 0;
    QString modFolder;
  };

  // Builds and fills the dialog; the opener runs it modally.
  explicit ModsStrippingDialog(Kolvanix* mainWindow);
  ~ModsStrippingDialog() override;

  // "Open folder" on the tree's context menu (right click or the menu key).
  bool eventFilter(QObject* source, QEvent* event) override;

  // Examines every installed mod under a progress window and adds one row per mod
  // with something to remove. Run once by the constructor.
  void populate();
  // The totals of the size and strip columns in their headers.
  void update_size();
  // The engine's tests with the window's game version and this dialog's languages.
  stripping::RemovalMap get_outdated(const QString& mod_path) const;
  stripping::RemovalMap get_sources(const QString& mod_path) const;
  stripping::RemovalMap get_languages(const QString& mod_path) const;
  // English and the game's language from Prefs.xml in the window's configuration
  // folder; English alone when the file can't be read (remembered for a message).
  QStringList get_active_languages();
  static qint64 get_size(const QString& start_path);
  // Checks every mod row while one is unchecked, else unchecks them all.
  void selectAll();
  // Checks exactly the Workshop mods.
  void selectSteam();
  // Strip button: collects the checked rows' paths, asks before deleting local
  // mods' files and starts the run.
  void stripMods();
  void threadingHelper(std::vector<Target> paths);
  // Worker body: deletes each path that still lies inside its mod, one progress
  // step each, then reports. Virtual so that a test can hold a run.
  virtual void handleDeletion(const std::vector<Target>& paths);
  // Receiver of strippingFinished: the report, then the dialog closes.
  void finishStripping();

  // The mod rows of one mod with its removal map; `modSize` is the folder's size.
  static QTreeWidgetItem* modRows(const std::shared_ptr<Mod>& mod,
                                  const std::shared_ptr<stripping::RemovalMap>& map,
                                  qint64 modSize);
  // Adds the built mod rows in one call, totals them and follows later changes.
  void addModRows(const QList<QTreeWidgetItem*>& rows);

  QStringList active_languages;
  // Megabytes of the latest run: what the checked rows hold, then what was freed.
  double total = 0;
  std::unique_ptr<ProgressBar> progress;
  std::unique_ptr<QThread> strippingThread;

 signals:
  // The base name of the path just deleted: one step of the progress window.
  void updateProgress(const QString& name);
  void strippingFinished();

 protected:
  // While a run goes on, Cancel, Escape and the close button do nothing.
  void reject() override;
  void closeEvent(QCloseEvent* event) override;

 private:
  // Sets the rows' checks with one header update at the end.
  template <typename Decide>
  void setChecks(Decide decide);

  std::optional<QString> unreadablePrefs_;
  bool running_ = false;
  bool batch_ = false;
  // Written by the worker before it emits strippingFinished.
  QMutex outcomeLock_;
  qint64 freed_ = 0;
  QStringList remaining_;
};
