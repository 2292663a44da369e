#include "tests/unit/host/DialogCanceller.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QTimer>

namespace hosttest {

int CancelDialogsWhile(const std::function<void()>& run) {
  int cancelled = 0;
  QTimer canceller;
  QElapsedTimer clock;
  if (qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr) {
    clock.start();
    canceller.setInterval(10);
    QObject::connect(&canceller, &QTimer::timeout, [&] {
      if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
        ++cancelled;
        dialog->reject();
      } else if (clock.elapsed() > 10000) {
        for (QWidget* window : QApplication::topLevelWidgets())
          window->close();
      }
    });
    canceller.start();
  }
  run();
  return cancelled;
}

}  // namespace hosttest
