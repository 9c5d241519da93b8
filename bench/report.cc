/*
 * Turns finished results into text: aligned console rows while the bench runs, then one Markdown
 * table with a score. Both read the same Result, and its `skipped`, `yardstick`, `counted` and
 * `start_up` fields choose the shape of a row. Numbers are turned to text by a few small helpers,
 * mostly through one snprintf wrapper. Only the table judges figures against targets, with a tally
 * that lives for that one call.
 */
#include "bench/report.h"

#include <cstdio>

namespace bench {
namespace {

// `pattern` must take exactly one double, so integers are converted by the caller. Text beyond 63
// characters is cut.
std::string format(const char* pattern, double value) {
  char text[64];
  std::snprintf(text, sizeof text, pattern, value);
  return text;
}

std::string peak_text(long kib) { return format("%.2f MiB", static_cast<double>(kib) / 1024); }

double mib_per_second(const Result& r) {
  return r.input_bytes / static_cast<double>(kMiB) / r.program_seconds;
}

// 2340000 gives "2.34M" and 45600 gives "46k".
std::string count_text(double instructions) {
  if (instructions >= 1e6) return format("%.2fM", instructions / 1e6);
  return format("%.0fk", instructions / 1e3);
}

// Marks each figure against its target and keeps the score; a target of
// zero is no target.
class Verdicts {
 public:
  // Targets shown with "%g", so that 0.25 and 1.35 keep all their digits.
  std::string mark(double value, double target, const std::string& unit = "") {
    // Returns before the tally, so a figure without a target counts as neither met nor missed.
    if (target == 0) return "-";
    // The conditional picks which counter to raise; a value equal to its target is met.
    ++(value <= target ? met_ : missed_);
    return "<= " + format("%g", target) + unit + (value <= target ? " met" : " missed");
  }
  int met() const { return met_; }
  int missed() const { return missed_; }

 private:
  int met_ = 0;
  int missed_ = 0;
};

}  // namespace

// There is no KiB step: from 1024 bytes up the size is told in MiB, so 512 KiB reads "0.5 MiB".
std::string size_text(double bytes) {
  const double mib = static_cast<double>(kMiB);
  if (bytes < 1024) return format("%.0f B", bytes);
  if (bytes >= 1024 * mib) return format("%.1f GiB", bytes / (1024 * mib));
  return format("%.1f MiB", bytes / mib);
}

// The column widths here have to match those of the rows in print_timing.
void print_timing_heading() {
  std::printf("%-11s %9s %11s %9s %7s %9s %7s %10s %10s\n", "workload", "input", "program ms", "cat ms",
              "x cat", "floor ms", "x floor", "peak", "cat peak");
  std::fflush(stdout);
}

void print_timing(const Result& r) {
  if (!r.skipped.empty()) {
    std::printf("%-11s %9s  skipped: %s\n", r.name.c_str(), size_text(r.input_bytes).c_str(),
                r.skipped.c_str());
  } else if (r.yardstick.empty()) {
    std::printf("%-11s %9s %11.2f %9s %7s %9.2f %7.3f %10s %10s  %.0f MiB/s\n", r.name.c_str(),
                size_text(r.input_bytes).c_str(), r.program_seconds * 1e3, "-", "-", r.floor_seconds * 1e3,
                r.floor_ratio, peak_text(r.peak_kib).c_str(), "-", mib_per_second(r));
  } else {
    std::printf("%-11s %9s %11.2f %9.2f %7.3f %9.2f %7.3f %10s %10s  against %s\n", r.name.c_str(),
                size_text(r.input_bytes).c_str(), r.program_seconds * 1e3, r.cat_seconds * 1e3, r.ratio,
                r.floor_seconds * 1e3, r.floor_ratio, peak_text(r.peak_kib).c_str(),
                peak_text(r.cat_peak_kib).c_str(), r.yardstick.c_str());
  }
  // Flushed after each row, so that it shows at once even when standard output is a pipe or a
  // file, which is otherwise buffered in blocks.
  std::fflush(stdout);
}

void print_count(const Result& r) {
  if (!r.counted) {
    std::printf("%-11s %s\n", r.name.c_str(), r.count_note.c_str());
  } else if (r.start_up) {
    std::printf("%-11s %s instructions in all (cat on an empty file: %s)\n", r.name.c_str(),
                count_text(r.instructions).c_str(), count_text(r.cat_instructions).c_str());
  } else {
    // Divided by the bytes of the counted input, which may be smaller than the timed one: 33554432
    // instructions on 16 MiB are 2.00 per byte.
    std::printf("%-11s %8.2f per byte on %s%s\n", r.name.c_str(), r.instructions / r.counted_bytes,
                size_text(r.counted_bytes).c_str(), r.count_note.c_str());
  }
  std::fflush(stdout);
}

void print_summary(const std::vector<Result>& results) {
  std::printf(
      "| workload | input | instr/byte | target | program ms | cat ms | x cat | target | floor ms | x floor "
      "| target | peak | target |\n");
  std::printf("|---|---|---|---|---|---|---|---|---|---|---|---|---|\n");
  Verdicts verdicts;
  for (const Result& r : results) {
    std::printf("| %s | %s | ", r.name.c_str(), size_text(r.input_bytes).c_str());
    // A skipped workload fills its row with empty cells and leaves the tally untouched. In the
    // other rows, each branch must print as many cells as its alternative, or the columns shift.
    if (!r.skipped.empty()) {
      std::printf("skipped: %s | | | | | | | | | | |\n", r.skipped.c_str());
      continue;
    }
    if (!r.counted) {
      std::printf("- | - | ");
    } else if (r.start_up) {
      // A start-up has no per-byte figure to judge, so its instruction target is not looked at.
      std::printf("%s instr | - | ", count_text(r.instructions).c_str());
    } else {
      const double per_byte = r.instructions / r.counted_bytes;
      std::printf("%.2f | %s | ", per_byte, verdicts.mark(per_byte, r.targets.instructions_per_byte).c_str());
    }
    std::printf("%.2f | ", r.program_seconds * 1e3);
    if (r.yardstick.empty()) {
      // Without a yardstick there is no ratio, so the throughput takes that cell.
      std::printf("- | %.0f MiB/s | - | ", mib_per_second(r));
    } else {
      std::printf("%.2f | %.3f | %s | ", r.cat_seconds * 1e3, r.ratio,
                  verdicts.mark(r.ratio, r.targets.ratio).c_str());
    }
    std::printf("%.2f | %.3f | %s | ", r.floor_seconds * 1e3, r.floor_ratio,
                verdicts.mark(r.floor_ratio, r.targets.floor_ratio).c_str());
    const double peak_mib = static_cast<double>(r.peak_kib) / 1024;
    // A peak target of 0 falls back to the common limit, so every row that was run is judged on
    // its peak. The unrounded figure is compared: 2049 KiB reads "2.00 MiB" yet misses a limit of
    // 2 MiB.
    const double max_mib =
        static_cast<double>(r.targets.peak_kib != 0 ? r.targets.peak_kib : kMaxPeakKiB) / 1024;
    std::printf("%s | %s |\n", peak_text(r.peak_kib).c_str(),
                verdicts.mark(peak_mib, max_mib, " MiB").c_str());
  }
  std::printf("\n%d targets met, %d missed.\n", verdicts.met(), verdicts.missed());
}

}  // namespace bench
