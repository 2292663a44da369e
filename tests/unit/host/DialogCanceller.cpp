#include "tests/unit/host/DialogCanceller.h"

#ifdef GFW_HAS_UI
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QTimer>
#endif

namespace hosttest {

#ifndef GFW_HAS_UI
// A build without the user interface opens no dialog.
int CancelDialogsWhile(const std::function<void()>& run) {
  run();
  return 0;
}
#else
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
#endif

}  // namespace hosttest
