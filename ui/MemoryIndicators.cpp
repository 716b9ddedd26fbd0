#include "MemoryIndicators.h"

#include "Platform.h"

namespace quarn {

int32_t FreeMemoryPercent(TPlatform& platform) {
    const std::optional<TMemoryStatus> status = platform.MemoryStatus();
    return 100 - int32_t(status ? status->MemoryLoad : 0);
}

QString AvailableMemoryText(TPlatform& platform) {
    const std::optional<TMemoryStatus> status = platform.MemoryStatus();
    if (!status)
        return QString();
    return FormatGigabytes(status->AvailablePhys, platform.DecimalSeparator()) +
           QStringLiteral(" GB");
}

QString FormatGigabytes(uint64_t bytes, const QString& decimalSeparator) {
    // Whole gibibytes and the rest apart, so the hundredths are exact for every 64-bit
    // size (a double would round some halves the wrong way, 0.125 among them).
    constexpr uint64_t Gibibyte = uint64_t(1) << 30;
    const uint64_t rest = bytes % Gibibyte;
    uint64_t whole = bytes / Gibibyte;
    uint64_t hundredths = (rest * 100 + Gibibyte / 2) / Gibibyte;
    if (hundredths == 100) {
        ++whole;
        hundredths = 0;
    }
    QString text = QString::number(whole);
    if (hundredths != 0) {
        text += decimalSeparator;
        text += QString::number(hundredths / 10);
        if (hundredths % 10 != 0)
            text += QString::number(hundredths % 10);
    }
    return text;
}

} // namespace quarn
