#include <QApplication>
#include <QMainWindow>

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  QMainWindow window;
  window.setWindowTitle(QStringLiteral("Kolvanix"));
  window.resize(1100, 805);
  window.show();
  return application.exec();
}
