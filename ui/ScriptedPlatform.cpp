/*
 * Plays the part of the user in tests: each dialog or question is recorded first and then takes
 * the next answer from the front of its queue. With the queue empty the outcome is a cancel, and
 * the caller's dialog object stays unchanged.
 */
#include "ScriptedPlatform.h"

#include <QCoreApplication>

namespace quarn {

bool TScriptedPlatform::ExecuteOpenDialog(QWidget*, TOpenDialog& dialog) {
    OpenDialogNames << dialog.FileName;
    if (OpenAnswers.empty())
        return false;
    // Copied, because pop_front destroys the queue's element.
    const std::optional<QStringList> answer = OpenAnswers.front();
    OpenAnswers.pop_front();
    // An empty list also counts as cancel, since front() needs an element; the answer is used up
    // either way.
    if (!answer || answer->isEmpty())
        return false;
    dialog.Files = *answer;
    dialog.FileName = answer->front();
    return true;
}

bool TScriptedPlatform::ExecuteSaveDialog(QWidget*, TSaveDialog& dialog) {
    SaveDialogNames << dialog.FileName;
    if (SaveAnswers.empty())
        return false;
    const std::optional<QString> answer = SaveAnswers.front();
    SaveAnswers.pop_front();
    if (!answer)
        return false;
    dialog.FileName = *answer;
    return true;
}

void TScriptedPlatform::ShowMessage(QWidget*, const QString& text) {
    Messages << text;
}

TMessageAnswer TScriptedPlatform::AskYesNoCancel(QWidget*, const QString& text,
                                                 const QString& caption) {
    Questions << TQuestion{text, caption};
    if (QuestionAnswers.empty())
        return TMessageAnswer::Cancel;
    const TMessageAnswer answer = QuestionAnswers.front();
    QuestionAnswers.pop_front();
    return answer;
}

void TScriptedPlatform::ShowError(QWidget*, const QString& message) {
    Errors << message;
}

void TScriptedPlatform::ProcessMessages() {
    ++ProcessMessagesCalls;
    // The hook runs first, so events it posts can be handled by the same call.
    if (OnProcessMessages)
        OnProcessMessages();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

} // namespace quarn
