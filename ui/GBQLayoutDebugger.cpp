/*
 * Outlines a widget's layouts and child widgets when the widget is painted, to make spacing
 * visible. The event filter reacts to paint events and hands the widget's layout to a function
 * that recurses through nested layouts and visible children, layouts in red and widgets in blue.
 */
#include "ui/GBQLayoutDebugger.h"

#include <QEvent>
#include <QGridLayout>
#include <QLayout>
#include <QPainter>
#include <QWidget>

GBQLayoutDebugger::~GBQLayoutDebugger() = default;

void GBQLayoutDebugger::DrawLayoutItem(QPainter& painter, QLayoutItem* item) {
  if (item == nullptr)
    return;
  if (QLayout* layout = item->layout()) {
    if (QGridLayout* grid = qobject_cast<QGridLayout*>(layout)) {
      // Saved so that the dotted pen for grid cells does not reach the items drawn next.
      painter.save();
      QPen dotted = painter.pen();
      dotted.setStyle(Qt::DotLine);
      painter.setPen(dotted);
      for (int row = 0; row < grid->rowCount(); ++row)
        for (int column = 0; column < grid->columnCount(); ++column)
          painter.drawRect(grid->cellRect(row, column));
      painter.restore();
    }
    for (int i = 0; i < layout->count(); ++i) DrawLayoutItem(painter, layout->itemAt(i));
    painter.drawRect(layout->geometry());
  }
  QWidget* widget = item->widget();
  if (widget != nullptr && widget->isVisible()) {
    painter.save();
    // A child's layout has coordinates relative to the child: with the child at (10, 20), a
    // rectangle at (5, 5) lands at (15, 25).
    painter.translate(widget->geometry().left(), widget->geometry().top());
    if (widget->layout() != nullptr)
      DrawLayoutItem(painter, widget->layout());
    // Set after the recursion, so nested layouts keep the caller's pen.
    painter.setPen(Qt::blue);
    painter.drawRect(widget->rect());
    painter.restore();
  }
}

bool GBQLayoutDebugger::eventFilter(QObject* watched, QEvent* event) {
  const bool result = QObject::eventFilter(watched, event);
  if (event->type() != QEvent::Paint)
    return result;
  QWidget* widget = qobject_cast<QWidget*>(watched);
  if (widget == nullptr)
    return result;
  QPainter painter(widget);
  painter.setPen(Qt::red);
  if (widget->layout() != nullptr)
    DrawLayoutItem(painter, widget->layout());
  painter.setPen(Qt::blue);
  painter.drawRect(widget->rect());
  return result;
}
