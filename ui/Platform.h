#pragma once
// What the window asks of its toolkit and its system, behind one small interface: the
// program uses the Qt one (TQtPlatform), tests a scripted one (TScriptedPlatform) that
// answers dialogs from a script, fixes the clock and the memory status, and never opens
// a modal window.
#include "ui/FileDialogs.h"
#include "ui/MemoryStatus.h"

#include <QString>
#include <chrono>
#include <optional>
#include <string_view>

class QWidget;

namespace quarn {

/// The application title: the caption of the message boxes and of the error report.
inline constexpr std::string_view ApplicationTitle = "Quarn Compiler";

/// The answer of the Yes/No/Cancel box; closing the box counts as Cancel.
enum class TMessageAnswer { Yes, No, Cancel };

class TPlatform {
  public:
    using TClock = std::chrono::steady_clock;

    virtual ~TPlatform() = default;

    /// Shows the open dialog. On confirmation it fills dialog.Files and dialog.FileName
    /// and returns true; on cancel it returns false and changes nothing.
    virtual bool ExecuteOpenDialog(QWidget* parent, TOpenDialog& dialog) = 0;
    /// Shows the save dialog, preset with dialog.FileName. On confirmation it sets
    /// dialog.FileName to the chosen file and returns true.
    virtual bool ExecuteSaveDialog(QWidget* parent, TSaveDialog& dialog) = 0;

    /// A message box with an OK button and the application title as caption.
    virtual void ShowMessage(QWidget* parent, const QString& text) = 0;
    /// A message box with Yes, No and Cancel buttons and a caption of its own.
    virtual TMessageAnswer AskYesNoCancel(QWidget* parent, const QString& text,
                                          const QString& caption) = 0;
    /// The general error report: an error that ended an event handler, with the
    /// application title as caption, an error icon and an OK button.
    virtual void ShowError(QWidget* parent, const QString& message) = 0;

    /// Handles the window events that are pending, then returns.
    virtual void ProcessMessages() = 0;

    /// The system's memory status; nullopt when it cannot be had.
    virtual std::optional<TMemoryStatus> MemoryStatus() = 0;
    /// A clock for measuring durations.
    virtual TClock::time_point Now() = 0;
    /// The decimal separator of the user's locale.
    virtual QString DecimalSeparator() = 0;
};

} // namespace quarn
