// The job hand-off as the plug-in runs it, to listeners polling every 10 ms.
//
//   BM_SubmitJob        SubmitJob (process lookup by name, peer state,
//                       delivery and wait) to a listener that records when it
//                       drained its queue: a copy of this program named
//                       "DivizarAzuvoviduWin.exe", listening through
//                       GJobListener as the Connector application does.
//                       Goal: SubmitJob returns within 15 ms of the drain.
//   BM_OwnWork          the same steps as SubmitJob, with the time the
//                       sender's wait spends in its pauses kept apart: the
//                       plug-in side's own work per job. Goal: below 5 ms.
//   BM_FindProcesses, BM_PeerState  two of those steps alone.
//   BM_NeverDrains      one delivery to a listener that never drains: the
//                       wait still gives up after 3.3 s.
//   BM_SubmitToStandIn  SubmitJob to the Connector application stand-in
//                       ("DivizarAzuvoviduWin.exe listen", its default poll
//                       period), which also copies each job into its outbox.
//
// Everything runs in a private named-object namespace and a temporary
// folder, so the user's real IPC registries and files are never touched.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchRatio.h"
#include "connector/job/GJobListener.h"
#include "connector/job/GPrinterJob.h"
#include "connector/system/GProcessInfo.h"
#include "framework/startup/GFrameworkCore.h"
#include "ipc/GIPCModules.h"
#include "ipc/GPPIPCManager.h"
#include "platform/PWin32Api.h"
#include "platform/PWinPaths.h"

namespace {

namespace fs = std::filesystem;

constexpr int kListenerPollMs = 10;
constexpr char kListenerOption[] = "--handoff-bench-listener";

using Clock = std::chrono::steady_clock;

double MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

uint64_t NowNanoseconds() {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count());
}

// What the recording listener shares with the benchmark: the steady-clock
// time of its last drain and the number of jobs it took.
struct DrainRecord {
  std::atomic<uint64_t> drainedAt;
  std::atomic<uint64_t> jobs;
};

DrainRecord* MapRecord(const std::string& path, bool create) {
  const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC | (create ? O_CREAT | O_TRUNC : 0), 0600);
  if (fd < 0 || (create && ftruncate(fd, sizeof(DrainRecord)) != 0))
    return nullptr;
  void* view = mmap(nullptr, sizeof(DrainRecord), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  close(fd);
  return view == MAP_FAILED ? nullptr : static_cast<DrainRecord*>(view);
}

// The recording listener's main: listens as the Connector application does
// and stamps every job with the time it arrived.
int RunRecordingListener(const std::string& recordPath, const std::string& readyPath) {
  DrainRecord* record = MapRecord(recordPath, false);
  if (record == nullptr)
    return 1;
  GStartFrameworkCore();
  GStartIPCManagerModule();
  GJobListener listener(*GetIPCManager(), [record](const GReceivedJob&) {
    record->drainedAt.store(NowNanoseconds());
    record->jobs.fetch_add(1);
  });
  listener.Start();
  std::ofstream(readyPath) << "ready\n";
  for (;;) {
    listener.Tick();
    Sleep(kListenerPollMs);
  }
}

// The sender, with the time spent in the wait's pauses kept apart.
class TimedManager : public GPPIPCManager {
 public:
  TimedManager() : GPPIPCManager(false) {}
  double pausedMs = 0;

 protected:
  void Pause(uint32_t milliseconds) override {
    const Clock::time_point start = Clock::now();
    GPPIPCManager::Pause(milliseconds);
    pausedMs += MillisecondsSince(start);
  }
};

fs::path gFolder;
pid_t gRecorder = -1;
DrainRecord* gRecord = nullptr;
TimedManager* gSender = nullptr;
GPathName gJobFile;

bool WaitForFile(const fs::path& path) {
  for (int i = 0; i < 4000 && !fs::exists(path); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return fs::exists(path);
}

bool Spawn(pid_t& pid, const std::string& program, std::vector<std::string> arguments) {
  std::vector<char*> argv;
  for (std::string& argument : arguments)
    argv.push_back(&argument[0]);
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return spawned == 0;
}

void EndChild(pid_t& pid) {
  if (pid > 0) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  pid = -1;
}

// A copy of this program under the Connector application's file name, so
// that the hand-off's lookup by name finds it.
bool StartRecorder() {
  const fs::path copy = gFolder / "recorder" / kConnectorApplicationName;
  fs::create_directories(copy.parent_path());
  std::error_code error;
  fs::copy_file("/proc/self/exe", copy, fs::copy_options::overwrite_existing, error);
  fs::permissions(copy, fs::perms::owner_all, error);
  gRecord = MapRecord((gFolder / "drains").string(), true);
  const fs::path ready = gFolder / "recorder-ready";
  return gRecord != nullptr &&
         Spawn(gRecorder, copy.string(), {copy.string(), kListenerOption, (gFolder / "drains").string(), ready.string()}) &&
         WaitForFile(ready);
}

// The stand-in, listening with its default poll period (or never draining).
bool StartStandIn(pid_t& pid, bool neverDrain) {
#ifdef GFW_CONNECTOR_APP
  const fs::path ready = gFolder / (neverDrain ? "never-ready" : "standin-ready");
  std::vector<std::string> arguments = {GFW_CONNECTOR_APP, "listen", "--outbox", (gFolder / "outbox").string(),
                                        "--ready-file", ready.string()};
  if (neverDrain)
    arguments.push_back("--never-drain");
  return Spawn(pid, GFW_CONNECTOR_APP, arguments) && WaitForFile(ready);
#else
  (void)pid;
  (void)neverDrain;
  return false;
#endif
}

PrinterJob MakeJob() { return MakeConnectorJob(GString("Bench"), gJobFile); }

// Milliseconds between the recorder's drain of job `jobs` and `returned`;
// NaN when the drain was not recorded.
double DrainToReturn(uint64_t jobsBefore, uint64_t returnedAt) {
  for (int i = 0; i < 1000 && gRecord->jobs.load() <= jobsBefore; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  if (gRecord->jobs.load() <= jobsBefore)
    return NAN;
  return (static_cast<double>(returnedAt) - static_cast<double>(gRecord->drainedAt.load())) / 1e6;
}

std::vector<double> gDrainToReturn;
std::vector<double> gOwnWork;
double gNeverDrainsMs = NAN;

void BM_SubmitJob(benchmark::State& state) {
  for (auto _ : state) {
    const uint64_t before = gRecord->jobs.load();
    if (!SubmitJob(GString("Bench"), gJobFile)) {
      state.SkipWithError("the recording listener did not take the job");
      return;
    }
    gDrainToReturn.push_back(DrainToReturn(before, NowNanoseconds()));
  }
}
BENCHMARK(BM_SubmitJob)->Iterations(40)->UseRealTime()->Unit(benchmark::kMillisecond);

// SendJobToConnectorApplications step by step, with the sender's pauses
// taken out.
void BM_OwnWork(benchmark::State& state) {
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    gSender->pausedMs = 0;
    const PrinterJob job = MakeJob();
    GProcessIdList ids;
    GetProcessInfo().FindProcessesByName(GString(kConnectorApplicationName), ids, false);
    ids.erase(std::remove(ids.begin(), ids.end(), GetProcessInfo().GetCurrentProcessId()), ids.end());
    bool taken = false;
    for (uint32_t id : ids) {
      if (gSender->GetPeerState(id) == kIPCPeerListening)
        taken = SendJob(*gSender, id, kJobMessageKind, job) || taken;
    }
    if (!taken) {
      state.SkipWithError("the recording listener did not take the job");
      return;
    }
    gOwnWork.push_back(MillisecondsSince(start) - gSender->pausedMs);
  }
}
BENCHMARK(BM_OwnWork)->Iterations(40)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_FindProcesses(benchmark::State& state) {
  for (auto _ : state) {
    GProcessIdList ids;
    GetProcessInfo().FindProcessesByName(GString(kConnectorApplicationName), ids, false);
    benchmark::DoNotOptimize(ids);
  }
}
BENCHMARK(BM_FindProcesses)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_PeerState(benchmark::State& state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(gSender->GetPeerState(static_cast<uint32_t>(gRecorder)));
}
BENCHMARK(BM_PeerState)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_NeverDrains(benchmark::State& state) {
  pid_t never = -1;
  if (!StartStandIn(never, true)) {
    EndChild(never);
    state.SkipWithError("the never-draining stand-in did not start");
    return;
  }
  const GBuffer payload = BuildJobTicketPayload(MakeJob());
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    const bool taken = gSender->Send(static_cast<uint32_t>(never), kJobMessageKind, payload);
    gNeverDrainsMs = MillisecondsSince(start);
    if (taken)
      state.SkipWithError("a listener that never drains took the job");
  }
  EndChild(never);
}
BENCHMARK(BM_NeverDrains)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_SubmitToStandIn(benchmark::State& state) {
  EndChild(gRecorder);
  pid_t standIn = -1;
  if (!StartStandIn(standIn, false)) {
    EndChild(standIn);
    state.SkipWithError("the Connector application stand-in did not start");
    return;
  }
  for (auto _ : state) {
    if (!SubmitJob(GString("Bench"), gJobFile)) {
      state.SkipWithError("the stand-in did not take the job");
      break;
    }
  }
  EndChild(standIn);
}
BENCHMARK(BM_SubmitToStandIn)->Iterations(20)->UseRealTime()->Unit(benchmark::kMillisecond);

const bool kRows[] = {
    gfwbench::Time("process lookup by name, all users, ms", "BM_FindProcesses/real_time"),
    gfwbench::Time("peer state of a listener, ms", "BM_PeerState/real_time"),
    gfwbench::Time("SubmitJob to the stand-in (default poll period, copies the job), ms",
                   "BM_SubmitToStandIn/iterations:20/real_time"),
};

double Largest(const std::vector<double>& values) {
  double most = NAN;
  for (double value : values)
    if (!std::isnan(value) && (std::isnan(most) || value > most))
      most = value;
  return most;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], kListenerOption) == 0)
    return RunRecordingListener(argv[2], argv[3]);
  setenv("GFW_OBJECT_NAMESPACE", ("gfwbench-handoff-" + std::to_string(getpid())).c_str(), 1);
  gFolder = fs::temp_directory_path() / ("gfwbench-handoff-" + std::to_string(getpid()));
  fs::create_directories(gFolder / "AppData");
  setenv("APPDATA", (gFolder / "AppData").c_str(), 1);
  {
    std::ofstream job(gFolder / "Poster.pdf", std::ios::binary);
    job << "%PDF-1.4\n%%EOF\n";
  }
  const std::u16string native = PWinPosixToNativePath((gFolder / "Poster.pdf").u16string());
  gJobFile.SetFromNativePath(GString::FromUTF16(native.c_str(), static_cast<int32_t>(native.size())));
  GStartFrameworkCore();
  GStartIPCManagerModule();
  int status = 0;
  {
    TimedManager sender;
    gSender = &sender;
    if (!StartRecorder()) {
      std::fprintf(stderr, "the recording listener did not start\n");
      status = 1;
    } else {
      status = gfwbench::RunBenchmarks(argc, argv);
    }
    EndChild(gRecorder);
    gSender = nullptr;
  }
  GStopIPCManagerModule();
  GStopFrameworkCore();
  std::error_code ignored;
  fs::remove_all(gFolder, ignored);
  if (status != 0)
    return status;

  gfwbench::Figure("SubmitJob return after the listener's drain (10 ms poll), median of " +
                       std::to_string(gDrainToReturn.size()) + ", ms",
                   gfwbench::Median(gDrainToReturn), NAN, "ms", gfwbench::AtMost(15));
  gfwbench::Figure("SubmitJob return after the listener's drain (10 ms poll), largest, ms", Largest(gDrainToReturn),
                   NAN, "ms", gfwbench::AtMost(15));
  gfwbench::Figure("plug-in side's own work per job (SubmitJob without the wait's pauses), median of " +
                       std::to_string(gOwnWork.size()) + ", ms",
                   gfwbench::Median(gOwnWork), NAN, "ms", gfwbench::AtMost(5));
  // The wait's 3.3 s are counted on the tick count (whole milliseconds here),
  // whose first reading falls anywhere within its tick: measured on a finer
  // clock the wait may end up to one tick short of 3300 ms.
  gfwbench::Figure("delivery to a listener that never drains, ms", gNeverDrainsMs, NAN, "ms",
                   gfwbench::Between(3299, 3600));
  gfwbench::Report();
  return 0;
}
