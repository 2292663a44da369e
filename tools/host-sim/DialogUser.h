#pragma once
// Plays the user of the plug-in's modal windows: host-sim queues steps
// ("select Demo", "range 1,3", "check mCrop", "ok") before it chooses a
// menu item, and while the plug-in runs its dialog the steps are carried
// out with real mouse and key events on widgets found by object name.
// Message boxes that come up are printed and answered with their default
// button, so that a scripted run never waits for a person. Every wait is
// bounded.
#include <ostream>
#include <string>
#include <vector>

namespace hostsim {

class DialogUser {
 public:
  DialogUser(std::ostream& out, std::ostream& err);
  ~DialogUser();
  DialogUser(const DialogUser&) = delete;
  DialogUser& operator=(const DialogUser&) = delete;

  // Checks a step's form; false with a reason for an unknown or malformed one.
  static bool CheckStep(const std::vector<std::string>& words, std::string& error);
  void Queue(const std::vector<std::string>& step) { steps_.push_back(step); }
  bool HasSteps() const { return !steps_.empty(); }

  // Begins watching for the plug-in's windows; the steps run from Qt's event
  // loop while the plug-in's dialog runs. Without a Qt application (the
  // plug-in started none) nothing is watched.
  void Begin(bool interactive);
  // Stops watching; false when a step failed, steps were left over or a
  // window never came.
  bool End();

  // The dialog user a plug-in library carries (DialogUserBridge.h), used
  // when this process's Qt has no application of its own to watch; nulls
  // when the library has none.
  void SetCarried(void* begin, void* end) {
    carriedBegin_ = begin;
    carriedEnd_ = end;
  }

  static constexpr int kWindowWaitMs = 15000;

 private:
  class Driver;
  std::ostream& out_;
  std::ostream& err_;
  std::vector<std::vector<std::string>> steps_;
  Driver* driver_ = nullptr;
  void* carriedBegin_ = nullptr;
  void* carriedEnd_ = nullptr;
  void* carried_ = nullptr;  // the running carried user
  std::ostream* streams_[2] = {nullptr, nullptr};
};

}  // namespace hostsim
