#pragma once
// The parts of a chosen file's name that the load and save commands look at.
#include <QString>
#include <string>

namespace quarn {

/// The extension of a path: from its last "." on, when that "." stands after the last
/// "/"; otherwise empty. "/maps/town.Mp" gives ".Mp", "/maps.v2/town" gives "".
QString FileExtension(const QString& path);

/// The extension with its letters a to z in capitals, for comparing with ".MP" and ".LMP".
QString UpperFileExtension(const QString& path);

/// The path with its extension replaced by `extension`, or with `extension` added where it
/// has none: ("/maps/town.mp", ".lmp") gives "/maps/town.lmp".
QString ChangeFileExtension(const QString& path, const QString& extension);

/// The path without its directory, as the report names a file.
QString ReportFileName(const QString& path);

/// The path as the system's file functions take it.
std::string LocalPath(const QString& path);

} // namespace quarn
