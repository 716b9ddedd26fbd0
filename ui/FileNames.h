#pragma once
// The parts of a chosen file's name that the load and save commands look at.
#include "compiler/InputKind.h"

#include <QMimeData>
#include <QString>
#include <QStringList>
#include <string>

namespace quarn {

/// What a chosen file is by its name, by the rule that quarnc follows too.
TInputKind InputKindOf(const QString& path);

/// The path with the suffix that decides its kind (KindSuffixOf: the whole of ".osm.pbf" and
/// the other OpenStreetMap suffixes, otherwise the extension from the name's last "." on)
/// replaced by `extension`, or with `extension` added where it has none:
/// ("/maps/town.mp", ".lmp") gives "/maps/town.lmp", ("monaco.osm.pbf", ".lmp") gives
/// "monaco.lmp".
QString ChangeFileExtension(const QString& path, const QString& extension);

/// The local files that dragged data names, in its order; empty when it names none or
/// anything that is not a local file (a web address, text).
QStringList LocalFilesOf(const QMimeData* data);

/// The path without its directory, as the report names a file.
QString ReportFileName(const QString& path);

/// The path as the system's file functions take it.
std::string LocalPath(const QString& path);

} // namespace quarn
