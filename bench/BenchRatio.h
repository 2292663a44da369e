#pragma once
// Benchmark pairs reported as ratios. A benchmark program registers its Google
// Benchmark functions as usual (BENCHMARK(...)), names pairs of them — ours and
// the reference it is measured against — and lets RunWithRatios be its main:
//
//   static void BM_Ours(benchmark::State& state) { for (auto _ : state) ...; }
//   static void BM_Reference(benchmark::State& state) { for (auto _ : state) ...; }
//   BENCHMARK(BM_Ours);
//   BENCHMARK(BM_Reference);
//   static const bool kPair = gfwbench::Ratio("lookups vs std::unordered_map", "BM_Ours", "BM_Reference");
//   int main(int argc, char** argv) { return gfwbench::RunWithRatios(argc, argv); }
//
// RunWithRatios runs the registered benchmarks once (the usual --benchmark_*
// flags still apply) with the normal console table, then prints one line per
// pair from that run:
//
//   lookups vs std::unordered_map: 0.62x time (ours 12.3 ns, reference 19.8 ns)
//
// The ratio is ours / reference of the CPU time per iteration, so below 1x
// means ours is faster; both members of a pair must do the same work per
// iteration. Names are the benchmarks' full names as the console table shows
// them (with arguments, e.g. "BM_Find/64"). A pair whose benchmarks did not run
// (filtered out, or skipped with an error) is reported as not run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace gfwbench {

struct RatioPair {
  std::string label;
  std::string ours;
  std::string reference;
};

inline std::vector<RatioPair>& RatioPairs() {
  static std::vector<RatioPair> pairs;
  return pairs;
}

// Registers a pair; returns true so that it can initialise a static.
inline bool Ratio(const char* label, const char* ours, const char* reference) {
  RatioPairs().push_back(RatioPair{label, ours, reference});
  return true;
}

// The console reporter that also remembers each benchmark's CPU time per
// iteration in nanoseconds.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.iterations <= 0) continue;
      double seconds = run.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
      nanoseconds_[run.benchmark_name()] = seconds * 1e9;
    }
    ConsoleReporter::ReportRuns(runs);
  }

  // Negative when the benchmark did not run.
  double Nanoseconds(const std::string& name) const {
    auto it = nanoseconds_.find(name);
    return it == nanoseconds_.end() ? -1.0 : it->second;
  }

 private:
  std::map<std::string, double> nanoseconds_;
};

inline int RunWithRatios(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  if (RatioPairs().empty()) return 0;
  std::printf("\nRatios (ours / reference, CPU time per iteration; below 1x ours is faster):\n");
  for (const RatioPair& pair : RatioPairs()) {
    double ours = reporter.Nanoseconds(pair.ours);
    double reference = reporter.Nanoseconds(pair.reference);
    if (ours < 0 || reference <= 0) {
      std::printf("  %s: not run\n", pair.label.c_str());
      continue;
    }
    std::printf("  %s: %.2fx time (ours %.1f ns, reference %.1f ns)\n", pair.label.c_str(), ours / reference, ours,
                reference);
  }
  std::fflush(stdout);
  return 0;
}

}  // namespace gfwbench
