#pragma once
// The platform of the program: Qt's dialogs and message boxes, Linux's memory status,
// the steady clock and the user's locale.
#include "ui/Platform.h"

namespace quarn {

class TQtPlatform : public TPlatform {
  public:
    bool ExecuteOpenDialog(QWidget* parent, TOpenDialog& dialog) override;
    bool ExecuteSaveDialog(QWidget* parent, TSaveDialog& dialog) override;
    void ShowMessage(QWidget* parent, const QString& text) override;
    TMessageAnswer AskYesNoCancel(QWidget* parent, const QString& text,
                                  const QString& caption) override;
    void ShowError(QWidget* parent, const QString& message) override;
    void ProcessMessages() override;
    std::optional<TMemoryStatus> MemoryStatus() override;
    TClock::time_point Now() override;
    QString DecimalSeparator() override;
};

/// A filter entry as Qt's file dialogs read it: the description, then the patterns in
/// parentheses, blank-separated, each letter matching either case ("*.[mM][pP]"). Qt
/// takes the patterns from the last parentheses, so they are always added, even to a
/// description that ends in some of its own.
QString QtNameFilter(const TFileFilter& filter);

} // namespace quarn
