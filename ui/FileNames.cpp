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

QString FileExtension(const QString& path) {
    const qsizetype start = ExtensionStart(path);
    return start < 0 ? QString() : path.mid(start);
}

QString UpperFileExtension(const QString& path) {
    // Only a to z: the rule is the same in every locale.
    QString extension = FileExtension(path);
    for (QChar& c : extension)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 'a' + 'A');
    return extension;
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
