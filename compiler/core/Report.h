#pragma once
// The texts of the compile report, shared by the window and the command line, and the
// lines built from them. Texts carry their own blanks; numbers are joined without any.
#include "compiler/core/FileCompileState.h"

#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace quarn {

inline constexpr std::string_view MoreFileText =
    "You can add some more files with buildings at a time.";
inline constexpr std::string_view ImportFromText = "Import of data from file ";
inline constexpr std::string_view CompilationStartText = "Compilation started. Please wait...";
inline constexpr std::string_view CompilationEndText = "File compilation finished. ";
inline constexpr std::string_view CompilationTimeText = "Elapsed time: ";
inline constexpr std::string_view FoundCountText = "Found out: town_areas ";
inline constexpr std::string_view BuildingsCountText = ", buildings ";
inline constexpr std::string_view LabelsCountText = ", with numbering ";
inline constexpr std::string_view NoBuildingsText = "There is no Buildings in this map !!!";
inline constexpr std::string_view CompiledLoadedText = "Compiled map loaded";
inline constexpr std::string_view NoMemoryText = "Not enough memory for adding this file !";
inline constexpr std::string_view MemoryLoadedText = "Loaded: ";
inline constexpr std::string_view MemoryAvailableText = "Memory Available: ";
inline constexpr std::string_view CompiledSizeText = "Size in memory: ";
inline constexpr std::string_view PassedOverText = "Passed over: ";
inline constexpr std::string_view ShortWaysText = " ways with fewer than 3 nodes in the file";
inline constexpr std::string_view UnassembledText = " relations that could not be assembled";
inline constexpr std::string_view ListedTwiceText = " objects listed twice";
/// Leads the report of a line that failed to convert, and of an outline not written.
inline constexpr std::string_view ErrorText = "ERROR : ";

/// A duration as H:MM:SS with unpadded hours and whole seconds; a duration of a day or
/// more shows only its part beyond whole days.
std::string FormatElapsed(std::chrono::nanoseconds elapsed);

/// "File compilation finished. Elapsed time: 0:00:03"
std::string CompilationFinishedLine(std::chrono::nanoseconds elapsed);
/// "Size in memory: 812 kb" for a size in bytes.
std::string CompiledSizeLine(uint64_t bytes);
/// "Found out: town_areas 2, buildings 5120, with numbering 640"
std::string FoundCountLine(const TCompileStats& stats);
/// "Passed over: 5 ways with fewer than 3 nodes in the file (12, 17, 40)" for `count`
/// objects of which `ids` are the first (at most three are shown); `what` is ShortWaysText,
/// UnassembledText or ListedTwiceText.
std::string PassedOverLine(uint64_t count, std::string_view what, std::span<const int64_t> ids);
/// "ERROR : '4X' is not a valid integer value" for the message of a failure.
std::string ErrorLine(std::string_view message);

/// The name of a path without its directory.
std::string FileNameOf(std::string_view path);

} // namespace quarn
