#include "CompileCommand.h"

#include "Command.h"
#include "CommonOptions.h"
#include "CompileSummary.h"
#include "ProgressBar.h"
#include "compiler/InputCodePage.h"
#include "compiler/InputKind.h"
#include "compiler/SourceRun.h"
#include "compiler/core/Report.h"
#include "store/CompiledStore.h"
#include "store/Errors.h"
#include "store/FileIo.h"
#include "store/MapWalker.h"
#include "store/MemoryStream.h"
#include "store/SafeFileWriter.h"
#include "store/TemporaryFileStream.h"
#include "store/WriteBehind.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <new>
#include <optional>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace quarn {

namespace {

using TClock = std::chrono::steady_clock;

// The size of an input that is a regular file; a pipe's is not known before it is read.
std::optional<uint64_t> SizeBeforehand(const std::string& path) {
    if (IsStandardInput(path))
        return std::nullopt;
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        return std::nullopt;
    const uint64_t size = std::filesystem::file_size(path, error);
    if (error)
        return std::nullopt;
    return size;
}

// The records of a compiled map by kind, read again after it was added: the store checks
// it without handing its records out.
TInputCounts CountRecords(const std::string& path) {
    TInputCounts counts;
    OpenCompiledMap(path).WalkWellFormed([&counts](const TRecordView& record) {
        ++counts.Records;
        switch (record.Kind()) {
        case rkTownArea:
            ++counts.TownAreas;
            break;
        case rkBuilding:
            ++counts.Buildings;
            break;
        case rkNumber:
        case rkNumberNear:
            ++counts.HouseNumbers;
            break;
        }
    });
    return counts;
}

void RefuseOtherKinds(const std::vector<std::string>& inputs, std::string& failing) {
    for (const auto& path : inputs) {
        if (InputKindOf(path) != TInputKind::Other)
            continue;
        failing = path;
        throw TQuarnError(path + ": not a Polish-format map (" +
                          SuffixListOf(TInputKind::PolishMap) + "), OpenStreetMap file (" +
                          SuffixListOf(TInputKind::OsmData) + ") or compiled map (" +
                          SuffixListOf(TInputKind::CompiledMap) + ")");
    }
}

// One run: the inputs into the store and the store into the output. `Totals` gathers each
// input when it is reported, so that after a failure they are those of the inputs that the
// report lists; `Failing` names the file at work.
class TCompileRun {
  public:
    TCompileRun(const TCompileOptions& options, TCompileReport& report, TProgressBar* progress)
        : fOptions(options), fReport(report), fProgress(progress) {
        Totals.Output = options.Output;
        Totals.InputBytes = 0; // until an input of unknown size
        Failing = options.Output;
    }

    void Run() {
        RefuseOtherKinds(fOptions.Inputs, Failing);
        CheckBeforeWork();

        // The store is made where the output goes, when it can be, so that the finished
        // store becomes the output instead of being copied into it.
        std::unique_ptr<TTemporaryFileStream> storeFile;
        if (fOptions.StoreBesideOutput) {
            storeFile = CreateCompiledStoreFor(fOptions.Output);
        } else {
            storeFile = std::make_unique<TTemporaryFileStream>();
            InitCompiledStore(*storeFile);
        }
        TTemporaryFileStream& store = *storeFile;
        // A store that becomes the output is flushed as it grows, so that the flush before
        // it replaces the output, which nothing else overlaps, finds little left to do.
        // Made after the store, so that it ends before the store's file closes, also when
        // an input fails.
        std::unique_ptr<TWriteBehind> writeBehind;
        if (fOptions.StoreBesideOutput)
            writeBehind = std::make_unique<TWriteBehind>(store.Descriptor());
        fSources.emplace(fOptions.CodePage.NumberOrDefault(), [this](std::string_view text) {
            if (fProgress)
                fProgress->Clear();
            fReport.ReportLine(text);
        });
        fSources->SetReportLineAt([this](std::string_view text, uint64_t line) {
            if (fProgress)
                fProgress->Clear();
            fReport.ReportLineAt(text, line);
        });
        if (fProgress)
            fShowBytes = [progress = fProgress](const TByteProgress& bytes) {
                progress->Show(bytes);
            };

        for (const std::string& path : fOptions.Inputs) {
            Failing = path;
            const TInputKind kind = InputKindOf(path);
            const std::optional<uint64_t> inputBytes = SizeBeforehand(path);
            fReport.StartInput(path, kind, inputBytes);
            try {
                if (kind == TInputKind::CompiledMap)
                    AddCompiledMap(path, inputBytes, store);
                else
                    CompileSource(path, inputBytes, store, writeBehind.get());
            } catch (const std::bad_alloc&) {
                throw TQuarnError(path + ": not enough memory");
            } catch (const std::exception& e) {
                // Most failures name the input already. One of the store (a full disk) is
                // the output's and names the store's folder; any other gets the input's
                // name.
                const std::string_view message = e.what();
                if (message.find(store.Name().Text()) != std::string_view::npos) {
                    Failing = fOptions.Output;
                    throw;
                }
                if (message.find(path) != std::string_view::npos)
                    throw;
                throw TQuarnError(path + ": " + e.what());
            }
        }
        Failing = fOptions.Output;
        writeBehind.reset();
        const uint64_t outputBytes = store.Size();
        CommitCompiledStore(store, fOptions.Output);
        Totals.OutputBytes = outputBytes;
    }

    TCompileTotals Totals;
    std::string Failing;

  private:
    // Every input and the output, checked before any input is compiled: a name mistyped,
    // a folder missing or a source named as the output fails at once, not after an hour
    // of a country's compile, in the words the work itself would fail in.
    void CheckBeforeWork() {
        std::vector<struct stat> sources;
        for (const std::string& path : fOptions.Inputs) {
            Failing = path;
            struct stat status {};
            const bool looked = IsStandardInput(path) ? ::fstat(STDIN_FILENO, &status) == 0
                                                      : ::stat(path.c_str(), &status) == 0;
            if (looked && !S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode) &&
                InputKindOf(path) == TInputKind::OsmData)
                throw TQuarnError(path + ": OpenStreetMap data is read in several passes, so "
                                         "it must be a regular file, not a pipe or a device: "
                                         "save it into a file first");
            // A FIFO is only looked at: opening it would take what its writer sends.
            if (looked && S_ISFIFO(status.st_mode))
                continue;
            const TOpenedFile input = OpenToRead(path, O_NONBLOCK);
            // A file whose bytes show it is not what its name says would compile into an
            // empty map or fail deep in a reader; it fails here, saying what it looks like.
            if (S_ISREG(input.Status.st_mode))
                CheckContent(path, input.Fd.Get(), uint64_t(input.Status.st_size),
                             ExpectedContentOf(path));
            if (IsCompiledFromSource(InputKindOf(path)))
                sources.push_back(input.Status);
        }

        const std::string& output = fOptions.Output;
        Failing = output;
        const auto refuseSource = [&](const struct stat& written) {
            for (const struct stat& source : sources)
                if (source.st_dev == written.st_dev && source.st_ino == written.st_ino)
                    throw TQuarnError(
                        (IsStandardOutput(output) ? OutputNameOf(output) : "'" + output + "'") +
                        " is an input of this run: a source map is never "
                        "written over");
        };
        // Standard output sent by the shell into a source (">> town.mp") is one too.
        struct stat written {};
        if (IsStandardOutput(output) && ::fstat(STDOUT_FILENO, &written) == 0 &&
            S_ISREG(written.st_mode))
            refuseSource(written);
        if (OutputPlaceOf(output) == TOutputPlace::InPlace)
            return;
        struct stat existing {};
        if (::stat(output.c_str(), &existing) == 0) {
            if (S_ISDIR(existing.st_mode))
                ThrowFileError(EISDIR, "cannot replace", output);
            refuseSource(existing);
            if (IsCompiledFromSource(InputKindOf(output)) && !fOptions.Overwrite)
                throw TQuarnError("'" + output + "' exists and is named as a source map (" +
                                  std::string(KindSuffixOf(output)) +
                                  "): give --overwrite to replace it");
        }
        const std::string folder = SavedFileDirectory(output);
        struct stat folderStatus {};
        if (::stat(folder.c_str(), &folderStatus) != 0)
            ThrowFileError(errno, "cannot create", output);
        if (!S_ISDIR(folderStatus.st_mode))
            ThrowFileError(ENOTDIR, "cannot create", output);
        if (::access(folder.c_str(), W_OK | X_OK) != 0)
            ThrowFileError(errno, "cannot create", output);
    }

    // A source file (Polish-format map or OpenStreetMap data) compiled and appended to the
    // store.
    // `writeBehind`, where there is one, flushes the store as it grows.
    void CompileSource(const std::string& path, std::optional<uint64_t> inputBytes,
                       TTemporaryFileStream& store, TWriteBehind* writeBehind) {
        if (fOptions.CodePage.FromFile) {
            // Under "file", each source file is read in its own code page.
            const TInputCodePage own = InputCodePageOf(path, fOptions.CodePage.NumberOrDefault());
            fSources->SetCodePage(own.Number);
            if (!own.Note.empty())
                fReport.ReportLine(own.Note);
        } else if (const std::string note =
                       CodePageMismatchNote(path, fOptions.CodePage.NumberOrDefault());
                   !note.empty()) {
            // Labels read in a code page their map does not name come out as wrong letters
            // without any other sign.
            fReport.ReportLine(note);
        }
        if (fProgress)
            fProgress->Start(FileNameOf(path));
        const auto start = TClock::now();
        // The records go to the store chunk by chunk as they are compiled, so the buffer
        // never holds a whole file's output; a file that fails takes them out again.
        TStoreAppend append(store);
        const TTakeRecords takeRecords = [&](TMemoryStream& buffer) {
            append.TakeRecords(buffer);
            if (writeBehind)
                writeBehind->Grown(store.Position());
        };
        fSources->Compile(path, fBuffer,
                          {.CityAreaLevel = fOptions.CityAreaLevel,
                           .ShowBytes = fShowBytes,
                           .TakeRecords = takeRecords,
                           .MaxMemory = fOptions.MaxMemory});
        const auto elapsed = TClock::now() - start;
        if (fProgress)
            fProgress->Clear();

        fReport.SourceCompiled({.Elapsed = elapsed,
                                .CompiledBytes = append.Moved() + fBuffer.Size(),
                                .Stats = fSources->Stats(),
                                .PassedOverLines = fSources->PassedOverLines()});
        Count(TInputCounts::FromStats(fSources->Stats()), inputBytes);

        append.Finish(fBuffer); // a file without records is left out
    }

    void AddCompiledMap(const std::string& path, std::optional<uint64_t> inputBytes,
                        TTemporaryFileStream& store) {
        const auto start = TClock::now();
        if (fProgress)
            fProgress->Start(FileNameOf(path));
        const uint64_t size = AddCompiledFile(path, store, fShowBytes);
        if (fProgress)
            fProgress->Clear();
        const TInputCounts counts = CountRecords(path);
        fReport.CompiledMapAdded(
            {.Elapsed = TClock::now() - start, .Bytes = size, .Counts = counts});
        Count(counts, inputBytes);
    }

    void Count(const TInputCounts& counts, std::optional<uint64_t> inputBytes) {
        Totals.Counts += counts;
        Totals.InputBytes = Totals.InputBytes && inputBytes
                                ? std::optional(*Totals.InputBytes + *inputBytes)
                                : std::nullopt;
    }

    const TCompileOptions& fOptions;
    TCompileReport& fReport;
    TProgressBar* fProgress;
    std::optional<TSourceRun> fSources; // made once the run starts
    TMemoryStream fBuffer;
    TShowBytes fShowBytes; // the progress bar's, when there is one
};

} // namespace

TCompileTotals RunCompile(const TCompileOptions& options, TCompileReport& report,
                          TProgressBar* progress) {
    const auto start = TClock::now();
    TCompileRun run(options, report, progress);
    try {
        run.Run();
    } catch (const std::bad_alloc&) {
        run.Totals.Elapsed = TClock::now() - start;
        report.Failed(run.Failing, "not enough memory", run.Totals);
        throw;
    } catch (const std::exception& e) {
        run.Totals.Elapsed = TClock::now() - start;
        report.Failed(run.Failing, e.what(), run.Totals);
        throw;
    }
    run.Totals.Elapsed = TClock::now() - start;
    report.Finished(run.Totals);
    return run.Totals;
}

TCompileTotals RunCompile(const TCompileOptions& options, std::ostream& report,
                          TProgressBar* progress) {
    const std::unique_ptr<TCompileReport> text = MakeTextReport(report);
    return RunCompile(options, *text, progress);
}

namespace {

class TCompileCommand final : public TCommand {
  public:
    CLI::App* Register(CLI::App& app) override {
        CLI::App* command = app.add_subcommand(
            "compile", "Compile Polish-format files and OpenStreetMap files and add compiled "
                       "maps, in the order given, into one compiled map");
        AddOutputOption(*command, fOptions.Output, "The compiled map to write (.lmp)");
        command
            ->add_option("--city-level", fOptions.CityAreaLevel,
                         "Which urban areas are town areas: 0 (type 0x01), 1 (also 0x02), 2 "
                         "(also 0x03)")
            ->check(CLI::IsMember({0, 1, 2}))
            ->type_name("0|1|2")
            ->default_val(0);
        AddCodePageOption(*command, fOptions.CodePage, TFileCodePage::Taken);
        AddMaxMemoryOption(*command, fOptions.MaxMemory);
        const CLI::Validator mapName(
            [](std::string& path) -> std::string {
                if (InputKindOf(path) != TInputKind::Other)
                    return {};
                return "'" + path + "' is neither a Polish-format map (" +
                       SuffixListOf(TInputKind::PolishMap) + "), an OpenStreetMap file (" +
                       SuffixListOf(TInputKind::OsmData) + ") nor a compiled map (" +
                       SuffixListOf(TInputKind::CompiledMap) + ")";
            },
            "MAP", "map");
        command
            ->add_option("input", fOptions.Inputs,
                         "Polish-format files (" + SuffixListOf(TInputKind::PolishMap) +
                             "), OpenStreetMap files (" + SuffixListOf(TInputKind::OsmData) +
                             ") and compiled maps (" + SuffixListOf(TInputKind::CompiledMap) +
                             "); - reads a Polish-format map from standard input")
            ->required()
            ->check(mapName);
        command
            ->add_option("--report", fReportFormat,
                         "How the report is written to standard output: text (the default, "
                         "line by line) or json (one document at the end)")
            ->check(CLI::IsMember({"text", "json"}))
            ->default_val("text");
        command->add_flag("--overwrite", fOptions.Overwrite,
                          "Replace an existing output whose name is that of a source map (.mp "
                          "or an OpenStreetMap file); a compiled map (.lmp) is replaced "
                          "without it");
        // Standard input can be read once.
        command->callback([this] {
            if (std::count_if(fOptions.Inputs.begin(), fOptions.Inputs.end(), IsStandardInput) > 1)
                throw CLI::ValidationError("input",
                                           "'-' (standard input) can be read once per run");
        });
        command->add_flag("-q,--quiet", fQuiet,
                          "No progress bar and no closing summary on standard error; the "
                          "report is written as without it");
        return command;
    }

    bool Run(const TCommandOutput& output) override {
        // The report goes where the compiled map does not.
        std::ostream& reportOut = WordsStream(output, fOptions.Output);
        const std::unique_ptr<TCompileReport> report =
            fReportFormat == "json" ? MakeJsonReport(reportOut) : MakeTextReport(reportOut);
        const TCompileTotals totals =
            RunCompile(fOptions, *report, fQuiet ? nullptr : &output.Progress);
        // Like the progress bar, the summary is for a person watching: scripts that read
        // standard error through a pipe see nothing new.
        if (output.ErrorIsTerminal && !fQuiet) {
            output.Error << CompileSummaryLine(totals) << '\n';
            output.Error.flush();
        }
        return true;
    }

  private:
    TCompileOptions fOptions;
    std::string fReportFormat = "text";
    bool fQuiet = false;
};

} // namespace

std::unique_ptr<TCommand> MakeCompileCommand() {
    return std::make_unique<TCompileCommand>();
}

} // namespace quarn
