// The report area as a list of lines.
#include "ui/ProgressFeed.h"
#include "ui/ReportLines.h"

#include <QCoreApplication>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <gtest/gtest.h>

namespace quarn {
namespace {

TEST(ReportLines, AddReplaceDeleteAndCount) {
    QPlainTextEdit edit;
    TReportLines lines(&edit);
    EXPECT_EQ(lines.Count(), 0);
    EXPECT_EQ(lines.Last(), QString());

    lines.ReplaceLast("Compiled map is loading... Please wait..."); // no line yet: it is added
    EXPECT_EQ(lines.Count(), 1);
    lines.ReplaceLast("Compiled map loaded a.lmp");
    lines.Add("Size in memory: 2 kb");
    lines.Add("");
    lines.Add("You can add some more files with buildings at a time.");
    lines.Flush();
    EXPECT_EQ(edit.toPlainText(), "Compiled map loaded a.lmp\nSize in memory: 2 kb\n\n"
                                  "You can add some more files with buildings at a time.\n");
    EXPECT_EQ(lines.Count(), 4);

    lines.DeleteLast(); // the hint goes, the empty line before it stays
    EXPECT_EQ(lines.Count(), 3);
    EXPECT_EQ(lines.Last(), QString());
    EXPECT_EQ(lines.Line(1), "Size in memory: 2 kb");

    lines.Add("Import of data from file b.mp");
    EXPECT_EQ(lines.Count(), 4);
    EXPECT_EQ(lines.Last(), "Import of data from file b.mp");

    lines.Clear();
    EXPECT_EQ(lines.Count(), 0);
    lines.DeleteLast(); // nothing to delete
    EXPECT_EQ(lines.Count(), 0);
}

TEST(ReportLines, LinesAddedInARowReachTheAreaAtTheNextEvents) {
    QPlainTextEdit edit;
    TReportLines lines(&edit);
    lines.Add("Compilation started. Please wait...");
    lines.Add("ERROR : '7X00000' is not a valid integer value");
    lines.ReplaceLast("File compilation finished. Elapsed time: 0:00:01"); // replaced while waiting
    EXPECT_EQ(edit.toPlainText(), QString());                              // not yet in the area
    QCoreApplication::processEvents();
    EXPECT_EQ(edit.toPlainText(), "Compilation started. Please wait...\n"
                                  "File compilation finished. Elapsed time: 0:00:01\n");
    lines.Add("gone");
    lines.Clear();
    QCoreApplication::processEvents();
    EXPECT_EQ(lines.Count(), 0);
}

TEST(ReportLines, TextTypedByTheUserCountsAsLines) {
    QPlainTextEdit edit;
    TReportLines lines(&edit);
    edit.setPlainText("typed\nwithout a final break");
    EXPECT_EQ(lines.Count(), 2);
    EXPECT_EQ(lines.Last(), "without a final break");

    lines.Add("next"); // starts a line of its own
    EXPECT_EQ(lines.Count(), 3);
    EXPECT_EQ(lines.Line(1), "without a final break");

    edit.setPlainText("a\nb");
    lines.DeleteLast();
    EXPECT_EQ(edit.toPlainText(), "a\n");
    EXPECT_EQ(lines.Count(), 1);
}

} // namespace
} // namespace quarn

namespace quarn {
namespace {

// The progress bar shows the latest percent when events are handled, or at once when the
// feed settles; a percent left waiting when the feed goes is never shown, so it cannot
// overwrite what the load command set after the file.
TEST(ProgressFeed, ShowsTheLatestPercentAtTheNextEvents) {
    QProgressBar bar;
    bar.setRange(0, 100);
    bar.setValue(0);
    {
        TProgressFeed feed(&bar);
        feed.Set(10);
        feed.Set(20);
        EXPECT_EQ(bar.value(), 0) << "not before the events";
        QCoreApplication::processEvents();
        EXPECT_EQ(bar.value(), 20);
        feed.Set(30);
        feed.Settle();
        EXPECT_EQ(bar.value(), 30);
        bar.setValue(100); // the command's own value after the file
        QCoreApplication::processEvents();
        EXPECT_EQ(bar.value(), 100) << "a settled percent is not shown again";
        feed.Set(40);
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(bar.value(), 100) << "dropped with the feed";
}

} // namespace
} // namespace quarn
