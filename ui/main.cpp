// quarn: the desktop program, one window over the map compiler.
#include "ui/Platform.h"
#include "ui/QtPlatform.h"
#include "ui/Unit1.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QString::fromUtf8(quarn::ApplicationTitle.data(),
                                                       qsizetype(quarn::ApplicationTitle.size())));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/quarn/Image4.png")));

    quarn::TQtPlatform platform;
    quarn::TForm1 form(platform);
    form.show();
    return application.exec();
}
