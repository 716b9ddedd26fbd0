#include "FileNames.h"

#include <QFile>

namespace quarn {

namespace {

// Where the extension starts, or -1 when the name has none.
qsizetype ExtensionStart(const QString& path) {
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    return dot > path.lastIndexOf(QLatin1Char('/')) ? dot : -1;
}

} // namespace

TInputKind InputKindOf(const QString& path) {
    // UTF-8 keeps "." and "/" as they are, and they are all the rule looks for.
    const QByteArray name = path.toUtf8();
    return InputKindOf(std::string_view(name.constData(), size_t(name.size())));
}

QString ChangeFileExtension(const QString& path, const QString& extension) {
    const qsizetype start = ExtensionStart(path);
    return (start < 0 ? path : path.left(start)) + extension;
}

QString ReportFileName(const QString& path) {
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

std::string LocalPath(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

} // namespace quarn
