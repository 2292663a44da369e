#pragma once
// Shared by the two Qt user-message handlers: whether a Qt application that
// can show widgets exists, and the parent every message box gets.
class QWidget;

bool CanShowWidgets();
