#pragma once

#include <QPlainTextEdit>

class QCodeEditor;

// The gutter beside a QCodeEditor; the editor places it and paints it.
class QLineNumberArea : public QWidget {
  Q_OBJECT

 public:
  explicit QLineNumberArea(QCodeEditor* editor);

  QSize sizeHint() const override;

  QCodeEditor* codeEditor;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// A plain-text view with line numbers and a band on the cursor's line.
class QCodeEditor : public QPlainTextEdit {
  Q_OBJECT

 public:
  explicit QCodeEditor(QWidget* parent = nullptr);

  int lineNumberAreaWidth() const;
  void lineNumberAreaPaintEvent(QPaintEvent* event);

  QLineNumberArea* lineNumberArea;

 public slots:
  void updateLineNumberAreaWidth(int newBlockCount);
  void updateLineNumberArea(const QRect& rect, int dy);
  void highlightCurrentLine();

 protected:
  void resizeEvent(QResizeEvent* event) override;
};
