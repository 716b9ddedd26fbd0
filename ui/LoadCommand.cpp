// The Load and Save buttons: compiling Polish-format and OpenStreetMap files into the
// compiled store, adding or substituting compiled maps, and saving the store.
#include "Unit1.h"

#include "CancelPoll.h"
#include "FileDialogs.h"
#include "FileNames.h"
#include "Platform.h"
#include "ProgressFeed.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>

#include "compiler/SourceRun.h"
#include "compiler/core/CodePage.h"
#include "compiler/core/Report.h"
#include "store/CompiledStore.h"
#include "store/MapFormat.h"
#include "store/MemoryStream.h"
#include "store/TemporaryFileStream.h"

#include <QComboBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <memory>
#include <new>
#include <optional>

namespace quarn {

namespace {

QString Utf8(std::string_view text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

const QString MixedSelectionText =
    QStringLiteral("Precompiled LMP files can only be added one after the other!");
const QString CompiledLoadingText = QStringLiteral("Compiled map is loading... Please wait...");
const QString AddQuestionCaption = QStringLiteral("Add new data ?");
const QString AddQuestionText =
    QStringLiteral("For adding data, push YES\nFor replacing data, push NO");

} // namespace

// The Load button: asks for files and compiles or loads them into the store.
void TForm1::LoadBtnClick() {
    try {
        LoadCommand();
    } catch (...) {
        OfferSaveOfRecords();
        throw; // to the general error report
    }
    OfferSaveOfRecords();
}

void TForm1::LoadFiles(const QStringList& files) {
    if (files.isEmpty() || !CanLoad())
        return;
    OpenDialog1->Files = files;
    OpenDialog1->FileName = files.front();
    RunHandler([this] {
        try {
            LoadChosenFiles();
        } catch (...) {
            OfferSaveOfRecords();
            throw;
        }
        OfferSaveOfRecords();
    });
}

// A load can start when the window has its store and no load runs: a running load keeps
// the Load button disabled (and the window's events flow while it polls).
bool TForm1::CanLoad() const {
    return fTempFile && fMemStream && LoadBtn->isEnabled();
}

void TForm1::dragEnterEvent(QDragEnterEvent* event) {
    if (CanLoad() && !LocalFilesOf(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void TForm1::dropEvent(QDropEvent* event) {
    const QStringList files = LocalFilesOf(event->mimeData());
    if (!CanLoad() || files.isEmpty())
        return; // refused: nothing happens
    event->acceptProposedAction();
    LoadFiles(files);
}

// The Save button: copies the store to a file that the user chooses, named after the
// file last chosen for loading.
void TForm1::SaveBtnClick() {
    if (!fTempFile)
        return;
    SaveDialog2->FileName =
        OpenDialog1->FileName.isEmpty()
            ? QString()
            : ChangeFileExtension(OpenDialog1->FileName, QStringLiteral(".lmp"));
    if (!fPlatform.ExecuteSaveDialog(this, *SaveDialog2))
        return;
    SaveCompiledStore(*fTempFile, LocalPath(SaveDialog2->FileName));
}

bool TForm1::StoreHoldsRecords() const {
    return fTempFile && fTempFile->Size() > BoundsHeaderSize;
}

// Records in the store can always be saved, whichever way the command went: otherwise a
// failed file or a run without records would leave them to be lost with the window.
// A window that has closed holds no store, and nothing is touched then.
void TForm1::OfferSaveOfRecords() {
    if (StoreHoldsRecords())
        SaveBtn->setEnabled(true);
}

void TForm1::LoadCommand() {
    if (!fTempFile || !fMemStream)
        return;
    if (!fPlatform.ExecuteOpenDialog(this, *OpenDialog1))
        return;
    LoadChosenFiles();
}

// What follows the open dialog, whoever chose the files.
void TForm1::LoadChosenFiles() {
    const QStringList files = OpenDialog1->Files;

    ProgressBar1->setValue(0);
    // The level chosen at the first confirmed load holds for the rest of the program.
    CityAreaComboBox->setEnabled(false);

    // Several files are all compiled from their source: a compiled map is only ever added
    // on its own.
    if (files.size() > 1) {
        for (const QString& file : files) {
            if (!IsCompiledFromSource(InputKindOf(file))) {
                fPlatform.ShowMessage(this, MixedSelectionText);
                return;
            }
        }
    }
    if (files.size() == 1 && InputKindOf(files.front()) == TInputKind::CompiledMap) {
        LoadCompiledFile(files.front());
        return;
    }
    CompileSourceFiles(files);
}

void TForm1::LoadCompiledFile(const QString& path) {
    if (!StoreHoldsRecords()) {
        SubstituteCompiledMap(path);
        return;
    }
    switch (fPlatform.AskYesNoCancel(this, AddQuestionText, AddQuestionCaption)) {
    case TMessageAnswer::Yes:
        AddCompiledMap(path);
        break;
    case TMessageAnswer::No:
        SubstituteCompiledMap(path);
        break;
    case TMessageAnswer::Cancel:
        break;
    }
}

void TForm1::AddCompiledMap(const QString& path) {
    AddMemo->setEnabled(false);
    LoadBtn->setEnabled(false);
    ProgressBar1->setValue(ProgressBar1->maximum() / 2);
    fReport.ReplaceLast(CompiledLoadingText);

    uint64_t size = 0;
    try {
        size = AddCompiledFile(LocalPath(path), *fTempFile);
    } catch (const std::exception& error) {
        CompiledFileFailed(error);
        throw;
    }

    fReport.ReplaceLast(fstrCompiledLoaded + QLatin1Char(' ') + ReportFileName(path));
    fReport.Add(Utf8(CompiledSizeLine(size)));
    UpdateMemoryIndicators();
    fBuildingsFileLoaded = true;
    SaveBtn->setEnabled(true);
    fReport.Add(QString());
    fReport.Add(MoreFile);
    ProgressBar1->setValue(ProgressBar1->maximum());
    AddMemo->setEnabled(true);
    LoadBtn->setEnabled(true);
}

void TForm1::SubstituteCompiledMap(const QString& path) {
    AddMemo->setEnabled(false);
    LoadBtn->setEnabled(false);
    ProgressBar1->setValue(ProgressBar1->maximum() / 2);
    fReport.Clear();
    fReport.Add(CompiledLoadingText);

    try {
        ReplaceWithCompiledFile(LocalPath(path), *fTempFile);
    } catch (const std::exception& error) {
        CompiledFileFailed(error);
        throw;
    }

    fReport.Clear();
    fReport.Add(fstrCompiledLoaded + QLatin1Char(' ') + ReportFileName(path));
    fReport.Add(Utf8(CompiledSizeLine(fTempFile->Size())));
    fBuildingsFileLoaded = true;
    SaveBtn->setEnabled(true);
    fReport.Add(QString());
    fReport.Add(MoreFile);
    UpdateMemoryIndicators();
    ProgressBar1->setValue(ProgressBar1->maximum());
    AddMemo->setEnabled(true);
    LoadBtn->setEnabled(true);
}

// The store operations leave the store as it was when they fail; the window says what
// went wrong in place of the loading line and takes the next load. The error itself goes
// on to the general error report.
void TForm1::CompiledFileFailed(const std::exception& error) {
    fReport.ReplaceLast(Utf8(error.what()));
    AddMemo->setEnabled(true);
    LoadBtn->setEnabled(true);
}

void TForm1::CompileSourceFiles(const QStringList& files) {
    // One run for all the files: some of its state carries over from file to file.
    const auto run = std::make_unique<TSourceRun>(
        fCodePage.NumberOrDefault(), [this](std::string_view text) { fReport.Add(Utf8(text)); });
    const bool saveEnabled = SaveBtn->isEnabled();

    LoadBtn->setEnabled(false);
    SaveBtn->setEnabled(false);
    AddMemo->setEnabled(false);
    int64_t recordTotal = 0; // the sum of 32-bit counters of many files needs more
    // After an earlier load this is the closing hint; the empty line before it stays and
    // separates the runs.
    fReport.DeleteLast();

    TCancelPoll poll(fPlatform, fModalResult, mrCancel);
    TProgressFeed progress(ProgressBar1);
    const TFileCompileOptions options{
        .CityAreaLevel = CityAreaLevel(),
        .SetProgress = [&progress](int32_t percent) { progress.Set(percent); },
        .PollCancel = [&poll] { return poll(); },
        .PollCancelRun = [&poll](int64_t calls) { return poll(calls); },
    };

    for (const QString& path : files) {
        if (!IsCompiledFromSource(InputKindOf(path)))
            continue;

        if (fBuildingsFileLoaded) {
            if (fReport.Count() > 0 && !fReport.Last().isEmpty())
                fReport.Add(QString());
        } else {
            // Until something has been loaded, each file's report replaces the one before.
            fReport.Clear();
        }
        fReport.Add(fstrImportFrom + ReportFileName(path));
        fReport.Add(fstrCompilationStart);
        const int startLine = fReport.Count() - 1;
        poll.Restart();
        const TPlatform::TClock::time_point start = fPlatform.Now();

        std::optional<QString> failure;
        bool completed = false;
        try {
            // Under "file" each map is read in its own header's code page; a header that
            // names no 8-bit code page fails the file like any fault of its content.
            if (fCodePage.FromFile)
                run->SetCodePage(
                    InputCodePageOf(LocalPath(path), fCodePage.NumberOrDefault()).Number);
            completed = run->Compile(LocalPath(path), *fMemStream, options);
        } catch (const std::bad_alloc&) {
            failure = fstrNoMemory;
        } catch (const std::exception& error) {
            failure = Utf8(error.what());
        }
        progress.Settle();
        // A close request: the closing window has freed the compile buffer and the store,
        // and the program is ending. Nothing more is done, whatever came of the file.
        if (fModalResult == mrCancel || (!failure && !completed))
            return;
        if (failure) {
            CompileFailed(path, *failure);
            return;
        }

        const QString finished = Utf8(CompilationFinishedLine(fPlatform.Now() - start));
        // The finished line takes the place of the start line, but never of a line that
        // the compiler reported after it.
        if (fReport.Count() - 1 == startLine)
            fReport.ReplaceLast(finished);
        else
            fReport.Add(finished);
        fReport.Add(Utf8(CompiledSizeLine(fMemStream->Size())));
        fReport.Add(Utf8(FoundCountLine(run->Stats())));
        for (const std::string& line : run->PassedOverLines())
            fReport.Add(Utf8(line));
        recordTotal += run->Stats().Records;
        if (run->Stats().Records > 0) {
            fBuildingsFileLoaded = true;
            ProgressBar1->setValue(ProgressBar1->maximum());
        } else {
            fReport.Add(fstrNoBuildings);
            ProgressBar1->setValue(0);
        }

        try {
            AppendCompiledBuffer(*fMemStream, *fTempFile);
        } catch (const std::exception&) {
            // The store is as it was before this file (a full disk, say). The run ends
            // here, the window takes the next load, and the error goes to the general
            // error report; the file's output is of no further use.
            fMemStream->Clear();
            SaveBtn->setEnabled(saveEnabled);
            LoadBtn->setEnabled(true);
            AddMemo->setEnabled(true);
            throw;
        }
        UpdateMemoryIndicators();
    }

    SaveBtn->setEnabled(recordTotal > 0);
    fReport.Add(QString());
    fReport.Add(MoreFile);
    LoadBtn->setEnabled(true);
    AddMemo->setEnabled(true);
}

// A file that could not be compiled: the box names the cause and the file, and the
// window is ready for the next load. What earlier files appended stays in the store.
void TForm1::CompileFailed(const QString& path, const QString& cause) {
    fPlatform.ShowMessage(this, cause + QLatin1Char('\n') + path);
    fMemStream.reset(); // first, for the case that memory ran out
    fMemStream = std::make_unique<TMemoryStream>();
    fReport.Clear();
    SaveBtn->setEnabled(false);
    AddMemo->setEnabled(true);
    LoadBtn->setEnabled(true);
    ProgressBar1->setValue(0);
}

} // namespace quarn
