#pragma once
// The Qt runtime inside the host. The host owns the message loop and may run
// a Qt application of its own; several libraries built on this framework may
// be loaded at once. InitializeQtUI makes sure one QApplication serves them
// all: it adopts an application that carries the shared count (the dynamic
// property kSharedObjectRefCountProperty), leaves a host's own application
// alone, and otherwise creates one that the last user deletes. It also gives
// the application its look, installs the framework's user-message handler
// when there is none, and keeps the invisible wrapper widget (a
// GQUIWidgetWrapper) whose native parent is the host's main window.
//
// Library-wide state, one set per loaded library; host UI thread only.
#include <cstdint>

#include <QIcon>
#include <QString>

class QObject;
class QTranslator;
class QWidget;

// A native window: an HWND on Windows, a window of the platform layer's
// window table elsewhere.
using GNativeWindow = void*;
// Returns the host's main window.
using GNativeParentProvider = GNativeWindow (*)();

// Counted start-up and shut-down: only the first start and the last stop work.
void InitializeQtUI();
void TerminateQtUI();
uint32_t GetQtUIStartCount();

// Installs (or, with null, removes) the native-parent provider; installing
// calls it once and builds the host window wrapper on the window it returns.
void SetNativeParentProvider(GNativeParentProvider provider);
// The host window wrapper, null without a provider.
QWidget* GetHostWindowWrapper();
// The parent of every framework window and message box given none: the
// active Qt window, else the host window wrapper (null without either).
QWidget* GetDefaultParentWidget();

// The plug-in's Qt translation: "Plugin_<code>.qm" from the string-files
// folder, installed in the application while the object lives.
class GQUITranslator {
 public:
  GQUITranslator();
  ~GQUITranslator();
  GQUITranslator(const GQUITranslator&) = delete;
  GQUITranslator& operator=(const GQUITranslator&) = delete;
  QTranslator& Translator() { return *translator_; }
  bool IsInstalled() const { return installed_; }

 private:
  friend GQUITranslator* CreateTranslator();
  QTranslator* translator_;
  bool installed_ = false;
};
// Chooses the user-interface language among the supported ones ("enUS" for
// any other), configures the string files (special folder 22, prefix "CSP"),
// makes the language current and loads its .qm file when there is one.
GQUITranslator* CreateTranslator();

// A text of the plug-in's own code translated in Qt's "QObject" context.
QString TranslateInQObjectContext(const char* sourceText);

// The count of libraries sharing a Qt object. Each does nothing (or answers
// 0 or false) for a null object.
extern const char kSharedObjectRefCountProperty[];  // "FICL:Quarvin_GBQCSharedObject_RefCount"
void AddSharedObjectRef(QObject* object, int n);
int GetSharedObjectRefCount(QObject* object);
bool IsSharedObject(QObject* object);
// Stores the count less n while it stays above 0; otherwise deletes the
// object.
void ReleaseSharedObjectRef(QObject* object, int n);

// A relative image name is taken in the artwork folder (special folder 54);
// the file need not exist (a missing one gives an empty icon).
QString ResolveImagePath(const QString& fileName);
QIcon MakeIcon(const QString& fileName);

// Moves a window so that its frame is centred on the screen under the mouse
// cursor.
void CentreOnCursorScreen(QWidget* window);
