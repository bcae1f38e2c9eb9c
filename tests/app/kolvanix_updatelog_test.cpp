/*
 * Drives the update log tab and the local copies tab of a real Kolvanix window and checks the
 * rows, labels, colours and marks they show. A test puts Mod records into the inactive list
 * (listIn) and the active list (listOut), has a tab built with populateUpdateLog or
 * populateLocalMods, and reads the widgets back. The list rows share their records with the test,
 * so results can be compared by pointer. Rows must be in the lists before a tab is built; some
 * tests then move a mod between lists and ask for new colours or marks without a rebuild.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QTreeWidget>
#include <memory>

#include "rmods/dummyMod.h"
#include "rmods/mod.h"
#include "support/kolvanix_window.h"
#include "support/time_zone.h"
#include "ui_design.h"
#include "utils/mods/updateLog.h"
#include "utils/qt_utils.h"
#include "widgets/customQLineEdit.h"
#include "widgets/themeColors.h"

using testsupport::WindowMachine;

namespace {

// Local times of the tests are UTC, whatever the machine says.
struct FixedTimeZone : testsupport::ScopedTimeZone {
  FixedTimeZone() : ScopedTimeZone("UTC") {}
};

// The real window with its tabs; the lists are filled from records by the test,
// after the constructor's own scan has reported.
class TabsWindow : public Kolvanix {
 public:
  explicit TabsWindow(const WindowMachine& machine) : Kolvanix(qApp, false, machine.services()) {
    // Waiting blocks this thread without running its event loop, so whatever the scan queued for
    // the window is still pending afterwards. It is delivered by the next call, and the lists are
    // cleared last; in another order, scanned rows could appear among the rows of the test.
    if (thread2) thread2->wait();
    QCoreApplication::sendPostedEvents(this);
    listIn->clear();
    listOut->clear();
  }
  // Workers stop before the base part of the window is destroyed. The tests declare the machine
  // ahead of the window, so it is still alive at this point.
  ~TabsWindow() override { stopWorkers(); }

  // The tree owns the new item, while the record is shared with the test. The record sits in
  // column 0 under UserRole, which is where take() looks for it.
  void add(QTreeWidget* list, const std::shared_ptr<Mod>& mod) {
    auto* row = new QTreeWidgetItem(QStringList{mod->name});
    row->setData(0, Qt::UserRole, rowRecordVariant(mod));
    list->addTopLevelItem(row);
  }
  // Compares pointers, so a different record with the same code or package id stays in the list.
  // Deleting a QTreeWidgetItem also detaches it from its tree, and the loop walks the collection
  // that getQTreeItems returned. The mod itself lives on through the caller's pointer.
  void take(QTreeWidget* list, const std::shared_ptr<Mod>& mod) {
    for (QTreeWidgetItem* row : getQTreeItems({list}))
      if (rowRecordAs<Mod>(row->data(0, Qt::UserRole)) == mod) delete row;
  }
  // Looks in columns 0 and 1 because the update log keeps its date in column 0 and the name in
  // column 1. Gives null for an unknown name; callers use the result unchecked, so they must pass
  // a name they logged.
  QTreeWidgetItem* line(QTreeWidget* tree, const QString& name) const {
    for (QTreeWidgetItem* row : getQTreeItems({tree}))
      if (row->text(0) == name || row->text(1) == name) return row;
    return nullptr;
  }
};

// The trailing separator matters, because codes are appended directly to this text to form a mod's
// folder.
const QString kWorkshop = QDir::toNativeSeparators("/s/steamapps/workshop/content/294100/");

// A time left out stays nullopt, which is not the same input as 0; the age test uses both. Without
// a name the mod is called W plus its code, so "100" becomes "W100".
std::shared_ptr<Mod> workshopMod(const QString& code, const QString& packageId,
                                 std::optional<qint64> time = std::nullopt,
                                 const QString& name = {}) {
  auto mod = Mod::fromValues({.path = kWorkshop + code,
                              .steam = true,
                              .code = code,
                              .name = name.isEmpty() ? "W" + code : name,
                              .packageId = packageId});
  mod->lastModified = time;
  return mod;
}

// Folder and code are separate arguments so that a copy can lie in a folder not named after its
// code, which is how the tests force a match by package id alone.
std::shared_ptr<Mod> localMod(const QString& folder, const QString& code, const QString& packageId,
                              std::optional<qint64> time = std::nullopt) {
  auto mod = Mod::fromValues({.path = QDir::toNativeSeparators("/game/Mods/" + folder),
                              .code = code,
                              .name = "L" + folder,
                              .packageId = packageId});
  mod->lastModified = time;
  return mod;
}

QVariant logRow(double time, const QString& name, const QString& path, bool exists,
                bool steam = false) {
  return updateLog::Row{
      time, name, steam ? "Steam" : "Local", path, exists, "https://" + name, name + "id"}
      .toList();
}

// Starts at column 1 because column 0 holds a date, which is compared as a QDateTime instead of as
// text.
QStringList columnTexts(const QTreeWidgetItem* line) {
  QStringList texts;
  for (int column = 1; column < 8; ++column) texts.append(line->text(column));
  return texts;
}

// The colour of `tone` in the look in force.
QString toneName(themeColors::Tone tone) {
  return themeColors::toneColor(tone).name();
}

QString colourOf(const QTreeWidgetItem* line, int column = 0) {
  // A brush that was not set still reports black as its colour, so the style is checked first;
  // otherwise an uncoloured cell would look like one painted black.
  const QBrush brush = line->foreground(column);
  return brush.style() == Qt::NoBrush ? QStringLiteral("none") : brush.color().name();
}

}  // namespace

// --- Update log tab ---

TEST(UpdateLogTab, linesShowTextsColoursAndPayload) {
  const FixedTimeZone utc;
  WindowMachine machine;
  TabsWindow window(machine);
  // The path is the one value this mod shares with the "Active" log row: its name is "LA", its
  // code "A", and it is not a Steam mod although the row says so. The match therefore has to come
  // from the path.
  window.add(window.listOut, localMod("A", "A", "a"));
  // Shown first, so that finding the bar hidden later proves that populateUpdateLog hid it.
  window.updateLogBar->show();
  window.populateUpdateLog({logRow(1600000000.75, "Active", "/game/Mods/A", true, true),
                            logRow(1600000100, "Gone", "/game/Mods/B", false),
                            logRow(1600000200, "Other", "/game/Mods/C", true)});
  EXPECT_TRUE(window.updateLogBar->isHidden());
  ASSERT_EQ(window.updatesTree->topLevelItemCount(), 3);
  const QTreeWidgetItem* active = window.line(window.updatesTree, "Active");
  const QTreeWidgetItem* gone = window.line(window.updatesTree, "Gone");
  const QTreeWidgetItem* other = window.line(window.updatesTree, "Other");
  EXPECT_EQ(columnTexts(active), (QStringList{"Active", "Steam", "True", "/game/Mods/A", "True",
                                              "https://Active", "Activeid"}));
  EXPECT_EQ(columnTexts(gone), (QStringList{"Gone", "Local", "False", "/game/Mods/B", "False",
                                            "https://Gone", "Goneid"}));
  // The logged 1600000000.75 loses its fraction, since the column shows whole seconds.
  EXPECT_EQ(active->data(0, Qt::DisplayRole).toDateTime(),
            QDateTime::fromSecsSinceEpoch(1600000000));
  // The colour covers the whole line: good for a mod in the active list, bad for one logged as not
  // existing, and no colour of its own for one that exists but is not active.
  for (int column = 0; column < 8; ++column) {
    EXPECT_EQ(colourOf(active, column), toneName(themeColors::Tone::Good));
    EXPECT_EQ(colourOf(gone, column), toneName(themeColors::Tone::Bad));
    EXPECT_EQ(colourOf(other, column), "none");
  }
  // The record behind a log line is a DummyMod made from the log row alone, with the logged id as
  // its code, so it is available for mods that are in neither list.
  const auto payload = rowRecordAs<DummyMod>(active->data(0, Qt::UserRole));
  ASSERT_TRUE(payload);
  EXPECT_EQ(payload->path, "/game/Mods/A");
  EXPECT_EQ(payload->code, "Activeid");
  EXPECT_EQ(payload->url, "https://Active");
  EXPECT_TRUE(payload->steam);
}

TEST(UpdateLogTab, recolouringFollowsTheActiveListAndThePalette) {
  WindowMachine machine;
  TabsWindow window(machine);
  const auto a = localMod("A", "A", "a"), b = localMod("B", "B", "b"), c = localMod("C", "C", "c");
  window.add(window.listOut, a);
  window.populateUpdateLog({logRow(1, "A", a->path, true), logRow(2, "B", b->path, false),
                            logRow(3, "C", c->path, true)});
  // C takes the place of A in the active list after the log was built, so the True or False text
  // and the colours are both out of date until colorUpdateLog runs.
  window.take(window.listOut, a);
  window.add(window.listOut, c);
  QPalette palette = window.updatesTree->palette();
  // An unusual text colour shows where a line that loses its green gets its new colour from: the
  // tree's own palette, set explicitly, unlike the unset brush of a freshly built line.
  palette.setColor(QPalette::Text, QColor("#123456"));
  window.updatesTree->setPalette(palette);
  window.colorUpdateLog();
  const auto state = [&](const QString& name) {
    const QTreeWidgetItem* line = window.line(window.updatesTree, name);
    return line->text(3) + " " + colourOf(line, 0) + " " + colourOf(line, 7);
  };
  const QString good = toneName(themeColors::Tone::Good), bad = toneName(themeColors::Tone::Bad);
  EXPECT_EQ(state("A"), "False #123456 #123456");
  EXPECT_EQ(state("B"), "False " + bad + " " + bad);
  EXPECT_EQ(state("C"), "True " + good + " " + good);

  // Another look: the missing mod's line stays red, in that look's red.
  const QPalette look = QApplication::palette();
  QPalette other = look;
  // Swapping a dark window colour for white, or a light one for black, flips what isDark decides
  // and with it the tones.
  other.setColor(QPalette::Window, themeColors::isDark(look) ? Qt::white : Qt::black);
  QApplication::setPalette(other);
  window.colorUpdateLog();
  const QString otherBad = toneName(themeColors::Tone::Bad);
  // The application palette is shared by the whole process, so it is put back before the checks.
  // Line B keeps the other look's red even so, because colours change when colorUpdateLog runs and
  // not when the palette does.
  QApplication::setPalette(look);
  EXPECT_NE(otherBad, bad);
  EXPECT_EQ(state("B"), "False " + otherBad + " " + otherBad);

  // B is still logged as not existing, yet being in the active list takes precedence and turns the
  // line green.
  window.add(window.listOut, b);
  window.colorUpdateLog();
  EXPECT_EQ(state("B"), "True " + good + " " + good);
}

TEST(UpdateLogTab, dateColumnSortsChronologicallyAndEmptyHandOverHidesTheBar) {
  const FixedTimeZone utc;
  WindowMachine machine;
  TabsWindow window(machine);
  // 2 February 2001, 10 January 2001 and 1 December 2000: neither text order of day
  // first nor of month first gives the time order.
  window.populateUpdateLog({logRow(981072000, "feb", "/f", true),
                            logRow(979084800, "jan", "/j", true),
                            logRow(975628800, "dec", "/d", true)});
  // Day-first text would sort as 01.12, 02.02, 10.01 (dec, feb, jan) and month-first text as
  // 01/10, 02/02, 12/01 (jan, feb, dec). The expected dec, jan, feb comes only from comparing the
  // dates themselves.
  window.updatesTree->sortItems(0, Qt::AscendingOrder);
  QStringList order;
  for (QTreeWidgetItem* line : getQTreeItems({window.updatesTree})) order.append(line->text(1));
  EXPECT_EQ(order, (QStringList{"dec", "jan", "feb"}));

  window.updateLogBar->show();
  // An empty hand-over still counts as a finished load: the old lines go and the bar is hidden.
  window.populateUpdateLog({});
  EXPECT_EQ(window.updatesTree->topLevelItemCount(), 0);
  EXPECT_TRUE(window.updateLogBar->isHidden());
}

// --- Local copies tab ---

namespace {

// 2023-11-14 23:55 UTC and five minutes past the next midnight.
constexpr qint64 kEvening = 1700006100;
// Ten minutes later and yet the next calendar day: 23:55 plus 600 seconds is 00:05.
constexpr qint64 kMorning = kEvening + 600;

// The member order is needed. The window is built from the machine, localMods is created in the
// machine's directory, and destruction runs backwards, so the window goes before the machine and
// the time zone.
struct LocalCopiesFixture {
  FixedTimeZone utc;
  WindowMachine machine;
  TabsWindow window{machine};
  QString localMods = machine.dir.makeDir("Mods");

  LocalCopiesFixture() { window.lm->setText(localMods); }
  // Column 1 holds the workshop code. Gives null for a code without a row, and copyOf() and age()
  // use the result unchecked, so they need a code that the tab lists.
  QTreeWidgetItem* row(const QString& code) const {
    for (QTreeWidgetItem* item : getQTreeItems({window.localCopiesTree}))
      if (item->text(1) == code) return item;
    return nullptr;
  }
  // The local copy is kept under UserRole in column 4; a workshop mod without a copy yields an
  // empty pointer.
  std::shared_ptr<Mod> copyOf(const QString& code) const {
    return rowRecordAs<Mod>(row(code)->data(4, Qt::UserRole));
  }
  // Joins the day count of column 5 and the flag of column 6, so "1|True" is one day with the flag
  // set and "|" means that both cells are blank.
  QString age(const QString& code) const {
    const QTreeWidgetItem* item = row(code);
    return item->data(5, Qt::DisplayRole).toString() + "|" + item->text(6);
  }
};

}  // namespace

// Eight mods give three rows, one for each workshop mod. Mod 100 finds its copies by code; no copy
// has the code 200, so that mod falls back to the package id b.two. Where both lists offer a copy,
// the one in listOut wins, and 300 keeps a row without a copy.
TEST(LocalCopiesTab, pairsDuplicateCodesAndPackageIdMatches) {
  LocalCopiesFixture f;
  const auto earlier = localMod("x", "100", "a.one"), later = localMod("y", "100", "a.one");
  const auto p1 = localMod("p1", "p1", "b.two"), p2 = localMod("p2", "p2", "b.two");
  f.window.add(f.window.listIn, workshopMod("100", "a.one"));
  f.window.add(f.window.listIn, earlier);
  f.window.add(f.window.listIn, p1);
  f.window.add(f.window.listOut, later);
  f.window.add(f.window.listOut, p2);
  f.window.add(f.window.listOut, workshopMod("200", "b.two"));
  f.window.add(f.window.listOut, workshopMod("300", "c.three"));
  f.window.localCopiesBar->show();
  f.window.populateLocalMods();
  EXPECT_TRUE(f.window.localCopiesBar->isHidden());
  ASSERT_EQ(f.window.localCopiesTree->topLevelItemCount(), 3);
  EXPECT_EQ(f.copyOf("100"), later);
  EXPECT_EQ(f.copyOf("200"), p2);
  EXPECT_EQ(f.copyOf("300"), nullptr);
  EXPECT_EQ(f.row("200")->text(2), "b.two");
  EXPECT_EQ(f.row("100")->checkState(0), Qt::Unchecked);
  EXPECT_TRUE(f.window.lcIssuesGroup->isHidden());
}

// A warning needs three things at once: the copy was found by its code, its package id differs,
// and the local mods folder has an entry named after that code. 200 lacks the entry and 300 was
// found by package id, which leaves 100, 400 and 500.
TEST(LocalCopiesTab, warningIconOnlyForIdMatchWithOtherPackageIdAndEntryInLocalMods) {
  LocalCopiesFixture f;
  // Real folders are made because the entry is looked up on disk; the mods' own paths under
  // /game/Mods play no part in it.
  for (const char* entry : {"100", "300", "400", "500"}) QDir(f.localMods).mkdir(entry);
  f.window.add(f.window.listIn, workshopMod("100", "a.one"));
  f.window.add(f.window.listIn, localMod("x", "100", "changed"));
  f.window.add(f.window.listIn, workshopMod("200", "b.two"));
  f.window.add(f.window.listIn, localMod("y", "200", "changed"));  // no entry "200"
  f.window.add(f.window.listIn, workshopMod("300", "c.three"));
  f.window.add(f.window.listIn, localMod("z", "z", "c.three"));  // found by package id
  f.window.add(f.window.listIn, workshopMod("400", "d.four", std::nullopt, "Fourth"));
  f.window.add(f.window.listIn, localMod("w", "400", "other"));
  f.window.add(f.window.listIn, workshopMod("500", "e.five", std::nullopt, "<b>x</b>"));
  f.window.add(f.window.listIn, localMod("v", "500", "other"));
  f.window.populateLocalMods();
  EXPECT_FALSE(f.row("100")->icon(0).isNull());
  EXPECT_TRUE(f.row("200")->icon(0).isNull());
  EXPECT_TRUE(f.row("300")->icon(0).isNull());
  EXPECT_EQ(f.window.lc_issues.size(), 3u);
  EXPECT_FALSE(f.window.lcIssuesGroup->isHidden());
  EXPECT_EQ(f.window.lcIssuesText->text(), "3");
  // The names are the mods' own texts: markup in one shows as typed.
  const QString tip = f.window.lcIssuesText->toolTip();
  EXPECT_TRUE(
      tip.startsWith("<p style='white-space:pre'><b>Issues for next mods detected:</b>\n    "));
  EXPECT_TRUE(tip.contains("&lt;b&gt;x&lt;/b&gt;")) << tip.toStdString();
  EXPECT_FALSE(tip.contains("<b>x</b>"));
  // Each of the three names is preceded by a line break, and none follows the last one.
  EXPECT_EQ(tip.count('\n'), 3);
  EXPECT_TRUE(tip.endsWith("</p>"));
  EXPECT_EQ(f.window.lcIssuesLbl->toolTip(), tip);
}

// Age is the difference between calendar dates, not elapsed time, so the fixed time zone decides
// where a day ends.
TEST(LocalCopiesTab, ageCountsCalendarDays) {
  LocalCopiesFixture f;
  f.window.add(f.window.listIn, workshopMod("1", "a", kMorning));
  f.window.add(f.window.listIn, localMod("a", "1", "a", kEvening));
  f.window.add(f.window.listIn, workshopMod("2", "b", kEvening));
  f.window.add(f.window.listIn, localMod("b", "2", "b", kEvening));
  f.window.add(f.window.listIn, workshopMod("3", "c", kEvening));
  f.window.add(f.window.listIn, localMod("c", "3", "c", kMorning));
  f.window.add(f.window.listIn, workshopMod("4", "d", 0));
  f.window.add(f.window.listIn, localMod("d", "4", "d"));
  f.window.populateLocalMods();
  EXPECT_EQ(f.age("1"), "1|True");
  // Equal dates give zero days, and the flag still reads True. The outdated button is stricter: in
  // the selection tests it marks the mod that is one day ahead and not the one at zero.
  EXPECT_EQ(f.age("2"), "0|True");
  // The copy is a day newer than the workshop mod, so both cells stay blank instead of showing a
  // negative number.
  EXPECT_EQ(f.age("3"), "|");
  EXPECT_EQ(f.age("4"), "|");
  EXPECT_EQ(f.row("1")->data(3, Qt::DisplayRole).toDateTime(),
            QDateTime::fromSecsSinceEpoch(kMorning));
  EXPECT_FALSE(f.row("4")->data(3, Qt::DisplayRole).isValid()) << "a zero time shows nothing";
  EXPECT_FALSE(f.row("4")->data(4, Qt::DisplayRole).isValid());
  // A missing date blanks the cells but does not undo the pairing.
  EXPECT_TRUE(f.copyOf("4"));
}

TEST(LocalCopiesTab, pathsBoxDescribesTheCurrentRow) {
  LocalCopiesFixture f;
  f.window.add(f.window.listIn, workshopMod("100", "same"));
  f.window.add(f.window.listIn, localMod("Renamed <i>", "x", "same"));
  f.window.add(f.window.listIn, workshopMod("200", "alone"));
  f.window.add(f.window.listIn, workshopMod("300", "three"));
  f.window.add(f.window.listIn, localMod("300", "300", "other"));
  f.window.populateLocalMods();
  // Changing the current row is enough to refresh the box; the labels are not updated by hand
  // here.
  f.window.localCopiesTree->setCurrentItem(f.row("100"));
  EXPECT_EQ(f.window.lcSteamPath->text(),
            QString("<a href=\"%1\">%2</a>")
                .arg(QUrl::fromLocalFile(kWorkshop + "100").toString(QUrl::FullyEncoded),
                     kWorkshop + "100"));
  // The same folder name is escaped in two ways: as HTML in the visible text and percent-encoded
  // in the link target. Mixing them up would break either the markup or the link.
  EXPECT_TRUE(f.window.lcLocalPath->text().contains("Renamed &lt;i&gt;</a>"));
  EXPECT_TRUE(f.window.lcLocalPath->text().contains("Renamed%20%3Ci%3E\""));
  const auto toned = [](themeColors::Tone tone, const char* text) {
    return themeColors::toned(tone, QString::fromLatin1(text));
  };
  EXPECT_EQ(f.window.lcDiffPaths->text(),
            toned(themeColors::Tone::Warning,
                  "Mods folder names are different. That means that local mod has the same "
                  "packageId but different folder name."));
  EXPECT_EQ(f.window.lcDiffPackageId->text(),
            toned(themeColors::Tone::Good, "PackageIds are the same"));

  // The opposite case: the copy was found by its code, so the folder names agree and the package
  // ids do not.
  f.window.localCopiesTree->setCurrentItem(f.row("300"));
  EXPECT_EQ(f.window.lcDiffPaths->text(),
            toned(themeColors::Tone::Good, "Mods folder names are the same"));
  EXPECT_EQ(f.window.lcDiffPackageId->text(),
            toned(themeColors::Tone::Warning,
                  "PackageIds are different! That means local mod folder already exists but "
                  "with empty or different mod."));

  // Without a copy there is nothing to compare, so the three other labels are emptied instead of
  // keeping the texts of row 300.
  f.window.localCopiesTree->setCurrentItem(f.row("200"));
  EXPECT_TRUE(f.window.lcSteamPath->text().contains("200"));
  EXPECT_TRUE(f.window.lcLocalPath->text().isEmpty());
  EXPECT_TRUE(f.window.lcDiffPaths->text().isEmpty());
  EXPECT_TRUE(f.window.lcDiffPackageId->text().isEmpty());

  // With no current row the update leaves the labels alone, so they still describe row 200.
  f.window.localCopiesTree->setCurrentItem(nullptr);
  f.window.localCopiesUpdateLabels();
  EXPECT_TRUE(f.window.lcSteamPath->text().contains("200"));
}

// --- selection and filter ---

namespace {

// Holds one workshop mod for each relation to a copy: 111 is a day ahead, 222 has the same date,
// 333 is older than its copy, 444 has no copy and 555 has one without a date. The base is
// constructed first, so the window is ready when the constructor fills it.
struct SelectionFixture : LocalCopiesFixture {
  std::shared_ptr<Mod> outdated = workshopMod("111", "alpha.pack", kMorning, "Alpha Weapons");
  std::shared_ptr<Mod> sameDay = workshopMod("222", "beta.pack", kEvening, "Beta Hats");
  std::shared_ptr<Mod> newerCopy = workshopMod("333", "gamma.pack", kEvening, "Gamma");
  std::shared_ptr<Mod> noCopy = workshopMod("444", "delta.pack", kEvening, "Delta ABC");
  std::shared_ptr<Mod> undatedCopy = workshopMod("555", "eps.pack", kEvening, "Epsilon");
  std::shared_ptr<Mod> copy111 = localMod("a", "111", "alpha.pack", kEvening);
  std::shared_ptr<Mod> copy555 = localMod("e", "555", "eps.pack");

  SelectionFixture() {
    window.add(window.listOut, outdated);
    window.add(window.listOut, sameDay);
    window.add(window.listIn, newerCopy);
    window.add(window.listIn, noCopy);
    window.add(window.listIn, undatedCopy);
    // The copies of 111 and 222 are inactive while the mods themselves are active, so the active
    // and inactive buttons must judge the workshop mod and not its copy.
    window.add(window.listIn, copy111);
    window.add(window.listIn, localMod("b", "222", "beta.pack", kEvening));
    window.add(window.listIn, localMod("c", "333", "gamma.pack", kMorning));
    window.add(window.listIn, copy555);
    window.populateLocalMods();
  }
  // Codes of the checked rows, and of the shown rows.
  QString checked() const {
    QStringList codes;
    for (QTreeWidgetItem* item : getQTreeItems({window.localCopiesTree}))
      if (item->checkState(0) == Qt::Checked) codes.append(item->text(1));
    // Sorted, so that the expected text does not depend on the order of the rows in the tree.
    codes.sort();
    return codes.join(' ');
  }
  QString shown() const {
    QStringList codes;
    for (QTreeWidgetItem* item : getQTreeItems({window.localCopiesTree}))
      if (!item->isHidden()) codes.append(item->text(1));
    codes.sort();
    return codes.join(' ');
  }
};

}  // namespace

TEST(LocalCopiesSelection, ruleButtonsReplaceTheMarksOfHiddenRowsToo) {
  SelectionFixture f;
  f.window.lcFilterLineEdit->setText("a");  // hides "Epsilon"
  struct Case {
    QPushButton* button;
    const char* checked;
  };
  const Case cases[] = {
      {f.window.lcSelectActiveBttn, "111 222"}, {f.window.lcSelectInactiveBttn, "333 444 555"},
      {f.window.lcOutdatedBttn, "111"},         {f.window.lcHasCopiesBttn, "111 222 333"},
      {f.window.lcDeselectAllBttn, ""},
  };
  for (const Case& c : cases) {
    f.window.lc_deselect_all_mods();
    // Every row is checked before each click, hidden ones included, so a button that merely added
    // its marks would leave all five codes checked.
    for (QTreeWidgetItem* item : getQTreeItems({f.window.localCopiesTree}))
      item->setCheckState(0, Qt::Checked);
    c.button->click();
    EXPECT_EQ(f.checked(), c.checked) << c.button->objectName().toStdString();
  }
  // A mod moved after the tab was built counts where it is now.
  f.window.take(f.window.listOut, f.sameDay);
  f.window.add(f.window.listIn, f.sameDay);
  f.window.lcSelectActiveBttn->click();
  EXPECT_EQ(f.checked(), "111");
  // With only checked rows shown, a rule shows its marks at once.
  f.window.lcFilterLineEdit->clear();
  f.window.lc_checked->setChecked(true);
  EXPECT_EQ(f.shown(), "111");
  f.window.lcSelectInactiveBttn->click();
  EXPECT_EQ(f.shown(), "222 333 444 555");
}

TEST(LocalCopiesSelection, filterMatchesTheChosenFieldAndCheckedRows) {
  SelectionFixture f;
  struct Case {
    int field;
    const char* text;
    const char* shown;
  };
  // Field 0 searches the name, 1 the code and 2 the package id, each for a part of the text and
  // without regard to case: "PACK" finds "alpha.pack". An empty text lets every row through.
  const Case cases[] = {
      {0, "ABC", "444"},
      {0, "a", "111 222 333 444"},
      {1, "33", "333"},
      {1, "5", "555"},
      {2, "PACK", "111 222 333 444 555"},
      {2, "eps", "555"},
      {0, "", "111 222 333 444 555"},
  };
  for (const Case& c : cases) {
    f.window.lcFilterCombo->setCurrentIndex(c.field);
    f.window.lcFilterLineEdit->setText(c.text);
    EXPECT_EQ(f.shown(), c.shown) << c.field << " " << c.text;
  }
  EXPECT_EQ(f.window.lc_checked->text(), "Show all mods");
  f.window.lc_toggle_item(f.row("222"));
  f.window.lc_toggle_item(f.row("444"));
  f.window.lc_checked->setChecked(true);
  EXPECT_EQ(f.window.lc_checked->text(), "Show only checked");
  EXPECT_EQ(f.shown(), "222 444");
  // Both conditions must hold: 222 is checked but "Beta Hats" does not contain "abc", so 444 alone
  // remains.
  f.window.lcFilterLineEdit->setText("abc");
  EXPECT_EQ(f.shown(), "444");
  // Unchecking leaves the row shown until the filter runs again.
  f.window.lcFilterLineEdit->clear();
  // A double click toggles the mark of the row whichever column it hits; column 4 is not the one
  // with the check box.
  emit f.window.localCopiesTree->itemDoubleClicked(f.row("222"), 4);
  EXPECT_EQ(f.row("222")->checkState(0), Qt::Unchecked);
  EXPECT_EQ(f.shown(), "222 444");
  f.window.lc_filter_tree();
  EXPECT_EQ(f.shown(), "444");
  // A rebuild unchecks every row: all hidden while only checked rows show.
  f.window.populateLocalMods();
  EXPECT_EQ(f.checked(), "");
  EXPECT_EQ(f.shown(), "");
}

// Each pair is the workshop mod with its copy, or with an empty pointer as for 444. The pairs are
// sorted by code first, so the order in which lc_get_selected returns them is not part of the
// test.
TEST(LocalCopiesSelection, selectedPairsCarryTheCopyOrNone) {
  SelectionFixture f;
  EXPECT_TRUE(f.window.lc_get_selected().empty());
  f.window.lc_toggle_item(f.row("111"));
  f.window.lc_toggle_item(f.row("444"));
  f.window.lc_toggle_item(f.row("555"));
  f.window.lcFilterLineEdit->setText("zzz");  // hidden rows count all the same
  std::vector<std::pair<std::shared_ptr<Mod>, std::shared_ptr<Mod>>> pairs =
      f.window.lc_get_selected();
  std::sort(pairs.begin(), pairs.end(),
            [](const auto& x, const auto& y) { return x.first->code < y.first->code; });
  ASSERT_EQ(pairs.size(), 3u);
  EXPECT_EQ(pairs[0], std::pair(f.outdated, f.copy111));
  EXPECT_EQ(pairs[1], std::pair(f.noCopy, std::shared_ptr<Mod>()));
  EXPECT_EQ(pairs[2], std::pair(f.undatedCopy, f.copy555));
  f.window.lcDeleteLocalBttn->click();
  // The selection is still complete after the click on the delete button.
  EXPECT_EQ(f.window.lc_get_selected().size(), 3u);
}
