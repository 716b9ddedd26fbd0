#pragma once
// The window's typeface: Tahoma where the system has it or the free one of the Wine
// fonts is installed, else the system's sans-serif.
#include <QFont>

namespace quarn {

/// Where Debian's fonts-wine package puts its Tahoma.
inline constexpr const char* WineTahomaPath = "/usr/share/wine/fonts/tahoma.ttf";

/// The window's font at a height in pixels. Needs a QGuiApplication.
QFont WindowFont(int pixelSize);

} // namespace quarn
