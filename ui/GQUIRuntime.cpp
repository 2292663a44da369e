/*
 * Brings up one QApplication for the libraries in this process that share it, and takes it down
 * with the last of them. InitializeQtUI starts the framework core, adopts or creates the
 * application and applies its look; TerminateQtUI undoes this in an order that keeps widgets and
 * receivers from outliving what they depend on. The libraries agree on ownership through a count
 * stored as a dynamic property on the application object itself. The remaining functions supply
 * message-box parents, translations, icons and window placement on top of that.
 */
#include "ui/GQUIRuntime.h"

#include <QApplication>
#include <QBrush>
#include <QCursor>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QPalette>
#include <QScreen>
#include <QTranslator>
#include <QVariant>

#include "errors/GException.h"
#include "files/GFileSystem.h"
#include "files/GSpecialFolders.h"
#include "framework/core/GSignal.h"
#include "framework/messages/GUserMessage.h"
#include "framework/startup/GFrameworkCore.h"
#include "prefs/GPrefs.h"
#include "text/GStringTables.h"
#include "text/lng/GStringFiles.h"
#include "ui/GBQLayoutDebugger.h"
#include "ui/GQUINativeLookingApplication.h"
#include "ui/GQUIUserMessage.h"
#include "ui/GQUIWinWidget.h"
#include "ui/native/GUIFrameworkStrings.h"
#include "ui/native/GUILanguage.h"
#include "ui/text/GQtText.h"

const char kSharedObjectRefCountProperty[] = "FICL:Quarvin_GBQCSharedObject_RefCount";

namespace {

// The framework's idle message.
constexpr uint32_t kIdleMessage = 101;

// Delivers Qt's posted events whenever the framework is idle: the host owns
// the message loop, so nothing else would run them.
class GQEventsSenderHelper : public GReceiver<GEmptyMessage> {
 public:
  GQEventsSenderHelper() { Subscribe(kIdleMessage); }
  // The base leaves every id it still holds.
  ~GQEventsSenderHelper() override = default;
  // A null receiver with event type 0 means all posted events of this thread, for every object.
  void Receive(uint32_t, const GEmptyMessage&) override { QCoreApplication::sendPostedEvents(nullptr, 0); }
};

uint32_t gStartCount = 0;
// Set only while this library holds a share in the count; with a host's uncounted application it
// stays null, and shut-down then releases nothing.
QCoreApplication* gOwnedApplication = nullptr;
GQEventsSenderHelper* gEventsSender = nullptr;
GBQLayoutDebugger* gLayoutDebugger = nullptr;
GQUIWidgetWrapper* gHostWindowWrapper = nullptr;
GNativeParentProvider gNativeParentProvider = nullptr;

// Qt keeps references to the arguments for the application's whole life.
int gArgc = 1;
// A writable array, since Qt takes the arguments as non-const char pointers.
char gArgument0[] = "";
char* gArgv[] = {gArgument0, nullptr};

// A setting of group "General" through the preference modules; a setting
// that cannot be read counts as not set.
bool IsSettingTrue(const char* key) {
  try {
    return GPrefs::Get(GBuffer::Literal("General"), GBuffer::Literal(key)) == GString("true");
  } catch (const GException&) {
    return false;
  }
}

void AddFrameworkModuleFolderToLibraryPaths() {
  try {
    // The folder that holds the module, so that Qt can find its plug-ins beside it.
    const QString folder = ToQtFilePath(GPathName(static_cast<int32_t>(kSpecialFolderFrameworkModule)).GetParent());
    if (!folder.isEmpty())
      QCoreApplication::addLibraryPath(folder);
  } catch (const GException&) {
    // Without the module's folder Qt looks in its own places only.
  }
}

// The count is the number of users the new application starts with, including this library.
void CreateApplication(int count) {
  // Must be decided before the application exists.
  if (!IsSettingTrue("DisableHighDpiScaling"))
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
  // Comes before the constructor because QApplication loads its platform plug-in while it is being
  // built.
  AddFrameworkModuleFolderToLibraryPaths();
  gOwnedApplication = new GQUINativeLookingApplication<QApplication>(gArgc, gArgv);
  AddSharedObjectRef(gOwnedApplication, count);
  delete gEventsSender;
  gEventsSender = new GQEventsSenderHelper;
}

void ApplyLook(QApplication* application) {
  if (IsSettingTrue("ShowQtLayoutDebugGuides")) {
    delete gLayoutDebugger;
    gLayoutDebugger = new GBQLayoutDebugger;
    application->installEventFilter(gLayoutDebugger);
  }
  // Selections in lists keep their colour when the window is not active.
  QPalette palette = QApplication::palette();
  // Copies the active brushes to the inactive group; the palette is then set for QListWidget only,
  // so other widgets keep theirs.
  for (QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText})
    palette.setBrush(QPalette::Inactive, role, QBrush(palette.color(QPalette::Active, role)));
  QApplication::setPalette(palette, "QListWidget");

  QLocale english(QLocale::English, QLocale::AnyCountry);
  // Numbers are written without thousands separators: 1234 gives "1234", not "1,234".
  english.setNumberOptions(QLocale::OmitGroupSeparator);
  QLocale::setDefault(english);

  QApplication::setWindowIcon(MakeIcon(QStringLiteral("App_Icon.png")));
  // Tool buttons with menus show no arrow. A heap copy, not a literal: Qt
  // keeps the text after this library may have been unloaded.
  application->setStyleSheet(QString::fromLatin1("QToolButton::menu-indicator { height:0;width:0; }"));
}

// Three cases: an existing QApplication is joined if it carries the count, a counted core
// application is replaced, and with no application at all one is created with a count of 1.
void SetUpApplication() {
  QCoreApplication* app = QCoreApplication::instance();
  if (app != nullptr && qobject_cast<QApplication*>(app) != nullptr) {
    if (IsSharedObject(app)) {
      gOwnedApplication = app;
      AddSharedObjectRef(app, 1);
    }
  } else if (app != nullptr) {
    // A plain core application of another library of the framework cannot
    // show widgets: it makes way for a QApplication that keeps its users.
    if (IsSharedObject(app)) {
      // Read before the delete, since the count dies with the object. A core application with 2
      // users is replaced by a QApplication that starts at 3.
      const int count = GetSharedObjectRefCount(app);
      delete app;
      CreateApplication(count + 1);
    }
  } else {
    CreateApplication(1);
  }
  if (QApplication* application = qobject_cast<QApplication*>(QCoreApplication::instance()))
    ApplyLook(application);
}

}  // namespace

void InitializeQtUI() {
  if (gStartCount++ != 0)
    return;
  // The core comes first: setting up the application reads preferences and special folders and
  // subscribes to the idle message.
  GStartFrameworkCore();
  SetUpApplication();
  RegisterUIFrameworkStrings();
  if (IsUserMessageHandlerMissing())
    SetUserMessage(new GQUIUserMessage);
}

void TerminateQtUI() {
  // A surplus stop is ignored; otherwise the unsigned count would wrap round to its largest value.
  if (gStartCount == 0)
    return;
  if (--gStartCount != 0)
    return;
  gNativeParentProvider = nullptr;
  // The wrapper is a widget, so it must go while the application still exists.
  delete gHostWindowWrapper;
  gHostWindowWrapper = nullptr;
  // Leaves the idle message while the core is still running; the object itself is deleted once the
  // core has stopped.
  if (gEventsSender != nullptr)
    gEventsSender->Unsubscribe(kIdleMessage);
  GStopFrameworkCore();
  delete gEventsSender;
  gEventsSender = nullptr;
  if (gOwnedApplication != nullptr) {
    // This deletes the application if ours was the last share, which is why the code below asks
    // for the instance again instead of keeping a pointer.
    ReleaseSharedObjectRef(QCoreApplication::instance(), 1);
    gOwnedApplication = nullptr;
  }
  if (gLayoutDebugger != nullptr) {
    if (QApplication* application = qobject_cast<QApplication*>(QCoreApplication::instance()))
      application->removeEventFilter(gLayoutDebugger);
    delete gLayoutDebugger;
    gLayoutDebugger = nullptr;
  }
}

uint32_t GetQtUIStartCount() { return gStartCount; }

void SetNativeParentProvider(GNativeParentProvider provider) {
  gNativeParentProvider = provider;
  if (provider != nullptr) {
    // The wrapper gets no QObject parent, so this file owns it and deletes it here or in
    // TerminateQtUI.
    GQUIWidgetWrapper* wrapper = new GQUIWidgetWrapper(provider(), nullptr, Qt::WindowFlags());
    delete gHostWindowWrapper;
    gHostWindowWrapper = wrapper;
  } else {
    delete gHostWindowWrapper;
    gHostWindowWrapper = nullptr;
  }
}

QWidget* GetHostWindowWrapper() { return gHostWindowWrapper; }

QWidget* GetDefaultParentWidget() {
  // Null when no Qt window of this process is active, for instance while the user works in a
  // native window of the host.
  if (QWidget* active = QApplication::activeWindow())
    return active;
  return gHostWindowWrapper;
}

GQUITranslator::GQUITranslator() : translator_(new QTranslator) {}

GQUITranslator::~GQUITranslator() {
  // Deleting the translator also takes it out of the application.
  delete translator_;
}

// The caller owns the result. It is never null: if the .qm file is missing or does not load, the
// object comes back with IsInstalled false and texts stay untranslated.
GQUITranslator* CreateTranslator() {
  const GBuffer language = GetUserUILanguage();
  ConfigureStringFiles(GPathName(static_cast<int32_t>(kSpecialFolderStrings)), GString("CSP"), 0, 0, 0);
  SetCurrentLanguage(language);

  GQUITranslator* translator = new GQUITranslator;
  GPathName file(static_cast<int32_t>(kSpecialFolderStrings));
  // For the language "enUS" the name is "Plugin_enUS.qm".
  file.Append(GString("Plugin_") + GString(language, nullptr, false) + GString(".qm"));
  const QString local = ToQtFilePath(file);
  if (QFileInfo(local).isFile() && translator->translator_->load(local))
    translator->installed_ = QCoreApplication::installTranslator(translator->translator_);
  return translator;
}

QString TranslateInQObjectContext(const char* sourceText) {
  return QCoreApplication::translate("QObject", sourceText);
}

void AddSharedObjectRef(QObject* object, int n) {
  if (object == nullptr)
    return;
  // An object without the property counts as 0, so the first call creates it.
  object->setProperty(kSharedObjectRefCountProperty, GetSharedObjectRefCount(object) + n);
}

int GetSharedObjectRefCount(QObject* object) {
  if (object == nullptr)
    return 0;
  const QVariant value = object->property(kSharedObjectRefCountProperty);
  return value.isValid() ? value.toInt() : 0;
}

bool IsSharedObject(QObject* object) {
  if (object == nullptr)
    return false;
  const QVariant value = object->property(kSharedObjectRefCountProperty);
  return value.isValid() && value.toInt() != 0;
}

// With n = 1, a count of 3 becomes 2, while a count of 1 deletes the object. An object that has no
// count at all is deleted too, so call this only for an object whose share you hold.
void ReleaseSharedObjectRef(QObject* object, int n) {
  if (object == nullptr)
    return;
  const QVariant value = object->property(kSharedObjectRefCountProperty);
  if (value.isValid() && value.toInt() > n)
    object->setProperty(kSharedObjectRefCountProperty, value.toInt() - n);
  else
    delete object;
}

QString ResolveImagePath(const QString& fileName) {
  if (!QFileInfo(fileName).isRelative())
    return QFileInfo(fileName).absoluteFilePath();
  try {
    const QString artwork = ToQtFilePath(GPathName(static_cast<int32_t>(kSpecialFolderArtwork)));
    return QFileInfo(QDir(artwork), fileName).absoluteFilePath();
  } catch (const GException&) {
    // Without the artwork folder the name is resolved against the current directory.
    return QFileInfo(fileName).absoluteFilePath();
  }
}

QIcon MakeIcon(const QString& fileName) { return QIcon(ResolveImagePath(fileName)); }

void CentreOnCursorScreen(QWidget* window) {
  QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
  // The cursor can lie on no known screen; the primary one then serves, and with no screen the
  // window stays put.
  if (screen == nullptr)
    screen = QGuiApplication::primaryScreen();
  if (screen == nullptr)
    return;
  const QRect s = screen->geometry();
  const QRect f = window->frameGeometry();
  // Uses the frame's size because move() places the frame's corner, not the client area's. On a
  // screen at x 1920 and 1920 wide, a frame 600 wide goes to 1920 + 960 - 300 = 2580.
  window->move(s.x() + s.width() / 2 - f.width() / 2, s.y() + s.height() / 2 - f.height() / 2);
}
