#include "FileNames.h"

#include <QFile>
#include <QUrl>

namespace quarn {

TInputKind InputKindOf(const QString& path) {
    // UTF-8 keeps "." and "/" as they are, and they are all the rule looks for.
    const QByteArray name = path.toUtf8();
    return InputKindOf(std::string_view(name.constData(), size_t(name.size())));
}

QString ChangeFileExtension(const QString& path, const QString& extension) {
    const QByteArray name = path.toUtf8();
    // The suffix is the UTF-8 text's tail from a "."; decoded alone, it is as long as the
    // path's own tail.
    const QString suffix =
        QString::fromUtf8(KindSuffixOf(std::string_view(name.constData(), size_t(name.size()))));
    return path.chopped(suffix.size()) + extension;
}

QStringList LocalFilesOf(const QMimeData* data) {
    if (!data || !data->hasUrls())
        return {};
    QStringList files;
    for (const QUrl& url : data->urls()) {
        if (!url.isLocalFile())
            return {}; // a drop of anything else is ignored as a whole
        files.append(url.toLocalFile());
    }
    return files;
}

QString ReportFileName(const QString& path) {
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

std::string LocalPath(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

} // namespace quarn
