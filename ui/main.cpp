// quarn: the desktop program, one window over the map compiler.
#include "quarn/Version.h"
#include "ui/Platform.h"
#include "ui/QtPlatform.h"
#include "ui/Unit1.h"

#include <QApplication>
#include <QIcon>

#include <iostream>
#include <string_view>

namespace {

// Answers --version and --help, which need no display, before the window is made.
// Returns true when one of them was asked for.
bool AnswerWithoutDisplay(int argc, char* argv[]) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--version") {
            std::cout << quarn::Version << '\n';
            return true;
        }
        if (argument == "--help" || argument == "-h") {
            std::cout << "Usage: quarn [--version] [--help]\n"
                         "Opens the Quarn window, which compiles Polish-format maps and "
                         "OpenStreetMap files into one compiled map (.lmp).\n";
            return true;
        }
    }
    return false;
}

} // namespace

int main(int argc, char* argv[]) {
    if (AnswerWithoutDisplay(argc, argv))
        return 0;
    QApplication application(argc, argv);
    QApplication::setApplicationName(QString::fromUtf8(quarn::ApplicationTitle.data(),
                                                       qsizetype(quarn::ApplicationTitle.size())));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/quarn/Image4.png")));

    quarn::TQtPlatform platform;
    quarn::TForm1 form(platform);
    form.show();
    return application.exec();
}
