#pragma once
// Developer aid ("ShowQtLayoutDebugGuides" = "true" in group "General"):
// installed as the application's event filter, it draws over every widget's
// paint event its layout in red (grid cells dotted) and its rectangle in
// blue. It never consumes an event.
#include <QObject>

class QLayoutItem;
class QPainter;

class GBQLayoutDebugger : public QObject {
 public:
  GBQLayoutDebugger() = default;
  ~GBQLayoutDebugger() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

  // The drawing step for one layout item, in the painter's coordinates.
  static void DrawLayoutItem(QPainter& painter, QLayoutItem* item);
};
