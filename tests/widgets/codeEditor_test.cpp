/*
 * Checks the line-number gutter and the current-line band of QCodeEditor by showing editors and
 * reading back geometry, grabbed pixels and extra selections. Expected widths come from the
 * editor's own font through digitWidth(). For painted numbers, inkedRows() marks the gutter rows
 * that hold dark pixels and inkRuns() counts the separate groups, so a test can tell how many
 * numbers stand in a stretch without reading digits. Changes that reach the screen through the
 * event loop are waited for before the next grab.
 */
#include "widgets/codeEditor.h"

#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QImage>
#include <QPaintEvent>
#include <QScrollBar>
#include <QTextBlock>

#include "widget_test_helpers.h"

namespace {

// No newline follows the last number, so the text has exactly count blocks.
QString lines(int count) {
  QStringList text;
  for (int i = 1; i <= count; ++i) text << QString::number(i);
  return text.join('\n');
}

int digitWidth(const QCodeEditor& editor) {
  return editor.fontMetrics().horizontalAdvance(QLatin1Char('9'));
}

// Rows of the gutter image that hold a pixel clearly darker than its background.
QVector<bool> inkedRows(const QImage& gutter) {
  // The corner pixel is taken as background, so no digit may reach it. The margin of 40 grey
  // levels below keeps faint antialiasing from counting as ink.
  const QRgb background = gutter.pixel(0, 0);
  QVector<bool> rows(gutter.height(), false);
  for (int y = 0; y < gutter.height(); ++y)
    for (int x = 0; x < gutter.width(); ++x)
      if (qGray(gutter.pixel(x, y)) + 40 < qGray(background)) rows[y] = true;
  return rows;
}

// How many separate runs of inked rows lie within [top, bottom).
int inkRuns(const QVector<bool>& rows, int top, int bottom) {
  // A run is counted at its first inked row, or at top if it is already under way there. With rows
  // 3-9 and 18-24 inked, the range 0 to 30 gives 2, and so does 5 to 30.
  int runs = 0;
  for (int y = std::max(0, top); y < std::min<int>(bottom, rows.size()); ++y)
    if (rows[y] && (y == top || !rows[y - 1])) ++runs;
  return runs;
}

// The region a widget is asked to paint.
class PaintRecorder : public QObject {
 public:
  explicit PaintRecorder(QWidget* widget) { widget->installEventFilter(this); }
  QRegion region;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) region += static_cast<QPaintEvent*>(event)->region();
    // Returning false lets the event go on, so the widget still paints itself.
    return false;
  }
};

}  // namespace

TEST(QCodeEditor, gutterShouldWidenAndNarrowWithTheDigitsOfTheLineCount) {
  QCodeEditor editor;
  editor.resize(400, 300);
  editor.show();
  const int digit = digitWidth(editor);
  struct Case {
    int lineCount;
    int digits;
  };
  // The counts cross the digit boundaries in both directions, since the gutter must shrink as well
  // as grow; 100 lines need 3 pixels plus three digit widths.
  const Case cases[] = {{1, 1}, {9, 1}, {10, 2}, {9, 1}, {99, 2}, {100, 3}, {99, 2}, {1000, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lineCount);
    editor.setPlainText(lines(c.lineCount));
    ASSERT_EQ(editor.blockCount(), c.lineCount);
    const int width = 3 + digit * c.digits;
    EXPECT_EQ(editor.lineNumberAreaWidth(), width);
    // The text area has to start exactly where the gutter ends, or the two would overlap or leave
    // a gap.
    EXPECT_EQ(editor.viewport()->geometry().left() - editor.contentsRect().left(), width);
    EXPECT_EQ(editor.lineNumberArea->geometry(),
              QRect(editor.contentsRect().topLeft(), QSize(width, editor.contentsRect().height())));
    EXPECT_EQ(editor.lineNumberArea->sizeHint(), QSize(width, 0));
  }
}

TEST(QCodeEditor, emptyEditorShouldHaveAOneDigitGutterShowingOne) {
  QCodeEditor editor;
  editor.resize(300, 200);
  editor.show();
  ASSERT_TRUE(waitUntil([&] { return editor.isVisible(); }));
  EXPECT_EQ(editor.lineNumberAreaWidth(), 3 + digitWidth(editor));
  const QImage gutter = editor.lineNumberArea->grab().toImage();
  const int lineHeight = editor.fontMetrics().height();
  const QVector<bool> rows = inkedRows(gutter);
  // The four extra rows allow for the document margin above the first line.
  EXPECT_EQ(inkRuns(rows, 0, lineHeight + 4), 1);
  EXPECT_EQ(inkRuns(rows, lineHeight + 4, rows.size()), 0);
}

TEST(QCodeEditor, wrappedLineShouldShowItsNumberOnceAndHiddenBlocksKeepTheCount) {
  QCodeEditor editor;
  editor.resize(240, 400);
  editor.show();
  // 60 words make 300 characters, far more than 240 pixels can hold on one row.
  editor.setPlainText(QString("word ").repeated(60) + "\nsecond\nthird\nfourth");
  ASSERT_TRUE(waitUntil([&] { return editor.isVisible(); }));
  const QTextBlock first = editor.document()->firstBlock();
  const int firstHeight =
      int(editor.document()->documentLayout()->blockBoundingRect(first).height());
  const int lineHeight = editor.fontMetrics().height();
  ASSERT_GT(firstHeight, 2 * lineHeight);  // the first line wraps

  QVector<bool> rows = inkedRows(editor.lineNumberArea->grab().toImage());
  EXPECT_EQ(inkRuns(rows, 0, lineHeight), 1);
  // The continuation rows of the wrapped line must stay blank; the next number starts at the
  // bottom of the first block.
  EXPECT_EQ(inkRuns(rows, lineHeight + 1, firstHeight), 0);
  EXPECT_EQ(inkRuns(rows, firstHeight, firstHeight + lineHeight), 1);

  // Hide "second": "third" moves up but still reads 3, which is wider ink than nothing.
  QTextBlock second = first.next();
  second.setVisible(false);
  // Changing a block's visibility does not lay the text out again by itself; marking its range
  // dirty does.
  editor.document()->markContentsDirty(second.position(), second.length());
  editor.viewport()->update();
  editor.lineNumberArea->update();
  QTest::qWait(20);
  rows = inkedRows(editor.lineNumberArea->grab().toImage());
  // Two numbers are left below the wrapped line, for "third" and "fourth", and nothing under them.
  EXPECT_EQ(inkRuns(rows, firstHeight, firstHeight + 2 * lineHeight), 2);
  EXPECT_EQ(inkRuns(rows, firstHeight + 2 * lineHeight, rows.size()), 0);
}

TEST(QCodeEditor, scrollingShouldScrollTheGutterAndATextChangeRepaintOnlyItsStrip) {
  QCodeEditor editor;
  editor.resize(300, 200);
  editor.setPlainText(lines(200));
  editor.show();
  ASSERT_TRUE(waitUntil([&] { return editor.isVisible(); }));
  // Block numbers start at 0, so 4 is the fifth line. How far its top moves gives the scroll
  // distance in pixels without assuming a line height.
  QTextCursor fifth(editor.document()->findBlockByNumber(4));
  const int topBefore = editor.cursorRect(fifth).top();
  const QImage before = editor.lineNumberArea->grab().toImage();

  editor.verticalScrollBar()->setValue(3);
  QTest::qWait(20);
  const QImage after = editor.lineNumberArea->grab().toImage();
  const int shift = topBefore - editor.cursorRect(fifth).top();
  ASSERT_GT(shift, 0);
  // Keeps the 20 rows copied from shift inside the earlier image.
  ASSERT_GT(before.height(), shift + 20);
  EXPECT_EQ(after.copy(0, 0, after.width(), 20), before.copy(0, shift, before.width(), 20));
  // The top must also differ from before, or two blank strips would pass the comparison above.
  EXPECT_NE(after.copy(0, 0, after.width(), 20), before.copy(0, 0, before.width(), 20));

  // Without a scroll only the strip beside the reported rectangle is repainted.
  PaintRecorder painted(editor.lineNumberArea);
  // The second argument is the scroll distance, 0 here. The strip takes its top and height from
  // the rectangle but its width from the gutter, not the 10 given.
  editor.updateLineNumberArea(QRect(0, 40, 10, 15), 0);
  ASSERT_TRUE(waitUntil([&] { return !painted.region.isEmpty(); }));
  EXPECT_EQ(painted.region, QRegion(0, 40, editor.lineNumberArea->width(), 15));
}

TEST(QCodeEditor, currentLineBandShouldFollowTheCursorOnlyWhileEditable) {
  QCodeEditor editor;
  EXPECT_TRUE(editor.extraSelections().isEmpty());  // nothing before the first move
  editor.setPlainText(lines(5));

  QTextCursor cursor = editor.textCursor();
  cursor.movePosition(QTextCursor::Down);
  // Leaves text selected on purpose: the band's own cursor must drop the selection while staying
  // on the second line, block 1.
  cursor.movePosition(QTextCursor::EndOfLine, QTextCursor::KeepAnchor);
  editor.setTextCursor(cursor);
  ASSERT_EQ(editor.extraSelections().size(), 1);
  const auto band = editor.extraSelections().first();
  // Going through the colour's name drops any alpha before it is lightened.
  EXPECT_EQ(band.format.background().color(),
            QColor(editor.palette().base().color().name()).lighter(160));
  EXPECT_TRUE(band.format.property(QTextFormat::FullWidthSelection).toBool());
  EXPECT_FALSE(band.cursor.hasSelection());
  EXPECT_EQ(band.cursor.blockNumber(), 1);

  editor.setReadOnly(true);
  // Moving the cursor after the switch makes the editor work out the band again, now as read-only.
  editor.moveCursor(QTextCursor::End);
  EXPECT_TRUE(editor.extraSelections().isEmpty());
}

TEST(QCodeEditor, whiteBaseShouldGiveAWhiteBandAndGutter) {
  QCodeEditor editor;
  QPalette palette = editor.palette();
  // White is already at full brightness, so lightening it for the band must leave it white.
  palette.setColor(QPalette::Base, Qt::white);
  editor.setPalette(palette);
  editor.resize(200, 100);
  editor.show();
  editor.setPlainText(lines(3));
  ASSERT_EQ(editor.extraSelections().size(), 1);
  EXPECT_EQ(editor.extraSelections().first().format.background().color(), QColor(Qt::white));
  const QImage gutter = editor.lineNumberArea->grab().toImage();
  // The bottom-left pixel lies away from the three numbers and so shows the bare gutter
  // background.
  EXPECT_EQ(QColor(gutter.pixel(0, gutter.height() - 1)), QColor(Qt::white));
}
