// Settings of the form's widgets as other code relies on them: sizes, policies, flags, fonts
// and the state right after setupUi.
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QCheckBox>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QVariant>

#include <vector>

#include "form_window.h"

namespace formtest {
namespace {

// QWIDGETSIZE_MAX is what Qt reports as the maximum of a widget that was never limited. Comparing
// with it therefore checks that the form left that direction free.
constexpr int kNoLimit = QWIDGETSIZE_MAX;

// One row of expected limits. Zero in the minimum means that direction has none, as in {70, 20}
// against {0, 20}: both ask for 20 pixels of height, but only the first asks for a width.
struct SizeCheck {
  const char* name;
  QSize minimum;
  // A row that gives only a minimum still asserts something about the maximum: it must be
  // unlimited both ways.
  QSize maximum = QSize(kNoLimit, kNoLimit);
};

// The names are looked up at run time, so renaming a widget in the form breaks its row here
// without a compile error. Equal minimum and maximum pin a direction: "frame" with {0, 120} and
// {kNoLimit, 120} is exactly 120 high and free in width.
const std::vector<SizeCheck> kSizes = {
    // compact bar and top frame
    {"settingsBttn2", {0, 20}},
    {"gfBttn2", {0, 20}},
    {"cfBttn2", {0, 20}},
    {"smBttn2", {0, 20}},
    {"lmBttn2", {0, 20}},
    {"expBttn2", {0, 20}},
    {"wikiBttn2", {0, 20}},
    {"frame", {0, 120}, {kNoLimit, 120}},
    {"gf", {0, 22}},
    {"cf", {0, 22}},
    {"sm", {0, 22}},
    {"lm", {0, 22}},
    {"gv", {0, 22}},
    {"settingsBttn", {0, 20}},
    {"autoPathsBttn", {0, 20}},
    {"gfBttn", {0, 20}},
    {"cfBttn", {0, 20}},
    {"smBttn", {0, 20}},
    {"lmBttn", {0, 20}},
    {"changeGF", {0, 20}},
    {"changeCF", {0, 20}},
    {"changeSM", {0, 20}},
    {"expBttn", {70, 20}},
    {"updatesBttn", {87, 20}},
    {"wikiBttn", {0, 0}},
    {"statusBar", {0, 20}, {kNoLimit, 20}},
    // Mods page
    {"frame_2", {270, 0}},
    {"imageLabel", {200, 200}},
    {"textEdit", {0, 140}},
    {"frame_3", {470, 0}},
    {"listIn", {230, 0}},
    {"listOut", {230, 0}},
    {"warningLbl", {0, 0}, {18, 18}},
    {"errorsLbl", {0, 0}, {18, 18}},
    {"clearBttn", {87, 20}},
    {"restoreBttn", {87, 20}},
    {"sortBttn", {87, 20}},
    {"stripBttn", {87, 20}},
    {"compressTexturesBttn", {87, 20}},
    {"mergeModsBttn", {87, 20}},
    {"packCfgBttn", {87, 20}},
    {"integrityBttn", {87, 20}},
    {"logAnalyzerBttn", {87, 20}},
    {"donateBttn", {87, 20}},
    {"loadListBttn", {87, 20}},
    {"loadSaveBttn", {87, 20}},
    {"saveListBttn", {87, 20}},
    {"clipboardBttn", {87, 20}},
    {"shareBttn", {87, 20}},
    {"saveBttn", {87, 20}},
    {"runBttn", {87, 20}},
    // Mod packs page
    {"packSettingsCombo", {140, 0}},
    {"imageLabel2", {128, 128}},
    // Downloader page: the navigation buttons get a maximum below their minimum, as set.
    {"frame_9", {0, 0}, {250, kNoLimit}},
    {"frame_10", {0, 0}},
    {"setupSteamCmd", {0, 20}},
    {"checkModsUpdates", {0, 20}},
    {"downloadBttn", {0, 20}},
    {"addToDownloadListBttn", {250, 0}},
    {"urlBar", {0, 38}},
    {"prevPageBttn", {75, 0}, {32, kNoLimit}},
    {"forwPageBttn", {75, 0}, {32, kNoLimit}},
    {"homePageBttn", {75, 0}, {32, kNoLimit}},
    {"urlBttn", {75, 0}, {32, kNoLimit}},
    {"ignoreDateStampsBox", {0, 0}, {85, kNoLimit}},
    {"webHolder", {0, 0}},
    // File Search page
    {"fileSearchStartBttn", {100, 20}},
    {"fileSearchStopBttn", {100, 20}},
};

// Reads the limits set on each widget, not the size hints that a style or font would change, so
// the numbers hold on any platform.
TEST(DesignProperties, widgetsShouldHaveTheirMinimumAndMaximumSizes) {
  FormWindow window;
  for (const SizeCheck& check : kSizes) {
    // The cast gives null both for a null pointer and for an object that is not a widget, such as
    // a layout, so the one assertion below covers both cases.
    auto* widget = qobject_cast<QWidget*>(named(window, check.name));
    // Must be an ASSERT, because the next lines dereference the pointer. It ends the test at this
    // row, and later rows are not checked in that run.
    ASSERT_NE(widget, nullptr);
    // EXPECT lets the loop go on after a mismatch, so one run reports every wrong size, and the
    // streamed name tells which row it came from.
    EXPECT_EQ(widget->minimumSize(), check.minimum) << check.name;
    EXPECT_EQ(widget->maximumSize(), check.maximum) << check.name;
  }
}

// Expected size policy of one widget. The stretch factors matter relative to their neighbours:
// imageLabel with vertical stretch 4 and textEdit with 2 share gridLayout_13, so the image asks
// for twice the extra height that the text gets.
struct PolicyCheck {
  const char* name;
  QSizePolicy::Policy horizontal, vertical;
  // Zero is also QSizePolicy's own default, so a row without stretch factors checks that the form
  // set none.
  int horizontalStretch = 0, verticalStretch = 0;
};

// Fields are positional: horizontal policy, vertical policy, horizontal stretch, vertical stretch.
// In the textEdit row the trailing 0, 2 therefore means no horizontal stretch and a vertical
// stretch of 2; swapping them would still compile.
const std::vector<PolicyCheck> kPolicies = {
    {"centralwidget", QSizePolicy::Expanding, QSizePolicy::Preferred},
    {"frame", QSizePolicy::Expanding, QSizePolicy::Fixed, 1, 0},
    {"gv", QSizePolicy::Expanding, QSizePolicy::Fixed, 2, 0},
    {"fontSizeComboBox", QSizePolicy::Preferred, QSizePolicy::Fixed, 1, 0},
    {"tabWidget", QSizePolicy::Expanding, QSizePolicy::Expanding, 1, 0},
    {"frame_2", QSizePolicy::Expanding, QSizePolicy::Expanding, 3, 0},
    {"textEdit", QSizePolicy::Expanding, QSizePolicy::Expanding, 0, 2},
    {"imageLabel", QSizePolicy::Expanding, QSizePolicy::Expanding, 0, 4},
    {"label_2", QSizePolicy::Minimum, QSizePolicy::Preferred},
    {"label_8", QSizePolicy::Minimum, QSizePolicy::Preferred},
    {"modNameLbl", QSizePolicy::Expanding, QSizePolicy::Preferred},
    {"modAuthorsLbl", QSizePolicy::Expanding, QSizePolicy::Preferred},
    {"modPathLbl", QSizePolicy::Expanding, QSizePolicy::Preferred},
    {"packageIdLbl", QSizePolicy::Expanding, QSizePolicy::Preferred},
    {"frame_7", QSizePolicy::Expanding, QSizePolicy::Expanding, 1, 0},
    {"frame_3", QSizePolicy::Expanding, QSizePolicy::Expanding, 2, 0},
    {"countInLbl", QSizePolicy::Minimum, QSizePolicy::Preferred},
    {"countOutLbl", QSizePolicy::Minimum, QSizePolicy::Preferred},
    {"frame_6", QSizePolicy::Minimum, QSizePolicy::Minimum},
    {"label_6", QSizePolicy::Expanding, QSizePolicy::Expanding},
    {"imageLabel2", QSizePolicy::Expanding, QSizePolicy::Expanding},
    {"lcSteamPath", QSizePolicy::Expanding, QSizePolicy::Preferred},
    {"lcDiffPackageId", QSizePolicy::Expanding, QSizePolicy::Preferred},
    {"lcDiffPaths", QSizePolicy::Expanding, QSizePolicy::Preferred},
    // left at QLabel's own policy
    {"lcLocalPath", QSizePolicy::Preferred, QSizePolicy::Preferred},
    {"frame_10", QSizePolicy::Expanding, QSizePolicy::Expanding, 1, 0},
    {"addToDownloadListBttn", QSizePolicy::Expanding, QSizePolicy::Fixed},
    {"urlBar", QSizePolicy::Expanding, QSizePolicy::Fixed, 1, 0},
    {"webHolder", QSizePolicy::Expanding, QSizePolicy::Expanding},
    {"tab_3", QSizePolicy::Expanding, QSizePolicy::Expanding},
};

// Guards how the panes and rows share space when the window is resized, which the minimum and
// maximum sizes alone do not settle.
TEST(DesignProperties, widgetsShouldHaveTheirSizePolicies) {
  FormWindow window;
  for (const PolicyCheck& check : kPolicies) {
    auto* widget = qobject_cast<QWidget*>(named(window, check.name));
    ASSERT_NE(widget, nullptr);
    // The four values are compared one by one. Comparing whole QSizePolicy objects would also take
    // in the control type and the height-for-width flag, which the table does not record.
    const QSizePolicy policy = widget->sizePolicy();
    EXPECT_EQ(policy.horizontalPolicy(), check.horizontal) << check.name;
    EXPECT_EQ(policy.verticalPolicy(), check.vertical) << check.name;
    EXPECT_EQ(policy.horizontalStretch(), check.horizontalStretch) << check.name;
    EXPECT_EQ(policy.verticalStretch(), check.verticalStretch) << check.name;
  }
}

// One expected value of a Qt property, addressed by object name and property name. The same object
// may appear in many rows, one for each property. The type of the literal decides how the test
// compares it: int goes through a conversion, bool does not.
struct PropertyCheck {
  const char* name;
  const char* property;
  QVariant expected;  // enums and flags as int
};

// The flags are combined as int because the table stores them that way. The bits are 4 and 1, so a
// label that can be both clicked and selected with the mouse reports 5.
constexpr int kSelectable = Qt::LinksAccessibleByMouse | Qt::TextSelectableByMouse;
// AlignLeading is another name for the AlignLeft bit, so naming both adds nothing to the value: 1
// | 1 | 32 gives 33.
constexpr int kTopLeft = Qt::AlignLeading | Qt::AlignLeft | Qt::AlignTop;

// Wrap enum and flag values in int(), since the test picks its comparison by that type. Some rows
// tie in with the structure test: tabWidget's currentIndex of 2 is the page localCopiesTab in the
// page order checked there, so reordering the pages affects both.
const std::vector<PropertyCheck> kProperties = {
    // top frame
    {"gf", "readOnly", true},
    {"cf", "readOnly", true},
    {"sm", "readOnly", true},
    {"lm", "readOnly", true},
    {"gv", "readOnly", true},
    {"gf", "layoutDirection", int(Qt::LeftToRight)},
    {"gf", "autoFillBackground", false},
    {"gv", "layoutDirection", int(Qt::LeftToRight)},
    {"gv", "alignment", int(Qt::AlignLeading | Qt::AlignLeft | Qt::AlignVCenter)},
    {"changeThemeBox", "layoutDirection", int(Qt::RightToLeft)},
    {"changeThemeBox", "checkable", true},
    {"changeThemeBox", "tristate", false},
    {"changeThemeBox", "checked", false},
    {"minimizeBox", "layoutDirection", int(Qt::RightToLeft)},
    {"minimizeBox", "checked", false},
    {"hiddenButtonsFrame", "frameShape", int(QFrame::NoFrame)},
    {"hiddenButtonsFrame", "frameShadow", int(QFrame::Raised)},
    {"frame", "frameShape", int(QFrame::NoFrame)},
    {"frame", "lineWidth", 1},
    {"line_2", "frameShape", int(QFrame::VLine)},
    {"line_2", "frameShadow", int(QFrame::Sunken)},
    {"line_3", "frameShape", int(QFrame::VLine)},
    {"line_3", "frameShadow", int(QFrame::Sunken)},
    {"splitter", "enabled", true},
    {"splitter", "orientation", int(Qt::Vertical)},
    {"splitter", "childrenCollapsible", true},
    {"fontSizeComboBox", "currentIndex", 0},
    // tab widget and preview pane
    {"tabWidget", "tabShape", int(QTabWidget::Rounded)},
    {"tabWidget", "documentMode", true},
    {"tabWidget", "tabBarAutoHide", false},
    {"tabWidget", "currentIndex", 2},
    {"splitter_2", "orientation", int(Qt::Horizontal)},
    {"splitter_2", "childrenCollapsible", false},
    {"frame_2", "frameShape", int(QFrame::NoFrame)},
    {"textEdit", "readOnly", false},
    {"line", "frameShape", int(QFrame::HLine)},
    {"line", "frameShadow", int(QFrame::Sunken)},
    {"modNameLbl", "textInteractionFlags", kSelectable},
    {"modAuthorsLbl", "textInteractionFlags", kSelectable},
    {"packageIdLbl", "textInteractionFlags", kSelectable},
    {"modPathLbl", "textInteractionFlags", kSelectable},
    {"modPathLbl", "openExternalLinks", true},
    {"packageIdLbl", "openExternalLinks", false},
    {"imageLabel", "alignment", int(Qt::AlignCenter)},
    {"imageLabel", "scaledContents", false},
    {"imageLabel", "wordWrap", false},
    // lists panel
    {"frame_7", "frameShape", int(QFrame::NoFrame)},
    {"frame_3", "frameShape", int(QFrame::NoFrame)},
    {"issuesFrame", "frameShape", int(QFrame::StyledPanel)},
    {"issuesFrame", "frameShadow", int(QFrame::Raised)},
    {"searchIn", "clearButtonEnabled", true},
    {"searchOut", "clearButtonEnabled", true},
    {"countInLbl", "alignment", int(Qt::AlignCenter)},
    {"countOutLbl", "alignment", int(Qt::AlignCenter)},
    {"countOutLbl", "layoutDirection", int(Qt::LeftToRight)},
    {"listInCombo", "currentIndex", 0},
    {"listOutCombo", "currentIndex", 0},
    {"listOut", "horizontalScrollMode", int(QAbstractItemView::ScrollPerItem)},
    {"listIn", "horizontalScrollMode", int(QAbstractItemView::ScrollPerPixel)},
    // button column
    {"frame_6", "frameShape", int(QFrame::NoFrame)},
    {"clearBttn", "flat", false},
    {"label_13", "alignment", int(Qt::AlignCenter)},
    {"label_7", "alignment", int(Qt::AlignCenter)},
    // mod packs page
    {"modPackContent", "contextMenuPolicy", int(Qt::ActionsContextMenu)},
    {"modPackContent", "selectionMode", int(QAbstractItemView::ExtendedSelection)},
    {"modPackList", "selectionMode", int(QAbstractItemView::SingleSelection)},
    {"scrollAreaModPacks", "frameShape", int(QFrame::NoFrame)},
    {"scrollAreaModPacks", "widgetResizable", true},
    {"scrollAreaModPacks", "alignment", kTopLeft},
    {"label_6", "alignment", kTopLeft},
    {"label_6", "wordWrap", true},
    {"label_3", "alignment", int(Qt::AlignCenter)},
    {"label_4", "alignment", int(Qt::AlignCenter)},
    {"imageLabel2", "alignment", int(Qt::AlignCenter)},
    {"packSettingsCombo", "currentIndex", 0},
    // local copies page
    {"localCopiesTree", "rootIsDecorated", false},
    {"localCopiesTree", "dragDropMode", int(QAbstractItemView::NoDragDrop)},
    {"lcSteamPath", "openExternalLinks", true},
    {"lcLocalPath", "openExternalLinks", true},
    {"lcDiffPaths", "openExternalLinks", false},
    {"line_4", "frameShape", int(QFrame::VLine)},
    {"line_4", "frameShadow", int(QFrame::Sunken)},
    {"lcIssuesLbl", "alignment", int(Qt::AlignCenter)},
    {"label_17", "alignment", int(Qt::AlignCenter)},
    {"lcIssuesText", "alignment", int(Qt::AlignCenter)},
    {"lcFilterLineEdit", "clearButtonEnabled", true},
    {"localCopiesBar", "value", 24},
    {"localCopiesBar", "minimum", 0},
    {"localCopiesBar", "maximum", 100},
    {"lc_checked", "checked", false},
    // downloader page
    {"frame_9", "frameShape", int(QFrame::NoFrame)},
    {"frame_9", "lineWidth", 0},
    {"frame_10", "frameShape", int(QFrame::NoFrame)},
    {"frame_10", "lineWidth", 0},
    {"modsDownloadList", "selectionMode", int(QAbstractItemView::ExtendedSelection)},
    {"modsDownloadList", "dragDropMode", int(QAbstractItemView::NoDragDrop)},
    {"addToDownloadListBttn", "enabled", false},
    {"urlBar", "clearButtonEnabled", true},
    {"forwPageBttn", "layoutDirection", int(Qt::LeftToRight)},
    {"homePageBttn", "layoutDirection", int(Qt::LeftToRight)},
    {"urlBttn", "layoutDirection", int(Qt::LeftToRight)},
    {"urlBttn", "checkable", false},
    {"ignoreDateStampsBox", "checked", false},
    // update log and file search pages
    {"updatesTree", "frameShape", int(QFrame::NoFrame)},
    {"updatesTree", "rootIsDecorated", false},
    {"updatesTree", "itemsExpandable", false},
    {"updateLogBar", "value", 24},
    {"fileSearchCase", "checked", true},
    {"skipTranslationsCheck", "checked", true},
    {"xmlOnlyBox", "checked", false},
    {"fileSearchLine", "clearButtonEnabled", true},
    {"fileSearchPathFilter", "clearButtonEnabled", true},
    {"fileSearchTree", "contextMenuPolicy", int(Qt::DefaultContextMenu)},
    {"fileSearchTree", "rootIsDecorated", true},
    {"fileSearchTree", "expandsOnDoubleClick", false},
    {"fileSearchProgressBar", "value", 24},
    {"fileSearchSettings", "currentIndex", 0},
    {"lcFilterCombo", "currentIndex", 0},
};

// Goes through the meta-object system instead of the getters, so one loop can check labels,
// frames, item views and progress bars without knowing their classes.
TEST(DesignProperties, widgetsShouldStartWithTheirSettings) {
  FormWindow window;
  for (const PropertyCheck& check : kProperties) {
    QObject* object = named(window, check.name);
    ASSERT_NE(object, nullptr);
    // property() returns an invalid QVariant when the object has no property of that name, which
    // is how a misspelled name in the table shows up.
    const QVariant actual = object->property(check.property);
    // Without this check an invalid variant would turn into 0 in toInt() and so pass for rows that
    // expect 0, such as a frameShape of QFrame::NoFrame.
    ASSERT_TRUE(actual.isValid()) << check.name << "." << check.property;
    // Enum and flag properties can come back as variants of their own type, which need not equal
    // an int variant. Converting both sides avoids that: a line's frameShape of QFrame::HLine
    // becomes 4 and is compared with 4.
    if (check.expected.userType() == QMetaType::Int) {
      EXPECT_EQ(actual.toInt(), check.expected.toInt()) << check.name << "." << check.property;
    } else {
      // The rows that reach this branch hold bools, and the properties they name are bools too, so
      // the variants can be compared directly.
      EXPECT_EQ(actual, check.expected) << check.name << "." << check.property;
    }
  }
}

// Checks what listIn and listOut have in common. Their horizontal scroll modes differ, per pixel
// for listIn and per item for listOut, so those stand in kProperties instead of in this loop.
TEST(DesignProperties, modListsShouldMoveRowsByDragAndSelectSeveralWithoutHeaderOrDecoration) {
  FormWindow window;
  // Both pointers are brought to the common base class because the loop needs only QTreeWidget's
  // interface. The code stops compiling if either member no longer derives from it.
  for (QTreeWidget* list :
       {static_cast<QTreeWidget*>(window.listIn), static_cast<QTreeWidget*>(window.listOut)}) {
    SCOPED_TRACE(list->objectName().toStdString());
    EXPECT_EQ(list->autoScrollMargin(), 40);
    EXPECT_TRUE(list->dragEnabled());
    // DragDrop accepts rows from other views as well as the list's own. InternalMove would confine
    // a drag to the list it started in, and rows could not travel between the two lists.
    EXPECT_EQ(list->dragDropMode(), QAbstractItemView::DragDrop);
    // With MoveAction as the default, a plain drop takes the row out of its source instead of
    // leaving a copy behind.
    EXPECT_EQ(list->defaultDropAction(), Qt::MoveAction);
    EXPECT_EQ(list->selectionMode(), QAbstractItemView::ExtendedSelection);
    EXPECT_EQ(list->verticalScrollMode(), QAbstractItemView::ScrollPerPixel);
    EXPECT_FALSE(list->rootIsDecorated());
    EXPECT_TRUE(list->isHeaderHidden());
    // Sorting has to stay off: a sorted view would put a dropped row back into sort order and lose
    // the position the user gave it.
    EXPECT_FALSE(list->isSortingEnabled());
  }
}

// Qt derives bold() from the weight, so the flag and the number must agree in each row: 75 counts
// as bold, 50 does not.
TEST(DesignProperties, previewCaptionsAndValuesShouldUseTheirFontWeights) {
  FormWindow window;
  struct FontCheck {
    QLabel* label;
    bool bold;
    int weight;
  };
  // This table holds pointers into the window, unlike the name tables above, so it has to be built
  // inside the test after the window exists.
  const std::vector<FontCheck> checks = {
      {window.label_2, false, 50},  {window.label, false, 50},     {window.label_8, false, 50},
      {window.label_10, false, 50}, {window.modNameLbl, true, 75}, {window.modAuthorsLbl, true, 75},
  };
  for (const FontCheck& check : checks) {
    EXPECT_EQ(check.label->font().bold(), check.bold) << check.label->objectName().toStdString();
    EXPECT_EQ(check.label->font().weight(), check.weight)
        << check.label->objectName().toStdString();
    // Family and size follow the window's font.
    EXPECT_EQ(check.label->font().pointSize(), window.font().pointSize());
  }
  // Font attributes beyond the weight are sampled on label_2 only; the loop above does not look at
  // them in the other labels.
  EXPECT_TRUE(window.label_2->font().kerning());
  EXPECT_FALSE(window.label_2->font().strikeOut());
  // Widgets without a font of their own keep the window's.
  EXPECT_FALSE(window.packageIdLbl->testAttribute(Qt::WA_SetFont));
  // Qt sets WA_SetFont when a widget is given a font of its own. Comparing fonts could not show
  // this, since an inherited font and an identical explicit one look the same.
  EXPECT_FALSE(window.modPathLbl->testAttribute(Qt::WA_SetFont));
  EXPECT_FALSE(window.textEdit->testAttribute(Qt::WA_SetFont));
}

// A widget whose direction was never set follows its parent, while one set to LeftToRight stays
// that way in a right-to-left window. Both report the same layoutDirection here, so the test reads
// the attribute that setLayoutDirection() leaves behind.
TEST(DesignProperties, onlyTheBackButtonShouldLeaveItsLayoutDirectionUnset) {
  FormWindow window;
  EXPECT_FALSE(window.prevPageBttn->testAttribute(Qt::WA_SetLayoutDirection));
  for (QWidget* button : {window.forwPageBttn, window.homePageBttn, window.urlBttn}) {
    EXPECT_TRUE(button->testAttribute(Qt::WA_SetLayoutDirection))
        << button->objectName().toStdString();
  }
  // The two count labels differ in the same way, which is why kProperties has a layoutDirection
  // row for countOutLbl but none for countInLbl.
  EXPECT_FALSE(window.countInLbl->testAttribute(Qt::WA_SetLayoutDirection));
  EXPECT_TRUE(window.countOutLbl->testAttribute(Qt::WA_SetLayoutDirection));
}

// disconnect() returns true only if it removed a connection, so it serves as a query here. It also
// changes the object it is asked about, which does no harm because the window belongs to this test
// alone.
TEST(DesignProperties, formShouldConnectNothing) {
  FormWindow window;
  // Every signal of the window's widgets is wired by the main window itself, not by the form:
  // disconnecting all receivers finds none.
  for (QAbstractButton* button : window.findChildren<QAbstractButton*>()) {
    const QString name = button->objectName();
    // The tab bar's scroll arrows are buttons too, and Qt connects them itself, so counting them
    // would make the test fail for reasons outside the form.
    if (name.isEmpty() || qobject_cast<QTabBar*>(button->parentWidget())) continue;  // Qt's own
    // A null receiver and a null method act as wildcards, so a connection from clicked to any
    // object or function would be found.
    EXPECT_FALSE(QObject::disconnect(button, &QAbstractButton::clicked, nullptr, nullptr))
        << button->objectName().toStdString();
  }
  EXPECT_FALSE(
      QObject::disconnect(window.tabWidget, &QTabWidget::currentChanged, nullptr, nullptr));
  EXPECT_FALSE(QObject::disconnect(window.splitter, &QSplitter::splitterMoved, nullptr, nullptr));
}

// The window is never shown, so isVisible() would be false for every widget. isVisibleTo() and
// isEnabledTo() ask instead what would hold if the window itself were shown and enabled.
TEST(DesignProperties, formShouldHideNothingAndDisableOnlyTheAddToListButton) {
  FormWindow window;
  const QWidget* currentPage = window.tabWidget->currentWidget();
  for (QWidget* widget : window.findChildren<QWidget*>()) {
    const QString name = widget->objectName();
    if (name.isEmpty() || name.startsWith(QLatin1String("qt_"))) continue;
    SCOPED_TRACE(name.toStdString());
    // Pages other than the current one are hidden by the tab widget, not by the form.
    bool onOtherPage = false;
    // Finds out whether the widget is on a page that is not current. For example, urlBar lies in
    // tab_4 while localCopiesTab is current, so its visibility is not checked, though its enabled
    // state still is.
    for (int i = 0; i < window.tabWidget->count(); ++i) {
      QWidget* page = window.tabWidget->widget(i);
      // isAncestorOf() is false for the widget itself, so the page needs its own comparison.
      if (page != currentPage && (page == widget || page->isAncestorOf(widget))) onOtherPage = true;
    }
    if (!onOtherPage) {
      EXPECT_TRUE(widget->isVisibleTo(&window));
    }
    // Compares two bools: for addToDownloadListBttn the right side is false and the button must be
    // disabled, for every other widget it is true and the widget must be enabled.
    EXPECT_EQ(widget->isEnabledTo(&window), widget != window.addToDownloadListBttn);
  }
}

}  // namespace
}  // namespace formtest
