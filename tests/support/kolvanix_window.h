#pragma once
// The main window built for tests: its settings live under a temporary home, its
// messages go to a recording prompter, and the receivers that tests watch record
// their calls. A test source includes "ui_design.h" before this header, so that
// uic makes the form header for its target.

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QStringList>
#include <QTreeWidget>
#include <functional>
#include <memory>
#include <optional>

#include "app/kolvanix.h"
#include "dialogs/kolvanixDialog.h"
#include "dialogs/updatesDialog.h"
#include "support/fake_registry.h"
#include "support/recording_prompter.h"
#include "support/temp_dir.h"
#include "widgets/customQTreeWidget.h"

namespace testsupport {

// A machine of its own: home, working folder and drive roots inside one temporary
// folder, an empty registry and no search path. The working folder holds the
// program's version file, without which the window is not built.
struct WindowMachine {
  TempDir dir;
  std::shared_ptr<RecordingPrompter> prompter = std::make_shared<RecordingPrompter>();
  // The registry, search path and launcher the window gets (null: the machine's
  // launcher over this search path).
  std::shared_ptr<FakeRegistry> registry = std::make_shared<FakeRegistry>();
  QString searchPath;
  std::shared_ptr<platform::Launcher> launcher;
  // Whose platform facts the window follows.
  platform::System system = platform::currentSystem();

  WindowMachine() { setVersionFile("1.9.2\n"); }

  // The settings file that the window's settings store reads at start.
  QString configPath() const {
    return dir.filePath(QStringLiteral("home/.config/Kolvanix Mod Manager/config.ini"));
  }
  void writeConfig(const QByteArray& content) const {
    dir.writeFile(QStringLiteral("home/.config/Kolvanix Mod Manager/config.ini"), content);
  }

  void setVersionFile(const QByteArray& content) const {
    dir.writeFile(QStringLiteral("work/database/Version.txt"), content);
  }

  KolvanixServices services() const {
    KolvanixServices services;
    services.environment.home = dir.makeDir(QStringLiteral("home"));
    services.environment.workingFolder = dir.makeDir(QStringLiteral("work"));
    services.environment.defaultDriveRoot = dir.makeDir(QStringLiteral("c"));
    services.environment.workingDriveRoot = dir.makeDir(QStringLiteral("w"));
    services.environment.searchPath = searchPath;
    services.environment.searchPathExtensions.clear();
    services.environment.registry = registry;
    services.environment.system = system;
    services.launcher = launcher;
    services.prompter = prompter;
    return services;
  }
};

// Records each watched handler as its name followed by the arguments it got, so
// a test compares one list of texts.
class RecordingWindow : public Kolvanix {
 public:
  // A machine holds no game: the first fill's reports of a wrong set-up and of no
  // active list are set aside, so a test sees only the messages it causes.
  explicit RecordingWindow(const WindowMachine& machine, bool hide_status = false)
      : RecordingWindow(machine, machine.services(), hide_status) {}
  // With services of the machine's that a test has changed.
  RecordingWindow(const WindowMachine& machine, KolvanixServices services, bool hide_status = false)
      : Kolvanix(qApp, hide_status, std::move(services)) {
    machine.prompter->messages.clear();
  }

  void checkForIssues(const std::optional<ItemDrop>& drop = std::nullopt) override {
    calls.append(drop ? QStringLiteral("checkForIssues drop") : QStringLiteral("checkForIssues"));
    Kolvanix::checkForIssues(drop);
  }
  void changeModsCount() override {
    calls.append(QStringLiteral("changeModsCount"));
    Kolvanix::changeModsCount();
  }
  void filterList(QTreeWidget* widget) override {
    calls.append(QStringLiteral("filterList ") + widget->objectName());
    Kolvanix::filterList(widget);
  }
  void addModToDownloadList() override { record(QStringLiteral("addModToDownloadList")); }
  void restartBttnTooltip() override { record(QStringLiteral("restartBttnTooltip")); }
  // Runs no modal loop of its own: the dialog's result is what the hook left.
  int execDialog(QDialog& dialog) override {
    // A dialog built anew for each click carries no mark of an earlier one.
    const QString fresh =
        dialog.property("seen").isValid() ? QStringLiteral("reused") : QStringLiteral("fresh");
    dialog.setProperty("seen", true);
    const auto* kept = dynamic_cast<KolvanixDialog*>(&dialog);
    QString text = QStringLiteral("execDialog ") + dialog.metaObject()->className() + " " + fresh +
                   (!kept                      ? ""
                    : kept->mainWindow == this ? " window"
                                               : " other");
    if (auto* updates = qobject_cast<UpdatesDialog*>(&dialog))
      text += updates->obj ? QStringLiteral(" checker") : QStringLiteral(" no checker");
    calls.append(text);
    if (onExecDialog) onExecDialog(dialog);
    return dialog.result();
  }
  void changeSearchIcon(QAction* button) override {
    calls.append(QStringLiteral("changeSearchIcon ") + button->parent()->objectName() +
                 (button->isChecked() ? " checked" : " unchecked"));
    Kolvanix::changeSearchIcon(button);
  }
  void toggleTopHiddenButtons() override { record(QStringLiteral("toggleTopHiddenButtons")); }
  void populate(const QString& path = QString(), const QString& config_path = QString(),
                const QString& string = QString(),
                PopulateCaller caller = PopulateCaller::Program) override {
    record(QStringLiteral("populate"),
           {path, config_path, string,
            caller == PopulateCaller::RefreshButton ? QStringLiteral("refresh button")
                                                    : QStringLiteral("program")});
  }
  void openMismatchDialog(bool save = false) override {
    record(QStringLiteral("openMismatchDialog"),
           {save ? QStringLiteral("save") : QStringLiteral("list file")});
  }
  void toClipboard() override { record(QStringLiteral("toClipboard")); }
  void share_with_rentry() override { record(QStringLiteral("share_with_rentry")); }
  void saveList() override { record(QStringLiteral("saveList")); }
  void moveItems(QTreeWidget* source) override {
    record(QStringLiteral("moveItems"), {source ? source->objectName() : QStringLiteral("none")});
  }
  void scrollToCurrentAndFilterListIn() override {
    record(QStringLiteral("scrollToCurrentAndFilterListIn"));
  }
  void scrollToCurrentAndFilterListOut() override {
    record(QStringLiteral("scrollToCurrentAndFilterListOut"));
  }
  void openFolder(const QString& path) override { record(QStringLiteral("openFolder"), {path}); }
  void openModFolder(QWidget* source, QEvent* event) override {
    record(QStringLiteral("openModFolder"), {source->objectName()});
    Kolvanix::openModFolder(source, event);
  }
  bool tryToOpen(const QString& filename, const launching::LaunchParams& params = {},
                 bool sh = false, bool shell = false, bool wait = false,
                 const std::optional<QString>& cwd = std::nullopt) override {
    const bool defaults = params.list.isEmpty() && !sh && !shell && !wait && !cwd;
    record(QStringLiteral("tryToOpen"),
           {filename, defaults ? QStringLiteral("defaults") : QStringLiteral("other options")});
    return true;
  }
  void autoDetectPaths() override { record(QStringLiteral("autoDetectPaths")); }
  void donate() override { record(QStringLiteral("donate")); }
  void steamDownload() override { record(QStringLiteral("steamDownload")); }
  void setupSteamCmdFolder() override { record(QStringLiteral("setupSteamCmdFolder")); }
  void checkForModsUpdates() override { record(QStringLiteral("checkForModsUpdates")); }
  void fixIntegrity() override { record(QStringLiteral("fixIntegrity")); }
  void packMode() override { record(QStringLiteral("packMode")); }
  void installPack() override { record(QStringLiteral("installPack")); }
  void uninstallPack() override { record(QStringLiteral("uninstallPack")); }
  void runPack() override { record(QStringLiteral("runPack")); }
  void runFileSearch(const QString& data) override {
    record(QStringLiteral("runFileSearch"), {data});
  }
  void changeUrlVisibility() override { record(QStringLiteral("changeUrlVisibility")); }
  void openUrlInWeb() override { record(QStringLiteral("openUrlInWeb")); }
  void addButton() override { record(QStringLiteral("addButton")); }
  void logAnalyzer() override { record(QStringLiteral("logAnalyzer")); }

  // The handlers of later areas that the lists, tabs, tray and status bar reach.
  void runGame(const QStringList& params = {}, bool wait = false,
               const std::optional<QString>& cwd = std::nullopt) override {
    record(QStringLiteral("runGame"),
           {params.join(','), wait || cwd ? QStringLiteral("other options") : "defaults"});
  }
  void changeFolder(const QString& bttn = QString(), bool skip = false) override {
    record(QStringLiteral("changeFolder"), {bttn, skip ? "skip" : "ask"});
  }
  void changeTheme(QApplication* app) override {
    record(QStringLiteral("changeTheme"), {app == qApp ? "app" : "other"});
  }
  void changeFontSize() override { record(QStringLiteral("changeFontSize")); }
  void fileSearchFilter() override { record(QStringLiteral("fileSearchFilter")); }
  void populateUpdateLog(const QVariantList& dates) override {
    record(QStringLiteral("populateUpdateLog"), {QString::number(dates.size())});
  }
  void populateLocalMods() override { record(QStringLiteral("populateLocalMods")); }
  void updated(int index = 0) override {
    record(QStringLiteral("updated"), {QString::number(index)});
  }
  void localCopiesUpdateLabels() override { record(QStringLiteral("localCopiesUpdateLabels")); }
  void lc_select_mods(bool active = false) override {
    record(QStringLiteral("lc_select_mods"), {active ? "active" : "inactive"});
  }
  void lc_select_outdated_mods() override { record(QStringLiteral("lc_select_outdated_mods")); }
  void lc_select_has_lcs() override { record(QStringLiteral("lc_select_has_lcs")); }
  void lc_deselect_all_mods() override { record(QStringLiteral("lc_deselect_all_mods")); }
  void lc_filter_tree() override { record(QStringLiteral("lc_filter_tree")); }
  void lc_toggle_item(QTreeWidgetItem* item) override {
    record(QStringLiteral("lc_toggle_item"), {item->text(0)});
  }
  void lc_create_copies() override { record(QStringLiteral("lc_create_copies")); }
  void lc_delete_copies() override { record(QStringLiteral("lc_delete_copies")); }
  void showPackContent() override { record(QStringLiteral("showPackContent")); }
  // Leaving the event loop would end the test's own loops too.
  void quitProgram() override { record(QStringLiteral("quitProgram")); }
  // A virtual X server has no tray; the window is told whether there is one.
  bool systemTrayAvailable() const override { return trayAvailable; }
  bool trayAvailable = true;
  void showTrayMessage(const QString& title, const QString& text, QSystemTrayIcon::MessageIcon icon,
                       int msecs) override {
    record(QStringLiteral("showTrayMessage"),
           {title, text, QString::number(int(icon)), QString::number(msecs)});
  }

  // "name" alone, or "name [first] [second]" with every argument bracketed, so an
  // empty argument still shows.
  void record(const QString& name, const QStringList& arguments = {}) {
    QString text = name;
    for (const QString& argument : arguments) text += QStringLiteral(" [%1]").arg(argument);
    calls.append(text);
  }

  // The calls of a user's action: the start page's finished load (addButton)
  // arrives whenever the loopback port answers, so it is left out.
  QStringList userCalls() const {
    QStringList user = calls;
    user.removeAll(QStringLiteral("addButton"));
    return user;
  }

  QStringList calls;

  // ----- load order -----
  // Runs inside execDialog, so a test reads the dialog while it would be open.
  std::function<void(QDialog&)> onExecDialog;
};

}  // namespace testsupport
