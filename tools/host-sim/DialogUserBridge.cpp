// The plug-in library's side of the carried dialog user (DialogUserBridge.h).
#include "tools/host-sim/DialogUserBridge.h"

#include <QApplication>

#include <ostream>
#include <string>
#include <vector>

#include "tools/host-sim/DialogUser.h"
#include "tools/host-sim/LineBuffer.h"

namespace {

// Each line goes to the host as soon as it is complete (the buffers pass
// what is left when they go), so that host-sim's output keeps its order.
struct CarriedUser {
  CarriedUser(HostSimTextSink sink, void* context)
      : outBuffer([sink, context](const std::string& text) { sink(context, 0, text.c_str()); }),
        errBuffer([sink, context](const std::string& text) { sink(context, 1, text.c_str()); }),
        out(&outBuffer),
        err(&errBuffer),
        user(out, err) {}
  hostsim::LineBuffer outBuffer;
  hostsim::LineBuffer errBuffer;
  std::ostream out;
  std::ostream err;
  hostsim::DialogUser user;
};

}  // namespace

extern "C" __declspec(dllexport) void* HostSimDialogUserBegin(const char* const* words, const int* wordCounts,
                                                              int stepCount, int interactive, HostSimTextSink sink,
                                                              void* context) {
  if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr || sink == nullptr)
    return nullptr;
  auto* carried = new CarriedUser(sink, context);
  size_t next = 0;
  for (int i = 0; i < stepCount; ++i) {
    std::vector<std::string> step;
    for (int j = 0; j < wordCounts[i]; ++j) step.emplace_back(words[next++]);
    carried->user.Queue(step);
  }
  carried->user.Begin(interactive != 0);
  return carried;
}

extern "C" __declspec(dllexport) int HostSimDialogUserEnd(void* user) {
  auto* carried = static_cast<CarriedUser*>(user);
  if (carried == nullptr)
    return 0;
  const bool ok = carried->user.End();
  carried->out.flush();
  carried->err.flush();
  delete carried;
  return ok ? 1 : 0;
}
