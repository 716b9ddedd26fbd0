#pragma once
// The settings and results of the window's file dialogs. They are plain objects of the
// window; showing them is the platform's job (TPlatform), so tests can answer them.
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

namespace quarn {

/// One entry of a dialog's filter list: "Polish format files (*.mp)" for "*.mp".
/// Several patterns are separated by ";".
struct TFileFilter {
    QString Description;
    QString Pattern;
};

/// The open dialog. FileName is the current file name, which the dialog keeps between
/// uses: it starts the next dialog there, and after a confirmed dialog it is the chosen
/// file (of several, the first). Files holds the chosen full paths in the dialog's order.
class TOpenDialog : public QObject {
  public:
    using QObject::QObject;

    QList<TFileFilter> Filter;
    int FilterIndex = 0; // the entry chosen, from 0
    bool AllowMultiSelect = false;
    QString FileName;
    QStringList Files;
};

/// The save dialog. FileName is preset before it is shown and holds the chosen file after.
/// No default extension is added to a name typed without one, and an existing file is
/// chosen without a question.
class TSaveDialog : public QObject {
  public:
    using QObject::QObject;

    QList<TFileFilter> Filter;
    int FilterIndex = 0;
    QString FileName;
};

} // namespace quarn
