// Shows the bare main window form (no wiring, no data) so its layout can be looked at.
//   kolvanix_layout_preview [--tab N] [--drop-pack-tab] [--grab FILE]
// --tab picks the current page (after the optional removal of the pack page), --grab saves
// a picture of the window once it is laid out and quits.
#include <QApplication>
#include <QCommandLineParser>
#include <QMainWindow>
#include <QTabWidget>
#include <QTimer>

#include <cstdio>

#include "gui/designTexts.h"
#include "ui_design.h"

namespace {

class PreviewWindow : public QMainWindow, public Ui_MainWindow {
 public:
  PreviewWindow() { setupUi(this); }
};

}  // namespace

int main(int argc, char* argv[]) {
  qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication application(argc, argv);
  application.setStyle(QStringLiteral("Fusion"));

  QCommandLineParser parser;
  parser.addHelpOption();
  const QCommandLineOption tabOption(QStringLiteral("tab"), QStringLiteral("Current page."),
                                     QStringLiteral("N"), QStringLiteral("0"));
  const QCommandLineOption dropPackOption(QStringLiteral("drop-pack-tab"),
                                          QStringLiteral("Remove the mod packs page first."));
  const QCommandLineOption grabOption(QStringLiteral("grab"),
                                      QStringLiteral("Save a picture of the window and quit."),
                                      QStringLiteral("FILE"));
  parser.addOptions({tabOption, dropPackOption, grabOption});
  parser.process(application);

  PreviewWindow window;
  if (parser.isSet(dropPackOption)) window.tabWidget->removeTab(designTexts::modPacksTabIndex);
  window.tabWidget->setCurrentIndex(parser.value(tabOption).toInt());
  window.show();

  if (parser.isSet(grabOption)) {
    const QString file = parser.value(grabOption);
    QTimer::singleShot(1500, &window, [&window, file] {
      const bool saved = window.grab().save(file);
      if (!saved) std::fprintf(stderr, "cannot write %s\n", qUtf8Printable(file));
      QApplication::exit(saved ? 0 : 1);
    });
  }
  return application.exec();
}
