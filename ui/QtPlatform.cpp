/*
 * Carries out the window's requests with modal Qt dialogs and message boxes, and takes memory
 * status, time and decimal separator from the system. Both file dialogs are set up by their own
 * method and then run through RunFileDialog, which applies filters, directory and file name.
 * Results go back into the caller's dialog object only after a confirmed choice.
 */
#include "QtPlatform.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QLocale>
#include <QMessageBox>

namespace quarn {

namespace {

QString Title() {
    return QString::fromUtf8(ApplicationTitle.data(), qsizetype(ApplicationTitle.size()));
}

QStringList NameFilters(const QList<TFileFilter>& filters) {
    QStringList list;
    for (const TFileFilter& filter : filters)
        list << QtNameFilter(filter);
    return list;
}

// Shows a file dialog set up by the caller with its filters and current file name;
// the descriptions are shown as written, without Qt's copy of the patterns.
bool RunFileDialog(QFileDialog& qtDialog, const QList<TFileFilter>& filters, int filterIndex,
                   const QString& fileName) {
    const QStringList nameFilters = NameFilters(filters);
    qtDialog.setOption(QFileDialog::HideNameFilterDetails);
    qtDialog.setNameFilters(nameFilters);
    // An index outside the list leaves Qt's own choice of filter in place.
    if (filterIndex >= 0 && filterIndex < nameFilters.size())
        qtDialog.selectNameFilter(nameFilters[filterIndex]);
    if (!fileName.isEmpty()) {
        // For "/maps/city.mp" the dialog opens in "/maps" with "city.mp" selected; a relative name
        // is resolved against the current directory.
        const QFileInfo info(fileName);
        qtDialog.setDirectory(info.absolutePath());
        qtDialog.selectFile(info.fileName());
    }
    // Callers take the first selected file without looking, so an accepted dialog with an empty
    // selection counts as cancelled.
    return qtDialog.exec() == QDialog::Accepted && !qtDialog.selectedFiles().isEmpty();
}

} // namespace

QString QtNameFilter(const TFileFilter& filter) {
    // Names are compared without regard to case, as the load command reads them: every
    // letter of a pattern matches both its cases ("*.mp" as "*.[mM][pP]"). The dialog
    // shows the descriptions alone, so the texts stay as they are.
    QString patterns;
    // "*.mp;*.lmp" becomes "*.[mM][pP] *.[lL][mM][pP]"; characters without two cases, such as
    // digits, are copied as they are.
    for (const QChar c : filter.Pattern) {
        if (c == QLatin1Char(';'))
            patterns += QLatin1Char(' ');
        else if (c.isLetter() && c.toLower() != c.toUpper())
            patterns += QLatin1Char('[') + c.toLower() + c.toUpper() + QLatin1Char(']');
        else
            patterns += c;
    }
    return filter.Description + QStringLiteral(" (") + patterns + QLatin1Char(')');
}

bool TQtPlatform::ExecuteOpenDialog(QWidget* parent, TOpenDialog& dialog) {
    QFileDialog qtDialog(parent);
    qtDialog.setAcceptMode(QFileDialog::AcceptOpen);
    qtDialog.setFileMode(dialog.AllowMultiSelect ? QFileDialog::ExistingFiles
                                                 : QFileDialog::ExistingFile);
    if (!RunFileDialog(qtDialog, dialog.Filter, dialog.FilterIndex, dialog.FileName))
        return false;
    dialog.Files = qtDialog.selectedFiles();
    dialog.FileName = dialog.Files.front();
    // The list is built again in the same order, so the position of the chosen text is the
    // caller's index. Without a match the old index stays.
    const int chosen = NameFilters(dialog.Filter).indexOf(qtDialog.selectedNameFilter());
    if (chosen >= 0)
        dialog.FilterIndex = chosen;
    return true;
}

bool TQtPlatform::ExecuteSaveDialog(QWidget* parent, TSaveDialog& dialog) {
    QFileDialog qtDialog(parent);
    qtDialog.setAcceptMode(QFileDialog::AcceptSave);
    qtDialog.setFileMode(QFileDialog::AnyFile);
    // With this option Qt accepts the name of an existing file without asking, which leaves any
    // such question to the caller.
    qtDialog.setOption(QFileDialog::DontConfirmOverwrite);
    qtDialog.setDefaultSuffix(QString());
    if (!RunFileDialog(qtDialog, dialog.Filter, dialog.FilterIndex, dialog.FileName))
        return false;
    dialog.FileName = qtDialog.selectedFiles().front();
    return true;
}

void TQtPlatform::ShowMessage(QWidget* parent, const QString& text) {
    QMessageBox box(QMessageBox::NoIcon, Title(), text, QMessageBox::Ok, parent);
    box.exec();
}

TMessageAnswer TQtPlatform::AskYesNoCancel(QWidget* parent, const QString& text,
                                           const QString& caption) {
    QMessageBox box(QMessageBox::Question, caption, text,
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, parent);
    // Escape and the box's close button then report Cancel, which the default branch returns.
    box.setEscapeButton(QMessageBox::Cancel);
    switch (box.exec()) {
    case QMessageBox::Yes:
        return TMessageAnswer::Yes;
    case QMessageBox::No:
        return TMessageAnswer::No;
    default:
        return TMessageAnswer::Cancel;
    }
}

void TQtPlatform::ShowError(QWidget* parent, const QString& message) {
    QMessageBox box(QMessageBox::Critical, Title(), message, QMessageBox::Ok, parent);
    box.exec();
}

void TQtPlatform::ProcessMessages() {
    // User input is handled too, so slots and close events may run before this call returns;
    // callers must expect changed state.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

std::optional<TMemoryStatus> TQtPlatform::MemoryStatus() {
    return ReadMemoryStatus();
}

TPlatform::TClock::time_point TQtPlatform::Now() {
    return TClock::now();
}

QString TQtPlatform::DecimalSeparator() {
    // The system locale is asked directly, so a default locale set within the program has no
    // effect here.
    return QLocale::system().decimalPoint();
}

} // namespace quarn
