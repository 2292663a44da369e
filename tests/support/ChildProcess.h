#pragma once
// A second copy of the running test program, for tests that need another
// process: the child runs the tests a gtest filter picks (usually one that
// only acts when an environment variable tells it its part) and can be waited
// for or killed as a crash would end it. The destructor kills a child that is
// still running.
#include <string>
#include <utility>
#include <vector>

namespace gfwtest {

class ChildProcess {
 public:
  using Environment = std::vector<std::pair<std::string, std::string>>;

  ChildProcess() = default;
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Starts this program again with --gtest_filter=gtestFilter and the
  // variables of `environment` added to (or replacing those of) this
  // process's environment. False when the child could not be started.
  bool SpawnSelf(const std::string& gtestFilter, const Environment& environment);

  bool Started() const;
  // Whether the child has not ended yet.
  bool Running();
  // Waits for the child to end and returns its exit code (-1 when it was
  // killed by a signal or never started).
  int Wait();
  // Ends the child at once, without giving it a chance to clean up, and
  // waits until it is gone.
  void Kill();

 private:
#ifdef _WIN32
  void* process_ = nullptr;
#else
  int pid_ = -1;
#endif
  bool ended_ = false;
  int exitCode_ = -1;
};

}  // namespace gfwtest
