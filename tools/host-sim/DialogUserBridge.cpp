// The plug-in library's side of the carried dialog user (DialogUserBridge.h).
#include "tools/host-sim/DialogUserBridge.h"

#include <QApplication>

#include <sstream>
#include <string>
#include <vector>

#include "tools/host-sim/DialogUser.h"

namespace {

// Passes each line to the host as soon as it is complete, so that host-sim's
// output keeps its order.
class SinkBuffer : public std::stringbuf {
 public:
  SinkBuffer(HostSimTextSink sink, void* context, int isError) : sink_(sink), context_(context), isError_(isError) {}

 protected:
  int sync() override {
    const std::string text = str();
    if (!text.empty())
      sink_(context_, isError_, text.c_str());
    str(std::string());
    return 0;
  }

 private:
  HostSimTextSink sink_;
  void* context_;
  int isError_;
};

struct CarriedUser {
  CarriedUser(HostSimTextSink sink, void* context)
      : outBuffer(sink, context, 0), errBuffer(sink, context, 1), out(&outBuffer), err(&errBuffer), user(out, err) {}
  SinkBuffer outBuffer;
  SinkBuffer errBuffer;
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
