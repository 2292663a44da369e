/*
 * Shows the plug-in's information, error and warning boxes. Each method first asks CanShowWidgets,
 * because a QMessageBox needs a QApplication; without one, information and errors are dropped and
 * a warning takes the base class's answer.
 */
#include "ui/GCSPUUserMessage.h"

#include <QMessageBox>

#include "ui/GQUIMessageBoxes.h"
#include "ui/GQUIRuntime.h"
#include "ui/text/GQtText.h"

void GCSPUUserMessage::ShowInformation(const GString& title, const GString& text) {
  if (CanShowWidgets())
    QMessageBox::information(GetDefaultParentWidget(), ToQString(title), ToQString(text));
}

void GCSPUUserMessage::ShowError(const GString& title, const GString& text) {
  if (CanShowWidgets())
    QMessageBox::critical(GetDefaultParentWidget(), ToQString(title), ToQString(text));
}

bool GCSPUUserMessage::ShowWarning(const GString& title, const GString& text) {
  if (!CanShowWidgets())
    return GUserMessage::ShowWarning(title, text);
  // Escape presses Cancel for Qt, so it gives true as well.
  return QMessageBox::warning(GetDefaultParentWidget(), ToQString(title), ToQString(text),
                              QMessageBox::Ok | QMessageBox::Cancel) != QMessageBox::Ok;
}

GCSPUUserMessage::~GCSPUUserMessage() = default;
