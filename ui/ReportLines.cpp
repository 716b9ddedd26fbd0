#include "ReportLines.h"

#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace quarn {

int TReportLines::Count() const {
    const QTextDocument* document = fEdit->document();
    const int blocks = document->blockCount();
    return document->lastBlock().length() <= 1 ? blocks - 1 : blocks;
}

void TReportLines::Add(const QString& text) {
    QTextDocument* document = fEdit->document();
    QTextCursor cursor(document);
    cursor.movePosition(QTextCursor::End);
    // Text the user typed may not end with a line break; the new line starts after it.
    if (document->lastBlock().length() > 1) cursor.insertBlock();
    cursor.insertText(text);
    cursor.insertBlock();
    ShowEnd();
}

void TReportLines::ReplaceLast(const QString& text) {
    const int count = Count();
    if (count == 0) {
        Add(text);
        return;
    }
    QTextCursor cursor(fEdit->document()->findBlockByNumber(count - 1));
    cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    cursor.insertText(text);
    ShowEnd();
}

void TReportLines::DeleteLast() {
    const int count = Count();
    if (count == 0) return;
    QTextCursor cursor(fEdit->document()->findBlockByNumber(count - 1));
    // The line and the break after it, where there is one.
    if (!cursor.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor))
        cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    ShowEnd();
}

void TReportLines::Clear() { fEdit->clear(); }

QString TReportLines::Last() const {
    const int count = Count();
    return count == 0 ? QString() : Line(count - 1);
}

QString TReportLines::Line(int index) const {
    return fEdit->document()->findBlockByNumber(index).text();
}

void TReportLines::ShowEnd() {
    fEdit->moveCursor(QTextCursor::End);
    fEdit->ensureCursorVisible();
}

} // namespace quarn
