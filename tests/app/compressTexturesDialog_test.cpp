/*
 * Drives the texture conversion dialog as a player would, with clicks, key presses and row
 * selections, and checks what it shows and what it leaves on disk. A shared fixture builds a
 * recording main window and a temporary folder of mods, and opens the dialog, which scans the mods
 * while it is being made. Conversions run in separate worker processes, with fake compressors in
 * place of the real ones, so those tests wait for the dialog's message before they look at files.
 * Mods, fake tools and model files must be in place before the dialog opens, except in tests about
 * their absence.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QScreen>
#include <QTabWidget>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolTip>
#include <QTreeWidget>

#include <cstdlib>
#include <memory>

#include "app/progressBar.h"
#include "app/webAddresses.h"
#include "child_programs.h"
#include "dialogs/compressTexturesDialog.h"
#include "platform/executables.h"
#include "platform/textureTools.h"
#include "rmods/mod.h"
#include "setup/modsManager.h"
#include "support/fake_texture_tools.h"
#include "support/image_files.h"
#include "support/item_clicks.h"
#include "support/kolvanix_window.h"
#include "support/pass_through_model.h"
#include "support/pipe_wait.h"
#include "support/progress_watch.h"
#include "support/qt_wait.h"
#include "support/temp_dir.h"
#include "ui_compressTexturesDialog.h"
#include "ui_design.h"
#include "utils/images/image.h"
#include "utils/images/utils_textures.h"
#include "utils/qt_utils.h"
#include "waifu2x/waifu2x.h"

using image::Image;
using image::Pixel;
using testsupport::FakeTextureTools;
using testsupport::ProgressWatch;
using testsupport::RecordingWindow;
using testsupport::TempDir;
using testsupport::visibleProgressWindow;
using testsupport::waitUntil;
using testsupport::WindowMachine;

namespace {

// Gives a flat RGB picture in which each sample is 120. The shipped upscaler's test relies on that
// value: it accepts 118 to 122 after doubling.
QByteArray pngBytes(int width, int height) {
  testsupport::PngPicture picture;
  picture.colour = testsupport::PngColour::Rgb;
  picture.width = width;
  picture.height = height;
  picture.samples = testsupport::flatSamples(width, height, 3, 120);
  return testsupport::encodePng(picture);
}

// Reads the rows in the order the tree holds them, so a comparison with this list also checks the
// sorting.
QStringList topNames(const QTreeWidget* tree) {
  QStringList out;
  for (int i = 0; i < tree->topLevelItemCount(); ++i) out.append(tree->topLevelItem(i)->text(0));
  return out;
}

// Hidden rows are read too. The filter tests need that, as they check what happens to mods the
// player can't see.
QStringList checkedNames(const QTreeWidget* tree) {
  QStringList out;
  for (int i = 0; i < tree->topLevelItemCount(); ++i)
    if (tree->topLevelItem(i)->checkState(0) == Qt::Checked)
      out.append(tree->topLevelItem(i)->text(0));
  // Sorted by name, so callers can compare without knowing the tree's descending order.
  out.sort();
  return out;
}

// Asks the proc file system: no stat file means the process has ended. In that file the state
// letter follows the program name in brackets, so ") Z " finds a zombie, which has ended as well.
bool processGone(qint64 pid) {
  QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
  // A zombie waits only for its reaping.
  return !stat.open(QIODevice::ReadOnly) || stat.readAll().contains(") Z ");
}

// Common ground for the dialog's tests: a main window emptied of its start-up data, a temporary
// folder for mods and program files, and helpers to fill both. The window's mod lists and its
// active list are what the dialog gets to work on, so tests call addMod before open.
class TextureFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    // The window's start-up threads are waited for first, then the events they queued are
    // delivered, and only then are the lists cleared. In another order a late result could put
    // mods or messages back into a running test. A thread that was never made is skipped.
    for (const auto* worker : {&window.gameVersionThread, &window.thread2})
      if (*worker) (*worker)->wait();
    QCoreApplication::processEvents();
    window.rimworld->mods.clear();
    window.rimworld->config.clear();
    window.listOut->clear();
    machine.prompter->messages.clear();
    // Relative paths now resolve inside the temporary folder. The tests with fake compressors put
    // them in "compressors" below this one.
    QDir::setCurrent(dir.makeDir("program folder"));
  }
  void TearDown() override {
    // The members are destroyed after TearDown, so the process has left the temporary folder by
    // the time it goes. The walk hook outlives a test object and would otherwise fire in the next
    // test.
    QDir::setCurrent(before);
    utils::setTextureWalkHookForTests({});
  }

  // A mod with images (paths inside its folder, each a `size` square PNG) and other files.
  std::shared_ptr<Mod> addMod(const QString& folder, const QString& name, const QStringList& images,
                              bool active = false, int size = 4) {
    const QString path = QDir::toNativeSeparators(dir.makeDir("Mods/" + folder));
    for (const QString& image : images)
      dir.writeFile("Mods/" + folder + "/" + image, pngBytes(size, size));
    // A mod goes into just one of the two lists: the window's config when active, its mods
    // otherwise.
    auto mod = Mod::fromValues({.path = path, .name = name});
    (active ? window.rimworld->config : window.rimworld->mods).push_back(mod);
    // An active mod also needs a row in the main window's active list, with its record under
    // UserRole, as the dialog's "select active" tests depend on these rows. Rows are appended, so
    // in TextureSelection Alpha is row 0 and Gamma row 1.
    if (active) {
      auto* row = new QTreeWidgetItem(QStringList{name});
      row->setData(0, Qt::UserRole, rowRecordVariant(mod));
      window.listOut->addTopLevelItem(row);
    }
    return mod;
  }

  QString modFile(const QString& relative) const {
    return QDir::toNativeSeparators(dir.filePath("Mods/" + relative));
  }

  // Uses show instead of a modal exec, so control returns to the test. The scan belongs to
  // opening: callers read the finished tree straight after this returns.
  std::unique_ptr<CompressTexturesDialog> open() {
    auto dialog = std::make_unique<CompressTexturesDialog>(&window);
    dialog->show();
    return dialog;
  }

  // Finds the nth row of that name, counted from 0, or null. The counter drops only on a matching
  // name: with nth = 1 the first match compares 1 with 0 and leaves 0, so the second match is
  // returned.
  static QTreeWidgetItem* row(CompressTexturesDialog& dialog, const QString& name, int nth = 0) {
    for (QTreeWidgetItem* item : getQTreeItems({dialog.compressTexturesTree}))
      if (item->text(0) == name && nth-- == 0) return item;
    return nullptr;
  }

  // Clicks the real check box instead of setting the state, so the click path is covered. The item
  // must be top-level, and its index is looked up at the time of the click because sorting decides
  // the row.
  static void check(CompressTexturesDialog& dialog, QTreeWidgetItem* item) {
    testsupport::clickCheckBox(dialog.compressTexturesTree,
                               dialog.compressTexturesTree->model()->index(
                                   dialog.compressTexturesTree->indexOfTopLevelItem(item), 0));
  }

  // Flattens each recorded message to "icon | title | text", so one string comparison covers all
  // three parts.
  QStringList messages() const {
    QStringList out;
    for (const auto& m : machine.prompter->messages)
      out.append(m.icon + " | " + m.title + " | " + m.text);
    return out;
  }

  // Counts the messages since the list was last cleared, not since the call. A test that waits for
  // a second run must clear the list first, or the old message ends the wait at once.
  bool waitForMessages(int count, int timeoutMs = 60000) const {
    return waitUntil([&] { return int(machine.prompter->messages.size()) >= count; }, timeoutMs);
  }

  // The pool's workers are the built program, not this test program.
  struct TextureWindow : RecordingWindow {
    using RecordingWindow::RecordingWindow;
    QString childProgram() const override {
      return program.isEmpty() ? testsupport::builtProgram("Kolvanix") : program;
    }
    QString program;  // a copy of the built program, when a test gives one
  };

  // Read when the fixture is constructed, before SetUp changes the current folder, so TearDown can
  // go back to it.
  const QString before = QDir::currentPath();
  // Declared before the window, which is constructed with it and so must be destroyed first.
  WindowMachine machine;
  TextureWindow window{machine};
  TempDir dir;
};

// ---- Layout ----

TEST(TextureDialogLayout, startingState) {
  // A plain QDialog carries the form, so these values come from the form alone, with no mod scan
  // or dialog code changing them.
  QDialog dialog;
  Ui_compressTexturesDialog ui;
  ui.setupUi(&dialog);
  EXPECT_EQ(dialog.objectName(), "compressTexturesDialog");
  EXPECT_EQ(dialog.windowTitle(), "Textures conversion dialog");
  EXPECT_EQ(dialog.size(), QSize(1200, 670));
  EXPECT_EQ(ui.tabWidget->currentWidget(), ui.bc7);
  EXPECT_EQ(ui.tabWidget->indexOf(ui.bc7), 0);
  EXPECT_EQ(ui.tabWidget->indexOf(ui.tab), 1);
  EXPECT_EQ(ui.tabWidget->tabText(0), "BC7enc Compressor (CPU, high quality)");
  EXPECT_EQ(ui.tabWidget->tabText(1), "BC7 Texconv Compressor (GPU, high quality)");

  const auto entries = [](const QComboBox* combo) {
    QStringList out;
    for (int i = 0; i < combo->count(); ++i) out.append(combo->itemText(i));
    return out;
  };
  EXPECT_EQ(ui.bc7QualityCombo->currentText(), "6");
  EXPECT_EQ(entries(ui.bc7QualityCombo), QStringList({"6", "5", "4", "3", "2", "1", "0"}));
  EXPECT_FALSE(ui.bc7QualityCombo->isEditable());
  // The default stands first in the list, and the other sizes follow in ascending order. The box
  // is editable, so a player can type a size the list lacks; other tests use that.
  EXPECT_EQ(ui.upscaleLowerThanCombo->currentText(), "256");
  EXPECT_EQ(entries(ui.upscaleLowerThanCombo),
            QStringList({"256", "64", "128", "512", "1024", "2048"}));
  EXPECT_TRUE(ui.upscaleLowerThanCombo->isEditable());
  EXPECT_TRUE(ui.newOnlyBox->isChecked());
  EXPECT_EQ(ui.newOnlyBox->text(), "Convert new textures only");
  EXPECT_FALSE(ui.upscaleCheckBox->isChecked());

  EXPECT_EQ(ui.compressTexturesTree->columnCount(), 1);
  EXPECT_EQ(ui.compressTexturesTree->headerItem()->text(0), "Mod");
  EXPECT_EQ(ui.compressTexturesTree->topLevelItemCount(), 0);
  EXPECT_TRUE(ui.compressTexturesTree->isSortingEnabled());
  EXPECT_EQ(ui.compressTexturesTree->header()->sortIndicatorSection(), 0);
  EXPECT_EQ(ui.compressTexturesTree->header()->sortIndicatorOrder(), Qt::DescendingOrder);
  EXPECT_TRUE(ui.filterTree->text().isEmpty());
  EXPECT_EQ(ui.filterTree->placeholderText(), "Filter mods by name");
  EXPECT_TRUE(ui.imageLbl->text().isEmpty());
  EXPECT_EQ(ui.imageW->text(), "Width:");
  EXPECT_EQ(ui.imageH->text(), "Height:");
  EXPECT_EQ(ui.compressBttn->text(), "Convert textures");
  EXPECT_EQ(ui.deleteDdsBttn->text(), "Delete DDS textures");

  // The links come from the table of addresses; the converter's credit has none.
  EXPECT_TRUE(ui.label_6->openExternalLinks());
  EXPECT_TRUE(ui.label_4->openExternalLinks());
  // A copy, because replace changes the string in place. The label holds rich text, where an
  // ampersand inside a link must be written in its escaped form, so the expected address is
  // escaped the same way.
  QString dds = webAddresses::ddsTextureMods;
  EXPECT_TRUE(ui.label_6->text().contains("href=\"" + dds.replace("&", "&amp;") + "\""));
  EXPECT_TRUE(ui.label_4->text().contains("href=\"" + webAddresses::bc7encSource + "\""));
  EXPECT_FALSE(ui.label_9->text().contains("<a "));
}

// Points the upscaler's folder at the temporary program folder, so a test decides whether the
// model file exists. The setting holds for this process only and does not reach the workers, which
// are separate programs.
class TextureUpscaleOption : public TextureFixture {
 protected:
  void SetUp() override {
    TextureFixture::SetUp();
    waifu2x::setThisDirForTests(dir.filePath("program folder/waifu2x"));
  }
  void TearDown() override {
    waifu2x::setThisDirForTests({});
    TextureFixture::TearDown();
  }
  // Only the expected path. Nothing is there until a test writes the pass-through model.
  QString model() const { return testsupport::scaleModelPath(dir.filePath("program folder")); }
};

// The option depends on the model file. The first dialog is gone before the file is written, and a
// second one is opened to see the change, so nothing here asks an open dialog to notice a new
// file.
TEST_F(TextureUpscaleOption, availableOnlyWithTheModelFile) {
  {
    auto dialog = open();
    EXPECT_EQ(dialog->windowTitle(), "Textures conversion dialog");
    // The casts give both widgets one type, which the braced list needs for the loop.
    for (QWidget* widget : {static_cast<QWidget*>(dialog->upscaleCheckBox),
                            static_cast<QWidget*>(dialog->upscaleLowerThanCombo)}) {
      EXPECT_FALSE(widget->isEnabled());
      EXPECT_EQ(widget->toolTip(),
                "Needs the upscaler's model file: " + QDir::toNativeSeparators(model()));
    }
  }
  testsupport::writePassThroughScaleModel(model());
  auto dialog = open();
  EXPECT_TRUE(dialog->upscaleCheckBox->isEnabled());
  EXPECT_TRUE(dialog->upscaleLowerThanCombo->isEnabled());
  EXPECT_EQ(dialog->upscaleCheckBox->toolTip(), "");
}

// The size is read when the button is pressed, and a bad one stops the run before any thread is
// made. The message is therefore expected right after the click, without waiting.
TEST_F(TextureUpscaleOption, aThresholdThatIsNoWholeNumberIsRefused) {
  FakeTextureTools tools{dir.filePath("program folder/compressors")};
  testsupport::writePassThroughScaleModel(model());
  addMod("A", "Alpha", {"Textures/a.png"});
  auto dialog = open();
  check(*dialog, row(*dialog, "Alpha"));
  // The point lies near the left edge, on the box itself. By default the click goes to the
  // widget's centre, which can miss the box and its text when the widget is wide.
  QTest::mouseClick(dialog->upscaleCheckBox, Qt::LeftButton, {}, QPoint(4, 4));
  ASSERT_TRUE(dialog->upscaleCheckBox->isChecked());
  dialog->upscaleLowerThanCombo->setEditText("12.5");
  QTest::mouseClick(dialog->compressBttn, Qt::LeftButton);
  ASSERT_EQ(messages().size(), 1);
  EXPECT_EQ(machine.prompter->messages.front().icon, "critical");
  EXPECT_EQ(messages().first(),
            "critical | Textures conversion | Upscale size \"12.5\" is not a whole number.");
  EXPECT_EQ(dialog->conversionThread, nullptr);
  EXPECT_FALSE(QFile::exists(dir.filePath("Mods/A/Textures/a.dds")));
}

// With the threshold at 64, small (16 x 12) becomes 32 x 24, and wide (80 x 40) becomes 160 x 80,
// so one side below the threshold is enough. Large (64 x 64) stays, so a side equal to it does not
// count as lower. The icon (8 x 8) lies in a UI folder and is not enlarged despite its size. The
// photo is turned into a PNG first and then doubled to 20 x 20.
TEST_F(TextureUpscaleOption, smallTexturesAreEncodedFromACopyTwiceTheirSizeMadeByTheWorkers) {
  // The workers are a copy of the built program, which finds the model beside itself.
  const QString programFolder = dir.filePath("program folder");
  // The fixture's folder override lives in this process and can't help a worker. Copying the
  // program next to the test's model lets the workers find that model instead of the one shipped
  // with the build.
  window.program = programFolder + "/" + platform::executableName("Kolvanix");
  ASSERT_TRUE(QFile::copy(testsupport::builtProgram("Kolvanix"), window.program));
  QFile(window.program).setPermissions(QFile(window.program).permissions() | QFileDevice::ExeUser);
  testsupport::writePassThroughScaleModel(model());
  FakeTextureTools tools{programFolder + "/compressors"};

  // Opaque on the left half, fully transparent on the right.
  Image small = Image::filled("RGBA", 16, 12, Pixel{{200, 100, 50, 255}, 4});
  for (int y = 0; y < 12; ++y)
    for (int x = 8; x < 16; ++x) small.putpixel(x, y, Pixel{{0, 0, 0, 0}, 4});
  // The mod starts without images because those below differ in size, alpha and format, which
  // addMod can't vary. They still have to be written before the dialog opens and scans.
  addMod("A", "Alpha", {});
  dir.writeFile("Mods/A/Textures/small.png", small.toPng());
  dir.writeFile("Mods/A/Textures/wide.png", pngBytes(80, 40));
  dir.writeFile("Mods/A/Textures/large.png", pngBytes(64, 64));
  dir.writeFile("Mods/A/Textures/UI/icon.png", pngBytes(8, 8));
  dir.writeFile("Mods/A/Textures/photo.jpg",
                testsupport::encodeJpeg(10, 10, 3, testsupport::flatSamples(10, 10, 3, 90)));

  auto dialog = open();
  check(*dialog, row(*dialog, "Alpha"));
  QTest::mouseClick(dialog->upscaleCheckBox, Qt::LeftButton, {}, QPoint(4, 4));
  ASSERT_TRUE(dialog->upscaleCheckBox->isChecked());
  dialog->upscaleLowerThanCombo->setEditText("64");
  testing::internal::CaptureStderr();  // the workers share it
  QTest::mouseClick(dialog->compressBttn, Qt::LeftButton);
  const bool finished = waitForMessages(1, 120000);
  // Taken before the assertion, so that a timeout does not leave standard error captured for later
  // tests.
  const QString printed = QString::fromStdString(testing::internal::GetCapturedStderr());
  ASSERT_TRUE(finished);
  // Standard output carries the workers' results; their progress goes to standard error
  // (the lines of workers running side by side may cross).
  EXPECT_TRUE(printed.contains("Splitting alpha channel... ")) << printed.toStdString();
  for (const char* copy : {"small_kolvanix_upscaled.png", "wide_kolvanix_upscaled.png",
                           "photo_kolvanix_converted_kolvanix_upscaled.png"})
    EXPECT_TRUE(printed.contains("Saved as '" + modFile("A/Textures/") + copy + "'\n"))
        << printed.toStdString();
  EXPECT_TRUE(messages().first().contains("converted: 5 out of 5."))
      << messages().first().toStdString();
  // The message can come while the run still counts as active, so its end is awaited separately.
  EXPECT_TRUE(waitUntil([&] { return !dialog->conversionRunning(); }));

  struct Given {
    const char* image;
    int width, height;
  };
  for (const Given& given :
       {Given{"small_kolvanix_upscaled.png", 32, 24}, Given{"wide_kolvanix_upscaled.png", 160, 80},
        Given{"photo_kolvanix_converted_kolvanix_upscaled.png", 20, 20}, Given{"large.png", 64, 64},
        Given{"icon.png", 8, 8}}) {
    SCOPED_TRACE(given.image);
    // Looks at what the compressor was handed, not at its output. The names tell the two cases
    // apart: enlarged pictures arrive as a copy with a suffix, the others under their own name.
    const QString copy = tools.givenImage("bc7enc", given.image);
    ASSERT_FALSE(copy.isEmpty());
    const Image encoded = Image::open(copy);
    EXPECT_EQ(encoded.width(), given.width);
    EXPECT_EQ(encoded.height(), given.height);
  }
  for (const char* dds : {"small", "wide", "large", "UI/icon", "photo"})
    EXPECT_TRUE(QFileInfo::exists(modFile("A/Textures/" + QString(dds) + ".dds"))) << dds;
  // The intermediate copies are made inside the mod's folder and must be gone after the run, or
  // the next scan would list them as textures. The DDS files checked above are named after the
  // source image, not after the copy.
  QStringList left;
  for (QDirIterator it(modFile("A"), QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
    if (const QString file = it.next(); file.contains("_kolvanix_")) left << file;
  EXPECT_TRUE(left.isEmpty()) << left.join(", ").toStdString();

  // The copy's alpha follows the source's, away from the edge the network blends.
  const Image doubled = Image::open(tools.givenImage("bc7enc", "small_kolvanix_upscaled.png"));
  EXPECT_EQ(doubled.mode(), "RGBA");
  // The source turns transparent at x = 8, so the doubled edge lies at x = 16 and columns 14 to 18
  // are left out. Halving leads back to the source: x = 13 reads source column 6 with alpha 255, x
  // = 19 reads column 9 with alpha 0.
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 32; ++x)
      if (std::abs(x - 16) > 2) {
        ASSERT_EQ(doubled.getpixel(x, y)[3], small.getpixel(x / 2, y / 2)[3]) << x << ", " << y;
      }
  // This point maps to (2, 6) in the source, well inside the opaque half, so the colour must come
  // through unchanged.
  EXPECT_EQ(doubled.getpixel(4, 12), Pixel({{200, 100, 50, 255}, 4}));
}

// Out of the box: the model that ships beside the built program turns the option on, and
// the built program's workers double a small texture with it.
class ShippedUpscaler : public TextureFixture {};

// No folder override and no program copy here, so both the dialog and the workers use the model
// that ships with the build. The threshold stays at the form's default of 256; the 20 x 20 picture
// is below it and becomes 40 x 40.
TEST_F(ShippedUpscaler, turnsTheOptionOnAndTheWorkersDoubleSmallTexturesWithIt) {
  FakeTextureTools tools{dir.filePath("program folder/compressors")};
  addMod("A", "Alpha", {"Textures/small.png"}, false, 20);
  auto dialog = open();
  EXPECT_TRUE(dialog->upscaleCheckBox->isEnabled());
  EXPECT_TRUE(dialog->upscaleLowerThanCombo->isEnabled());
  EXPECT_EQ(dialog->upscaleCheckBox->toolTip(), "");
  check(*dialog, row(*dialog, "Alpha"));
  QTest::mouseClick(dialog->upscaleCheckBox, Qt::LeftButton, {}, QPoint(4, 4));
  ASSERT_TRUE(dialog->upscaleCheckBox->isChecked());
  testing::internal::CaptureStderr();  // the workers' progress
  QTest::mouseClick(dialog->compressBttn, Qt::LeftButton);
  const bool finished = waitForMessages(1, 120000);
  // The text is not needed, but the call ends the capture, and it has to do so before the
  // assertion can leave the test.
  testing::internal::GetCapturedStderr();
  ASSERT_TRUE(finished);
  EXPECT_TRUE(messages().first().contains("converted: 1 out of 1."))
      << messages().first().toStdString();
  EXPECT_TRUE(waitUntil([&] { return !dialog->conversionRunning(); }));
  const QString copy = tools.givenImage("bc7enc", "small_kolvanix_upscaled.png");
  ASSERT_FALSE(copy.isEmpty());
  const Image doubled = Image::open(copy);
  EXPECT_EQ(doubled.width(), 40);
  EXPECT_EQ(doubled.height(), 40);
  // A flat texture stays flat through the real model, up to its rounding.
  for (int band = 0; band < 3; ++band) {
    // Gives the lowest and highest sample of one colour band. The input was 120 throughout, so
    // both must stay within 2 of it.
    const auto [low, high] = doubled.getextrema()[size_t(band)];
    EXPECT_GE(low, 118) << band;
    EXPECT_LE(high, 122) << band;
  }
}

// The option as the player sees it, without the model file (its tool tip shown) and with it.
TEST_F(TextureUpscaleOption, screenshots) {
  // Runs only when the environment variable names a folder for the pictures.
  if (qEnvironmentVariableIsEmpty("KOLVANIX_SCREENSHOTS"))
    GTEST_SKIP() << "screenshots not asked for";
  addMod("A", "Alpha", {"Textures/a.png", "Textures/b.png"});
  addMod("B", "Beta", {"Textures/c.png"});
  for (const char* name : {"upscale_option_disabled.png", "upscale_option_enabled.png"}) {
    const bool disabled = QString(name).contains("disabled");
    // The disabled case has to come first: once written, the model file stays for the rest of the
    // test.
    if (!disabled) testsupport::writePassThroughScaleModel(model());
    auto dialog = open();
    dialog->move(0, 0);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    QWidget* option = dialog->upscaleCheckBox;
    // Shown by hand, since no mouse rests on the option here.
    if (disabled) QToolTip::showText(option->mapToGlobal(QPoint(8, 8)), option->toolTip(), option);
    QTest::qWait(600);
    const QRect area = dialog->frameGeometry();
    // Grabs the screen instead of the dialog, because a tool tip is a window of its own and would
    // be absent from a grab of the widget. The dialog was moved to the corner, so an area of its
    // frame size starting at 0, 0 covers it.
    EXPECT_TRUE(QGuiApplication::primaryScreen()
                    ->grabWindow(0, 0, 0, area.width(), area.height())
                    .save(qEnvironmentVariable("KOLVANIX_SCREENSHOTS") + "/" + name));
  }
}

// ---- The texture tree ----

class TextureTree : public TextureFixture {};

// Bare has a picture, but outside a Textures folder, so it gets no row. Gamma's Textures folder
// inside "1.4" counts as well. The image rows follow the same descending order as the mods: b
// before a.
TEST_F(TextureTree, modsWithImagesStartUncheckedWithTheirFolderAndImages) {
  const auto a = addMod("A", "Alpha", {"Textures/b.png", "Textures/a.png"});
  addMod("B", "Bare", {"About/preview.png"});
  const auto c = addMod("C", "Gamma", {"1.4/Textures/c.png"}, true);
  auto dialog = open();
  QTreeWidget* tree = dialog->compressTexturesTree;
  // Column 0, descending, from the start.
  EXPECT_EQ(topNames(tree), QStringList({"Gamma", "Alpha"}));
  EXPECT_EQ(tree->header()->sortIndicatorOrder(), Qt::DescendingOrder);
  QTreeWidgetItem* alpha = row(*dialog, "Alpha");
  ASSERT_NE(alpha, nullptr);
  EXPECT_EQ(alpha->checkState(0), Qt::Unchecked);
  EXPECT_EQ(alpha->data(0, Qt::UserRole).toString(), a->path);
  ASSERT_EQ(alpha->childCount(), 2);
  EXPECT_EQ(alpha->child(0)->text(0), modFile("A/Textures/b.png"));
  EXPECT_EQ(alpha->child(1)->text(0), modFile("A/Textures/a.png"));
  // An invalid value means no check box at all, unlike Unchecked, which would draw an empty one.
  // Only whole mods can be chosen.
  EXPECT_FALSE(alpha->child(0)->data(0, Qt::CheckStateRole).isValid());
  EXPECT_EQ(row(*dialog, "Gamma")->data(0, Qt::UserRole).toString(), c->path);
  EXPECT_EQ(visibleProgressWindow(), nullptr);
}

// A mod without images still takes a step, so three mods give the values 1 to 3. The last step
// keeps the text of the one before, which is why "Second" is expected twice. Long names are cut to
// 30 characters followed by three dots.
TEST_F(TextureTree, progressNamesEachModButTheLast) {
  addMod("A", "A mod whose name runs well beyond thirty letters", {"Textures/a.png"});
  addMod("B", "Second", {});
  addMod("C", "Third", {"Textures/c.png"});
  // Must exist before the dialog opens, since the scan runs during opening and its steps would
  // otherwise be missed.
  ProgressWatch watch;
  auto dialog = open();
  const QString base = "Checking mod folders...\n";
  std::vector<std::pair<int, QString>> expected = {
      {1, base + "A mod whose name runs well bey..."}, {2, base + "Second"}, {3, base + "Second"}};
  std::vector<std::pair<int, QString>> steps;  // the resets at the end left out
  for (const auto& step : watch.seen)
    if (step.first > 0) steps.push_back(step);
  EXPECT_EQ(steps, expected);
  EXPECT_EQ(visibleProgressWindow(), nullptr);
  EXPECT_EQ(topNames(dialog->compressTexturesTree),
            QStringList({"Third", "A mod whose name runs well beyond thirty letters"}));
}

// The hook rejects the progress window while the fifth mod's folder is being walked. That mod
// still gets its row, so a cancel takes effect between mods, and Mod 6 and Mod 7 are never added.
TEST_F(TextureTree, aCancelDuringTheFifthModKeepsWhatWasScanned) {
  for (int i = 1; i <= 7; ++i)
    addMod(QString("M%1").arg(i), QString("Mod %1").arg(i), {"Textures/a.png"});
  utils::setTextureWalkHookForTests([](const QString& folder) {
    if (QDir::fromNativeSeparators(folder).endsWith("M5/Textures")) {
      if (auto* progress = visibleProgressWindow()) progress->reject();
    }
  });
  auto dialog = open();
  EXPECT_EQ(topNames(dialog->compressTexturesTree),
            QStringList({"Mod 5", "Mod 4", "Mod 3", "Mod 2", "Mod 1"}));
  EXPECT_EQ(visibleProgressWindow(), nullptr);
  EXPECT_TRUE(messages().isEmpty());
}

TEST_F(TextureTree, noModsGiveAnEmptyTreeAndNoProgressLeft) {
  auto dialog = open();
  EXPECT_EQ(dialog->compressTexturesTree->topLevelItemCount(), 0);
  EXPECT_EQ(visibleProgressWindow(), nullptr);
  EXPECT_TRUE(messages().isEmpty());
}

TEST_F(TextureTree, theWindowsButtonOpensTheDialog) {
  addMod("A", "Alpha", {"Textures/a.png"});
  // Drops the calls recorded so far, so the entry found below can only come from this click.
  window.calls.clear();
  QTest::mouseClick(window.compressTexturesBttn, Qt::LeftButton);
  EXPECT_TRUE(window.calls.contains("execDialog CompressTexturesDialog fresh window"))
      << window.calls.join(", ").toStdString();
}

// ---- Selection, filter and preview ----

class TextureSelection : public TextureFixture {
 protected:
  // Two active and two inactive mods, all four with an "a" in their names. The selection and
  // filter tests depend on these names and on the order in which the active ones are added.
  void SetUp() override {
    TextureFixture::SetUp();
    addMod("A", "Alpha", {"Textures/a.png"}, true);
    addMod("B", "Beta", {"Textures/b.png"});
    addMod("C", "Gamma", {"Textures/c.png"}, true);
    addMod("D", "Delta", {"Textures/d.png"});
  }
};

// One button does both: with every mod checked it unchecks, otherwise it checks.
TEST_F(TextureSelection, selectAllChecksThenUnchecks) {
  auto dialog = open();
  QTest::mouseClick(dialog->selectAllBttn, Qt::LeftButton);
  EXPECT_EQ(checkedNames(dialog->compressTexturesTree),
            QStringList({"Alpha", "Beta", "Delta", "Gamma"}));
  QTest::mouseClick(dialog->selectAllBttn, Qt::LeftButton);
  EXPECT_TRUE(checkedNames(dialog->compressTexturesTree).isEmpty());
}

// Hidden mods count when the button chooses between checking and unchecking, but it changes only
// visible ones. First Alpha and Gamma are unchecked and hidden, so it chooses to check, and Beta
// and Delta stay checked. Then all four are checked, so it unchecks, and the hidden Alpha and
// Gamma keep their marks.
TEST_F(TextureSelection, selectAllLeavesHiddenModsAsTheyAre) {
  auto dialog = open();
  QTreeWidget* tree = dialog->compressTexturesTree;
  // Every visible mod checked, a hidden one unchecked: checking again changes nothing seen.
  QTest::keyClicks(dialog->filterTree, "a");  // Alpha, Beta, Gamma, Delta all hold an "a"
  row(*dialog, "Delta")->setCheckState(0, Qt::Unchecked);
  dialog->filterTree->clear();
  QTest::keyClicks(dialog->filterTree, "ta");  // Beta, Delta
  for (const char* name : {"Beta", "Delta"}) row(*dialog, name)->setCheckState(0, Qt::Checked);
  QTest::mouseClick(dialog->selectAllBttn, Qt::LeftButton);
  EXPECT_EQ(checkedNames(tree), QStringList({"Beta", "Delta"}));

  // All checked, hidden ones too: unchecks only the visible.
  for (const char* name : {"Alpha", "Gamma"}) row(*dialog, name)->setCheckState(0, Qt::Checked);
  QTest::mouseClick(dialog->selectAllBttn, Qt::LeftButton);
  EXPECT_EQ(checkedNames(tree), QStringList({"Alpha", "Gamma"}));
}

TEST_F(TextureSelection, selectActiveChecksTheVisibleActiveMods) {
  // A row the main window's own filter hides still counts as active.
  window.listOut->topLevelItem(1)->setHidden(true);
  auto dialog = open();
  // An inactive mod checked beforehand must lose its mark: the button replaces the selection
  // instead of adding to it.
  row(*dialog, "Beta")->setCheckState(0, Qt::Checked);
  QTest::mouseClick(dialog->selectActiveBttn, Qt::LeftButton);
  EXPECT_EQ(checkedNames(dialog->compressTexturesTree), QStringList({"Alpha", "Gamma"}));

  // Alpha is active and was checked, but the filter now hides it, and the click clears its mark.
  // Select all, by contrast, leaves hidden rows alone.
  QTest::keyClicks(dialog->filterTree, "GAM");
  QTest::mouseClick(dialog->selectActiveBttn, Qt::LeftButton);
  EXPECT_EQ(checkedNames(dialog->compressTexturesTree), QStringList({"Gamma"}));
}

// Both mods share a name, so only the folder stored in the row can tell them apart.
TEST_F(TextureSelection, selectActiveTellsTwoModsOfOneNameApartByFolder) {
  addMod("E1", "Twin", {"Textures/e.png"});
  const auto active = addMod("E2", "Twin", {"Textures/e.png"}, true);
  auto dialog = open();
  QTest::mouseClick(dialog->selectActiveBttn, Qt::LeftButton);
  int checkedTwins = 0;
  // Looks at both rows because the order of two equal names is not something to count on. The
  // tally then makes sure that exactly one was checked.
  for (int nth = 0; nth < 2; ++nth) {
    QTreeWidgetItem* twin = row(*dialog, "Twin", nth);
    ASSERT_NE(twin, nullptr);
    if (twin->checkState(0) != Qt::Checked) continue;
    ++checkedTwins;
    EXPECT_EQ(twin->data(0, Qt::UserRole).toString(), active->path);
  }
  EXPECT_EQ(checkedTwins, 1);
}

// The filter matches any part of the name and only hides rows. Beta keeps its check mark while out
// of sight.
TEST_F(TextureSelection, filterIgnoresCaseAndClearingShowsAll) {
  auto dialog = open();
  row(*dialog, "Beta")->setCheckState(0, Qt::Checked);
  QTest::keyClicks(dialog->filterTree, "LPH");
  QStringList shown;
  for (QTreeWidgetItem* item : getQTreeItems({dialog->compressTexturesTree}))
    if (!item->isHidden()) shown.append(item->text(0));
  EXPECT_EQ(shown, QStringList{"Alpha"});
  EXPECT_EQ(row(*dialog, "Beta")->checkState(0), Qt::Checked);
  dialog->filterTree->clear();
  for (QTreeWidgetItem* item : getQTreeItems({dialog->compressTexturesTree}))
    EXPECT_FALSE(item->isHidden()) << item->text(0).toStdString();
}

TEST_F(TextureSelection, previewShowsTheImageAndItsOwnSize) {
  addMod("L", "Large", {"Textures/big.png"}, false, 2048);
  auto dialog = open();
  QTreeWidget* tree = dialog->compressTexturesTree;
  // The picture is loaded in the background, so the width label serves as the sign that the new
  // preview has arrived. Height and pixmap are read right after it without another wait, so the
  // dialog must set them in the same step.
  const auto shows = [&](const QString& width) {
    return testsupport::waitUntil([&] { return dialog->imageW->text() == width; });
  };
  tree->setCurrentItem(row(*dialog, "Alpha")->child(0));
  ASSERT_TRUE(shows("Width: 4 px"));
  EXPECT_EQ(dialog->imageH->text(), "Height: 4 px");
  EXPECT_EQ(dialog->imageLbl->pixmap(Qt::ReturnByValue).size(), QSize(4, 4));

  // A mod's own row has no picture. The sizes must go back to 0 and the old pixmap must go, or the
  // last image would seem to belong to the mod.
  tree->setCurrentItem(row(*dialog, "Alpha"));
  ASSERT_TRUE(shows("Width: 0 px"));
  EXPECT_EQ(dialog->imageH->text(), "Height: 0 px");
  EXPECT_TRUE(dialog->imageLbl->pixmap(Qt::ReturnByValue).isNull());

  // Larger than the room it has: scaled down, its aspect kept, the dialog still on screen.
  tree->setCurrentItem(row(*dialog, "Large")->child(0));
  ASSERT_TRUE(shows("Width: 2048 px"));
  EXPECT_EQ(dialog->imageH->text(), "Height: 2048 px");
  const QSize shown = dialog->imageLbl->pixmap(Qt::ReturnByValue).size();
  ASSERT_FALSE(shown.isEmpty());
  EXPECT_LE(shown.width(), dialog->imageLbl->width());
  EXPECT_LE(shown.height(), dialog->imageLbl->height());
  // The source is square, so equal sides show that the scaling kept its aspect.
  EXPECT_EQ(shown.width(), shown.height());
  EXPECT_LE(dialog->frameGeometry().height(), 1080);
}

// A picture whose header claims more pixels than the cap is never decoded: its size is
// shown with a note, and a pipe named as a texture shows nothing and holds nothing up.
TEST_F(TextureSelection, previewRefusesAPictureAboveThePixelCap) {
  // addMod first writes an ordinary small PNG under this name; the next line replaces it with a
  // bare header.
  addMod("H", "Huge", {"Textures/huge.png"});
  dir.writeFile("Mods/H/Textures/huge.png", testsupport::pngHeaderClaiming(100000, 100000));
  addMod("P", "Piped", {});
  dir.makeDir("Mods/P/Textures");
  // Opening a pipe that nobody writes to would block a plain read for good. It is made before the
  // dialog opens, so the scan meets it too and must list it by name.
  ASSERT_TRUE(testsupport::makePipe(dir.filePath("Mods/P/Textures/pipe.png")));
  auto dialog = open();
  QTreeWidget* tree = dialog->compressTexturesTree;
  tree->setCurrentItem(row(*dialog, "Huge")->child(0));
  ASSERT_TRUE(testsupport::waitUntil([&] { return !dialog->imageLbl->text().isEmpty(); }));
  EXPECT_EQ(dialog->imageLbl->text(), "Too large to preview");
  EXPECT_EQ(dialog->imageW->text(), "Width: 100000 px");
  EXPECT_EQ(dialog->imageH->text(), "Height: 100000 px");
  EXPECT_TRUE(dialog->imageLbl->pixmap(Qt::ReturnByValue).isNull());

  // The newest selection wins over one still being decoded.
  QTreeWidgetItem* piped = row(*dialog, "Piped")->child(0);
  // Both selections are made without events handled in between, so the pipe's empty result must
  // not overwrite Alpha's 4 px.
  tree->setCurrentItem(piped);
  tree->setCurrentItem(row(*dialog, "Alpha")->child(0));
  ASSERT_TRUE(testsupport::waitUntil([&] { return dialog->imageW->text() == "Width: 4 px"; }));
  EXPECT_TRUE(dialog->imageLbl->text().isEmpty());
  tree->setCurrentItem(piped);
  ASSERT_TRUE(testsupport::waitUntil([&] { return dialog->imageW->text() == "Width: 0 px"; }));
}

// ---- Conversion and deletion runs ----

class TextureRuns : public TextureFixture {
 protected:
  // Built after the base fixture's members, so dir already exists, and before SetUp, so the fake
  // tools are in place when a test starts.
  FakeTextureTools tools{dir.filePath("program folder/compressors")};
};

// The check mark alone decides. Gamma is converted although the filter hides it, and Beta is not,
// although it is the current row.
TEST_F(TextureRuns, convertsEveryImageOfTheCheckedModsHiddenOrNot) {
  addMod("A", "Alpha", {"Textures/a.png", "Textures/sub/b.png"});
  addMod("B", "Beta", {"Textures/c.png"});
  addMod("C", "Gamma", {"Textures/d.png"});
  auto dialog = open();
  // The boxes are clicked before the filter is typed, as a hidden row offers nothing to click.
  check(*dialog, row(*dialog, "Alpha"));
  check(*dialog, row(*dialog, "Gamma"));
  QTest::keyClicks(dialog->filterTree, "alp");  // Gamma hidden, still checked
  dialog->compressTexturesTree->setCurrentItem(row(*dialog, "Beta"));
  QTest::mouseClick(dialog->compressBttn, Qt::LeftButton);
  ASSERT_TRUE(waitForMessages(1));
  const QString text = messages().first();
  EXPECT_TRUE(
      text.startsWith("warning | Textures conversion | Textures were sucessfully converted: 3 out "
                      "of 3. Time used: "))
      << text.toStdString();
  // The fake compressor starts its output with its own name. The 11 characters compared show that
  // bc7enc wrote the file.
  for (const char* dds : {"A/Textures/a.dds", "A/Textures/sub/b.dds", "C/Textures/d.dds"})
    EXPECT_EQ(testsupport::readFileBytes(modFile(dds)).left(11), "DDS bc7enc ") << dds;
  EXPECT_FALSE(QFileInfo::exists(modFile("B/Textures/c.dds")));
  EXPECT_TRUE(waitUntil([&] { return !dialog->conversionRunning(); }));
  EXPECT_EQ(visibleProgressWindow(), nullptr);

  // Everything converted and "new only": no job, no progress window, still the message.
  machine.prompter->messages.clear();
  QTest::mouseClick(dialog->compressBttn, Qt::LeftButton);
  ASSERT_TRUE(waitForMessages(1));
  EXPECT_TRUE(messages().first().contains("converted: 0 out of 0."))
      << messages().first().toStdString();
}

// The two names differ only in case and extension. Where file names ignore case, both images lead
// to one DDS file, elsewhere to two, and both checks hold either way. The message counts source
// images, hence 2 out of 2.
TEST_F(TextureRuns, imagesSharingADdsFileMakeOneFileAndCountTwice) {
  addMod("A", "Alpha", {"Textures/rock.png"});
  // The copy has to be made before the dialog opens, or the scan would not list it.
  QFile::copy(modFile("A/Textures/rock.png"), modFile("A/Textures/Rock.jpg"));
  auto dialog = open();
  check(*dialog, row(*dialog, "Alpha"));
  QTest::mouseClick(dialog->compressBttn, Qt::LeftButton);
  ASSERT_TRUE(waitForMessages(1));
  EXPECT_TRUE(messages().first().contains("converted: 2 out of 2."))
      << messages().first().toStdString();
  EXPECT_TRUE(QFileInfo::exists(modFile("A/Textures/rock.dds")));
  EXPECT_TRUE(QFileInfo::exists(modFile("A/Textures/Rock.dds")));
}

TEST_F(TextureRuns, escapeEndsTheRunAtOnceWithWhatWasHandled) {
  // Four quick images come first (descending order); the other six never end.
  QStringList images;
  for (int i = 1; i <= 4; ++i) images.append(QString("Textures/z%1.png").arg(i));
  for (int i = 1; i <= 6; ++i) {
    images.append(QString("Textures/a%1.png").arg(i));
    // The delay applies only to images of this name, so the z pictures still finish quickly.
    tools.setDelay("bc7enc", 100000, QString("a%1.png").arg(i));
  }
  addMod("A", "Alpha", images);
  auto dialog = open();
  check(*dialog, row(*dialog, "Alpha"));
  ProgressWatch watch;
  // Escape is pressed from inside the step that reports the fourth finished image. By then only
  // the delayed ones are left, which makes the count of 4 out of 10 certain.
  watch.onStep = [](CustomQProgressDialog* progress) {
    if (progress->value() == 4) QTest::keyClick(progress, Qt::Key_Escape);
  };
  QElapsedTimer clock;
  clock.start();
  QTest::mouseClick(dialog->compressBttn, Qt::LeftButton);
  ASSERT_TRUE(waitForMessages(1, 30000));
  EXPECT_LT(clock.elapsed(), 30000);
  EXPECT_TRUE(messages().first().contains("converted: 4 out of 10."))
      << messages().first().toStdString();
  EXPECT_TRUE(waitUntil([&] { return !dialog->conversionRunning(); }));
  const QList<qint64> started = tools.startedProcesses("bc7enc");
  // Four tools finished and at least one more was running at the cancel. How many more depends on
  // the number of workers, so only the lower bound is checked.
  EXPECT_GE(started.size(), 5);
  // The message may come slightly before the processes are gone, so their end is awaited, not read
  // once.
  EXPECT_TRUE(waitUntil([&] {
    for (const qint64 pid : started)
      if (!processGone(pid)) return false;
    return true;
  })) << "a tool outlived the run";
}

TEST_F(TextureRuns, aFailedJobShowsTheFailureAndClosesTheProgress) {
  addMod("A", "Alpha", {"Textures/a.png"});
  // The tool runs but leaves no output file, and that alone must count as a failed job.
  tools.writeNothing("bc7enc");
  auto dialog = open();
  check(*dialog, row(*dialog, "Alpha"));
  QTest::mouseClick(dialog->compressBttn, Qt::LeftButton);
  ASSERT_TRUE(waitForMessages(1));
  EXPECT_EQ(machine.prompter->messages.front().icon, "critical");
  const QString text = machine.prompter->messages.front().text;
  EXPECT_TRUE(text.contains(modFile("A/Textures/a.png"))) << text.toStdString();
  EXPECT_TRUE(text.contains("0 out of 1")) << text.toStdString();
  // The text holds a file path, which has to be shown as it is and not read as markup.
  EXPECT_FALSE(machine.prompter->messages.front().richText);
  EXPECT_EQ(visibleProgressWindow(), nullptr);
}

// Tools are checked when the button is pressed, before a thread or progress window is made, so the
// message is there at once. The first page needs only bc7enc: texconv is missing as well but must
// not be named.
TEST_F(TextureRuns, missingToolsAreNamedAndNothingRuns) {
  addMod("A", "Alpha", {"Textures/a.png"});
  tools.remove("bc7enc");
  tools.remove("texconv");
  auto dialog = open();
  check(*dialog, row(*dialog, "Alpha"));
  QTest::mouseClick(dialog->compressBttn, Qt::LeftButton);
  ASSERT_EQ(messages().size(), 1);
  EXPECT_EQ(machine.prompter->messages.front().icon, "critical");
  EXPECT_TRUE(messages().first().contains("bc7enc")) << messages().first().toStdString();
  EXPECT_FALSE(messages().first().contains("texconv"));
  EXPECT_TRUE(messages().first().contains(platform::textureToolsFolder()));
  EXPECT_EQ(dialog->conversionThread, nullptr);
  EXPECT_EQ(visibleProgressWindow(), nullptr);

  // The converter's page needs all three.
  machine.prompter->messages.clear();
  dialog->tabWidget->setCurrentIndex(1);
  QTest::mouseClick(dialog->compressBttn, Qt::LeftButton);
  ASSERT_EQ(messages().size(), 1);
  EXPECT_TRUE(messages().first().contains("bc7enc, texconv")) << messages().first().toStdString();
  EXPECT_EQ(dialog->conversionThread, nullptr);
}

// close must cancel the run, wait for its end and show the report before it returns. That is why
// the messages are read below without waiting.
TEST_F(TextureRuns, closingTheDialogEndsTheRunAndStillReports) {
  addMod("A", "Alpha", {"Textures/a.png", "Textures/b.png"});
  tools.setDelay("bc7enc", 100000);
  auto dialog = open();
  check(*dialog, row(*dialog, "Alpha"));
  QTest::mouseClick(dialog->compressBttn, Qt::LeftButton);
  // Waits until a tool is really running, so the close has a live process to end instead of a run
  // that has not begun.
  ASSERT_TRUE(waitUntil([&] { return tools.startedProcesses("bc7enc").size() >= 1; }, 30000));
  QElapsedTimer clock;
  clock.start();
  dialog->close();
  EXPECT_LT(clock.elapsed(), 10000);
  EXPECT_FALSE(dialog->conversionRunning());
  ASSERT_EQ(messages().size(), 1);
  EXPECT_TRUE(messages().first().contains("converted: 0 out of 2."))
      << messages().first().toStdString();
}

TEST_F(TextureRuns, closingJustAsTheRunEndsReturnsAtOnce) {
  addMod("A", "Alpha", {"Textures/a.png"});
  auto dialog = open();
  check(*dialog, row(*dialog, "Alpha"));
  QTest::mouseClick(dialog->compressBttn, Qt::LeftButton);
  // The worker ends and tells so while the window thread is busy elsewhere: the close
  // comes before the news is read.
  ASSERT_TRUE(dialog->conversionThread);
  // This wait blocks without handling events, so the thread's news stays queued. The dialog still
  // takes the run as active, which the next line confirms.
  ASSERT_TRUE(dialog->conversionThread->wait(30000));
  ASSERT_TRUE(dialog->conversionRunning());
  // Should the close wait for a signal that went before it, this ends the wait.
  bool rescued = false;
  // With the dialog as its context, the timer ends with it. If close waited for a signal already
  // sent, this would fire after ten seconds and end the wait, and the flag would fail the test
  // instead of hanging it.
  QTimer::singleShot(10000, dialog.get(), [&] {
    rescued = true;
    emit dialog->conversionFinished();
  });
  dialog->close();
  EXPECT_FALSE(rescued);
  EXPECT_FALSE(dialog->conversionRunning());
  ASSERT_FALSE(messages().isEmpty());
  EXPECT_TRUE(messages().first().contains("converted: 1 out of 1."))
      << messages().first().toStdString();
}

// Deletion works on the checked mods' images and removes the DDS file beside each. Beta is not
// checked and keeps its file. A folder named c.dds stays and is not counted, so the message says
// 2, not 3. It is shown before the click returns, so no wait is needed.
TEST_F(TextureRuns, deletionRemovesTheDdsFilesOnly) {
  addMod("A", "Alpha", {"Textures/a.png", "Textures/b.png", "Textures/c.png"});
  addMod("B", "Beta", {"Textures/d.png"});
  dir.writeFile("Mods/A/Textures/a.dds", "dds");
  dir.writeFile("Mods/A/Textures/b.dds", "dds");
  dir.writeFile("Mods/A/Textures/c.dds/inside.txt", "kept");  // a folder of that name
  dir.writeFile("Mods/B/Textures/d.dds", "dds");
  auto dialog = open();
  check(*dialog, row(*dialog, "Alpha"));
  QTest::mouseClick(dialog->deleteDdsBttn, Qt::LeftButton);
  EXPECT_EQ(messages(),
            QStringList{"warning | Textures deletion | Textures were sucessfully deleted: 2."});
  EXPECT_FALSE(QFileInfo::exists(modFile("A/Textures/a.dds")));
  EXPECT_FALSE(QFileInfo::exists(modFile("A/Textures/b.dds")));
  EXPECT_TRUE(QFileInfo::exists(modFile("A/Textures/c.dds/inside.txt")));
  EXPECT_TRUE(QFileInfo::exists(modFile("B/Textures/d.dds")));
  EXPECT_TRUE(QFileInfo::exists(modFile("A/Textures/a.png")));
}

// The number in the message is that of the DDS files found, not of those removed. Escape at step 2
// stops after two deletions: three of five files are left, and the message still says 5.
TEST_F(TextureRuns, aCancelledDeletionStillReportsWhatWasFound) {
  QStringList images;
  for (int i = 1; i <= 5; ++i) {
    images.append(QString("Textures/%1.png").arg(i));
    dir.writeFile(QString("Mods/A/Textures/%1.dds").arg(i), "dds");
  }
  addMod("A", "Alpha", images);
  auto dialog = open();
  check(*dialog, row(*dialog, "Alpha"));
  ProgressWatch watch;
  watch.onStep = [](CustomQProgressDialog* progress) {
    if (progress->value() == 2) QTest::keyClick(progress, Qt::Key_Escape);
  };
  QTest::mouseClick(dialog->deleteDdsBttn, Qt::LeftButton);
  EXPECT_EQ(messages(),
            QStringList{"warning | Textures deletion | Textures were sucessfully deleted: 5."});
  int left = 0;
  for (int i = 1; i <= 5; ++i)
    if (QFileInfo::exists(modFile(QString("A/Textures/%1.dds").arg(i)))) ++left;
  EXPECT_EQ(left, 3);
}

}  // namespace
