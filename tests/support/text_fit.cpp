/*
 * Finds texts that a window cuts off, by working out the size a widget's text needs under its font
 * and style and comparing it with the part of the widget its ancestors leave visible. cutTexts
 * walks the window and its descendants and picks a measure by widget type; the helpers report
 * through one shared Measure that appends to the result list. Sizes are read from live widgets, so
 * the window must be shown and laid out before the call. The contrast calculation stands apart and
 * needs only two colours.
 */
#include "support/text_fit.h"

#include <QAbstractScrollArea>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOption>
#include <QTabBar>
#include <QToolButton>
#include <QTreeView>
#include <cmath>

#include "widgets/windowFit.h"

namespace testsupport {
namespace {

// Inside a scroll area the user scrolls to what the viewport hides.
bool scrolls(const QWidget* widget) {
  // Comparing with the viewport matters: headers and scroll bars are children of the area but not
  // of its viewport, so they don't count as scrolled and are still clipped and measured.
  for (const QWidget* w = widget; w && !w->isWindow(); w = w->parentWidget()) {
    const auto* area = qobject_cast<const QAbstractScrollArea*>(w->parentWidget());
    if (area && area->viewport() == w) return true;
  }
  return false;
}

// The part of the widget that its ancestors leave on screen, in its own coordinates.
QRect room(const QWidget* widget) {
  QRect shown = widget->rect();
  if (scrolls(widget)) return shown;
  QPoint offset;
  for (const QWidget* w = widget; !w->isWindow() && w->parentWidget(); w = w->parentWidget()) {
    // The sum of positions up to this ancestor places the ancestor's rectangle in the widget's own
    // coordinates. A label 100 wide at x 30 in a parent 110 wide sees that parent as -30 to 80,
    // which leaves 80 pixels shown.
    offset += w->pos();
    shown &= w->parentWidget()->rect().translated(-offset);
  }
  return shown;
}

// A widget without an object name is reported under its parent's name and a slash, so the report
// line still leads to the right place.
QString nameOf(const QWidget* widget) {
  QString name = widget->objectName();
  if (name.isEmpty() && widget->parentWidget())
    name = widget->parentWidget()->objectName() + QStringLiteral("/");
  return QString::fromLatin1(widget->metaObject()->className()) + QLatin1Char(' ') + name;
}

// Holds a reference to the caller's list, which must outlive it. A caller that cares only about
// width passes a height of 0 on both sides, so the height test always passes.
struct Measure {
  QStringList& cut;
  void check(const QWidget* widget, const QString& text, QSize need, QSize has) {
    // A pixel of rounding is no cut.
    if (need.width() <= has.width() + 1 && need.height() <= has.height() + 1) return;
    cut.append(QStringLiteral("%1 \"%2\" in \"%3\": needs %4x%5, has %6x%7")
                   .arg(nameOf(widget), text.left(60), widget->window()->windowTitle())
                   .arg(need.width())
                   .arg(need.height())
                   .arg(has.width())
                   .arg(has.height()));
  }
};

void label(const QLabel* label, QSize has, Measure& m) {
  if (label->text().isEmpty()) return;
  const QSize hint = label->sizeHint();
  if (label->wordWrap()) {
    // A wrapped text needs the height of its lines at its width, and its longest word.
    m.check(label, label->text(),
            QSize(label->minimumSizeHint().width(), label->heightForWidth(label->width())), has);
  } else {
    m.check(label, label->text(), hint, has);
  }
}

// Rebuilds the style option from the button's public properties, because the style's answer can
// depend on them: an auto-default button, for example, may get extra room for its frame.
void pushButton(const QPushButton* button, QSize has, Measure& m) {
  if (button->text().isEmpty()) return;
  QStyleOptionButton option;
  option.initFrom(button);
  if (button->autoDefault()) option.features |= QStyleOptionButton::AutoDefaultButton;
  if (button->isFlat()) option.features |= QStyleOptionButton::Flat;
  // With TextShowMnemonic the "&" that marks a shortcut key adds no width, as it isn't drawn.
  QSize content = button->fontMetrics().size(Qt::TextShowMnemonic, button->text());
  if (!button->icon().isNull()) {
    content.rwidth() += button->iconSize().width() + 4;
    content.setHeight(std::max(content.height(), button->iconSize().height()));
    // Some styles size a button by its icon as well.
    option.icon = button->icon();
    option.iconSize = button->iconSize();
  }
  // Measured without its text, the style adds only its frame and padding.
  const QSize need =
      button->style()->sizeFromContents(QStyle::CT_PushButton, &option, content, button);
  m.check(button, button->text(), need, has);
}

// All the choices count, not just the current one, since the user may pick any of them. The widest
// text serves to name the problem in the report and to skip a box without texts; the width needed
// comes from choicesWidth.
void comboBox(const QComboBox* combo, QSize has, Measure& m) {
  QString longest;
  for (int i = 0; i < combo->count(); ++i) {
    const QString text = combo->itemText(i);
    if (combo->fontMetrics().horizontalAdvance(text) >
        combo->fontMetrics().horizontalAdvance(longest))
      longest = text;
  }
  if (longest.isEmpty()) return;
  m.check(combo, longest, QSize(windowFit::choicesWidth(combo), 0), QSize(has.width(), 0));
}

void lineEdit(const QLineEdit* edit, QSize has, bool ownText, Measure& m) {
  QStyleOptionFrame option;
  option.initFrom(edit);
  option.lineWidth = edit->hasFrame()
                         ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit)
                         : 0;
  // The option's rectangle and line width must be set before this call, as the style derives the
  // text area from them.
  const QRect contents = edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit) -
                         edit->textMargins();
  // The line edit keeps two pixels on each side of its text, and room for its icons: each
  // icon's button as it is laid out, and a quarter of the icon between it and the text.
  int spare = edit->width() - contents.width() + 4;
  for (const QToolButton* icon :
       edit->findChildren<QToolButton*>(QString(), Qt::FindDirectChildrenOnly))
    if (icon->isVisibleTo(edit)) spare += icon->width() + icon->iconSize().width() / 4;
  // A hint too long for the screen ends in "…" and is whole in the field's tool tip.
  QStringList texts;
  // An empty placeholder is dropped here too, since every string contains the empty one.
  if (!edit->toolTip().contains(edit->placeholderText())) texts.append(edit->placeholderText());
  if (ownText) texts.append(edit->text());
  for (const QString& text : texts) {
    if (text.isEmpty()) continue;
    m.check(edit, text, QSize(edit->fontMetrics().horizontalAdvance(text) + spare, 0),
            QSize(has.width(), 0));
  }
}

void header(const QHeaderView* header, Measure& m) {
  const QAbstractItemModel* model = header->model();
  if (!model) return;
  // These are logical indexes, which the text, hidden state, size and sort section all share, so
  // moved columns still match their own titles.
  for (int section = 0; section < header->count(); ++section) {
    if (header->isSectionHidden(section)) continue;
    const QString text = model->headerData(section, header->orientation()).toString();
    if (text.isEmpty()) continue;
    QStyleOptionHeader option;
    option.initFrom(header);
    option.section = section;
    option.text = text;
    option.fontMetrics = header->fontMetrics();
    // The sort arrow takes room beside the title, so only the section that shows it is asked to
    // fit both.
    if (header->isSortIndicatorShown() && header->sortIndicatorSection() == section)
      option.sortIndicator = QStyleOptionHeader::SortDown;
    const QSize need =
        header->style()->sizeFromContents(QStyle::CT_HeaderSection, &option, QSize(), header);
    m.check(header, text, QSize(need.width(), 0), QSize(header->sectionSize(section), 0));
  }
}

void tabBar(const QTabBar* bar, Measure& m) {
  for (int i = 0; i < bar->count(); ++i) {
    if (!bar->isTabVisible(i)) continue;
    QStyleOptionTab option;
    option.initFrom(bar);
    option.shape = bar->shape();
    option.text = bar->tabText(i);
    const int space = bar->style()->pixelMetric(QStyle::PM_TabBarTabHSpace, &option, bar);
    QSize content = bar->fontMetrics().size(Qt::TextShowMnemonic, option.text);
    // The style's tab spacing is added to the text before sizeFromContents is asked, so the size
    // it returns covers the padding around the title.
    content.rwidth() += space;
    if (!bar->tabIcon(i).isNull()) content.rwidth() += bar->iconSize().width() + 4;
    const QSize need = bar->style()->sizeFromContents(QStyle::CT_TabBarTab, &option, content, bar);
    m.check(bar, option.text, QSize(need.width(), 0), QSize(bar->tabRect(i).width(), 0));
  }
}

}  // namespace

QStringList cutTexts(const QWidget* window, const OutsideTexts& outside) {
  QStringList cut;
  Measure measure{cut};
  // findChildren returns descendants only, so the window itself is put in first.
  QList<const QWidget*> widgets{window};
  for (const QWidget* child : window->findChildren<QWidget*>()) widgets.append(child);
  for (const QWidget* widget : widgets) {
    if (!widget->isVisible() || outside.contains(widget->objectName())) continue;
    const QRect shown = room(widget);
    // A widget wholly outside its ancestors shows no text, so there is nothing to compare.
    if (shown.isEmpty()) continue;
    const QSize has = shown.size();
    if (const auto* l = qobject_cast<const QLabel*>(widget)) {
      label(l, has, measure);
    } else if (const auto* push = qobject_cast<const QPushButton*>(widget)) {
      pushButton(push, has, measure);
    } else if (qobject_cast<const QCheckBox*>(widget) ||
               qobject_cast<const QRadioButton*>(widget)) {
      // Both types derive from QAbstractButton, which makes the static cast valid after either
      // match.
      const auto* button = static_cast<const QAbstractButton*>(widget);
      if (!button->text().isEmpty()) measure.check(widget, button->text(), widget->sizeHint(), has);
    } else if (const auto* tool = qobject_cast<const QToolButton*>(widget)) {
      // An icon-only button may still carry a text, but doesn't draw it.
      if (!tool->text().isEmpty() && tool->toolButtonStyle() != Qt::ToolButtonIconOnly)
        measure.check(widget, tool->text(), widget->sizeHint(), has);
    } else if (const auto* group = qobject_cast<const QGroupBox*>(widget)) {
      // A title 100 pixels wide needs 116, or 136 when the group has a check box beside it.
      const int need = group->fontMetrics().horizontalAdvance(group->title()) + 16 +
                       (group->isCheckable() ? 20 : 0);
      if (!group->title().isEmpty())
        measure.check(widget, group->title(), QSize(need, 0), QSize(has.width(), 0));
    } else if (const auto* combo = qobject_cast<const QComboBox*>(widget)) {
      comboBox(combo, has, measure);
    } else if (const auto* edit = qobject_cast<const QLineEdit*>(widget)) {
      // What the user types scrolls; a field the program fills for reading must show it whole.
      const bool inCombo = qobject_cast<const QComboBox*>(edit->parentWidget()) != nullptr;
      // The line edit inside an editable combo box is left out because comboBox already measures
      // the choices against the whole box.
      if (!inCombo) lineEdit(edit, has, edit->isReadOnly(), measure);
    } else if (const auto* head = qobject_cast<const QHeaderView*>(widget)) {
      header(head, measure);
    } else if (const auto* bar = qobject_cast<const QTabBar*>(widget)) {
      tabBar(bar, measure);
    } else if (const auto* status = qobject_cast<const QStatusBar*>(widget)) {
      // Covers only the temporary message; labels placed in the status bar are descendants and get
      // their own turn in the loop.
      const QString message = status->currentMessage();
      if (!message.isEmpty())
        measure.check(widget, message,
                      QSize(status->fontMetrics().horizontalAdvance(message) + 8, 0),
                      QSize(has.width(), 0));
    }
  }
  return cut;
}

// Each channel is turned from its sRGB value into linear light before weighting, and the weights
// add up to 1, so luminance runs from 0 for black to 1 for white. The lighter colour goes on top,
// so the order of the arguments doesn't matter: black and white give 1.05 / 0.05 = 21, two equal
// colours give 1.
double contrastRatio(const QColor& a, const QColor& b) {
  const auto luminance = [](const QColor& colour) {
    const auto channel = [](double value) {
      return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) +
           0.0722 * channel(colour.blueF());
  };
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

}  // namespace testsupport
