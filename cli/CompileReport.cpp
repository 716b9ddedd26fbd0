/*
 * Turns the compiler's counters into the report's unsigned counts and adds them field by field, so
 * that a run's totals can be gathered input by input.
 */
#include "CompileReport.h"

namespace quarn {

TInputCounts TInputCounts::FromStats(const TCompileStats& stats) {
    return {.TownAreas = uint64_t(stats.TownAreas),
            .Buildings = uint64_t(stats.Buildings),
            .HouseNumbers = uint64_t(stats.Numbered),
            .Records = uint64_t(stats.Records)};
}

TInputCounts& TInputCounts::operator+=(const TInputCounts& other) {
    TownAreas += other.TownAreas;
    Buildings += other.Buildings;
    HouseNumbers += other.HouseNumbers;
    Records += other.Records;
    return *this;
}

} // namespace quarn
