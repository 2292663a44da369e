#pragma once
// The figures of the benchmarks, side by side with their references and
// goals. A benchmark program registers its Google Benchmark functions as
// usual (BENCHMARK(...)) and adds one line per row of the table:
//
//   static void BM_Ours(benchmark::State& state) { for (auto _ : state) ...; }
//   static void BM_Reference(benchmark::State& state) { for (auto _ : state) ...; }
//   BENCHMARK(BM_Ours);
//   BENCHMARK(BM_Reference);
//   static const bool kPair =
//       gfwbench::Ratio("lookups vs std::unordered_map", "BM_Ours", "BM_Reference", gfwbench::AtMost(1.0));
//   int main(int argc, char** argv) { return gfwbench::RunWithRatios(argc, argv); }
//
// Kinds of rows:
//   Ratio(label, ours, reference[, goal])   ours / reference of the CPU time per
//                                           iteration of two benchmarks doing the
//                                           same work (below 1x ours is faster);
//   Time(label, benchmark, goal)            one benchmark's real time per
//                                           iteration, in milliseconds;
//   Figure(label, ours, reference, unit, goal)  a number the program measured
//                                           itself (call it before Report);
//   Paired(label, ours, reference[, goal])  two functions that each run a number
//                                           of operations of the same work,
//                                           measured here in alternation, slice
//                                           for slice, and the median of the
//                                           slices' ratios (call it before
//                                           Report). For figures of a few
//                                           nanoseconds: the machine's speed
//                                           changes from second to second with
//                                           other work, and two benchmarks run
//                                           apart need not meet the same.
// Goals: AtMost(x), Between(a, b) or none. Names are the benchmarks' full
// names as the console table shows them (with arguments, e.g. "BM_Find/64",
// and threads, "BM_Find/threads:2"), less a minimum time or repetitions
// that a benchmark sets itself;
// a row whose benchmarks did not run (filtered out, or skipped with an
// error) is reported as not run.
//
// RunWithRatios runs the registered benchmarks five times each, interleaved,
// and takes the medians (the usual --benchmark_* flags still apply; giving
// --benchmark_repetitions replaces that), with the normal console output,
// then prints the program's rows. When the environment variable GFW_BENCH_TABLE names a
// file, the rows are also appended to it, tab-separated (figure, ours,
// reference, ratio, goal, met); `./run bench` collects every program's rows
// there and prints them as one table at the end. Programs with a main of
// their own call RunBenchmarks and Report.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace gfwbench {

struct Goal {
  double least = NAN;  // NaN: no bound
  double most = NAN;
  bool Any() const { return !std::isnan(least) || !std::isnan(most); }
  bool Met(double value) const {
    return (std::isnan(least) || value >= least) && (std::isnan(most) || value <= most);
  }
};
inline Goal NoGoal() { return Goal(); }
inline Goal AtMost(double most) {
  Goal goal;
  goal.most = most;
  return goal;
}
inline Goal Between(double least, double most) {
  Goal goal;
  goal.least = least;
  goal.most = most;
  return goal;
}

struct Row {
  enum Kind { kRatio, kTime, kFigure, kPaired };
  Row(Kind kind, std::string label, std::string ours, std::string reference, Goal goal)
      : kind(kind), label(std::move(label)), ours(std::move(ours)), reference(std::move(reference)), goal(goal) {}
  Kind kind;
  std::string label;
  std::string ours;       // benchmark names for kRatio and kTime
  std::string reference;  // benchmark name for kRatio
  Goal goal;
  double oursValue = NAN;  // kFigure; kPaired: nanoseconds per operation
  double referenceValue = NAN;
  double ratioValue = NAN;  // kPaired
  std::string unit;
};

inline std::vector<Row>& Rows() {
  static std::vector<Row> rows;
  return rows;
}

// Each returns true so that it can initialise a static.
inline bool Ratio(const char* label, const char* ours, const char* reference, Goal goal = NoGoal()) {
  Rows().emplace_back(Row::kRatio, label, ours, reference, goal);
  return true;
}
inline bool Time(const char* label, const char* benchmark, Goal goal = NoGoal()) {
  Rows().emplace_back(Row::kTime, label, benchmark, std::string(), goal);
  return true;
}
// `reference` NaN: no reference figure.
inline void Figure(const std::string& label, double ours, double reference, const char* unit, Goal goal) {
  Row row(Row::kFigure, label, std::string(), std::string(), goal);
  row.oursValue = ours;
  row.referenceValue = reference;
  row.unit = unit;
  Rows().push_back(row);
}

// Runs `count` operations and returns a value that depends on all of them
// (so that the compiler cannot leave them out).
using Operations = std::function<uint64_t(uint64_t count)>;

// The median of the values, NaN ones left out (NaN when none is left):
// robust against the odd measurement that the machine's other work slowed.
inline double Median(std::vector<double> values) {
  values.erase(std::remove_if(values.begin(), values.end(), [](double value) { return std::isnan(value); }),
               values.end());
  if (values.empty()) return NAN;
  std::sort(values.begin(), values.end());
  const size_t middle = values.size() / 2;
  return values.size() % 2 != 0 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

namespace detail {

inline double TimeNanoseconds(const Operations& operations, uint64_t count, uint64_t& sink) {
  const auto start = std::chrono::steady_clock::now();
  sink += operations(count);
  return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace detail

// Slices of about a millisecond, 201 of each side, the sides taking turns to
// go first.
inline void Paired(const std::string& label, const Operations& ours, const Operations& reference,
                   Goal goal = NoGoal()) {
  const double sliceNanoseconds = 1e6;
  const int rounds = 201;
  uint64_t sink = 0;
  uint64_t count = 64;
  while (detail::TimeNanoseconds(ours, count, sink) < sliceNanoseconds && count < (uint64_t{1} << 32)) count *= 2;
  detail::TimeNanoseconds(reference, count, sink);
  std::vector<double> oursTimes, referenceTimes, ratios;
  for (int round = 0; round < rounds; ++round) {
    double o, r;
    if (round % 2 == 0) {
      o = detail::TimeNanoseconds(ours, count, sink);
      r = detail::TimeNanoseconds(reference, count, sink);
    } else {
      r = detail::TimeNanoseconds(reference, count, sink);
      o = detail::TimeNanoseconds(ours, count, sink);
    }
    oursTimes.push_back(o / static_cast<double>(count));
    referenceTimes.push_back(r / static_cast<double>(count));
    ratios.push_back(r > 0 ? o / r : NAN);
  }
  benchmark::DoNotOptimize(sink);
  Row row(Row::kPaired, label, std::string(), std::string(), goal);
  row.oursValue = Median(oursTimes);
  row.referenceValue = Median(referenceTimes);
  row.ratioValue = Median(ratios);
  std::printf("%s: %d slices of %llu operations each side\n", label.c_str(), rounds,
              static_cast<unsigned long long>(count));
  Rows().push_back(row);
}

// The console reporter that also remembers each benchmark's CPU and real
// time per iteration in nanoseconds.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // A single run's times, or the median of repeated runs.
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (!median && (run.run_type != Run::RT_Iteration || run.iterations <= 0)) continue;
      const double multiplier = benchmark::GetTimeUnitMultiplier(run.time_unit);
      // A benchmark's own minimum time and repetitions do not name it.
      benchmark::BenchmarkName runName = run.run_name;
      runName.min_time.clear();
      runName.min_warmup_time.clear();
      runName.repetitions.clear();
      const std::string name = runName.str();
      cpu_[name] = run.GetAdjustedCPUTime() / multiplier * 1e9;
      real_[name] = run.GetAdjustedRealTime() / multiplier * 1e9;
    }
    ConsoleReporter::ReportRuns(runs);
  }

  // Negative when the benchmark did not run.
  double CpuNanoseconds(const std::string& name) const { return Find(cpu_, name); }
  double RealNanoseconds(const std::string& name) const { return Find(real_, name); }

 private:
  static double Find(const std::map<std::string, double>& times, const std::string& name) {
    auto it = times.find(name);
    return it == times.end() ? -1.0 : it->second;
  }
  std::map<std::string, double> cpu_;
  std::map<std::string, double> real_;
};

inline RatioReporter& Reporter() {
  static RatioReporter reporter;
  return reporter;
}

// A time in the unit that suits it.
inline std::string FormatTime(double nanoseconds) {
  char text[64];
  if (nanoseconds < 1e4)
    std::snprintf(text, sizeof text, "%.1f ns", nanoseconds);
  else if (nanoseconds < 1e7)
    std::snprintf(text, sizeof text, "%.1f us", nanoseconds / 1e3);
  else
    std::snprintf(text, sizeof text, "%.1f ms", nanoseconds / 1e6);
  return text;
}

inline std::string FormatValue(double value, const std::string& unit) {
  char text[64];
  std::snprintf(text, sizeof text, "%.2f %s", value, unit.c_str());
  return text;
}

inline std::string FormatGoal(const Goal& goal, const std::string& unit) {
  if (!goal.Any()) return "-";
  char text[96];
  if (std::isnan(goal.least))
    std::snprintf(text, sizeof text, "<= %g%s", goal.most, unit.c_str());
  else if (std::isnan(goal.most))
    std::snprintf(text, sizeof text, ">= %g%s", goal.least, unit.c_str());
  else
    std::snprintf(text, sizeof text, "%g..%g%s", goal.least, goal.most, unit.c_str());
  return text;
}

// Initialises Google Benchmark with the arguments and runs the registered
// benchmarks; 1 for unknown arguments.
inline int RunBenchmarks(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks(&Reporter());
  benchmark::Shutdown();
  return 0;
}

// Prints the rows and appends them to the table file.
inline void Report() {
  if (Rows().empty()) return;
  const char* tablePath = std::getenv("GFW_BENCH_TABLE");
  FILE* table = tablePath != nullptr && *tablePath != 0 ? std::fopen(tablePath, "a") : nullptr;
  std::printf("\nFigures (ratio: ours / reference; below 1x ours is faster):\n");
  for (const Row& row : Rows()) {
    std::string ours = "not run", reference = "-", ratio = "-", goal, met = "-";
    switch (row.kind) {
      case Row::kRatio: {
        goal = FormatGoal(row.goal, "x");
        const double o = Reporter().CpuNanoseconds(row.ours);
        const double r = Reporter().CpuNanoseconds(row.reference);
        if (o < 0 || r <= 0) break;
        ours = FormatTime(o);
        reference = FormatTime(r);
        char text[32];
        std::snprintf(text, sizeof text, "%.2fx", o / r);
        ratio = text;
        if (row.goal.Any()) met = row.goal.Met(o / r) ? "yes" : "NO";
        break;
      }
      case Row::kTime: {
        goal = FormatGoal(row.goal, " ms");
        const double o = Reporter().RealNanoseconds(row.ours);
        if (o < 0) break;
        ours = FormatValue(o / 1e6, "ms");
        if (row.goal.Any()) met = row.goal.Met(o / 1e6) ? "yes" : "NO";
        break;
      }
      case Row::kPaired: {
        goal = FormatGoal(row.goal, "x");
        if (std::isnan(row.ratioValue)) break;
        ours = FormatTime(row.oursValue);
        reference = FormatTime(row.referenceValue);
        char text[32];
        std::snprintf(text, sizeof text, "%.2fx", row.ratioValue);
        ratio = text;
        if (row.goal.Any()) met = row.goal.Met(row.ratioValue) ? "yes" : "NO";
        break;
      }
      case Row::kFigure: {
        goal = FormatGoal(row.goal, " " + row.unit);
        if (std::isnan(row.oursValue)) break;
        ours = FormatValue(row.oursValue, row.unit);
        if (!std::isnan(row.referenceValue)) {
          reference = FormatValue(row.referenceValue, row.unit);
          if (row.referenceValue > 0) {
            char text[32];
            std::snprintf(text, sizeof text, "%.2fx", row.oursValue / row.referenceValue);
            ratio = text;
          }
        }
        if (row.goal.Any()) met = row.goal.Met(row.oursValue) ? "yes" : "NO";
        break;
      }
    }
    std::printf("  %s: ours %s, reference %s, ratio %s, goal %s, met %s\n", row.label.c_str(), ours.c_str(),
                reference.c_str(), ratio.c_str(), goal.c_str(), met.c_str());
    if (table != nullptr)
      std::fprintf(table, "%s\t%s\t%s\t%s\t%s\t%s\n", row.label.c_str(), ours.c_str(), reference.c_str(),
                   ratio.c_str(), goal.c_str(), met.c_str());
  }
  if (table != nullptr) std::fclose(table);
  std::fflush(stdout);
}

// Initialises Google Benchmark for ratios: unless the command line says
// otherwise, each benchmark runs five times, interleaved in random order with
// the others, and its median counts (on a machine busy with other work a
// single run can be off by a factor). False for unknown arguments.
inline bool InitializeForRatios(int argc, char** argv) {
  std::vector<char*> arguments(argv, argv + argc);
  bool repetitionsGiven = false;
  for (int i = 1; i < argc; ++i)
    repetitionsGiven = repetitionsGiven || std::string(argv[i]).rfind("--benchmark_repetitions", 0) == 0;
  static char repetitions[] = "--benchmark_repetitions=5";
  static char interleaving[] = "--benchmark_enable_random_interleaving=true";
  static char aggregates[] = "--benchmark_display_aggregates_only=true";
  if (!repetitionsGiven) {
    arguments.push_back(repetitions);
    arguments.push_back(interleaving);
    arguments.push_back(aggregates);
  }
  arguments.push_back(nullptr);
  int count = static_cast<int>(arguments.size()) - 1;
  benchmark::Initialize(&count, arguments.data());
  return !benchmark::ReportUnrecognizedArguments(count, arguments.data());
}

inline int RunWithRatios(int argc, char** argv) {
  if (!InitializeForRatios(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks(&Reporter());
  benchmark::Shutdown();
  Report();
  return 0;
}

}  // namespace gfwbench
