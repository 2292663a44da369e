#pragma once
// A dialog class of its own, as the plug-in's dialogs are: geometry is kept
// under the most derived class name.
#include "ui/GQUIWindow.h"

class GTestConnectorDialog : public GQUIWindow {
  Q_OBJECT

 public:
  using GQUIWindow::GQUIWindow;
};
