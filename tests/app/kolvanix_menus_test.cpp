/*
 * Checks the context menus that a Kolvanix window gives its widgets: their entries, the operation
 * behind each entry, and how the window's event filter opens them. A recording subclass turns
 * operations into text lines in `calls`, so most tests build a menu with `contextMenu`, trigger
 * its actions and compare strings. Other tests go through `eventFilter` or a sent event; there the
 * menu runs its own loop, and a timer queued beforehand has to close it. The fixture's event links
 * the two ends: a menu is built for it, and the recorder notes whether the same pointer arrives at
 * the operation.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <memory>

#include "app/itemHelpers.h"
#include "rmods/mod.h"
#include "support/kolvanix_window.h"
#include "support/private_display.h"
#include "support/qt_wait.h"
#include "ui_design.h"
#include "widgets/customQPushButton.h"

// Stays in the global namespace, where QString is declared, because GoogleTest finds PrintTo by
// argument-dependent lookup. Inside the unnamed namespace below it would not be found for a
// QString.
inline void PrintTo(const QString& text, std::ostream* out) {
  *out << '"' << text.toStdString() << '"';
}

using testsupport::WindowMachine;

namespace {

// Records every operation a menu entry reaches, with the widget's object name
// and whether it got the request's event.
class MenuWindow : public testsupport::RecordingWindow {
 public:
  explicit MenuWindow(const WindowMachine& machine) : RecordingWindow(machine) {}

  void openModFolder(QWidget* source, QEvent* event) override {
    bound(QStringLiteral("openModFolder"), source, event);
  }
  void openURL(QWidget* source, QEvent* event) override {
    bound(QStringLiteral("openURL"), source, event);
  }
  void openSteam(QWidget* source, QEvent* event) override {
    bound(QStringLiteral("openSteam"), source, event);
  }
  void copySiteUrl(QWidget* source, QEvent* event) override {
    bound(QStringLiteral("copySiteUrl"), source, event);
  }
  void copyPackageId(QWidget* source, QEvent* event) override {
    bound(QStringLiteral("copyPackageId"), source, event);
  }
  void redownloadMod(QTreeWidget* source, QEvent* event) override {
    bound(QStringLiteral("redownloadMod"), source, event);
  }
  void deleteMod(QTreeWidget* source, QEvent* event) override {
    bound(QStringLiteral("deleteMod"), source, event);
  }
  void openPackFolder(QWidget* source, QEvent* event) override {
    bound(QStringLiteral("openPackFolder"), source, event);
  }
  void switchConfigFolder(QWidget* source, QEvent* event) override {
    bound(QStringLiteral("switchConfigFolder"), source, event);
  }
  void filterByColor(QTreeWidget* source, QEvent* event) override {
    bound(QStringLiteral("filterByColor"), source, event);
  }
  // The extra argument follows the event mark, so the entry for the inactive list is recorded as
  // "filterByAuthor [listIn] [event] [In]".
  void filterByAuthor(QTreeWidget* source, QEvent* event, const QString& type_) override {
    bound(QStringLiteral("filterByAuthor"), source, event, {type_});
  }
  // This operation and `discolor` take no event, so they skip `bound` and their lines carry the
  // list's name alone.
  void chooseColor(QTreeWidget* source) override {
    record(QStringLiteral("chooseColor"), {source->objectName()});
  }
  void discolor(QTreeWidget* source) override {
    record(QStringLiteral("discolor"), {source->objectName()});
  }
  void newRule(QTreeWidget* source, QEvent* event) override {
    bound(QStringLiteral("newRule"), source, event);
  }
  void convertMods() override { record(QStringLiteral("convertMods")); }
  void changeStartUpParameters() override { record(QStringLiteral("changeStartUpParameters")); }
  void openUrlInWebEngine(QListWidget* source, QEvent* event) override {
    bound(QStringLiteral("openUrlInWebEngine"), source, event);
  }
  void clearModsFromDownloadList(QListWidget* source, QEvent* event) override {
    bound(QStringLiteral("clearModsFromDownloadList"), source, event);
  }

  // Prepends in reverse: first the event mark, then the name, so {"In"} becomes {"listIn",
  // "event", "In"}. The event is compared by address, so an equal copy would be recorded as "other
  // event". `source` must not be null.
  void bound(const QString& name, QObject* source, QEvent* event, QStringList more = {}) {
    more.prepend(event == expectedEvent ? QStringLiteral("event") : QStringLiteral("other event"));
    more.prepend(source->objectName());
    record(name, more);
  }

  // Not owned. A test has to point it at the event it hands to the window before any entry runs;
  // while it is null, an operation called with a null event would be recorded as "event".
  QEvent* expectedEvent = nullptr;
};

// The menu as lines: entries by text, a submenu's title followed by ">" and its
// entries indented below it.
QStringList describe(const QMenu* menu, const QString& indent = QString()) {
  QStringList lines;
  for (QAction* action : menu->actions()) {
    if (QMenu* sub = action->menu()) {
      lines << indent + sub->title() + " >";
      // Each level adds two spaces, so an author entry, two submenus deep, starts with four.
      lines << describe(sub, indent + "  ");
    } else {
      // A separator gets a visible mark, so one added to a menu changes the compared lines.
      lines << indent + action->text() + (action->isSeparator() ? "---" : "");
    }
  }
  return lines;
}

// Every entry that runs something, depth first, in menu order.
QList<QAction*> entries(const QMenu* menu) {
  // Actions that open a submenu are left out and their contents take their place. A separator
  // would count as an entry here.
  QList<QAction*> all;
  for (QAction* action : menu->actions()) {
    if (QMenu* sub = action->menu())
      all << entries(sub);
    else
      all << action;
  }
  return all;
}

// The returned temporary initialises the caller's variable in place, so the address taken later
// belongs to one event object. The first point is the position in the widget, the second the one
// on the screen.
QContextMenuEvent rightClick() {
  return QContextMenuEvent(QContextMenuEvent::Mouse, QPoint(5, 5), QPoint(40, 40));
}

const QStringList kModListMenu = {
    "Open folder",
    "Open URL in browser",
    "Open URL in Steam",
    "Filter by >",
    "  This mod color",
    "  This mod author >",
    "    Inactive list [0]",
    "    Active list [0]",
    "Copy to clipboard >",
    "  Copy URL",
    "  Copy PackageId",
    "Mod color >",
    "  Change mod color",
    "  Discolor mod",
    "Advanced operations >",
    "  Modify and share sorting rule",
    "  Redownload mod (steam only)",
    "  Delete and unsubscribe mod",
};

class KolvanixContextMenus : public ::testing::Test {
 protected:
  WindowMachine machine;
  // Built from `machine`, so it must be declared after it; it is then destroyed first as well.
  MenuWindow window{machine};
  QContextMenuEvent event = rightClick();

  void SetUp() override {
    window.expectedEvent = &event;
    // Drops whatever was recorded while the window was constructed, so a test starts from an empty
    // list.
    window.calls.clear();
  }

  // Chooses every entry of `source`'s menu in turn; the calls they made.
  QStringList chooseEach(QObject* source) {
    const std::unique_ptr<QMenu> menu = window.contextMenu(source, &event);
    // EXPECT with an early return, because GoogleTest's ASSERT macros work only in functions that
    // return void. Without a menu the result is an empty list.
    EXPECT_TRUE(menu);
    if (!menu) return {};
    // Cleared after the menu is built, so the result holds what the choices did and nothing from
    // the building. `trigger` runs the connected code at once, which keeps the calls in menu
    // order.
    window.calls.clear();
    for (QAction* action : entries(menu.get())) action->trigger();
    return window.calls;
  }
};

TEST_F(KolvanixContextMenus, modListMenuShouldHoldItsThirteenEntriesOnBothLists) {
  for (QTreeWidget* list :
       {static_cast<QTreeWidget*>(window.listIn), static_cast<QTreeWidget*>(window.listOut)}) {
    SCOPED_TRACE(list->objectName().toStdString());
    const std::unique_ptr<QMenu> menu = window.contextMenu(list, &event);
    ASSERT_TRUE(menu);
    EXPECT_EQ(describe(menu.get()), kModListMenu);
    EXPECT_EQ(entries(menu.get()).size(), 13);
    // A top menu of its own; the submenus belong to their menus.
    EXPECT_EQ(menu->parent(), nullptr);
    for (QAction* action : menu->actions()) {
      if (action->menu()) {
        // The unique_ptr frees the parentless top menu, and Qt then deletes a submenu that has it
        // as its parent. A submenu with another parent would outlive its menu.
        EXPECT_EQ(action->menu()->parent(), menu.get());
      }
    }
  }
}

TEST_F(KolvanixContextMenus, authorEntriesShouldNameTheListsTotalsWhileAFilterHidesRows) {
  for (int i = 0; i < 340; ++i) new QTreeWidgetItem(window.listIn, {QString::number(i)});
  for (int i = 0; i < 57; ++i) new QTreeWidgetItem(window.listOut, {QString::number(i)});
  // Hides rows 12 to 339, which leaves 12 of 340 visible. The two numbers differ so that the test
  // can tell a count of shown rows from a total.
  for (int i = 12; i < 340; ++i) window.listIn->topLevelItem(i)->setHidden(true);
  window.changeModsCount();
  // Makes sure the label already counts only the visible rows; otherwise the 340 below would prove
  // nothing about hidden ones.
  ASSERT_TRUE(window.countInLbl->text().contains("12"));
  const std::unique_ptr<QMenu> menu = window.contextMenu(window.listIn, &event);
  const QStringList lines = describe(menu.get());
  EXPECT_EQ(lines.mid(6, 2), QStringList({"    Inactive list [340]", "    Active list [57]"}));
}

TEST_F(KolvanixContextMenus, modListEntriesShouldReachTheirOperationsWithTheListAndTheEvent) {
  for (const QString& list : {QStringLiteral("listIn"), QStringLiteral("listOut")}) {
    // One branch is cast to QObject* so that the conditional has a common type, whatever classes
    // the two lists have.
    QObject* source = list == "listIn" ? static_cast<QObject*>(window.listIn) : window.listOut;
    const QString e = QStringLiteral(" [%1] [event]").arg(list);
    // The expected lines follow the menu depth first, the order in which `chooseEach` triggers.
    // The author entries differ only in their last argument, [In] or [Out].
    EXPECT_EQ(chooseEach(source),
              QStringList({"openModFolder" + e, "openURL" + e, "openSteam" + e, "filterByColor" + e,
                           "filterByAuthor" + e + " [In]", "filterByAuthor" + e + " [Out]",
                           "copySiteUrl" + e, "copyPackageId" + e, "chooseColor [" + list + "]",
                           "discolor [" + list + "]", "newRule" + e, "redownloadMod" + e,
                           "deleteMod" + e}));
  }
}

TEST_F(KolvanixContextMenus, otherWidgetsShouldShowTheirOwnMenus) {
  struct Case {
    QObject* widget;
    QStringList entries;
    QStringList calls;
  };
  // "Remove all" has no line among the calls, because it works on the download list itself and
  // reaches no recorded operation. Every other entry here leaves one line.
  const Case cases[] = {
      {window.runBttn,
       {"Quick test", "Startup parameters"},
       {"runGame [-quicktest] [defaults]", "changeStartUpParameters"}},
      {window.changeSM, {"Clear field"}, {"changeFolder [changeSM] [skip]"}},
      {window.changeGF, {"Clear field"}, {"changeFolder [changeGF] [skip]"}},
      {window.changeCF, {"Clear field"}, {"changeFolder [changeCF] [skip]"}},
      {window.updatesTree,
       {"Open folder", "Open URL in browser", "Open URL in Steam"},
       {"openModFolder [updatesTree] [event]", "openURL [updatesTree] [event]",
        "openSteam [updatesTree] [event]"}},
      {window.checkModsUpdates, {"Convert mods dialog"}, {"convertMods"}},
      {window.modsDownloadList,
       {"Open URL", "Remove selected", "Remove all"},
       {"openUrlInWebEngine [modsDownloadList] [event]",
        "clearModsFromDownloadList [modsDownloadList] [event]"}},
      {window.modPackList,
       {"Open pack folder", "Open config folder", "Modify installed config"},
       {"openModFolder [modPackList] [event]", "openPackFolder [modPackList] [event]",
        "switchConfigFolder [modPackList] [event]"}},
      {window.modPackContent,
       {"Open folder", "Open URL in browser", "Open URL in Steam"},
       {"openModFolder [modPackContent] [event]", "openURL [modPackContent] [event]",
        "openSteam [modPackContent] [event]"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.widget->objectName().toStdString());
    const std::unique_ptr<QMenu> menu = window.contextMenu(c.widget, &event);
    ASSERT_TRUE(menu);
    EXPECT_EQ(describe(menu.get()), c.entries);
    // `chooseEach` builds a second menu for the same widget, so the texts and the calls come from
    // separate menus.
    EXPECT_EQ(chooseEach(c.widget), c.calls);
  }
  // The search fields are not watched.
  EXPECT_FALSE(window.contextMenu(window.searchIn, &event));
}

TEST_F(KolvanixContextMenus, quickTestShouldGiveANewListAtEveryChoice) {
  const std::unique_ptr<QMenu> menu = window.contextMenu(window.runBttn, &event);
  QAction* quick = menu->actions().first();
  quick->trigger();
  quick->trigger();
  // The same action is triggered twice. If it kept one parameter list and added to it, the second
  // line would carry the flag twice.
  EXPECT_EQ(window.calls,
            QStringList({"runGame [-quicktest] [defaults]", "runGame [-quicktest] [defaults]"}));
}

TEST_F(KolvanixContextMenus, removeAllShouldEmptyTheDownloadListWithoutAQuestion) {
  for (const char* name : {"a", "b", "c"}) window.modsDownloadList->addItem(name);
  const std::unique_ptr<QMenu> menu = window.contextMenu(window.modsDownloadList, &event);
  menu->actions().last()->trigger();
  // The recording override of `clearModsFromDownloadList` removes nothing, so an empty list shows
  // that the entry clears the widget directly.
  EXPECT_EQ(window.modsDownloadList->count(), 0);
  EXPECT_TRUE(machine.prompter->messages.empty());
}

// The calls a user's choice made: the date scan's report may arrive while a
// menu's loop runs.
QStringList chosen(const QStringList& calls) {
  QStringList user;
  for (const QString& call : calls) {
    // The first name is matched as a prefix because its line may carry arguments; the second has
    // to match as a whole.
    if (!call.startsWith("populateUpdateLog") && call != "populateLocalMods") user << call;
  }
  return user;
}

// Pressing Escape on the popup once it shows.
void escapeThePopupSoon() {
  // Must be called before the menu opens. The zero timer fires once an event loop runs, which here
  // is the menu's own loop, and the wait covers the moment before the popup is shown. If no popup
  // appears in time, no key is sent.
  QTimer::singleShot(0, [] {
    testsupport::waitUntil([] { return QApplication::activePopupWidget() != nullptr; });
    if (QWidget* popup = QApplication::activePopupWidget()) QTest::keyClick(popup, Qt::Key_Escape);
  });
}

TEST_F(KolvanixContextMenus, escapeShouldRunNothingAndTheRequestStillCountsAsHandled) {
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  // The element type is spelled out because the widgets have different classes and deduction would
  // fail. The eleven are both mod lists and the nine widgets from the table of other menus.
  for (QObject* widget : std::initializer_list<QObject*>{
           window.listIn, window.listOut, window.checkModsUpdates, window.modPackList,
           window.modPackContent, window.modsDownloadList, window.updatesTree, window.runBttn,
           window.changeGF, window.changeCF, window.changeSM}) {
    SCOPED_TRACE(widget->objectName().toStdString());
    escapeThePopupSoon();
    // Returns once the queued Escape has closed the popup. The result is true although nothing was
    // chosen, and Qt then delivers the event no further.
    EXPECT_TRUE(window.eventFilter(widget, &event));
  }
  EXPECT_EQ(chosen(window.calls), QStringList());
  // Any other event, or a widget without a menu, passes.
  QEvent other(QEvent::MouseButtonPress);
  // False lets the event go on to the widget, so an ordinary mouse press still reaches the list.
  EXPECT_FALSE(window.eventFilter(window.listIn, &other));
  EXPECT_FALSE(window.eventFilter(window.searchIn, &event));
}

TEST_F(KolvanixContextMenus, aRightClickShouldReachTheMenuThroughTheInstalledFilter) {
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  QTimer::singleShot(0, [] {
    testsupport::waitUntil([] { return QApplication::activePopupWidget() != nullptr; });
    auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    // Triggering an action from code leaves the menu open, so the popup has to be closed as well
    // or its loop would go on.
    if (popup) popup->actions().first()->trigger();
    if (popup) popup->close();
  });
  QContextMenuEvent request = rightClick();
  window.expectedEvent = &request;
  // Handled by the filter: the widget's own handling never sees it.
  QApplication::sendEvent(window.runBttn, &request);
  EXPECT_EQ(chosen(window.calls), QStringList({"runGame [-quicktest] [defaults]"}));
}

TEST_F(KolvanixContextMenus, dragAndDoubleClickShouldStillWorkWithTheFilterInstalled) {
  // In the parent process the test is handed to a child and returns; the steps below run only
  // where `isChild` holds.
  if (!privatedisplay::isChild()) return privatedisplay::runCurrentTestInChild();
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  const auto addRow = [](QTreeWidget* list, const QString& name) {
    auto* row = new QTreeWidgetItem(QStringList{name});
    row->setData(0, Qt::UserRole,
                 rowRecordVariant(Mod::fromValues(
                     {.path = "/mods/" + name, .name = name, .packageId = name.toLower()})));
    // ItemIsDropEnabled is left out, so a row does not offer itself as the parent of a row dropped
    // on it.
    row->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsDragEnabled);
    list->addTopLevelItem(row);
    return row;
  };
  QTreeWidgetItem* dragged = addRow(window.listIn, "Dragged");
  QTreeWidgetItem* doubled = addRow(window.listIn, "Doubled");
  addRow(window.listOut, "A");
  // Lets pending layout work finish before row rectangles are turned into mouse positions.
  QCoreApplication::processEvents();

  window.listIn->setCurrentItem(dragged);
  privatedisplay::dragWithMouse(
      window.listIn, window.listIn->visualItemRect(dragged).center(), window.listOut,
      window.listOut->visualItemRect(window.listOut->topLevelItem(0)).center());
  ASSERT_TRUE(testsupport::waitUntil([&] { return window.listOut->topLevelItemCount() == 2; }));

  // Taken after the drag, since "Doubled" has moved up into the freed first place. The rectangle
  // is in viewport coordinates, so the clicks go to the viewport.
  const QPoint at = window.listIn->visualItemRect(doubled).center();
  QTest::mouseClick(window.listIn->viewport(), Qt::LeftButton, {}, at);
  QTest::mouseDClick(window.listIn->viewport(), Qt::LeftButton, {}, at);
  ASSERT_TRUE(testsupport::waitUntil([&] { return window.listIn->topLevelItemCount() == 0; }));
  // "A", the dragged row and the double-clicked one.
  EXPECT_EQ(window.listOut->topLevelItemCount(), 3);
}

}  // namespace
