// What host-sim can tell about the Qt application its plug-ins share.
#include <QCoreApplication>
#include <QVariant>

#include "tools/host-sim/HostSimulator.h"

namespace hostsim {

std::string QtApplicationStatus() {
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr)
    return "none";
  std::string text = app->inherits("QApplication") ? "QApplication" : "QCoreApplication";
  const QVariant count = app->property("FICL:Quarvin_GBQCSharedObject_RefCount");
  text += count.isValid() ? ", shared by " + std::to_string(count.toInt()) + " user(s)" : ", not shared";
  return text;
}

}  // namespace hostsim
