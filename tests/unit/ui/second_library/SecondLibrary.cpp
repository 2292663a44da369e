// A library with its own copy of the ui library's state, as a second plug-in
// built on the framework has: the tests load it beside their own copy.
#include <QCoreApplication>

#include "ui/GQUIRuntime.h"

extern "C" {
void SecondLibraryInitializeQtUI() { InitializeQtUI(); }
void SecondLibraryTerminateQtUI() { TerminateQtUI(); }
unsigned SecondLibraryStartCount() { return GetQtUIStartCount(); }
}
