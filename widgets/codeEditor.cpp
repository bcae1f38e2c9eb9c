/*
 * Draws line numbers in a strip left of a plain-text editor and a band behind the cursor's line.
 * The editor keeps the strip free as a viewport margin, and the gutter widget lies over it and
 * passes its paint events back to the editor, which has the text blocks' positions. Editor signals
 * keep the two in step: a new block count resets the margin, and a scroll or repaint moves or
 * redraws the gutter.
 */
#include "widgets/codeEditor.h"

#include <QPaintEvent>
#include <QPainter>
#include <QTextBlock>

#include <algorithm>

QLineNumberArea::QLineNumberArea(QCodeEditor* editor) : QWidget(editor), codeEditor(editor) {}

QSize QLineNumberArea::sizeHint() const {
  return QSize(codeEditor->lineNumberAreaWidth(), 0);
}

void QLineNumberArea::paintEvent(QPaintEvent* event) {
  codeEditor->lineNumberAreaPaintEvent(event);
}

QCodeEditor::QCodeEditor(QWidget* parent) : QPlainTextEdit(parent) {
  lineNumberArea = new QLineNumberArea(this);
  connect(this, &QPlainTextEdit::blockCountChanged, this, &QCodeEditor::updateLineNumberAreaWidth);
  connect(this, &QPlainTextEdit::updateRequest, this, &QCodeEditor::updateLineNumberArea);
  connect(this, &QPlainTextEdit::cursorPositionChanged, this, &QCodeEditor::highlightCurrentLine);
  // No block count change has been signalled yet, so the first margin is set here.
  updateLineNumberAreaWidth(0);
}

int QCodeEditor::lineNumberAreaWidth() const {
  int digits = 1;
  // One more digit per division by ten: 120 blocks go 120, 12, 1, which makes three.
  for (int n = std::max(1, blockCount()); n >= 10; n /= 10) ++digits;
  return 3 + fontMetrics().horizontalAdvance(QLatin1Char('9')) * digits;
}

void QCodeEditor::updateLineNumberAreaWidth(int /*newBlockCount*/) {
  setViewportMargins(lineNumberAreaWidth(), 0, 0, 0);
}

void QCodeEditor::updateLineNumberArea(const QRect& rect, int dy) {
  // The gutter follows a scroll by the same dy; without one, only the strip level with rect is
  // redrawn.
  if (dy != 0) {
    lineNumberArea->scroll(0, dy);
  } else {
    lineNumberArea->update(0, rect.y(), lineNumberArea->width(), rect.height());
  }
  if (rect.contains(viewport()->rect())) updateLineNumberAreaWidth(0);
}

void QCodeEditor::resizeEvent(QResizeEvent* event) {
  QPlainTextEdit::resizeEvent(event);
  const QRect cr = contentsRect();
  lineNumberArea->setGeometry(QRect(cr.left(), cr.top(), lineNumberAreaWidth(), cr.height()));
}

void QCodeEditor::highlightCurrentLine() {
  QList<QTextEdit::ExtraSelection> selections;
  if (!isReadOnly()) {
    QTextEdit::ExtraSelection selection;
    // Rebuilt from its name, the colour drops the base colour's alpha.
    const QColor band = QColor(palette().base().color().name()).lighter(160);
    selection.format.setBackground(band);
    selection.format.setProperty(QTextFormat::FullWidthSelection, true);
    selection.cursor = textCursor();
    // With the selection cleared, the full-width format colours just the cursor's line, not all
    // the selected text.
    selection.cursor.clearSelection();
    selections.append(selection);
  }
  setExtraSelections(selections);
}

void QCodeEditor::lineNumberAreaPaintEvent(QPaintEvent* event) {
  QPainter painter(lineNumberArea);
  // A factor below 100 makes darker() lighten: the gutter is lighter than the text.
  painter.fillRect(event->rect(), palette().base().color().darker(60));

  QTextBlock block = firstVisibleBlock();
  int blockNumber = block.blockNumber();
  // contentOffset() moves the block from document to viewport coordinates, in which the gutter is
  // painted.
  qreal top = blockBoundingGeometry(block).translated(contentOffset()).top();
  qreal bottom = top + blockBoundingRect(block).height();
  const int height = fontMetrics().height();

  while (block.isValid() && top <= event->rect().bottom()) {
    // A hidden block gets no number but still counts, so the blocks after it keep theirs.
    if (block.isVisible() && bottom >= event->rect().top()) {
      painter.setPen(Qt::gray);
      painter.drawText(0, static_cast<int>(top), lineNumberArea->width(), height, Qt::AlignRight,
                       QString::number(blockNumber + 1));
    }
    block = block.next();
    top = bottom;
    bottom = top + blockBoundingRect(block).height();
    ++blockNumber;
  }
}
