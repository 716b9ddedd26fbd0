/*
 * Keeps a list of lines on top of a text document, with new lines gathered in fPending and put
 * into the area in one edit. An Add that finds fPending empty queues a Flush; Count and Line flush
 * first, so the methods built on them see the full list. Line numbers are block numbers of the
 * document, counted from 0.
 */
#include "ReportLines.h"

#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

#include <utility>

namespace quarn {

int TReportLines::Count() const {
    const_cast<TReportLines*>(this)->Flush();
    const QTextDocument* document = fEdit->document();
    const int blocks = document->blockCount();
    // A block's length includes its end, so 1 means empty. "a\nb\n" has three blocks and two
    // lines; an empty area has one block and no lines.
    return document->lastBlock().length() <= 1 ? blocks - 1 : blocks;
}

void TReportLines::Add(const QString& text) {
    // One queued call serves the lines added before it runs. With the edit as context, the call is
    // dropped if the edit is destroyed first.
    if (fPending.isEmpty())
        QTimer::singleShot(0, fEdit, [this] { Flush(); });
    fPending += text;
    fPending += QLatin1Char('\n');
}

void TReportLines::Flush() {
    if (fPending.isEmpty())
        return;
    const QString lines = std::exchange(fPending, QString());
    Insert(lines);
}

void TReportLines::Insert(const QString& lines) {
    QTextDocument* document = fEdit->document();
    QTextCursor cursor(document);
    cursor.beginEditBlock();
    cursor.movePosition(QTextCursor::End);
    // Text the user typed may not end with a line break; the new lines start after it.
    if (document->lastBlock().length() > 1)
        cursor.insertBlock();
    cursor.insertText(lines); // each "\n" starts a new block
    cursor.endEditBlock();
    ShowEnd();
}

void TReportLines::ReplaceLast(const QString& text) {
    if (!fPending.isEmpty()) {
        // The last line is still waiting: replace it there.
        fPending.chop(1);
        // From "a\nb" this keeps "a\n". With a single waiting line no break is found, -1 + 1 is 0,
        // and nothing is kept.
        fPending.truncate(fPending.lastIndexOf(QLatin1Char('\n')) + 1);
        Add(text);
        return;
    }
    const int count = Count();
    if (count == 0) {
        Add(text);
        return;
    }
    QTextCursor cursor(fEdit->document()->findBlockByNumber(count - 1));
    cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    // The selection stops before the line break, so a break after the line survives.
    cursor.insertText(text);
    ShowEnd();
}

void TReportLines::DeleteLast() {
    Flush();
    const int count = Count();
    if (count == 0)
        return;
    QTextCursor cursor(fEdit->document()->findBlockByNumber(count - 1));
    // The line and the break after it, where there is one.
    if (!cursor.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor))
        cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    ShowEnd();
}

void TReportLines::Clear() {
    fPending.clear();
    fEdit->clear();
}

QString TReportLines::Last() const {
    const int count = Count();
    return count == 0 ? QString() : Line(count - 1);
}

QString TReportLines::Line(int index) const {
    const_cast<TReportLines*>(this)->Flush();
    return fEdit->document()->findBlockByNumber(index).text();
}

void TReportLines::ShowEnd() {
    fEdit->moveCursor(QTextCursor::End);
    fEdit->ensureCursorVisible();
}

} // namespace quarn
