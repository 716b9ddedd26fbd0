// quarn: the desktop program, one window over the map compiler.
#include "compiler/InputCodePage.h"
#include "compiler/core/CodePage.h"
#include "quarn/Version.h"
#include "ui/Platform.h"
#include "ui/QtPlatform.h"
#include "ui/Unit1.h"

#include <QApplication>
#include <QComboBox>
#include <QCommandLineParser>
#include <QFileInfo>
#include <QIcon>
#include <QTimer>

#include <iostream>
#include <string_view>

namespace {

// Answers --version and --help, which need no display, before the window is made.
// Returns true when one of them was asked for.
bool AnswerWithoutDisplay(int argc, char* argv[]) {
    // Looks at every argument, whatever its position, and the first match decides: "a.mp --help
    // --version" prints only the help.
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--version") {
            std::cout << quarn::Version << '\n';
            return true;
        }
        if (argument == "--help" || argument == "-h") {
            std::cout << "Usage: quarn [--city-level 0|1|2] [--codepage CP|file] [FILE...]\n"
                         "       quarn --version | --help\n"
                         "Opens the Quarn window, which compiles Polish-format maps and "
                         "OpenStreetMap files into one compiled map (.lmp). The FILEs are "
                         "loaded as if chosen in the open dialog; --city-level (0, 1 or 2) "
                         "chooses the city-area list's entry before. --codepage reads labels "
                         "in an 8-bit code page ("
                      << quarn::AnsiCodePagesText
                      << "), or with file in each map's own from its header's CodePage= "
                         "line; by default in the locale's.\n";
            return true;
        }
    }
    return false;
}

} // namespace

int main(int argc, char* argv[]) {
    // Must come before QApplication, whose constructor ends the program when no display can be
    // opened.
    if (AnswerWithoutDisplay(argc, argv))
        return 0;
    QApplication application(argc, argv);
    // The title is passed with its length, so it needs no terminating null.
    QApplication::setApplicationName(QString::fromUtf8(quarn::ApplicationTitle.data(),
                                                       qsizetype(quarn::ApplicationTitle.size())));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/quarn/Image4.png")));

    QCommandLineParser parser;
    const QCommandLineOption cityLevel(QStringLiteral("city-level"),
                                       QStringLiteral("The city-area list's entry: 0, 1 or 2."),
                                       QStringLiteral("N"));
    parser.addOption(cityLevel);
    const QCommandLineOption codePage(
        QStringLiteral("codepage"),
        QStringLiteral("The 8-bit code page of labels, or file: each map's own."),
        QStringLiteral("CP|file"));
    parser.addOption(codePage);
    parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("Files to load."));
    // Reads the arguments left after QApplication has taken out those meant for Qt itself.
    parser.process(application); // an unknown option ends the program with a message
    int level = 0;
    if (parser.isSet(cityLevel)) {
        bool number = false;
        level = parser.value(cityLevel).toInt(&number);
        // The flag tells a real 0 from text that is no number: "x" also converts to 0 but clears
        // the flag, while "3" converts and fails the range test.
        if (!number || level < 0 || level > 2) {
            std::cerr << "quarn: --city-level takes 0, 1 or 2\n";
            return 2;
        }
    }
    // Without the option this stays as constructed, which stands for the locale's default.
    quarn::TCodePageChoice labels;
    if (parser.isSet(codePage)) {
        // Fills labels and returns the fault as text; an empty text means the value was accepted.
        const std::string fault = quarn::ParseCodePageChoice(parser.value(codePage).toStdString(),
                                                             quarn::TFileCodePage::Taken, labels);
        if (!fault.empty()) {
            std::cerr << "quarn: --codepage: " << fault << '\n';
            return 2;
        }
    }
    QStringList files;
    // A relative name is resolved against the current directory: "maps/a.mp" given in /home
    // becomes "/home/maps/a.mp".
    for (const QString& file : parser.positionalArguments())
        files.append(QFileInfo(file).absoluteFilePath()); // as the open dialog gives them

    // Declared before the form, which keeps a reference to it, and so destroyed after it.
    quarn::TQtPlatform platform;
    quarn::TForm1 form(platform);
    // The level and the code page are set before the load is queued, because the form holds both
    // and a compilation of the files depends on them.
    form.CityAreaComboBox->setCurrentIndex(level);
    form.SetCodePage(labels);
    form.show();
    // Loaded once the window runs, so that its questions and progress show as usual.
    QTimer::singleShot(0, &form, [&form, files] { form.LoadFiles(files); });
    return application.exec();
}
