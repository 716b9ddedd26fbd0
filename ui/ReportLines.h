#pragma once
// The report area as a list of lines, over the multi-line text area that shows it.
#include <QString>

class QPlainTextEdit;

namespace quarn {

/// The lines of a text area. Every line added ends with a line break, so the text of n
/// lines is "l1\n...ln\n"; a last line left empty by that break is no line of its own,
/// and an empty area has no lines. The user may edit the text; the lines are always
/// those of the text as it stands.
///
/// Lines added in a row are put into the text area together, when the window next
/// handles its events or when anything else asks for the lines: each edit of the area
/// costs a layout, and a map with thousands of bad lines would otherwise spend far more
/// time showing them than compiling. What the user sees and what callers read is the
/// same as line by line.
class TReportLines {
  public:
    explicit TReportLines(QPlainTextEdit* edit) : fEdit(edit) {}

    int Count() const;
    /// Adds a line at the end and shows it.
    void Add(const QString& text);
    /// Puts lines added since the last edit into the text area now.
    void Flush();
    /// Replaces the last line; in an area without lines the text becomes the only line.
    void ReplaceLast(const QString& text);
    /// Removes the last line with its line break; nothing when there are no lines.
    void DeleteLast();
    void Clear();
    /// The last line; the empty text when there are none.
    QString Last() const;
    /// Line `index`, from 0.
    QString Line(int index) const;

  private:
    void ShowEnd();

    void Insert(const QString& lines);

    QPlainTextEdit* fEdit;
    QString fPending; // lines added and not yet in the area, each ending with "\n"
};

} // namespace quarn
