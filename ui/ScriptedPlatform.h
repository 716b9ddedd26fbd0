#pragma once
// A platform for tests: dialogs and message boxes are answered from a script and
// recorded, the clock and the memory status are whatever the test sets. Nothing it does
// waits for a person, so no test can hang on a modal window.
#include "ui/Platform.h"

#include <QList>
#include <deque>
#include <functional>

namespace quarn {

class TScriptedPlatform : public TPlatform {
  public:
    struct TQuestion {
        QString Text;
        QString Caption;
    };

    // The answers, used in order. An open or save dialog without an answer left is
    // cancelled, and so is a question (Cancel).
    std::deque<std::optional<QStringList>> OpenAnswers; // the chosen files, nullopt = cancel
    std::deque<std::optional<QString>> SaveAnswers;     // the chosen file, nullopt = cancel
    std::deque<TMessageAnswer> QuestionAnswers;

    // What the window showed, in order.
    QStringList Messages;        // OK boxes
    QList<TQuestion> Questions;  // Yes/No/Cancel boxes
    QStringList Errors;          // general error reports
    QStringList OpenDialogNames; // the current file name each open dialog started with
    QStringList SaveDialogNames; // the name each save dialog was preset with

    // The system as the test wants it.
    std::optional<TMemoryStatus> Memory = TMemoryStatus{50, uint64_t(4) << 30};
    TClock::time_point Clock{};
    QString Separator = QStringLiteral(".");

    /// Runs inside every ProcessMessages, before the pending events are handled: a test
    /// closes the window or moves the clock from here.
    std::function<void()> OnProcessMessages;
    int ProcessMessagesCalls = 0;

    bool ExecuteOpenDialog(QWidget* parent, TOpenDialog& dialog) override;
    bool ExecuteSaveDialog(QWidget* parent, TSaveDialog& dialog) override;
    void ShowMessage(QWidget* parent, const QString& text) override;
    TMessageAnswer AskYesNoCancel(QWidget* parent, const QString& text,
                                  const QString& caption) override;
    void ShowError(QWidget* parent, const QString& message) override;
    void ProcessMessages() override;
    std::optional<TMemoryStatus> MemoryStatus() override { return Memory; }
    TClock::time_point Now() override { return Clock; }
    QString DecimalSeparator() override { return Separator; }
};

} // namespace quarn
