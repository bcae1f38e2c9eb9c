#include "widgets/giveWay.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPointer>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>
#include <QVariant>
#include <algorithm>
#include <vector>

#include "widgets/windowFit.h"

namespace windowFit {
namespace {

// A layout that gave way after its window was shown changes what the window needs: it is
// fitted to its screen again once the layout has settled.
void refitLater(QWidget* inside) {
  QWidget* window = inside ? inside->window() : nullptr;
  if (window && window->isVisible()) QTimer::singleShot(0, window, [window] { fit(window); });
}

int rowHeight(const QAbstractItemView* view) {
  QStyleOptionViewItem option;
  option.initFrom(view);
  option.features |= QStyleOptionViewItem::HasDisplay | QStyleOptionViewItem::HasDecoration;
  option.text = QStringLiteral("Xg");
  option.font = view->font();
  option.fontMetrics = view->fontMetrics();
  option.decorationSize = view->iconSize().isValid() ? view->iconSize() : QSize(0, 0);
  return view->style()->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), view).height();
}

}  // namespace

void giveListsRows(QWidget* window) {
  for (QAbstractItemView* view : window->findChildren<QAbstractItemView*>()) {
    if (view->window() != window || qobject_cast<QHeaderView*>(view)) continue;
    const QVariant own = view->property("leastRows");
    const int rows = own.isValid() ? own.toInt() : kLeastListRows;
    int needed = rows * rowHeight(view) + 2 * view->frameWidth();
    const auto* tree = qobject_cast<const QTreeView*>(view);
    if (tree && !tree->isHeaderHidden()) needed += tree->header()->sizeHint().height();
    if (view->horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOn)
      needed += view->horizontalScrollBar()->sizeHint().height();
    if (view->maximumHeight() < needed) view->setMaximumHeight(needed);
    if (view->minimumHeight() < needed) view->setMinimumHeight(needed);
  }
}

namespace {

const char* const kWrittenText = "giveWayWrittenText";
const char* const kShownText = "giveWayShownText";

// `text` in lines no wider than `most`, broken between words.
QString brokenInto(const QString& text, const QFontMetrics& metrics, int most) {
  QStringList lines;
  QString line;
  for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
    const QString longer = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
    if (!line.isEmpty() && metrics.horizontalAdvance(longer) > most) {
      lines.append(line);
      line = word;
    } else {
      line = longer;
    }
  }
  if (!line.isEmpty()) lines.append(line);
  return lines.join(QLatin1Char('\n'));
}

}  // namespace

void breakLongButtonTexts(QWidget* window, int most) {
  for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
    if (!qobject_cast<QCheckBox*>(button) && !qobject_cast<QRadioButton*>(button)) continue;
    // A text the program set since the last break is the one to show.
    if (button->text() != button->property(kShownText).toString())
      button->setProperty(kWrittenText, button->text());
    const QString written = button->property(kWrittenText).toString();
    const int room =
        most - (button->sizeHint().width() -
                button->fontMetrics().size(Qt::TextShowMnemonic, button->text()).width());
    const QString shown = written.contains(QLatin1Char('\n')) ||
                                  button->fontMetrics().horizontalAdvance(written) <= room
                              ? written
                              : brokenInto(written, button->fontMetrics(), room);
    button->setProperty(kShownText, shown);
    if (button->text() != shown) button->setText(shown);
  }
}

namespace {

// A run of the column's rows between two spacers: they stay together in one column.
struct Group {
  QList<QLayoutItem*> items;
  int height = 0;
};

class ColumnWrap : public QObject {
 public:
  ColumnWrap(QScrollArea* area, QGridLayout* column) : QObject(area), area_(area), column_(column) {
    setObjectName(QStringLiteral("columnWrap"));
    // The rows in their order; the grid keeps them until they are spread.
    std::vector<std::pair<int, QLayoutItem*>> rows;
    while (column->count() > 0) {
      int row = 0, col = 0, rowSpan = 0, colSpan = 0;
      column->getItemPosition(0, &row, &col, &rowSpan, &colSpan);
      rows.emplace_back(row, column->takeAt(0));
    }
    std::stable_sort(rows.begin(), rows.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    groups_.emplace_back();
    for (const auto& [row, item] : rows) {
      // Each arrangement puts stretches of its own between the groups.
      if (item->spacerItem()) {
        delete item;
        groups_.emplace_back();
      } else {
        groups_.back().items.append(item);
      }
    }
    // The viewport takes its new height only after the area's own resize is delivered.
    area->installEventFilter(this);
    area->viewport()->installEventFilter(this);
  }

  void update() {
    if (!column_) return;
    measure();
    const int room = area_->viewport()->height();
    std::vector<int> best;
    int bestHeight = 0;
    // Until it is shown the area has no height of its own: one column, as the form has it.
    if (!area_->isVisible()) {
      if (starts_ != std::vector<int>{0}) {
        starts_ = {0};
        arrange();
      }
      return;
    }
    // The fewest columns that fit, or else those that need the least height.
    for (int columns = 1; columns <= int(groups_.size()); ++columns) {
      std::vector<int> starts;
      const int height = bestCuts(columns, starts);
      if (best.empty() || height < bestHeight) {
        best = starts;
        bestHeight = height;
      }
      if (height <= room) break;
    }
    if (best == starts_) return;
    starts_ = best;
    arrange();
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if ((watched == area_ || watched == area_->viewport()) && event->type() == QEvent::Resize)
      update();
    return false;
  }

 private:
  void measure() {
    const int spacing = std::max(0, column_->verticalSpacing());
    for (Group& group : groups_) {
      group.height = 0;
      int shown = 0;
      for (QLayoutItem* item : group.items) {
        if (item->isEmpty()) continue;
        group.height +=
            item->widget() ? item->widget()->sizeHint().height() : item->sizeHint().height();
        ++shown;
      }
      group.height += spacing * std::max(0, shown - 1);
    }
  }

  // The height of the groups from `first` to before `end` in one column: a box keeps no
  // spacing around the stretches between them, only the one between their widgets.
  int heightOf(int first, int end) const {
    int height = 0;
    for (int g = first; g < end; ++g) height += groups_[g].height;
    return height + (end - first - 1) * std::max(0, column_->verticalSpacing());
  }

  // Cuts the groups into `columns` runs with the lowest tallest run; gives its height.
  int bestCuts(int columns, std::vector<int>& starts) const {
    const int count = int(groups_.size());
    std::vector<int> cut(columns);
    int best = -1;
    const auto walk = [&](auto& self, int index, int from) -> void {
      if (index == columns) {
        int tallest = 0;
        for (int c = 0; c < columns; ++c)
          tallest = std::max(tallest, heightOf(cut[c], c + 1 < columns ? cut[c + 1] : count));
        if (best < 0 || tallest < best) {
          best = tallest;
          starts = cut;
        }
        return;
      }
      for (int start = from; start <= count - (columns - index); ++start) {
        if (index == 0 && start != 0) return;
        cut[index] = start;
        self(self, index + 1, start + 1);
      }
    };
    walk(walk, 0, 0);
    return best;
  }

  void arrange() {
    // Empties the columns of the last arrangement; its stretches go with its boxes.
    while (column_->count() > 0) {
      QLayoutItem* item = column_->takeAt(0);
      if (QLayout* box = item->layout()) {
        while (box->count() > 0) {
          QLayoutItem* kept = box->takeAt(0);
          if (kept->spacerItem()) delete kept;
        }
      }
      delete item;
    }
    const int count = int(groups_.size());
    for (int c = 0; c < int(starts_.size()); ++c) {
      auto* box = new QVBoxLayout;
      box->setSpacing(column_->verticalSpacing());
      const int end = c + 1 < int(starts_.size()) ? starts_[c + 1] : count;
      const bool last = end == count;
      // The last group (Save and Run) sits at the foot of the last column.
      if (last && end - starts_[c] == 1 && count > 1) addStretch(box);
      for (int g = starts_[c]; g < end; ++g) {
        for (QLayoutItem* item : groups_[g].items) box->addItem(item);
        if (g + 1 < end) addStretch(box);
      }
      if (!last) addStretch(box);
      column_->addLayout(box, 0, c);
    }
    column_->invalidate();
    keepColumnWidth(area_);
    refitLater(area_);
  }

  static void addStretch(QVBoxLayout* box) {
    box->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding));
  }

  QScrollArea* area_;
  QPointer<QGridLayout> column_;
  std::vector<Group> groups_;
  std::vector<int> starts_;
};

}  // namespace

namespace {

class RowWrap : public QObject {
 public:
  RowWrap(QGridLayout* grid, int row, int from, int into)
      : QObject(grid), grid_(grid), row_(row), from_(from), into_(into) {
    setObjectName(QStringLiteral("rowWrap%1").arg(row));
    // A widget of the row that grows later (a longer text) may make the row too wide.
    if (grid->parentWidget()) grid->parentWidget()->installEventFilter(this);
  }

  void update(int most) {
    most_ = most;
    const bool wide = oneRowWidth() > most_;
    if (!wide && !box_) return;
    const std::vector<int> starts = wide ? lineStarts() : std::vector<int>{};
    if (box_ && starts == starts_) return;
    if (box_) unwrap();
    if (wide) wrap(starts);
    refitLater(grid_->parentWidget());
  }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::LayoutRequest) return false;
    update(most_);
    // A panel held at the height of its rows follows them (a look's padding, a wrapped row).
    QWidget* panel = grid_->parentWidget();
    const int rows = grid_->minimumSize().height();
    if (panel->height() > 0 && panel->minimumHeight() == panel->maximumHeight() &&
        panel->minimumHeight() != rows)
      panel->setFixedHeight(rows);
    return false;
  }

 private:
  struct Cell {
    QPointer<QWidget> widget;
    QRect cell;          // column, row, columns, rows
    QSizePolicy policy;  // as the grid had it, while the widget is in a line
  };

  // The least width the grid needs with the row in one line, wherever its widgets are now:
  // each column as wide as its widest single cell, spans widening their last column.
  int oneRowWidth() const {
    std::vector<QPair<QRect, int>> cells;  // column, row, columns, rows; least width
    for (int i = 0; i < grid_->count(); ++i) {
      QLayoutItem* item = grid_->itemAt(i);
      if ((box_ && item->layout() == box_) || item->isEmpty()) continue;
      int row = 0, column = 0, rows = 0, columns = 0;
      grid_->getItemPosition(i, &row, &column, &rows, &columns);
      cells.push_back({QRect(column, row, columns, rows), item->minimumSize().width()});
    }
    for (const Cell& cell : box_ ? cells_ : std::vector<Cell>{})
      if (cell.widget && !cell.widget->isHidden())
        cells.push_back({cell.cell, QWidgetItem(cell.widget).minimumSize().width()});
    std::vector<int> columns(std::max(1, grid_->columnCount()), 0);
    for (const auto& [place, width] : cells)
      if (place.width() == 1) columns[place.x()] = std::max(columns[place.x()], width);
    for (const auto& [place, width] : cells) {
      if (place.width() == 1) continue;
      int spanned = 0;
      for (int c = place.x(); c <= place.right(); ++c) spanned += columns[c];
      columns[place.right()] += std::max(0, width - spanned);
    }
    int width = 0, used = 0;
    for (const int column : columns) {
      width += column;
      if (column > 0) ++used;
    }
    const QMargins margins = grid_->contentsMargins();
    return width + std::max(0, used - 1) * std::max(0, grid_->horizontalSpacing()) +
           margins.left() + margins.right();
  }

  // The widgets of the row from `from` on, left to right, taken from the grid or the lines.
  void collectCells() {
    if (!cells_.empty()) return;
    for (int i = 0; i < grid_->count(); ++i) {
      int row = 0, column = 0, rows = 0, columns = 0;
      grid_->getItemPosition(i, &row, &column, &rows, &columns);
      if (row == row_ && column >= from_ && grid_->itemAt(i)->widget())
        cells_.push_back(
            {grid_->itemAt(i)->widget(), QRect(column, row, columns, rows), QSizePolicy()});
    }
    std::sort(cells_.begin(), cells_.end(),
              [](const Cell& a, const Cell& b) { return a.cell.x() < b.cell.x(); });
  }

  // Where the lines of the moved widgets begin: each line as full as `most` allows, so a
  // very large font breaks them into more lines.
  std::vector<int> lineStarts() {
    collectCells();
    const QMargins margins = grid_->contentsMargins();
    const int room = most_ - margins.left() - margins.right();
    const int spacing = std::max(0, grid_->horizontalSpacing());
    std::vector<int> starts;
    int used = 0;
    for (int i = 0; i < int(cells_.size()); ++i) {
      if (!cells_[i].widget || cells_[i].widget->isHidden()) continue;
      const int width = QWidgetItem(cells_[i].widget).minimumSize().width();
      if (starts.empty() || used + spacing + width > room) {
        starts.push_back(i);
        used = width;
      } else {
        used += spacing + width;
      }
    }
    return starts;
  }

  void wrap(const std::vector<int>& starts) {
    collectCells();
    starts_ = starts;
    box_ = new QVBoxLayout;
    box_->setSpacing(std::max(0, grid_->verticalSpacing()));
    for (int line = 0; line < int(starts_.size()); ++line) {
      auto* row = new QHBoxLayout;
      row->setSpacing(std::max(0, grid_->horizontalSpacing()));
      const int end = line + 1 < int(starts_.size()) ? starts_[line + 1] : int(cells_.size());
      for (int i = starts_[line]; i < end; ++i) {
        if (!cells_[i].widget) continue;
        QWidget* widget = cells_[i].widget;
        grid_->removeWidget(widget);
        // At its own width, whatever stretch it had in the grid; the room left stays empty.
        cells_[i].policy = widget->sizePolicy();
        QSizePolicy policy = cells_[i].policy;
        policy.setHorizontalStretch(0);
        widget->setSizePolicy(policy);
        row->addWidget(widget, 0, Qt::AlignLeft);
      }
      row->addStretch(1);
      box_->addLayout(row);
    }
    grid_->addLayout(box_, into_, 0, 1, grid_->columnCount());
  }

  void unwrap() {
    grid_->removeItem(box_);
    for (const Cell& cell : cells_) {
      if (!cell.widget) continue;
      for (int line = 0; line < box_->count(); ++line)
        if (QLayout* row = box_->itemAt(line)->layout()) row->removeWidget(cell.widget);
      cell.widget->setSizePolicy(cell.policy);
      grid_->addWidget(cell.widget, cell.cell.y(), cell.cell.x(), cell.cell.height(),
                       cell.cell.width());
    }
    delete box_;
    box_ = nullptr;
    starts_.clear();
  }

  QGridLayout* grid_;
  const int row_, from_, into_;
  int most_ = QWIDGETSIZE_MAX;
  QVBoxLayout* box_ = nullptr;
  std::vector<Cell> cells_;
  std::vector<int> starts_;
};

}  // namespace

namespace {

class RowPairs : public QObject {
 public:
  RowPairs(QGridLayout* grid, std::vector<std::pair<int, int>> pairs)
      : QObject(grid), grid_(grid), pairs_(std::move(pairs)) {
    setObjectName(QStringLiteral("rowPairs"));
  }

  void update(int most) {
    // The height the grid needs with every row on a line of its own.
    int alone = grid_->minimumSize().height();
    if (box_) {
      const int spacing = std::max(0, grid_->verticalSpacing());
      for (const auto& [first, second] : pairs_)
        alone += std::min(rowHeight(first), rowHeight(second)) + spacing;
    }
    const bool pair = alone > most;
    if (pair == (box_ != nullptr)) return;
    if (pair)
      pairUp();
    else
      part();
    refitLater(grid_->parentWidget());
  }

 private:
  struct Cell {
    QPointer<QWidget> widget;
    QRect cell;  // column, row, columns, rows
  };

  // The least height of the widgets of `row`, wherever they are now.
  int rowHeight(int row) const {
    int height = 0;
    for (const Cell& cell : cells_)
      if (cell.cell.y() == row && cell.widget && !cell.widget->isHidden())
        height = std::max(height, QWidgetItem(cell.widget).minimumSize().height());
    return height;
  }

  // Where each start column of the cells in `rows` goes on its side of a line.
  static std::vector<int> startsOf(const std::vector<Cell>& cells, const std::vector<int>& rows) {
    std::vector<int> starts;
    for (const Cell& cell : cells)
      if (std::find(rows.begin(), rows.end(), cell.cell.y()) != rows.end())
        starts.push_back(cell.cell.x());
    std::sort(starts.begin(), starts.end());
    starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
    return starts;
  }

  void pairUp() {
    std::vector<int> firsts, seconds;
    for (const auto& [first, second] : pairs_) {
      firsts.push_back(first);
      seconds.push_back(second);
    }
    cells_.clear();
    for (int i = grid_->count() - 1; i >= 0; --i) {
      int row = 0, column = 0, rows = 0, columns = 0;
      grid_->getItemPosition(i, &row, &column, &rows, &columns);
      QWidget* widget = grid_->itemAt(i)->widget();
      if (!widget || (std::find(firsts.begin(), firsts.end(), row) == firsts.end() &&
                      std::find(seconds.begin(), seconds.end(), row) == seconds.end()))
        continue;
      cells_.push_back({widget, QRect(column, row, columns, rows)});
      delete grid_->takeAt(i);
    }
    const std::vector<int> left = startsOf(cells_, firsts), right = startsOf(cells_, seconds);
    box_ = new QGridLayout;
    box_->setHorizontalSpacing(grid_->horizontalSpacing());
    box_->setVerticalSpacing(grid_->verticalSpacing());
    // How many growing widgets span each column of the line: on each side, spare width goes
    // to the column most of them share (the fields'), not to a button beside one of them.
    std::vector<int> growing(left.size() + right.size(), 0);
    for (const Cell& cell : cells_) {
      if (!cell.widget) continue;
      const auto pair = std::find_if(pairs_.begin(), pairs_.end(), [&cell](const auto& p) {
        return p.first == cell.cell.y() || p.second == cell.cell.y();
      });
      const bool second = pair->second == cell.cell.y();
      const std::vector<int>& starts = second ? right : left;
      // A cell spans the columns that start within it.
      const auto from = std::lower_bound(starts.begin(), starts.end(), cell.cell.x());
      const auto to = std::upper_bound(starts.begin(), starts.end(), cell.cell.right());
      const int offset = second ? int(left.size()) : 0;
      const int column = offset + int(from - starts.begin()), columns = int(to - from);
      box_->addWidget(cell.widget, int(pair - pairs_.begin()), column, 1, columns);
      cell.widget->setProperty(kBesideAnother, true);
      if (cell.widget->sizePolicy().expandingDirections() & Qt::Horizontal)
        for (int c = column; c < column + columns; ++c) ++growing[size_t(c)];
    }
    for (const auto& [begin, end] :
         {std::pair{size_t(0), left.size()}, std::pair{left.size(), growing.size()}}) {
      const auto most = std::max_element(growing.begin() + begin, growing.begin() + end);
      if (most != growing.begin() + end && *most > 0)
        box_->setColumnStretch(int(most - growing.begin()), 1);
    }
    grid_->addLayout(box_, pairs_.front().first, 0, 1, std::max(1, grid_->columnCount()));
    grid_->invalidate();
  }

  void part() {
    grid_->removeItem(box_);
    for (const Cell& cell : cells_) {
      if (!cell.widget) continue;
      box_->removeWidget(cell.widget);
      cell.widget->setProperty(kBesideAnother, QVariant());
      grid_->addWidget(cell.widget, cell.cell.y(), cell.cell.x(), cell.cell.height(),
                       cell.cell.width());
    }
    delete box_;
    box_ = nullptr;
    grid_->invalidate();
  }

  QGridLayout* grid_;
  const std::vector<std::pair<int, int>> pairs_;
  QGridLayout* box_ = nullptr;
  std::vector<Cell> cells_;
};

}  // namespace

void pairRowsToHeight(QGridLayout* grid, const std::vector<std::pair<int, int>>& pairs, int most) {
  auto* pairing = static_cast<RowPairs*>(
      grid->findChild<QObject*>(QStringLiteral("rowPairs"), Qt::FindDirectChildrenOnly));
  if (!pairing) pairing = new RowPairs(grid, pairs);
  pairing->update(most);
}

void wrapRowToWidth(QGridLayout* grid, int row, int from, int into, int most) {
  const QString name = QStringLiteral("rowWrap%1").arg(row);
  auto* wrap = static_cast<RowWrap*>(grid->findChild<QObject*>(name, Qt::FindDirectChildrenOnly));
  if (!wrap) wrap = new RowWrap(grid, row, from, into);
  wrap->update(most);
}

void openRowBelow(QGridLayout* grid, int row) {
  struct Placed {
    QLayoutItem* item;
    int row, column, rows, columns;
  };
  std::vector<Placed> below;
  for (int i = grid->count() - 1; i >= 0; --i) {
    Placed placed{nullptr, 0, 0, 0, 0};
    grid->getItemPosition(i, &placed.row, &placed.column, &placed.rows, &placed.columns);
    if (placed.row <= row) continue;
    placed.item = grid->takeAt(i);
    below.push_back(placed);
  }
  for (auto it = below.rbegin(); it != below.rend(); ++it)
    grid->addItem(it->item, it->row + 1, it->column, it->rows, it->columns);
  for (int r = grid->rowCount() - 1; r > row + 1; --r)
    grid->setRowStretch(r, grid->rowStretch(r - 1));
  grid->setRowStretch(row + 1, 0);
}

void wrapColumnToHeight(QScrollArea* area, QGridLayout* column) {
  auto* wrap = static_cast<ColumnWrap*>(
      area->findChild<QObject*>(QStringLiteral("columnWrap"), Qt::FindDirectChildrenOnly));
  if (!wrap) wrap = new ColumnWrap(area, column);
  wrap->update();
}

}  // namespace windowFit
