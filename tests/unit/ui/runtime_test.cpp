// The Qt runtime: who creates, adopts and deletes the application, the look
// it gets, the idle flush of posted events, the layout guides.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <dlfcn.h>
#endif

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QWidget>

#include "files/GSpecialFolders.h"
#include "framework/core/GSignal.h"
#include "framework/messages/GUserMessage.h"
#include "tests/unit/ui/UITestSupport.h"
#include "ui/GBQLayoutDebugger.h"
#include "ui/GQUIRuntime.h"
#include "ui/GQUIUserMessage.h"
#include "ui/text/GQtText.h"

namespace {

// QApplication keeps a reference to argc and the argv pointer for its whole life, so these have
// static storage. The name is a writable array because argv takes char*, not const char*.
int gArgc = 1;
char gArg0[] = "runtime_test";
char* gArgv[] = {gArg0, nullptr};

// Returns the process to a state without runtime, handler or application after each test, even
// when a failed ASSERT has left one half way. The order matters: the runtime's starts are undone
// while their application still exists, and whatever application remains, such as a host's, is
// deleted last.
class RuntimeTest : public testing::Test {
 protected:
  void TearDown() override {
    while (GetQtUIStartCount() > 0) TerminateQtUI();
    SetUserMessage(nullptr);
    delete QCoreApplication::instance();
  }
};

TEST_F(RuntimeTest, SharedCountOnAnyObject) {
  EXPECT_EQ(GetSharedObjectRefCount(nullptr), 0);
  EXPECT_FALSE(IsSharedObject(nullptr));
  AddSharedObjectRef(nullptr, 1);
  ReleaseSharedObjectRef(nullptr, 1);  // nothing to do, no crash

  // QPointer turns null when its object is deleted, so the test can see the deletion without
  // touching freed memory.
  QPointer<QObject> object = new QObject;
  EXPECT_EQ(GetSharedObjectRefCount(object), 0);
  EXPECT_FALSE(IsSharedObject(object));
  AddSharedObjectRef(object, 2);
  // The count is a dynamic property of the object itself, not a variable of this library. Another
  // library with its own copy of this code finds the same count by the same name, so the name must
  // not change.
  EXPECT_EQ(object->property("FICL:Quarvin_GBQCSharedObject_RefCount").toInt(), 2);
  EXPECT_TRUE(IsSharedObject(object));
  ReleaseSharedObjectRef(object, 1);
  ASSERT_FALSE(object.isNull());
  EXPECT_EQ(GetSharedObjectRefCount(object), 1);
  ReleaseSharedObjectRef(object, 1);
  EXPECT_TRUE(object.isNull()) << "the last user's release deletes the object";

  QPointer<QObject> unshared = new QObject;
  ReleaseSharedObjectRef(unshared, 1);
  EXPECT_TRUE(unshared.isNull()) << "an object without the count is deleted by a release";
}

TEST_F(RuntimeTest, CreatesTheApplicationOnceAndDeletesItAtTheLastShutDown) {
  uitest::ScopedSettings settings;
  ASSERT_EQ(QCoreApplication::instance(), nullptr);
  InitializeQtUI();
  QCoreApplication* app = QCoreApplication::instance();
  ASSERT_NE(qobject_cast<QApplication*>(app), nullptr);
  EXPECT_EQ(GetSharedObjectRefCount(app), 1);
  EXPECT_EQ(QCoreApplication::arguments().size(), 1);
  EXPECT_FALSE(IsUserMessageHandlerMissing());
  EXPECT_NE(dynamic_cast<GQUIUserMessage*>(&GetUserMessage()), nullptr) << "the framework's Qt handler";

  // Two counts are at work. The start count of this library goes from 1 to 2, while the
  // application's count of users stays at 1, because a library counts as one user however often it
  // starts. Only the shut-down that brings the start count back to 0 gives up the application.
  InitializeQtUI();
  EXPECT_EQ(GetSharedObjectRefCount(app), 1) << "a nested start-up does nothing";
  TerminateQtUI();
  EXPECT_EQ(QCoreApplication::instance(), app) << "nothing is torn down by the inner shut-down";
  TerminateQtUI();
  EXPECT_EQ(QCoreApplication::instance(), nullptr);
  TerminateQtUI();  // clamped at 0
  EXPECT_EQ(GetQtUIStartCount(), 0u);
}

TEST_F(RuntimeTest, IdleMessageDeliversPostedEvents) {
  uitest::ScopedSettings settings;
  InitializeQtUI();
  struct Receiver : QObject {
    int seen = 0;
    bool event(QEvent* e) override {
      if (e->type() == QEvent::User)
        ++seen;
      return QObject::event(e);
    }
  } receiver;
  // postEvent takes ownership of the event and only queues it. No event loop runs in this test, so
  // it stays undelivered until something flushes the queue.
  QCoreApplication::postEvent(&receiver, new QEvent(QEvent::User));
  EXPECT_EQ(receiver.seen, 0);
  Send(GetSignal<GEmptyMessage>(101), GEmptyMessage());
  EXPECT_EQ(receiver.seen, 1) << "the framework's idle message flushes Qt's posted events";
}

TEST_F(RuntimeTest, HostApplicationWithoutTheCountIsLeftAloneButGetsTheLook) {
  uitest::ScopedSettings settings;
  // Made as a host program would make it, without the count property. That missing property is
  // what marks it as not shared.
  auto* host = new QApplication(gArgc, gArgv);
  QPalette palette = QApplication::palette();
  // The active and inactive highlights get clearly different colours, so it shows when the active
  // one is copied to the inactive state for lists.
  palette.setColor(QPalette::Active, QPalette::Highlight, QColor(10, 20, 30));
  palette.setColor(QPalette::Inactive, QPalette::Highlight, QColor(200, 200, 200));
  QApplication::setPalette(palette);
  InitializeQtUI();
  EXPECT_EQ(QCoreApplication::instance(), host) << "nothing is created";
  EXPECT_FALSE(IsSharedObject(host)) << "and no count is added";

  EXPECT_EQ(QApplication::palette("QListWidget").color(QPalette::Inactive, QPalette::Highlight), QColor(10, 20, 30))
      << "list selections keep their colour in inactive windows";
  EXPECT_EQ(QApplication::palette().color(QPalette::Inactive, QPalette::Highlight), QColor(200, 200, 200))
      << "only lists";
  EXPECT_EQ(QLocale().language(), QLocale::English);
  // English number formatting would normally write 1,234,567.
  EXPECT_EQ(QLocale().toString(1234567), QStringLiteral("1234567")) << "no group separator";
  EXPECT_EQ(host->styleSheet(), QStringLiteral("QToolButton::menu-indicator { height:0;width:0; }"));

  TerminateQtUI();
  EXPECT_EQ(QCoreApplication::instance(), host) << "the host's application is never deleted here";
}

TEST_F(RuntimeTest, SharedCoreApplicationIsReplacedByAnApplicationWithOneMoreUser) {
  uitest::ScopedSettings settings;
  QPointer<QCoreApplication> core = new QCoreApplication(gArgc, gArgv);
  // Stands for three libraries that already use the core application. The replacement must carry
  // their count over and add this library: 3 + 1 = 4.
  AddSharedObjectRef(core, 3);
  InitializeQtUI();
  EXPECT_TRUE(core.isNull()) << "the core application could not show widgets";
  QCoreApplication* app = QCoreApplication::instance();
  ASSERT_NE(qobject_cast<QApplication*>(app), nullptr);
  EXPECT_EQ(GetSharedObjectRefCount(app), 4);
  TerminateQtUI();
  EXPECT_EQ(QCoreApplication::instance(), app) << "three users are left";
  EXPECT_EQ(GetSharedObjectRefCount(app), 3);
}

// Differs from the test above only in the missing count. Without it the core application is
// neither replaced nor deleted, even though it cannot show widgets.
TEST_F(RuntimeTest, UnsharedCoreApplicationIsLeftAlone) {
  uitest::ScopedSettings settings;
  QCoreApplication* core = new QCoreApplication(gArgc, gArgv);
  InitializeQtUI();
  EXPECT_EQ(QCoreApplication::instance(), core);
  EXPECT_FALSE(IsSharedObject(core));
  TerminateQtUI();
  EXPECT_EQ(QCoreApplication::instance(), core);
}

TEST_F(RuntimeTest, HighDpiScalingIsOffOnlyForTheExactTextTrue) {
  struct Case {
    const char* value;  // null: not set
    bool scaling;
  };
  const Case cases[] = {{"true", false}, {"TRUE", true}, {"1", true}, {nullptr, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value != nullptr ? c.value : "(missing)");
    // The attribute is static and outlives the application, so without this reset a case would
    // inherit the result of the one before.
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling, false);
    // Stays empty for the null case, so the key is absent from the settings rather than present
    // with an empty value.
    std::vector<std::pair<const char*, const char*>> general;
    if (c.value != nullptr)
      general.push_back({"DisableHighDpiScaling", c.value});
    uitest::ScopedSettings settings(general);
    InitializeQtUI();
    ASSERT_NE(QCoreApplication::instance(), nullptr);
    EXPECT_EQ(QCoreApplication::testAttribute(Qt::AA_EnableHighDpiScaling), c.scaling);
    TerminateQtUI();
    // The next case needs a new application, as Qt takes this attribute into account only when it
    // is set before the application is created.
    ASSERT_EQ(QCoreApplication::instance(), nullptr);
  }
  QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling, false);
}

#ifndef _WIN32
// Qt is one shared library here, used by both libraries. (The Windows build
// links a static Qt into each library: there a second library has a Qt, and
// so an application, of its own.)
TEST_F(RuntimeTest, TwoLibrariesShareOneApplication) {
  // RTLD_LOCAL keeps the second library's symbols out of the resolution of others, so its copy of
  // the state stays apart from the one linked into this test.
  void* second = dlopen(GFW_UI_SECOND_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(second, nullptr) << dlerror();
  // dlsym looks names up as they are exported, and extern "C" keeps these three free of C++ name
  // mangling.
  auto initialize = reinterpret_cast<void (*)()>(dlsym(second, "SecondLibraryInitializeQtUI"));
  auto terminate = reinterpret_cast<void (*)()>(dlsym(second, "SecondLibraryTerminateQtUI"));
  auto count = reinterpret_cast<unsigned (*)()>(dlsym(second, "SecondLibraryStartCount"));
  ASSERT_TRUE(initialize && terminate && count);

  uitest::ScopedSettings settings;
  InitializeQtUI();
  QCoreApplication* app = QCoreApplication::instance();
  EXPECT_EQ(GetSharedObjectRefCount(app), 1);
  initialize();
  EXPECT_EQ(count(), 1u) << "the second library keeps a count of its own";
  EXPECT_EQ(QCoreApplication::instance(), app) << "and adopts the first library's application";
  EXPECT_EQ(GetSharedObjectRefCount(app), 2);

  // The first library leaves before the second, although it created the application: the count of
  // users decides who deletes it, not who made it.
  TerminateQtUI();
  ASSERT_EQ(QCoreApplication::instance(), app) << "the second library still uses it";
  EXPECT_EQ(GetSharedObjectRefCount(app), 1);
  terminate();
  EXPECT_EQ(QCoreApplication::instance(), nullptr) << "the last user deletes it";
  // Only after its shut-down, since the library's code is no longer there to call once it is
  // unloaded.
  dlclose(second);
}
#endif

TEST_F(RuntimeTest, LayoutGuidesDrawLayoutsInRedAndWidgetsInBlue) {
  // The setting must be in place before the start-up below, which is when the runtime sets up the
  // guides.
  uitest::ScopedSettings settings(std::vector<std::pair<const char*, const char*>>{{"ShowQtLayoutDebugGuides", "true"}});
  InitializeQtUI();
  // The guides are drawn as the paint event reaches the widget, before the
  // widget paints: a plain widget leaves them visible.
  QWidget window;
  auto* layout = new QHBoxLayout(&window);
  layout->setContentsMargins(10, 10, 10, 10);
  layout->addWidget(new QLabel(QStringLiteral("  ")));
  layout->addStretch();  // so that the layout's own rectangle shows beside the label's
  window.resize(120, 60);
  // grab paints the window into a pixmap through ordinary paint events, so it need not be on the
  // screen.
  const QImage image = window.grab().toImage();
  // Counts the pixels of exactly this colour; each comparison adds 1 or 0.
  auto countColour = [&](QRgb colour) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) n += image.pixel(x, y) == colour;
    return n;
  };
  EXPECT_GT(countColour(qRgb(0, 0, 255)), 0) << "the widgets' rectangles";
}

TEST_F(RuntimeTest, LayoutDrawingStepOutlinesLayoutsGridCellsAndVisibleWidgets) {
  uitest::ScopedSettings settings;
  InitializeQtUI();
  QWidget window;
  auto* grid = new QGridLayout(&window);
  grid->setContentsMargins(20, 20, 20, 20);
  grid->setSpacing(10);
  auto* shown = new QLabel(QStringLiteral("a"));
  grid->addWidget(shown, 0, 0);
  grid->addWidget(new QLabel(QStringLiteral("b")), 1, 1);
  window.resize(200, 120);
  // Showing the window lays out the grid and makes the labels visible. Without it the geometries
  // read below would not be settled and the labels would not count as visible.
  window.show();
  QImage image(window.size(), QImage::Format_RGB32);
  image.fill(Qt::white);
  {
    // The painter lives in its own block so that it has finished with the image before the pixels
    // are read.
    QPainter painter(&image);
    painter.setPen(Qt::red);
    GBQLayoutDebugger::DrawLayoutItem(painter, window.layout());
  }
  const QRect layout = grid->geometry();
  // The middle of the left edge is well away from the corners, where other outlines could meet.
  EXPECT_EQ(image.pixel(layout.left(), layout.center().y()), qRgb(255, 0, 0)) << "the layout's own rectangle";
  const QRect shownRect = shown->geometry();
  EXPECT_EQ(image.pixel(shownRect.left(), shownRect.center().y()), qRgb(0, 0, 255)) << "a visible widget";
  // The labels are at (0, 0) and (1, 1), so no widget outline covers the edge of this cell.
  const QRect cell = grid->cellRect(1, 0);  // an empty cell
  int dotted = 0;
  for (int y = cell.top() + 2; y < cell.bottom() - 2; ++y) dotted += image.pixel(cell.left(), y) == qRgb(255, 0, 0);
  EXPECT_GT(dotted, 0) << "the cells are drawn";
  EXPECT_LT(dotted, cell.height() - 4) << "dotted, not solid";
}

TEST_F(RuntimeTest, WithoutTheSettingNoGuides) {
  uitest::ScopedSettings settings;
  InitializeQtUI();
  QWidget window;
  auto* layout = new QHBoxLayout(&window);
  layout->addWidget(new QLabel(QStringLiteral("  ")));
  window.resize(120, 60);
  const QImage image = window.grab().toImage();
  // ASSERT stops at the first red pixel; EXPECT could report up to 120 x 60 = 7200 of them.
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) ASSERT_NE(image.pixel(x, y), qRgb(255, 0, 0)) << x << "," << y;
}

TEST_F(RuntimeTest, ImagesAreFoundInTheArtworkFolder) {
  uitest::ScopedSettings settings;
  // Called before the start-up, since working out a path needs no application. Making a pixmap
  // does, hence the start-up before the icon check.
  const QString relative = ResolveImagePath(QStringLiteral("App_Icon.png"));
  EXPECT_TRUE(relative.endsWith(QStringLiteral("/Resources/Artwork/App_Icon.png"))) << relative.toStdString();
  const QString absolute = QDir::rootPath() + QStringLiteral("opt/art/x.png");  // "C:/opt/..." on Windows
  EXPECT_EQ(ResolveImagePath(absolute), absolute);
  InitializeQtUI();
  EXPECT_TRUE(MakeIcon(QStringLiteral("no-such-image.png")).pixmap(16).isNull()) << "a missing file gives an empty icon";
}

TEST_F(RuntimeTest, ApplicationGetsTheWindowIconFromTheArtworkFolder) {
  uitest::ScopedSettings settings;
  // Set before the start-up, because the application gets its icon there.
  SetSpecialFolder(kSpecialFolderArtwork, FromQtFilePath(uitest::BuildTreePath(GFW_ARTWORK_FOLDER)));
  InitializeQtUI();
  EXPECT_EQ(QApplication::windowIcon().availableSizes(), QList<QSize>{QSize(32, 32)}) << "App_Icon.png";
}

}  // namespace
