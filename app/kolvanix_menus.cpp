// The context menus of the eleven watched widgets: a new menu for every request,
// whose entries call their operations with the widget and the request bound in.

#include <QContextMenuEvent>
#include <QListWidget>
#include <QMenu>
#include <QTreeWidget>

#include "app/kolvanix.h"
#include "utils/qt_utils.h"
#include "utils/text/utils_text.h"
#include "widgets/customQPushButton.h"

namespace {

// Adds an entry whose choice runs `operation`; `menu` owns it.
template <typename Operation>
void addEntry(QMenu* menu, const QString& text, Operation operation) {
  QAction* action = menu->addAction(text);
  // With `menu` as the context object the connection ends when the menu is destroyed. The
  // operation is stored in the connection and runs long after addEntry has returned, so it must
  // hold its captures by value.
  QObject::connect(action, &QAction::triggered, menu, std::move(operation));
}

// A submenu titled `title`, owned by `parent` and shown in it.
QMenu* addSubmenu(QMenu* parent, const QString& title) {
  // addMenu does not take ownership, so the parent given here is what deletes the submenu together
  // with the menu it belongs to.
  auto* submenu = new QMenu(parent);
  submenu->setTitle(title);
  parent->addMenu(submenu);
  return submenu;
}

}  // namespace

// Shows the menu for a context request on a widget that contextMenu knows. Other events and other
// sources go to the base class unchanged.
bool Kolvanix::eventFilter(QObject* source, QEvent* event) {
  if (event->type() != QEvent::ContextMenu) return QMainWindow::eventFilter(source, event);
  // The entries keep the raw `event` pointer, which is valid only while the event is being
  // delivered. The menu is therefore owned by this call and gone when it returns; showing it
  // without waiting would leave the entries with a dangling event.
  const std::unique_ptr<QMenu> menu = contextMenu(source, event);
  if (!menu) return QMainWindow::eventFilter(source, event);
  // The chosen entry's operation runs inside this call; Escape runs nothing.
  menu->exec(static_cast<QContextMenuEvent*>(event)->globalPos());
  // Marks the request as handled, so the widget doesn't answer it a second time in its own way.
  return true;
}

// Picks the builder by comparing the source with the known widgets, which also settles the type
// for the cast to QTreeWidget. Builders that take the event pass it on to their operations; the
// others act on something fixed. A null result tells eventFilter to leave the request alone.
std::unique_ptr<QMenu> Kolvanix::contextMenu(QObject* source, QEvent* event) {
  if (source == listIn || source == listOut)
    return modListMenu(static_cast<QTreeWidget*>(source), event);
  if (source == modPackList) return packListMenu(event);
  if (source == modPackContent) return packContentMenu(event);
  if (source == checkModsUpdates) return updateCheckMenu();
  if (source == modsDownloadList) return downloadListMenu(event);
  if (source == runBttn) return runButtonMenu();
  // The string is handed on unchanged to changeFolder when the entry is chosen, so it must stay a
  // name that function accepts.
  if (source == changeSM) return folderButtonMenu(QStringLiteral("changeSM"));
  if (source == changeGF) return folderButtonMenu(QStringLiteral("changeGF"));
  if (source == changeCF) return folderButtonMenu(QStringLiteral("changeCF"));
  if (source == updatesTree) return updateLogMenu(event);
  return nullptr;
}

// The entries shared by the mod lists, the pack content and the update log. Taking
// QAbstractItemView lets list and tree widgets use the same code.
void Kolvanix::addPageEntries(QMenu* menu, QAbstractItemView* source, QEvent* event) {
  addEntry(menu, QStringLiteral("Open folder"),
           [this, source, event] { openModFolder(source, event); });
  addEntry(menu, QStringLiteral("Open URL in browser"),
           [this, source, event] { openURL(source, event); });
  addEntry(menu, QStringLiteral("Open URL in Steam"),
           [this, source, event] { openSteam(source, event); });
}

// Serves both trees: `source` is the one that was clicked and goes into each operation except the
// two author filters' choice of list. The submenus are children of the menu, so the returned
// pointer owns them all.
std::unique_ptr<QMenu> Kolvanix::modListMenu(QTreeWidget* source, QEvent* event) {
  auto menu = std::make_unique<QMenu>();
  addPageEntries(menu.get(), source, event);

  QMenu* filterBy = addSubmenu(menu.get(), QStringLiteral("Filter by"));
  addEntry(filterBy, QStringLiteral("This mod color"),
           [this, source, event] { filterByColor(source, event); });
  // Both lists are offered whichever tree was clicked; "In" or "Out" tells filterByAuthor which
  // was chosen. The labels are read while the menu is being built, so the counts are those at the
  // moment of the click.
  QMenu* author = addSubmenu(filterBy, QStringLiteral("This mod author"));
  // The label's total, never the number of rows a filter shows.
  addEntry(author, utils::labelToModsCount(countInLbl->text()),
           [this, source, event] { filterByAuthor(source, event, QStringLiteral("In")); });
  addEntry(author, utils::labelToModsCount(countOutLbl->text()),
           [this, source, event] { filterByAuthor(source, event, QStringLiteral("Out")); });

  QMenu* clipboard = addSubmenu(menu.get(), QStringLiteral("Copy to clipboard"));
  addEntry(clipboard, QStringLiteral("Copy URL"),
           [this, source, event] { copySiteUrl(source, event); });
  addEntry(clipboard, QStringLiteral("Copy PackageId"),
           [this, source, event] { copyPackageId(source, event); });

  QMenu* color = addSubmenu(menu.get(), QStringLiteral("Mod color"));
  // The two colour operations get only the tree and no event, so unlike the entries around them
  // they can't use the click position.
  addEntry(color, QStringLiteral("Change mod color"), [this, source] { chooseColor(source); });
  addEntry(color, QStringLiteral("Discolor mod"), [this, source] { discolor(source); });

  QMenu* advanced = addSubmenu(menu.get(), QStringLiteral("Advanced operations"));
  addEntry(advanced, QStringLiteral("Modify and share sorting rule"),
           [this, source, event] { newRule(source, event); });
  addEntry(advanced, QStringLiteral("Redownload mod (steam only)"),
           [this, source, event] { redownloadMod(source, event); });
  addEntry(advanced, QStringLiteral("Delete and unsubscribe mod"),
           [this, source, event] { deleteMod(source, event); });
  return menu;
}

// Labels and operations don't pair up by name here: "Open pack folder" runs openModFolder, as in
// the mod lists, while "Open config folder" runs openPackFolder.
std::unique_ptr<QMenu> Kolvanix::packListMenu(QEvent* event) {
  auto menu = std::make_unique<QMenu>();
  QListWidget* source = modPackList;
  addEntry(menu.get(), QStringLiteral("Open pack folder"),
           [this, source, event] { openModFolder(source, event); });
  addEntry(menu.get(), QStringLiteral("Open config folder"),
           [this, source, event] { openPackFolder(source, event); });
  addEntry(menu.get(), QStringLiteral("Modify installed config"),
           [this, source, event] { switchConfigFolder(source, event); });
  return menu;
}

std::unique_ptr<QMenu> Kolvanix::packContentMenu(QEvent* event) {
  auto menu = std::make_unique<QMenu>();
  QListWidget* source = modPackContent;
  addPageEntries(menu.get(), source, event);
  return menu;
}

std::unique_ptr<QMenu> Kolvanix::updateCheckMenu() {
  auto menu = std::make_unique<QMenu>();
  addEntry(menu.get(), QStringLiteral("Convert mods dialog"), [this] { convertMods(); });
  return menu;
}

std::unique_ptr<QMenu> Kolvanix::downloadListMenu(QEvent* event) {
  auto menu = std::make_unique<QMenu>();
  QListWidget* source = modsDownloadList;
  addEntry(menu.get(), QStringLiteral("Open URL"),
           [this, source, event] { openUrlInWebEngine(source, event); });
  addEntry(menu.get(), QStringLiteral("Remove selected"),
           [this, source, event] { clearModsFromDownloadList(source, event); });
  // Empties the list at once, without a question; QListWidget::clear also deletes the items.
  addEntry(menu.get(), QStringLiteral("Remove all"), [source] { source->clear(); });
  return menu;
}

std::unique_ptr<QMenu> Kolvanix::runButtonMenu() {
  auto menu = std::make_unique<QMenu>();
  // A new list at every choice: runGame extends the list it gets.
  addEntry(menu.get(), QStringLiteral("Quick test"),
           [this] { runGame(QStringList{QStringLiteral("-quicktest")}); });
  addEntry(menu.get(), QStringLiteral("Startup parameters"), [this] { changeStartUpParameters(); });
  return menu;
}

std::unique_ptr<QMenu> Kolvanix::folderButtonMenu(const QString& button) {
  auto menu = std::make_unique<QMenu>();
  // `button` is copied into the entry on purpose. The parameter refers to a temporary string made
  // in contextMenu, which is gone before the menu is shown, so a reference capture would dangle.
  addEntry(menu.get(), QStringLiteral("Clear field"),
           [this, button] { changeFolder(button, true); });
  return menu;
}

std::unique_ptr<QMenu> Kolvanix::updateLogMenu(QEvent* event) {
  auto menu = std::make_unique<QMenu>();
  QTreeWidget* source = updatesTree;
  addPageEntries(menu.get(), source, event);
  return menu;
}
