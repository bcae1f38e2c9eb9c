#include "platform/plainWindows.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QOpenGLFunctions>
#include <QOpenGLWidget>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>

#include "support/qt_wait.h"
#include "support/screen_pixel.h"

#if !defined(Q_OS_WIN) && !defined(Q_OS_MACOS)

namespace {

using testsupport::shownAtCentreOf;

class RedView : public QOpenGLWidget, protected QOpenGLFunctions {
 public:
  using QOpenGLWidget::QOpenGLWidget;

 protected:
  void initializeGL() override { initializeOpenGLFunctions(); }
  void paintGL() override {
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
  }
};

class PlainWindows : public ::testing::Test {
 protected:
  void TearDown() override { QCoreApplication::setAttribute(Qt::AA_ForceRasterWidgets, false); }
};

// The start makes its windows without loading the graphics driver; the one page
// that holds an OpenGL view (the web browser) gets it when it is first shown.
TEST_F(PlainWindows, anOpenGlViewShouldShowInItsHolderOnceAllowedThere) {
  platform::makeWindowsPlain();
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  auto* label = new QLabel(QStringLiteral("beside the view"), &window);
  layout->addWidget(label);
  auto* holder = new QWidget(&window);
  layout->addWidget(holder);
  window.resize(400, 300);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  EXPECT_EQ(window.windowHandle()->surfaceType(), QSurface::RasterSurface);

  platform::allowOpenGlIn(holder);
  auto* view = new RedView(holder);
  (new QVBoxLayout(holder))->addWidget(view);
  view->show();
  EXPECT_TRUE(testsupport::waitUntil([&] { return shownAtCentreOf(*view) == QColor(Qt::red); }))
      << shownAtCentreOf(*view).name().toStdString();
  // The plain window around it still shows its own widgets.
  EXPECT_NE(shownAtCentreOf(*label), QColor(Qt::red));
  EXPECT_NE(shownAtCentreOf(*label), QColor(Qt::black));
}

}  // namespace

#endif
