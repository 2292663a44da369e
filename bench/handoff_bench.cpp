// The job hand-off to a listener that polls its flag every 10 ms. The
// protocol's floor is one 300 ms sleep of the sender's wait: the sender
// looks once right after placing the message (still queued), sleeps, and
// finds the queue drained. The goal: the sender's own work adds less than
// 5 ms to that floor.
//
//   BM_SendToListener   the IPC delivery alone (GPPIPCManager::Send: find
//                       the listener, open its queue, raise and clear the
//                       flag, append, look), to a listener child of this
//                       program; the sleeps are measured apart.
//   BM_SubmitJob        the whole hand-off as the plug-in runs it: SubmitJob
//                       with the process lookup by name, the peer state and
//                       the delivery, to the Connector application stand-in
//                       ("DivizarAzuvoviduWin.exe listen --poll-ms 10").
//   BM_ProtocolFloor    one 300 ms sleep.
//
// Everything runs in a private named-object namespace and a temporary
// folder, so the user's real IPC registries and files are never touched.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "connector/job/GPrinterJob.h"
#include "framework/startup/GFrameworkCore.h"
#include "ipc/GIPCModules.h"
#include "ipc/GPPIPCManager.h"
#include "platform/PWin32Api.h"
#include "platform/PWinPaths.h"

namespace {

namespace fs = std::filesystem;

constexpr int kListenerPollMs = 10;

using Clock = std::chrono::steady_clock;

double MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The sender, with the time spent in the protocol's sleeps kept apart.
class TimedManager : public GPPIPCManager {
 public:
  TimedManager() : GPPIPCManager(true) {}
  double sleptMs = 0;
  int sleeps = 0;

 protected:
  void Pause(uint32_t milliseconds) override {
    const Clock::time_point start = Clock::now();
    GPPIPCManager::Pause(milliseconds);
    sleptMs += MillisecondsSince(start);
    ++sleeps;
  }
};

class Drainer : public GReceiver<GIPCMessage> {
 public:
  void Receive(uint32_t, const GIPCMessage&) override {}
};

pid_t gListener = -1;
pid_t gStandIn = -1;
TimedManager* gSender = nullptr;
GBuffer gTicket;
GPathName gJobFile;
std::map<std::string, double> gMilliseconds;

// The child: registers, then polls every 10 ms until it is ended.
[[noreturn]] void RunListener(int readyPipe) {
  {
    GPPIPCManager manager(true);
    Drainer drainer;
    manager.AddHandler(kJobMessageKind, &drainer);
    manager.StartListening();
    const char ready = 1;
    if (write(readyPipe, &ready, 1) != 1)
      _exit(1);
    for (;;) {
      manager.Poll();
      Sleep(kListenerPollMs);
    }
  }
}

// The stand-in, listening with the benchmark's poll interval, its outbox
// and application data in the temporary folder.
bool StartStandIn(const fs::path& folder) {
#ifdef GFW_CONNECTOR_APP
  const std::string ready = (folder / "ready").string();
  std::vector<std::string> arguments = {GFW_CONNECTOR_APP, "listen",      "--poll-ms",
                                        std::to_string(kListenerPollMs), "--outbox", (folder / "outbox").string(),
                                        "--ready-file",                  ready};
  std::vector<char*> argv;
  for (std::string& argument : arguments)
    argv.push_back(&argument[0]);
  argv.push_back(nullptr);
  setenv("APPDATA", (folder / "AppData").c_str(), 1);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  const int spawned = posix_spawn(&gStandIn, GFW_CONNECTOR_APP, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0)
    return false;
  for (int i = 0; i < 2000 && !fs::exists(ready); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return fs::exists(ready);
#else
  (void)folder;
  return false;
#endif
}

void BM_SendToListener(benchmark::State& state) {
  double total = 0, slept = 0;
  int sleeps = 0;
  int64_t sends = 0;
  for (auto _ : state) {
    gSender->sleptMs = 0;
    gSender->sleeps = 0;
    const Clock::time_point start = Clock::now();
    gSender->Send(static_cast<uint32_t>(gListener), kJobMessageKind, gTicket);
    total += MillisecondsSince(start);
    slept += gSender->sleptMs;
    sleeps += gSender->sleeps;
    ++sends;
  }
  gMilliseconds["send"] = total / static_cast<double>(sends);
  gMilliseconds["slept"] = slept / static_cast<double>(sends);
  gMilliseconds["sleeps"] = static_cast<double>(sleeps) / static_cast<double>(sends);
}
BENCHMARK(BM_SendToListener)->Iterations(12)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_SubmitJob(benchmark::State& state) {
  if (gStandIn <= 0) {
    state.SkipWithError("the Connector application stand-in is not running");
    return;
  }
  double total = 0;
  int64_t jobs = 0;
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    if (!SubmitJob(GString("Bench"), gJobFile)) {
      state.SkipWithError("the stand-in did not take the job");
      return;
    }
    total += MillisecondsSince(start);
    ++jobs;
  }
  gMilliseconds["submit"] = total / static_cast<double>(jobs);
}
BENCHMARK(BM_SubmitJob)->Iterations(12)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_ProtocolFloor(benchmark::State& state) {
  double total = 0;
  int64_t rounds = 0;
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    Sleep(GPPIPCManager::kLongestPauseMs);
    total += MillisecondsSince(start);
    ++rounds;
  }
  gMilliseconds["floor"] = total / static_cast<double>(rounds);
}
BENCHMARK(BM_ProtocolFloor)->Iterations(6)->UseRealTime()->Unit(benchmark::kMillisecond);

void EndChild(pid_t& pid) {
  if (pid > 0) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  pid = -1;
}

}  // namespace

int main(int argc, char** argv) {
  setenv("GFW_OBJECT_NAMESPACE", ("gfwbench-handoff-" + std::to_string(getpid())).c_str(), 1);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  const fs::path folder = fs::temp_directory_path() / ("gfwbench-handoff-" + std::to_string(getpid()));
  fs::create_directories(folder / "AppData");
  {
    std::ofstream job(folder / "Poster.pdf", std::ios::binary);
    job << "%PDF-1.4\n%%EOF\n";
  }
  GStartFrameworkCore();
  GStartIPCManagerModule();
  {
    TimedManager sender;  // the registry exists before the listener comes
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
      return 1;
    gListener = fork();
    if (gListener == 0) {
      close(pipeEnds[0]);
      RunListener(pipeEnds[1]);
    }
    close(pipeEnds[1]);
    char ready = 0;
    if (gListener < 0 || read(pipeEnds[0], &ready, 1) != 1) {
      std::fprintf(stderr, "the listener did not start\n");
      return 1;
    }
    if (!StartStandIn(folder))
      EndChild(gStandIn);
    gSender = &sender;
    const std::u16string native = PWinPosixToNativePath((folder / "Poster.pdf").u16string());
    gJobFile.SetFromNativePath(GString::FromUTF16(native.c_str(), static_cast<int32_t>(native.size())));
    PrinterJob job;
    job.userName = GString("jdoe");
    job.jobPath = gJobFile;
    job.printerName = GString("Bench");
    job.portName = GetJobPortName();
    gTicket = BuildJobTicketPayload(job);

    benchmark::RunSpecifiedBenchmarks();
    EndChild(gListener);
    EndChild(gStandIn);
    gSender = nullptr;
  }
  benchmark::Shutdown();
  GStopIPCManagerModule();
  GStopFrameworkCore();
  std::error_code ignored;
  fs::remove_all(folder, ignored);

  const double floor = gMilliseconds.count("floor") != 0 ? gMilliseconds["floor"] : 300.0;
  std::printf("\nThe protocol's floor, one sleep of %d ms, measures %.2f ms here; goal: the plug-in side adds below "
              "5 ms.\n",
              GPPIPCManager::kLongestPauseMs, floor);
  if (gMilliseconds.count("send") != 0)
    std::printf("IPC delivery to a listener polling every %d ms: %.2f ms per message (%.2f sleeps); the sender's "
                "own work %.2f ms, %.2f ms above the floor.\n",
                kListenerPollMs, gMilliseconds["send"], gMilliseconds["sleeps"],
                gMilliseconds["send"] - gMilliseconds["slept"], gMilliseconds["send"] - floor);
  if (gMilliseconds.count("submit") != 0)
    std::printf("Whole hand-off (SubmitJob: process lookup, peer state, delivery) to the stand-in: %.2f ms per job, "
                "%.2f ms above the floor.\n",
                gMilliseconds["submit"], gMilliseconds["submit"] - floor);
  return 0;
}
