// The main window at start and when it closes, driven headless through the scripted
// platform: controls, texts, memory indicators, the store it owns.
#include "TestFiles.h"
#include "store/CompiledStore.h"
#include "store/MemoryStream.h"
#include "store/TemporaryFileStream.h"
#include "ui/Bevel.h"
#include "ui/FileDialogs.h"
#include "ui/FileNames.h"
#include "ui/QtPlatform.h"
#include "ui/ScriptedPlatform.h"
#include "ui/Unit1.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>

namespace quarn {
namespace {

// The cast comes before the shift so that the products below are computed in 64 bits: 8 * GiB is
// 8589934592, which a 32-bit int cannot hold.
constexpr uint64_t GiB = uint64_t(1) << 30;

// F_GETFD reads the descriptor's flags and changes nothing. Failure with EBADF alone means closed;
// another error still counts as open, and errno is looked at just when the call has returned -1.
// The system reuses descriptor numbers, so a later open could make a closed number look open
// again: check right after the close, before anything else opens a file.
bool DescriptorOpen(int fd) {
    return ::fcntl(fd, F_GETFD) != -1 || errno != EBADF;
}

// Builds a fresh window over a scripted platform for each test. The members depend on their order:
// the directory exists before TMPDIR names it, and TMPDIR is set before SetUp creates the form,
// whose constructor creates the store's file. Destruction runs backwards, so the form goes before
// the platform it still refers to.
class WindowTest : public ::testing::Test {
  protected:
    // The memory status has to be in place before the form is built, because the constructor
    // already fills the indicators from it. ControlsAtStart relies on these two numbers: a load of
    // 37 gives a bar at 100 - 37 = 63, and 8 GiB gives the text "8 GB".
    void SetUp() override {
        fPlatform.Memory = TMemoryStatus{37, 8 * GiB};
        fForm = std::make_unique<TForm1>(fPlatform);
    }

    // Declared before fTmpDir, which takes its path while being constructed.
    test::TTempDir fTmp;
    // TMPDIR points at a directory of the test's own, so the store's file can be watched.
    test::TScopedEnv fTmpDir{"TMPDIR", fTmp.Path().c_str()};
    TScriptedPlatform fPlatform;
    // Created in SetUp and not with the other members, since it needs the platform filled in
    // first.
    std::unique_ptr<TForm1> fForm;
};

// Checks the freshly built window against a table, one row per named widget, and then the few
// properties that do not fit the table.
TEST_F(WindowTest, ControlsAtStart) {
    struct TControl {
        const char* Name;
        const char* Kind;
        const char* Parent;
        QRect Place; // width and height 0: sized to its contents
        // nullptr skips the text check, for kinds without a text to compare; "" demands an empty
        // one.
        const char* Text;
        bool Enabled;
    };
    // Places are relative to the parent in the same row, not to the window: LoadBtn at (208, 112)
    // inside LoadingGroupBox at (200, 16) lies at (408, 128) in the form.
    const TControl controls[] = {
        {"Image4", "QLabel", "Form1", {12, 22, 165, 155}, "", true},
        {"CityAreaLabel",
         "QLabel",
         "Form1",
         {32, 203, 0, 0},
         "City Area (inhabitants)\nfor Scale 25m",
         true},
        {"MemorySizeLabel", "QLabel", "Form1", {32, 283, 0, 0}, "Loaded: 0 Mb", true},
        {"MemoryAviableLabel", "QLabel", "Form1", {32, 308, 0, 0}, "Memory Available: 8 GB", true},
        {"Bevel1", "quarn::TBevel", "Form1", {0, 454, 695, 56}, nullptr, true},
        {"LoadingGroupBox", "QGroupBox", "Form1", {200, 16, 481, 161}, nullptr, true},
        {"BuildingsLabel1",
         "QLabel",
         "LoadingGroupBox",
         {24, 23, 433, 51},
         "You can use the maps in polish format (***.mp) to add the outlines of the buildings. "
         "The input map may include any kind of objects. The software automatically determines "
         "the buildings data and puts them into new map. ",
         true},
        {"BuildingsLabel2",
         "QLabel",
         "LoadingGroupBox",
         {24, 80, 433, 26},
         "The best way is to use OpenStreetMap maps, which were converted in MP format.",
         true},
        {"URLLabel2",
         "QLabel",
         "LoadingGroupBox",
         {24, 114, 0, 0},
         "https://download.geofabrik.de/",
         true},
        {"URLLabel1",
         "QLabel",
         "LoadingGroupBox",
         {24, 130, 0, 0},
         "https://www.openstreetmap.org/",
         true},
        {"LoadBtn", "QPushButton", "LoadingGroupBox", {208, 112, 113, 33}, "Load MP file", true},
        {"SaveBtn", "QPushButton", "LoadingGroupBox", {344, 112, 113, 33}, "Save as...", false},
        {"AddMemo", "QPlainTextEdit", "Form1", {200, 192, 481, 241}, "", true},
        {"CityAreaComboBox", "QComboBox", "Form1", {32, 240, 145, 0}, "  > 200 000", true},
        {"MemoryLoadProgressBar", "QProgressBar", "Form1", {32, 336, 145, 15}, nullptr, true},
        {"ProgressBar1", "QProgressBar", "Form1", {12, 477, 317, 15}, nullptr, true},
        {"CancelBtn", "QPushButton", "Form1", {552, 465, 105, 41}, "Close", true},
    };
    EXPECT_EQ(fForm->windowTitle(), "Quarn Compiler  for Win64");
    EXPECT_EQ(fForm->size(), QSize(695, 510));
    EXPECT_EQ(fForm->font().pixelSize(), 11);

    for (const TControl& c : controls) {
        SCOPED_TRACE(c.Name);
        // The search goes down through all levels, so the children of LoadingGroupBox are found
        // from the form too.
        auto* widget = fForm->findChild<QWidget*>(QString::fromLatin1(c.Name));
        // Fatal, because the checks after it dereference the widget.
        ASSERT_NE(widget, nullptr);
        // The meta object gives the runtime class with its namespace, hence "quarn::TBevel" in the
        // table. Without Q_OBJECT in TBevel this would answer "QWidget".
        EXPECT_STREQ(widget->metaObject()->className(), c.Kind);
        EXPECT_EQ(widget->parentWidget()->objectName(), c.Parent);
        EXPECT_EQ(widget->pos(), c.Place.topLeft());
        // A width of 0 compares the whole size with the hint, height included. A row with a width
        // but height 0, as for CityAreaComboBox, leaves the height unchecked, since it depends on
        // the style.
        if (c.Place.width() > 0) {
            EXPECT_EQ(widget->width(), c.Place.width());
        } else {
            EXPECT_EQ(widget->size(), widget->sizeHint()); // sized to its text
        }
        if (c.Place.height() > 0) {
            EXPECT_EQ(widget->height(), c.Place.height());
        }
        EXPECT_EQ(widget->isEnabled(), c.Enabled);
        if (!c.Text)
            continue;
        // The casts exclude one another, so one of them at most fills the text. A new kind of
        // widget with a text in the table needs its own cast here, or it is compared as empty.
        QString text;
        if (auto* label = qobject_cast<QLabel*>(widget))
            text = label->text();
        if (auto* button = qobject_cast<QPushButton*>(widget))
            text = button->text();
        if (auto* memo = qobject_cast<QPlainTextEdit*>(widget))
            text = memo->toPlainText();
        if (auto* combo = qobject_cast<QComboBox*>(widget))
            text = combo->currentText();
        EXPECT_EQ(text.toStdString(), c.Text);
    }

    EXPECT_FALSE(fForm->Image4->pixmap().isNull());
    EXPECT_EQ(fForm->LoadingGroupBox->title(), QString());
    EXPECT_EQ(fForm->CancelBtn->font().pixelSize(), 16);
    EXPECT_EQ(fForm->CityAreaComboBox->count(), 3);
    EXPECT_EQ(fForm->CityAreaComboBox->itemText(1), "  > 50 000");
    EXPECT_EQ(fForm->CityAreaComboBox->itemText(2), "  > 10 000");
    EXPECT_EQ(fForm->CityAreaLevel(), 0);
    EXPECT_EQ(fForm->ProgressBar1->value(), 0);
    EXPECT_EQ(fForm->ProgressBar1->maximum(), 100);
    EXPECT_EQ(fForm->MemoryLoadProgressBar->maximum(), 100);
    // The bar shows the complement of the reported load: 100 - 37.
    EXPECT_EQ(fForm->MemoryLoadProgressBar->value(), 63);
    EXPECT_EQ(fForm->Report().Count(), 0);
    EXPECT_FALSE(fForm->AddMemo->isReadOnly());
    EXPECT_EQ(fForm->ModalResult(), 0);
    EXPECT_FALSE(fForm->BuildingsFileLoaded());
    EXPECT_TRUE(fPlatform.Errors.isEmpty());
}

// Compares the dialogs' settings and the window's message texts literally, and ties the filter
// patterns to the rule that decides how a file is loaded.
TEST_F(WindowTest, DialogsAndMessageTexts) {
    const TOpenDialog& open = *fForm->OpenDialog1;
    EXPECT_EQ(open.objectName(), "OpenDialog1");
    // The order counts: the checks further down take entries 0, 1 and 3 by index.
    const std::pair<const char*, const char*> openFilters[] = {
        {"Map files (*.mp)(*.lmp)(*.osm.pbf)",
         "*.mp;*.lmp;*.osm.pbf;*.pbf;*.osm;*.osm.bz2;*.osm.gz;*.opl"},
        {"Polish format files (*.mp)", "*.mp"},
        {"Compiled map files (*.lmp)", "*.lmp"},
        {"OpenStreetMap files (*.osm.pbf)(*.osm)",
         "*.osm.pbf;*.pbf;*.osm;*.osm.bz2;*.osm.gz;*.opl"},
    };
    // Fatal, because the loop and the later checks index the list up to this size.
    ASSERT_EQ(open.Filter.size(), std::size(openFilters));
    for (size_t i = 0; i < std::size(openFilters); ++i) {
        EXPECT_EQ(open.Filter[i].Description, openFilters[i].first);
        EXPECT_EQ(open.Filter[i].Pattern, openFilters[i].second);
    }
    // What the OpenStreetMap entry shows is what the load command compiles as such.
    for (const QString& pattern : open.Filter[3].Pattern.split(QLatin1Char(';')))
        EXPECT_EQ(InputKindOf(QStringLiteral("map") + pattern.mid(1)), TInputKind::OsmData)
            << pattern.toStdString();
    // The real dialog lists names in any case under the filters (its patterns are not
    // shown, only the descriptions).
    EXPECT_EQ(QtNameFilter(open.Filter[1]), "Polish format files (*.mp) (*.[mM][pP])");
    // Cuts out the last bracketed group, the patterns themselves: "Polish format files (*.mp)
    // (*.[mM][pP])" would leave "*.[mM][pP]". The description has brackets of its own, so counting
    // must start from the end.
    const QString patterns = QtNameFilter(open.Filter[0]).section(QLatin1Char('('), -1).chopped(1);
    // The converted wildcard is anchored at both ends and case-sensitive. "a.mpx" therefore fails
    // against the .mp pattern, and "B.MP" passes only because the pattern spells out both cases.
    const auto listed = [&patterns](const QString& name) {
        for (const QString& pattern : patterns.split(QLatin1Char(' ')))
            if (QRegularExpression(QRegularExpression::wildcardToRegularExpression(pattern))
                    .match(name)
                    .hasMatch())
                return true;
        return false;
    };
    for (const char* name : {"a.mp", "B.MP", "c.Lmp", "d.OSM.PBF", "e.Osm.Bz2", "f.opl"})
        EXPECT_TRUE(listed(QString::fromLatin1(name))) << name;
    for (const char* name : {"a.mpx", "b.txt", "c.osm.xz"})
        EXPECT_FALSE(listed(QString::fromLatin1(name))) << name;
    EXPECT_EQ(open.FilterIndex, 0);
    EXPECT_TRUE(open.AllowMultiSelect);
    EXPECT_TRUE(open.FileName.isEmpty());

    const TSaveDialog& save = *fForm->SaveDialog2;
    EXPECT_EQ(save.objectName(), "SaveDialog2");
    ASSERT_EQ(save.Filter.size(), 1);
    EXPECT_EQ(save.Filter[0].Description, "Compiled Map files (*.lmp)");
    EXPECT_EQ(save.Filter[0].Pattern, "*.lmp");

    // The pairs refer to the form's own strings and copy nothing. Trailing spaces are part of the
    // contract, as the load command appends a file name straight to fstrImportFrom; "Compiled map
    // loaded" has none because the space is added there.
    const std::pair<const QString&, const char*> texts[] = {
        {fForm->MoreFile, "You can add some more files with buildings at a time."},
        {fForm->fstrImportFrom, "Import of data from file "},
        {fForm->fstrCompilationStart, "Compilation started. Please wait..."},
        {fForm->fstrCompilationEnd, "File compilation finished. "},
        {fForm->fstrCompilationTime, "Elapsed time: "},
        {fForm->fstrFoundCount, "Found out: town_areas "},
        {fForm->fstrBuildingsCount, ", buildings "},
        {fForm->fstrLabelsCount, ", with numbering "},
        {fForm->fstrNoBuildings, "There is no Buildings in this map !!!"},
        {fForm->fstrCompiledLoaded, "Compiled map loaded"},
        {fForm->fstrNoMemory, "Not enough memory for adding this file !"},
        {fForm->fstrMemoryLoaded, "Loaded: "},
        {fForm->fstrMemoryAvailable, "Memory Available: "},
        {fForm->fstrCompiledSize, "Size in memory: "},
    };
    for (const auto& [field, text] : texts)
        EXPECT_EQ(field.toStdString(), text);
}

// Follows the focus chain, a ring, from LoadBtn until it comes round again. The test is at the
// loop's end because the start is also the stop.
TEST_F(WindowTest, KeyboardOrder) {
    QList<QWidget*> order;
    QWidget* widget = fForm->LoadBtn;
    do {
        // The chain also runs through labels and other widgets that Tab skips. The policy does not
        // depend on being enabled, so SaveBtn counts although it starts disabled.
        if (widget->focusPolicy() & Qt::TabFocus)
            order << widget;
        widget = widget->nextInFocusChain();
    } while (widget != fForm->LoadBtn);
    const QList<QWidget*> expected{fForm->LoadBtn, fForm->SaveBtn, fForm->AddMemo,
                                   fForm->CityAreaComboBox, fForm->CancelBtn};
    EXPECT_EQ(order, expected);
}

TEST_F(WindowTest, NewStoreHoldsEmptyBounds) {
    ASSERT_NE(fForm->TempFile(), nullptr);
    ASSERT_NE(fForm->MemStream(), nullptr);
    // The bounds header alone. The load command takes a store for filled when it is larger than
    // that header, so a new one must not exceed it.
    EXPECT_EQ(fForm->TempFile()->Size(), 16u);
    EXPECT_EQ(StoreBounds(*fForm->TempFile()), EmptyBounds);
    EXPECT_EQ(fForm->MemStream()->Size(), 0u);
    EXPECT_EQ(test::OpenFilesIn(fTmp.Path()), 1);
}

// The sizes sit on both sides of each step to show rounding down: 2097151 bytes are one short of 2
// MiB and still read as 1.
TEST_F(WindowTest, MemorySizeLabelCountsWholeMebibytes) {
    const std::pair<uint64_t, const char*> cases[] = {
        {16, "Loaded: 0 Mb"},      {1048575, "Loaded: 0 Mb"},
        {1048576, "Loaded: 1 Mb"}, {2097151, "Loaded: 1 Mb"},
        {2097152, "Loaded: 2 Mb"}, {uint64_t(10) * 1048576 + 5, "Loaded: 10 Mb"},
    };
    for (const auto& [size, text] : cases) {
        fForm->TempFile()->SetSize(size);
        fForm->UpdateMemoryIndicators();
        EXPECT_EQ(fForm->MemorySizeLabel->text().toStdString(), text) << size;
        // The text's width changes with the number, so the label must be fitted again at each
        // update.
        EXPECT_EQ(fForm->MemorySizeLabel->size(), fForm->MemorySizeLabel->sizeHint()) << size;
    }
}

TEST_F(WindowTest, UpdateMemoryIndicatorsAsksTheSystemAgain) {
    // Multiplied before dividing, so the half survives: 3 GiB / 2 is 1.5 GiB, whereas 3 / 2 alone
    // would give 1.
    fPlatform.Memory = TMemoryStatus{10, GiB * 3 / 2};
    fPlatform.Separator = ",";
    fForm->UpdateMemoryIndicators();
    EXPECT_EQ(fForm->MemoryLoadProgressBar->value(), 90);
    EXPECT_EQ(fForm->MemoryAviableLabel->text(), "Memory Available: 1,5 GB");

    // With no status to be had, the bar stands at 100 and the label keeps just its prefix.
    fPlatform.Memory.reset();
    fForm->UpdateMemoryIndicators();
    EXPECT_EQ(fForm->MemoryLoadProgressBar->value(), 100);
    EXPECT_EQ(fForm->MemoryAviableLabel->text(), "Memory Available: ");
}

enum class TCloseBy { EscapeKey, CloseButton, CloseCommand };

class WindowCloseTest : public WindowTest, public ::testing::WithParamInterface<TCloseBy> {};

// Runs once for each way of closing, with a window and a directory of its own each time; all must
// end in the same state.
TEST_P(WindowCloseTest, SetsModalResultAndFreesTheStore) {
    fForm->show();
    fForm->activateWindow();
    // Activation arrives through the event loop, and the focus set for the Escape case needs an
    // active window.
    ASSERT_TRUE(QTest::qWaitForWindowActive(fForm.get()));
    // Taken now, because closing destroys the stream that knows the number. The check after it
    // makes sure that the later "closed" result means something.
    const int fd = fForm->TempFile()->Descriptor();
    ASSERT_TRUE(DescriptorOpen(fd));

    switch (GetParam()) {
    case TCloseBy::EscapeKey:
        fForm->AddMemo->setFocus(); // Escape works wherever the focus is
        QTest::keyClick(fForm->AddMemo, Qt::Key_Escape);
        break;
    case TCloseBy::CloseButton:
        QTest::mouseClick(fForm->CancelBtn, Qt::LeftButton);
        break;
    case TCloseBy::CloseCommand:
        fForm->close();
        break;
    }

    // This is the value that a running compile polls for to stop.
    EXPECT_EQ(fForm->ModalResult(), TForm1::mrCancel);
    EXPECT_FALSE(fForm->isVisible());
    // Null pointers are what the load and save commands test before they touch the store.
    EXPECT_EQ(fForm->MemStream(), nullptr);
    EXPECT_EQ(fForm->TempFile(), nullptr);
    EXPECT_FALSE(DescriptorOpen(fd));
    EXPECT_EQ(test::OpenFilesIn(fTmp.Path()), 0);
    // An empty directory alone would not prove the release: a removed file lives on while a
    // descriptor holds it, hence the checks before this one.
    EXPECT_TRUE(std::filesystem::is_empty(fTmp.Path()));
    EXPECT_TRUE(fPlatform.Errors.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Ways, WindowCloseTest,
                         ::testing::Values(TCloseBy::EscapeKey, TCloseBy::CloseButton,
                                           TCloseBy::CloseCommand));

// Stands outside the fixture because TMPDIR must already be unusable when the form is constructed.
TEST(WindowWithoutStore, ReportsTheErrorAndOpensWithoutLoading) {
    test::TScopedEnv missing("TMPDIR", "/nonexistent-quarn-test-dir");
    TScriptedPlatform platform;
    TForm1 form(platform);

    // Fatal, because the next check reads the first entry.
    ASSERT_EQ(platform.Errors.size(), 1);
    EXPECT_TRUE(platform.Errors[0].startsWith("Unable to create temporary file"))
        << platform.Errors[0].toStdString();
    EXPECT_EQ(form.TempFile(), nullptr);
    EXPECT_FALSE(form.LoadBtn->isEnabled());
    EXPECT_FALSE(form.SaveBtn->isEnabled());
    EXPECT_TRUE(form.CancelBtn->isEnabled());
    // The steps after the store are not done, but the texts before it are.
    EXPECT_EQ(form.fstrCompiledSize, "Size in memory: ");
    EXPECT_EQ(form.CityAreaLabel->text(), "City Area (inhabitants)\nfor Scale 25m");
    // Still empty because the constructor did not get as far as filling the indicators.
    EXPECT_TRUE(form.MemorySizeLabel->text().isEmpty());
    EXPECT_TRUE(form.MemoryAviableLabel->text().isEmpty());

    form.UpdateMemoryIndicators(); // no store: counts as empty
    EXPECT_EQ(form.MemorySizeLabel->text(), "Loaded: 0 Mb");

    form.show();
    QTest::mouseClick(form.CancelBtn, Qt::LeftButton);
    EXPECT_EQ(form.ModalResult(), TForm1::mrCancel);
    EXPECT_FALSE(form.isVisible());
    // Closing a window that has no store adds no second error.
    EXPECT_EQ(platform.Errors.size(), 1);
}

} // namespace
} // namespace quarn
