// The floor a start of the mod manager is held against: a bare Qt Widgets program
// that shows one main window with a 2,000-row tree and prints, on standard output,
// the seconds from its start to the tree's first paint; then it ends.
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QMainWindow>
#include <QTimer>
#include <QTreeWidget>
#include <iostream>

namespace {

// Prints the time once the first paint of the watched widget is done, as the program
// measures its own start, and ends the loop.
class FirstPaint : public QObject {
 public:
  explicit FirstPaint(const QElapsedTimer& clock) : clock_(clock) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && !printed_) {
      printed_ = true;
      QTimer::singleShot(0, qApp, [this] {
        std::cout << double(clock_.nsecsElapsed()) / 1e9 << std::endl;
        QCoreApplication::quit();
      });
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  const QElapsedTimer& clock_;
  bool printed_ = false;
};

}  // namespace

int main(int argc, char* argv[]) {
  QElapsedTimer clock;
  clock.start();
  QApplication app(argc, argv);
  QMainWindow window;
  auto* tree = new QTreeWidget(&window);
  tree->setHeaderLabel(QStringLiteral("Mod"));
  QList<QTreeWidgetItem*> rows;
  for (int i = 0; i < 2000; ++i)
    rows.append(new QTreeWidgetItem(QStringList{QStringLiteral("Mod number %1").arg(i)}));
  tree->addTopLevelItems(rows);
  window.setCentralWidget(tree);
  window.resize(1100, 805);
  FirstPaint firstPaint(clock);
  tree->viewport()->installEventFilter(&firstPaint);
  window.show();
  return app.exec();
}
