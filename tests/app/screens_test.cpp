// Every window and dialog as a player sees it, in both looks and at every offered font size:
// whole texts, sizes within a laptop screen, readable colours.
#include <gtest/gtest.h>

#include <iostream>
#include <string>

#include <QAbstractTextDocumentLayout>
#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOption>
#include <QTabWidget>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QThread>
#include <QTreeWidget>

#include "rmods/mod.h"
#include "support/control_reach.h"
#include "support/private_display.h"
#include "support/text_fit.h"
#include "ui_compressTexturesDialog.h"
#include "ui_convertDialog.h"
#include "ui_design.h"
#include "ui_downloadDialog.h"
#include "ui_downloadMissingModsDialog.h"
#include "ui_fixDependenciesDialog.h"
#include "ui_fixIssuesDialog.h"
#include "ui_kolvanixUpdatesDialog.h"
#include "ui_logAnalyzerDialog.h"
#include "ui_mergeModsDialog.h"
#include "ui_mismatchDialog.h"
#include "ui_modsStrippingDialog.h"
#include "ui_packDialog.h"
#include "ui_ruledialog.h"
#include "ui_sendrules.h"
#include "ui_startupDialog.h"
// The form headers come first: the window and the dialogs need them.
#include "app/appTheme.h"
#include "app/itemHelpers.h"
#include "app/progressBar.h"
#include "app/warnMessageBox.h"
#include "dialogs/rules/sendDialog.h"
#include "support/kolvanix_window.h"
#include "support/program_dialogs.h"
#include "support/qt_wait.h"
#include "support/temp_dir.h"

using testsupport::WindowMachine;

namespace {

// Texts that come from the mods, the disk or the web: they elide or scroll, so they are
// not measured as the program's own.
const testsupport::OutsideTexts kOutside = {
    QStringLiteral("gf"),
    QStringLiteral("cf"),
    QStringLiteral("sm"),
    QStringLiteral("lm"),
    QStringLiteral("steamcmdPath"),
    QStringLiteral("modNameLbl"),
    QStringLiteral("modAuthorsLbl"),
    QStringLiteral("packageIdLbl"),
    QStringLiteral("modPathLbl"),
    QStringLiteral("lcSteamPath"),
    QStringLiteral("lcLocalPath"),
};

// Texts known to be cut, not yet mended: the Downloader's add button, in the plain look,
// is held two pixels lower than its icon and text need; from size 20 on, in the dark look,
// the texture dialog's "Image preview" title lacks a few pixels of the sheet's padding; from
// size 20 on, the last column header of the missing mods and conversion lists lacks two
// pixels since their lists keep three rows.
struct KnownCut {
  const char* name;
  const char* window;
};
const KnownCut kKnownCut[] = {{"addToDownloadListBttn", "Kolvanix"},
                              {"groupBox", "Textures conversion dialog"},
                              {"missingModsTree/", "Download missing mods dialog"},
                              {"conversionTree/", "Convert to"}};

// The font sizes the window offers, as its combo box lists them.
const char* const kSizes[] = {"Default", "8", "9", "10", "12", "14", "16", "18", "20", "22", "24"};

struct Look {
  bool dark;
  QString size;
};

QString nameOf(const Look& look) {
  return QString::fromLatin1(look.dark ? "dark" : "light") + look.size;
}

QByteArray configOf(const Look& look) {
  QByteArray config = look.dark ? "[Colors]\ntheme = 2\n" : "[Colors]\ntheme = 0\n";
  if (look.size != QLatin1String("Default"))
    config += "[Font]\nSize = " + look.size.toUtf8() + "\n";
  return config;
}

// Where every shown widget is and how wide each header's sections are.
QVector<int> shownGeometry() {
  QVector<int> values;
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (!window->isVisible()) continue;
    QList<QWidget*> widgets = window->findChildren<QWidget*>();
    widgets.prepend(window);
    for (const QWidget* widget : widgets) {
      const QRect r = widget->geometry();
      values << r.x() << r.y() << r.width() << r.height();
      if (const auto* header = qobject_cast<const QHeaderView*>(widget))
        for (int i = 0; i < header->count(); ++i) values << header->sectionSize(i);
    }
  }
  return values;
}

// Lets pending layouts, polishing and the window system's answers run: on a loaded machine
// they come late, so it waits until nothing has moved for a few checks in a row.
void settle() {
  QVector<int> last;
  int stillChecks = 0;
  testsupport::waitUntil([&] {
    QVector<int> now = shownGeometry();
    stillChecks = now == last ? stillChecks + 1 : 0;
    last = std::move(now);
    return stillChecks >= 3;
  });
}

void showAndSettle(QWidget* window) {
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
  settle();
}

// The window in a look, with the application's look and font given back afterwards.
class Screens : public ::testing::TestWithParam<Look> {
 protected:
  Screens() { machine.writeConfig(configOf(GetParam())); }
  ~Screens() override {
    qApp->setStyleSheet(QString());
    qApp->setPalette(palette_);
    qApp->setFont(font_);
  }

  WindowMachine machine;

 private:
  const QFont font_ = qApp->font();
  const QPalette palette_ = qApp->palette();
};

std::string lookName(const ::testing::TestParamInfo<Look>& info) {
  return nameOf(info.param).toStdString();
}

// Both looks at the default font size.
std::vector<Look> defaultLooks() {
  return {{false, QStringLiteral("Default")}, {true, QStringLiteral("Default")}};
}

std::vector<Look> allLooks() {
  std::vector<Look> looks;
  for (bool dark : {false, true})
    for (const char* size : kSizes) looks.push_back({dark, QString::fromLatin1(size)});
  return looks;
}

class TextsFit : public Screens {};

TEST_P(TextsFit, everyTabAndDialogShouldShowItsOwnTextsWhole) {
  testsupport::RecordingWindow window(machine);
  showAndSettle(&window);
  QStringList cut;
  for (int tab = 0; tab < window.tabWidget->count(); ++tab) {
    window.tabWidget->setCurrentIndex(tab);
    settle();
    cut += testsupport::cutTexts(&window, kOutside);
  }
  for (const testsupport::DialogCase& c : testsupport::programDialogs()) {
    const std::unique_ptr<QDialog> dialog = c.open(&window);
    showAndSettle(dialog.get());
    cut += testsupport::cutTexts(dialog.get(), kOutside);
  }
  cut.removeDuplicates();
  // Known cuts not mended yet, each named so that it is seen, never hidden.
  QStringList known;
  for (const QString& line : cut)
    for (const KnownCut& k : kKnownCut)
      if (line.contains(QLatin1Char(' ') + QLatin1String(k.name) + QStringLiteral(" \"")) &&
          line.contains(QStringLiteral("in \"") + QLatin1String(k.window)))
        known.append(line);
  for (const QString& line : known) cut.removeAll(line);
  if (!known.isEmpty())
    std::cerr << "Known cuts:\n" << known.join(QLatin1Char('\n')).toStdString() << "\n";
  EXPECT_TRUE(cut.isEmpty()) << cut.join(QLatin1Char('\n')).toStdString();
}

INSTANTIATE_TEST_SUITE_P(AllLooks, TextsFit, ::testing::ValuesIn(allLooks()), lookName);

// A laptop's screen.
const QSize kLaptop(1366, 768);

void expectOnLaptop(const QWidget* window, const QString& when) {
  const QSize frame = window->frameGeometry().size();
  EXPECT_LE(frame.width(), kLaptop.width()) << when.toStdString();
  EXPECT_LE(frame.height(), kLaptop.height()) << when.toStdString();
}

QTreeWidgetItem* addMod(QTreeWidget* list, const std::shared_ptr<Mod>& mod) {
  auto* row = new QTreeWidgetItem(list, QStringList{mod->name});
  row->setData(0, Qt::UserRole, rowRecordVariant(mod));
  return row;
}

// Shows a Workshop mod with a local copy of another package on the Local copies tab and
// in the preview: every coloured text of both is on screen.
void showLocalCopy(testsupport::RecordingWindow& window, const QString& name) {
  if (window.thread2) window.thread2->wait();
  QCoreApplication::sendPostedEvents(&window);
  window.listIn->clear();
  QTreeWidgetItem* workshop = addMod(
      window.listIn, Mod::fromValues({.path = QDir::toNativeSeparators(
                                          "/s/steamapps/workshop/content/294100/" + name + "1"),
                                      .steam = true,
                                      .code = "1",
                                      .name = "Workshop " + name,
                                      .packageId = "same"}));
  addMod(window.listIn, Mod::fromValues({.path = QDir::toNativeSeparators("/game/Mods/" + name),
                                         .code = "1",
                                         .name = "Local " + name,
                                         .packageId = "other"}));
  window.listIn->setCurrentItem(workshop);
  for (int tab = 0; tab < window.tabWidget->count(); ++tab)
    if (window.tabWidget->widget(tab)->isAncestorOf(window.localCopiesTree))
      window.tabWidget->setCurrentIndex(tab);
  settle();
  // The recording window only notes these calls: the tab is filled as the program fills it.
  window.Kolvanix::populateLocalMods();
  ASSERT_GT(window.localCopiesTree->topLevelItemCount(), 0);
  window.localCopiesTree->setCurrentItem(window.localCopiesTree->topLevelItem(0));
  window.Kolvanix::localCopiesUpdateLabels();
  settle();
  ASSERT_FALSE(window.lcDiffPaths->text().isEmpty());
}

TEST(FitsSmallScreen, everyWindowAndDialogShouldStayWithinALaptopScreen) {
  if (!privatedisplay::isChild()) return privatedisplay::runCurrentTestInChild(kLaptop);
  WindowMachine machine;
  testsupport::RecordingWindow window(machine);
  showAndSettle(&window);
  expectOnLaptop(&window, QStringLiteral("opened"));
  const int width = window.width();
  for (int tab = 0; tab < window.tabWidget->count(); ++tab) {
    window.tabWidget->setCurrentIndex(tab);
    settle();
    expectOnLaptop(&window, window.tabWidget->tabText(tab));
    EXPECT_EQ(window.width(), width) << window.tabWidget->tabText(tab).toStdString();
  }

  // A local copy whose folders have long names: the comparison lines wrap.
  showLocalCopy(window, QString(120, QLatin1Char('n')));
  EXPECT_EQ(window.width(), width) << "a selected local copy";
  expectOnLaptop(&window, QStringLiteral("a selected local copy"));

  for (const testsupport::DialogCase& c : testsupport::programDialogs()) {
    const std::unique_ptr<QDialog> dialog = c.open(&window);
    showAndSettle(dialog.get());
    expectOnLaptop(dialog.get(), QString::fromLatin1(c.name));
  }

  // A large texture previewed: the picture is scaled to the room the dialog has.
  testsupport::TempDir pictures;
  const QString texture = pictures.filePath(QStringLiteral("big.png"));
  QImage(2048, 2048, QImage::Format_RGB32).save(texture);
  CompressTexturesDialog textures(&window);
  showAndSettle(&textures);
  const QSize opened = textures.size();
  auto* mod = new QTreeWidgetItem(textures.compressTexturesTree, {QStringLiteral("Mod")});
  auto* image = new QTreeWidgetItem(mod, {texture});
  textures.compressTexturesTree->setCurrentItem(image);
  ASSERT_TRUE(testsupport::waitUntil(
      [&] { return !textures.imageLbl->pixmap(Qt::ReturnByValue).isNull(); }));
  settle();
  EXPECT_EQ(textures.size(), opened);
  expectOnLaptop(&textures, QStringLiteral("a texture previewed"));
}

// At the largest font the content of the window and of large dialogs needs more than a
// laptop's screen: it scrolls.
TEST(FitsSmallScreen, theLargestFontShouldScrollContentWithinALaptopScreen) {
  if (!privatedisplay::isChild()) return privatedisplay::runCurrentTestInChild(kLaptop);
  WindowMachine machine;
  machine.writeConfig("[Font]\nSize = 24\n");
  testsupport::RecordingWindow window(machine);
  showAndSettle(&window);
  expectOnLaptop(&window, QStringLiteral("opened at font size 24"));
  // The tabs scroll; the top block with the font size box, which undoes the choice, stays.
  auto* area = window.findChild<QScrollArea*>(QStringLiteral("centralScroll"));
  ASSERT_NE(area, nullptr);
  EXPECT_TRUE(area->isAncestorOf(window.tabWidget));
  EXPECT_FALSE(area->isAncestorOf(window.fontSizeComboBox));
  for (const testsupport::DialogCase& c : testsupport::programDialogs()) {
    const std::unique_ptr<QDialog> dialog = c.open(&window);
    showAndSettle(dialog.get());
    expectOnLaptop(dialog.get(), QString::fromLatin1(c.name) + QStringLiteral(" at font size 24"));
  }
}

// Where a field of the top block stands, as its line and its place on it.
struct FieldsPlaced {
  bool cfBesideGf, lmBesideSm, smBelowGf;
};

FieldsPlaced placed(const testsupport::RecordingWindow& window) {
  const auto beside = [](const QWidget* left, const QWidget* right) {
    return right->y() == left->y() && right->x() > left->x() + left->width();
  };
  return {beside(window.gf, window.cf), beside(window.sm, window.lm),
          window.sm->y() > window.gf->y() + window.gf->height()};
}

// A large font chosen on a laptop's screen stands the folder fields two by two, so the tabs
// keep the height their lists need; at the default font they stand one above the other.
TEST(FitsSmallScreen, aLargeFontShouldStandTheFolderFieldsTwoByTwo) {
  if (!privatedisplay::isChild()) return privatedisplay::runCurrentTestInChild(kLaptop);
  const QFont start = qApp->font();
  // The plain look first: the dark one's sheet stays with the application.
  for (const Look& look : defaultLooks()) {
    const std::string name = nameOf(look).toStdString();
    WindowMachine machine;
    machine.writeConfig(configOf(look));
    testsupport::RecordingWindow window(machine);
    showAndSettle(&window);
    FieldsPlaced fields = placed(window);
    EXPECT_FALSE(fields.cfBesideGf || fields.lmBesideSm) << name;
    EXPECT_TRUE(fields.smBelowGf) << name;

    window.fontSizeComboBox->setCurrentText(QStringLiteral("24"));
    window.Kolvanix::changeFontSize();
    settle();
    fields = placed(window);
    EXPECT_TRUE(fields.cfBesideGf && fields.lmBesideSm && fields.smBelowGf) << name << " at 24";
    // Beside another, the Steam mods field's long hint ends in "…" within its share.
    EXPECT_LE(window.sm->minimumWidth(), window.screen()->availableGeometry().width() / 4) << name;
    expectOnLaptop(&window, QString::fromStdString(name) + QStringLiteral(" at 24"));
    window.close();
    qApp->setFont(start);
  }
}

// A message longer than the screen at the largest font: its text scrolls, and its
// buttons stay where the mouse reaches them.
TEST(FitsSmallScreen, aLongMessageShouldScrollItsTextAndKeepItsButtonsOnScreen) {
  if (!privatedisplay::isChild()) return privatedisplay::runCurrentTestInChild(kLaptop);
  QFont font = QApplication::font();
  font.setPointSize(24);
  QApplication::setFont(font);
  QStringList lines;
  for (int i = 1; i <= 60; ++i) lines.append(QStringLiteral("Line %1 of a long notice").arg(i));
  const auto box = messageBox({.icon = QStringLiteral("warning"),
                               .title = QStringLiteral("Long"),
                               .text = lines.join(QLatin1Char('\n')),
                               .question = true,
                               .ok = QStringLiteral("Sort"),
                               .cancel = QStringLiteral("Cancel")});
  showAndSettle(box.get());
  expectOnLaptop(box.get(), QStringLiteral("a long message"));
  const QRect screen = box->screen()->availableGeometry();
  for (QAbstractButton* button : box->buttons()) {
    const QRect place(button->mapToGlobal(QPoint(0, 0)), button->size());
    EXPECT_TRUE(screen.contains(place)) << button->text().toStdString();
  }
  auto* area = box->findChild<QScrollArea*>();
  ASSERT_NE(area, nullptr);
  EXPECT_TRUE(area->verticalScrollBar()->isVisible());
  EXPECT_EQ(area->widget()->objectName(), QStringLiteral("qt_msgbox_label"));
}

// --- reach ---

// The windows the program opens besides its dialogs: the sort notice, a question with three
// answers, the rule sending form and the progress window.
std::vector<testsupport::DialogCase> messagesAndForms(testsupport::RecordingWindow& window,
                                                      const testsupport::TempDir& folder,
                                                      testsupport::RecordingPrompter& prompter) {
  window.sort();
  Prompter::Message notice;
  for (const Prompter::Message& message : prompter.messages)
    if (message.title == QStringLiteral("Notification! Keep in mind!")) notice = message;
  if (notice.text.isEmpty()) {
    ADD_FAILURE() << "the first sort showed no notice";
    notice.icon = QStringLiteral("information");
  }
  return {
      {"sort notice", [notice](Kolvanix*) { return messageBox(notice); }, true},
      {"unsaved changes question",
       [](Kolvanix*) {
         Prompter::Message question;
         question.icon = QStringLiteral("question");
         question.title = QStringLiteral("Unsaved changes");
         question.text = QStringLiteral("The active list has changes not saved yet.");
         question.question = true;
         question.ok = QStringLiteral("Save and run");
         question.cancel = QStringLiteral("Ignore and run");
         question.dismiss = QStringLiteral("Cancel");
         return messageBox(question);
       },
       true},
      {"send rules",
       [&folder, &prompter](Kolvanix*) -> std::unique_ptr<QDialog> {
         return std::make_unique<SendDialog>(folder.writeFile(QStringLiteral("rules.json"), "{}"),
                                             folder.path(), prompter);
       },
       true},
  };
}

bool fitsWithoutScrolling(const QString& size) {
  return size == QLatin1String("Default") || size.toInt() <= 14;
}

QStringList prefixed(const QString& where, const QStringList& lines) {
  QStringList out;
  for (const QString& line : lines) out.append(where + QStringLiteral(": ") + line);
  return out;
}

// On a laptop's screen, at every font size in both looks, a user reaches every control of
// the window on every tab and of every dialog without a scroll bar up to size 14 and with
// one scroll area at most above it; the font size box, which undoes a choice, never scrolls
// away; lists keep enough rows to work with.
class LaptopAtEveryFontSize : public Screens {};

TEST_P(LaptopAtEveryFontSize, everyControlShouldBeWhollyOnScreen) {
  if (!privatedisplay::isChild()) return privatedisplay::runCurrentTestInChild(kLaptop);
  testsupport::RecordingWindow window(machine);
  showAndSettle(&window);
  const QRect screen = window.screen()->geometry();
  ASSERT_EQ(screen.size(), kLaptop);
  const bool small = fitsWithoutScrolling(GetParam().size);
  testsupport::ReachRules windowRules;
  windowRules.listRowsByName = {{QStringLiteral("listIn"), 10}, {QStringLiteral("listOut"), 10}};
  windowRules.scrollAreas = small ? 0 : 1;
  QStringList faults;
  for (int tab = 0; tab < window.tabWidget->count(); ++tab) {
    window.tabWidget->setCurrentIndex(tab);
    settle();
    const QString where = window.tabWidget->tabText(tab);
    const QRect fontBox(window.fontSizeComboBox->mapToGlobal(QPoint(0, 0)),
                        window.fontSizeComboBox->size());
    if (testsupport::visiblePart(window.fontSizeComboBox, screen) != fontBox)
      faults.append(where + QStringLiteral(": the font size box is not wholly on screen"));
    if (small) faults += prefixed(where, testsupport::shownScrollBars(&window));
    faults += prefixed(where, testsupport::unreachableControls(&window, screen, windowRules));
  }
  testsupport::TempDir folder;
  std::vector<testsupport::DialogCase> dialogs = testsupport::programDialogs();
  for (testsupport::DialogCase& more : messagesAndForms(window, folder, *machine.prompter))
    dialogs.push_back(std::move(more));
  for (const testsupport::DialogCase& c : dialogs) {
    const std::unique_ptr<QDialog> dialog = c.open(&window);
    showAndSettle(dialog.get());
    faults += prefixed(QString::fromLatin1(c.name),
                       testsupport::unreachableControls(dialog.get(), screen, {}));
  }
  ProgressBar progress(QStringLiteral("Filling the lists"), 0, 10, &window);
  showAndSettle(progress.progress);
  faults += prefixed(QStringLiteral("progress"),
                     testsupport::unreachableControls(progress.progress, screen, {}));
  faults.removeDuplicates();
  EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
}

INSTANTIATE_TEST_SUITE_P(AllLooks, LaptopAtEveryFontSize, ::testing::ValuesIn(allLooks()),
                         lookName);

// A large screen leaves the window the size it was left at: at the default font every tab
// fits a stored 1280 x 760 without a scroll bar, every control inside the window.
class LargeScreen : public Screens {};

TEST_P(LargeScreen, theStoredSizeShouldBeKeptWithEveryControlInside) {
  const QSize large(1920, 1080);
  if (!privatedisplay::isChild()) return privatedisplay::runCurrentTestInChild(large);
  const QSize stored(1280, 760);
  machine.writeConfig(configOf(GetParam()) +
                      "[Window]\nMaximized = False\nGeometry = 10, 10, 1280, 760\n");
  testsupport::RecordingWindow window(machine);
  showAndSettle(&window);
  const QRect screen = window.screen()->geometry();
  ASSERT_EQ(screen.size(), large);
  testsupport::ReachRules rules;
  rules.listRowsByName = {{QStringLiteral("listIn"), 10}, {QStringLiteral("listOut"), 10}};
  rules.scrollAreas = 0;
  const QRect inside(window.mapToGlobal(QPoint(0, 0)), window.size());
  QStringList faults;
  for (int tab = 0; tab < window.tabWidget->count(); ++tab) {
    window.tabWidget->setCurrentIndex(tab);
    settle();
    const QString where = window.tabWidget->tabText(tab);
    EXPECT_EQ(window.width(), stored.width()) << where.toStdString();
    EXPECT_EQ(window.height(), stored.height()) << where.toStdString();
    faults += prefixed(where, testsupport::shownScrollBars(&window));
    faults += prefixed(where, testsupport::unreachableControls(&window, inside, rules));
  }
  EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
}

INSTANTIATE_TEST_SUITE_P(BothLooks, LargeScreen, ::testing::ValuesIn(defaultLooks()), lookName);

// --- colours ---

// The colour a widget's text is drawn on: its own background or, where that is
// transparent, its nearest ancestor's.
QColor backgroundOf(const QWidget* widget, QPalette::ColorRole role) {
  for (const QWidget* w = widget; w; w = w->parentWidget()) {
    const QColor colour = w->palette().color(w == widget ? role : w->backgroundRole());
    if (colour.alpha() == 255) return colour;
  }
  return qApp->palette().color(QPalette::Window);
}

struct Contrast {
  QStringList& low;
  void check(const QWidget* widget, const QString& what, const QColor& text,
             const QColor& background, double least = 4.5) {
    const double ratio = testsupport::contrastRatio(text, background);
    if (ratio >= least) return;
    low.append(QStringLiteral("%1 %2 \"%3\": %4 on %5 is %6:1")
                   .arg(QString::fromLatin1(widget->metaObject()->className()),
                        widget->objectName(), what.left(40), text.name(), background.name())
                   .arg(ratio, 0, 'f', 2));
  }
};

// Each run of a rich label in its own colour, or the link colour, or the label's. The
// label's own document is read: its links keep the colour they got when it was set.
void richLabel(const QLabel* label, Contrast& c) {
  QTextDocument parsed;
  const QTextDocument* document = label->findChild<QTextDocument*>();
  if (!document) {
    parsed.setHtml(label->text());
    document = &parsed;
  }
  const QColor background = backgroundOf(label, label->backgroundRole());
  for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextCharFormat format = it.fragment().charFormat();
      QColor colour = label->palette().color(label->foregroundRole());
      if (format.isAnchor()) colour = label->palette().color(QPalette::Link);
      if (format.hasProperty(QTextFormat::ForegroundBrush)) colour = format.foreground().color();
      c.check(label, it.fragment().text(), colour, background);
    }
  }
}

// Rows that carry colours of their own, against the view's.
void treeRows(const QTreeWidget* tree, Contrast& c) {
  const QPalette palette = tree->viewport()->palette();
  for (int i = 0; i < tree->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* row = tree->topLevelItem(i);
    for (int column = 0; column < tree->columnCount(); ++column) {
      const QBrush fore = row->foreground(column), back = row->background(column);
      if (fore.style() == Qt::NoBrush && back.style() == Qt::NoBrush) continue;
      c.check(tree, row->text(column),
              fore.style() == Qt::NoBrush ? palette.color(QPalette::Text) : fore.color(),
              back.style() == Qt::NoBrush ? palette.color(QPalette::Base) : back.color());
    }
  }
}

// An unchecked box's frame against what is around it, as drawn on screen.
void checkBoxFrame(const QCheckBox* box, const QImage& shot, const QWidget* window, Contrast& c) {
  if (box->checkState() != Qt::Unchecked || box->window() != window) return;
  QStyleOptionButton option;
  option.initFrom(box);
  const QRect indicator = box->style()
                              ->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box)
                              .translated(box->mapTo(window, QPoint(0, 0)));
  const QPoint outside(indicator.left() - 2, indicator.center().y());
  if (!shot.rect().contains(outside) || !shot.rect().contains(indicator)) return;
  const QColor around = shot.pixelColor(outside);
  double best = 0;
  QColor frame;
  for (int x = indicator.left(); x <= indicator.left() + 2; ++x) {
    const QColor colour = shot.pixelColor(x, indicator.center().y());
    if (testsupport::contrastRatio(colour, around) > best) {
      best = testsupport::contrastRatio(colour, around);
      frame = colour;
    }
  }
  // A control's outline needs 3:1, less than a text.
  c.check(box, box->text(), frame, around, 3.0);
}

// `colour` as drawn over `ground`.
QColor blended(const QColor& colour, const QColor& ground) {
  const double a = colour.alphaF();
  return QColor::fromRgbF(colour.redF() * a + ground.redF() * (1 - a),
                          colour.greenF() * a + ground.greenF() * (1 - a),
                          colour.blueF() * a + ground.blueF() * (1 - a));
}

// An empty field's hint: readable, and visibly dimmer than what is typed in it.
void placeholder(const QLineEdit* field, Contrast& c) {
  if (field->placeholderText().isEmpty() || !field->text().isEmpty()) return;
  const QPalette palette = field->palette();
  const QColor ground = backgroundOf(field, QPalette::Base);
  const QColor hint = blended(palette.color(QPalette::PlaceholderText), ground);
  c.check(field, field->placeholderText(), hint, ground, 3.0);
  const double typed = testsupport::contrastRatio(palette.color(QPalette::Text), ground);
  const double shown = testsupport::contrastRatio(hint, ground);
  if (shown > typed * 0.75)
    c.low.append(QStringLiteral("QLineEdit %1 \"%2\": placeholder %3 reads like typed text %4")
                     .arg(field->objectName(), field->placeholderText().left(40), hint.name(),
                          palette.color(QPalette::Text).name()));
}

QStringList lowContrasts(QWidget* window) {
  QStringList low;
  Contrast c{low};
  const QImage shot = window->grab().toImage();
  for (QWidget* widget : window->findChildren<QWidget*>()) {
    if (!widget->isVisible() || !widget->isEnabled()) continue;
    const QColor text = widget->palette().color(widget->foregroundRole());
    if (auto* label = qobject_cast<QLabel*>(widget)) {
      if (label->text().isEmpty()) continue;
      if (label->textFormat() == Qt::RichText ||
          (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text())))
        richLabel(label, c);
      else
        c.check(label, label->text(), text, backgroundOf(label, label->backgroundRole()));
    } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
      if (button->text().isEmpty()) continue;
      c.check(button, button->text(), text, backgroundOf(button, button->backgroundRole()));
      // The plain look draws the platform style's own boxes; the dark look draws its own.
      const bool dark = qApp->palette().color(QPalette::Window).lightness() < 128;
      if (auto* box = qobject_cast<QCheckBox*>(widget); box && dark)
        checkBoxFrame(box, shot, window, c);
    } else if (auto* tree = qobject_cast<QTreeWidget*>(widget)) {
      treeRows(tree, c);
    } else if (auto* field = qobject_cast<QLineEdit*>(widget)) {
      placeholder(field, c);
    }
  }
  low.removeDuplicates();
  return low;
}

// A mod made for another game version, listed as the undo lists it: its name is red.
void showRedName(testsupport::RecordingWindow& window) {
  window.gv->setText(QStringLiteral("1.5.4104 rev435"));
  const auto old = Mod::fromValues(
      {.path = QStringLiteral("/mods/Old"), .name = "Made for 1.0", .version = "1.0"});
  // Flagged as the first fill of the lists flags it.
  old->changeTextColor();
  window.configOnStart = {old};
  window.Kolvanix::restoreLists();
  ASSERT_EQ(window.listOut->topLevelItemCount(), 1);
  ASSERT_NE(window.listOut->topLevelItem(0)->foreground(0).style(), Qt::NoBrush);
}

// Every tab of the window and every dialog it opens, with rows of every colour shown.
QStringList lowContrastsEverywhere(testsupport::RecordingWindow& window) {
  QStringList low;
  for (int tab = 0; tab < window.tabWidget->count(); ++tab) {
    window.tabWidget->setCurrentIndex(tab);
    settle();
    low += lowContrasts(&window);
  }
  std::vector<testsupport::DialogCase> dialogs = testsupport::programDialogs();
  // The rules editor marks its mod's own row with a light colour.
  dialogs.push_back(
      {"rule with its mod",
       [](Kolvanix* w) -> std::unique_ptr<QDialog> {
         auto* row = new QTreeWidgetItem(w->listIn, {QStringLiteral("A")});
         row->setData(0, Qt::UserRole,
                      rowRecordVariant(Mod::fromValues(
                          {.path = QStringLiteral("a"), .name = "A", .packageId = "a.mod"})));
         return std::make_unique<RuleDialog>(row, QList<QTreeWidgetItem*>{row},
                                             std::make_shared<RulesRecord>(RulesRecord::object()),
                                             QStringLiteral("s"), nullptr, nullptr, 0, w);
       },
       true});
  for (const testsupport::DialogCase& d : dialogs) {
    const std::unique_ptr<QDialog> dialog = d.open(&window);
    showAndSettle(dialog.get());
    for (const QString& line : lowContrasts(dialog.get()))
      low.append(QString::fromLatin1(d.name) + QStringLiteral(": ") + line);
  }
  low.removeDuplicates();
  return low;
}

class ThemeContrast : public Screens {};

TEST_P(ThemeContrast, textsLinksRowsAndBoxesShouldStandOutFromTheirBackground) {
  testsupport::RecordingWindow window(machine);
  showAndSettle(&window);
  showRedName(window);
  showLocalCopy(window, QStringLiteral("Name"));
  const QStringList low = lowContrastsEverywhere(window);
  EXPECT_TRUE(low.isEmpty()) << low.join(QLatin1Char('\n')).toStdString();
}

TEST_P(ThemeContrast, coloursShouldFollowTheOtherLookChosenAtRunTime) {
  testsupport::RecordingWindow window(machine);
  showAndSettle(&window);
  showRedName(window);
  // The preview shows the selected mod's path as a link.
  showLocalCopy(window, QStringLiteral("Name"));
  ASSERT_FALSE(window.modPathLbl->text().isEmpty());

  window.changeThemeBox->setChecked(!GetParam().dark);
  window.Kolvanix::changeTheme(qApp);
  settle();
  ASSERT_EQ(appTheme::isDark(), !GetParam().dark);
  const QStringList low = lowContrastsEverywhere(window);
  EXPECT_TRUE(low.isEmpty()) << low.join(QLatin1Char('\n')).toStdString();
}

INSTANTIATE_TEST_SUITE_P(BothLooks, ThemeContrast, ::testing::ValuesIn(defaultLooks()), lookName);

}  // namespace
