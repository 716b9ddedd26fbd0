/*
 * Settles on one font family for the whole process and builds fonts of a given pixel height from
 * it. The family is searched for on the first request and then kept.
 */
#include "WindowFont.h"

#include <QFile>
#include <QFontDatabase>

namespace quarn {

namespace {

QString WindowFontFamily() {
    static const QString family = [] {
        const QString tahoma = QStringLiteral("Tahoma");
        if (QFontDatabase::families().contains(tahoma))
            return tahoma;
        if (QFile::exists(QString::fromUtf8(WineTahomaPath))) {
            const int id = QFontDatabase::addApplicationFont(QString::fromUtf8(WineTahomaPath));
            const QStringList loaded = QFontDatabase::applicationFontFamilies(id);
            // No family is listed when the file could not be loaded, and the system font follows.
            if (!loaded.isEmpty())
                return loaded.front();
        }
        return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    }();
    return family;
}

} // namespace

QFont WindowFont(int pixelSize) {
    QFont font(WindowFontFamily());
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixelSize);
    return font;
}

} // namespace quarn
