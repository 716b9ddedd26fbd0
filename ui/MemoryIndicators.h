#pragma once
// The figures behind the window's two memory indicators.
#include <QString>
#include <cstdint>

namespace quarn {

class TPlatform;

/// 100 minus the percent of physical memory in use; a failed memory query counts as
/// 0 percent in use and gives 100.
int32_t FreeMemoryPercent(TPlatform& platform);

/// The available physical memory in gibibytes, as FormatGigabytes writes it, followed by
/// " GB"; the empty text when the memory query fails.
QString AvailableMemoryText(TPlatform& platform);

/// Bytes as gibibytes in the pattern "##0.##": rounded half up to two decimals, no
/// trailing zeros and no separator when no decimal is left, no thousands separators.
QString FormatGigabytes(uint64_t bytes, const QString& decimalSeparator);

} // namespace quarn
