#pragma once
// The line quarnc compile ends with on a terminal: what was written, from how much, how fast.
#include "CompileReport.h"

#include <string>

namespace quarn {

/// "quarnc: wrote out.lmp (12.4 MB): 750 312 buildings, 1 204 town areas, 395 118 house
/// numbers from 1.02 GB in 2.5 s (410 MB/s)", without a newline. Sizes are in decimal
/// units; the input's size and the throughput are left out when an input's size is not
/// known.
std::string CompileSummaryLine(const TCompileTotals& totals);

/// A size for a person: three significant digits in the largest decimal unit that keeps
/// the number below 1000 ("476 bytes", "12.4 MB", "1.02 GB").
std::string SizeText(double bytes);

} // namespace quarn
