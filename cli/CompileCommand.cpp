#include "CompileCommand.h"

#include "Command.h"
#include "CommonOptions.h"
#include "ProgressBar.h"
#include "compiler/CompileFile.h"
#include "compiler/InputCodePage.h"
#include "compiler/InputKind.h"
#include "compiler/Report.h"
#include "store/CompiledStore.h"
#include "store/MemoryStream.h"
#include "store/TemporaryFileStream.h"

#include <CLI/CLI.hpp>

#include <chrono>
#include <memory>
#include <new>

namespace quarn {

namespace {

// A source file (Polish-format map or OpenStreetMap data) compiled and appended to the store.
void CompileSource(const std::string& path, const TCompileOptions& options,
                   TFileCompileState& state, TMemoryStream& buffer, TTemporaryFileStream& store,
                   std::ostream& report, TProgressBar* progress, const std::string& codePageNote) {
    report << ImportFromText << FileNameOf(path) << '\n' << CompilationStartText << '\n';
    if (!codePageNote.empty())
        report << codePageNote << '\n';
    report.flush();

    const auto reportLine = [&](std::string_view text) {
        if (progress)
            progress->Clear();
        report << state.CodePage.ToUtf8(text) << '\n';
    };
    TSetProgress setProgress;
    if (progress) {
        progress->Start(FileNameOf(path));
        setProgress = [progress](int32_t percent) { progress->Update(percent); };
    }
    const auto start = std::chrono::steady_clock::now();
    CompileSourceFile(path, options.CityAreaLevel, buffer, reportLine, setProgress, {}, state);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    if (progress)
        progress->Clear();

    report << CompilationFinishedLine(elapsed) << '\n'
           << CompiledSizeLine(buffer.Size()) << '\n'
           << FoundCountLine(state.Stats) << '\n';
    for (const std::string& line : state.PassedOverLines)
        reportLine(line);
    if (state.Stats.Records <= 0)
        report << NoBuildingsText << '\n';
    report.flush();

    AppendCompiledBuffer(buffer, store); // a buffer without records is left out
}

void AddCompiledMap(const std::string& path, TTemporaryFileStream& store, std::ostream& report) {
    const uint64_t size = AddCompiledFile(path, store);
    report << CompiledLoadedText << ' ' << FileNameOf(path) << '\n'
           << CompiledSizeLine(size) << '\n';
    report.flush();
}

} // namespace

void RunCompile(const TCompileOptions& options, std::ostream& report, TProgressBar* progress) {
    for (const auto& path : options.Inputs)
        if (InputKindOf(path) == TInputKind::Other)
            throw TQuarnError(path + ": not a Polish-format map (.mp), OpenStreetMap file "
                                     "(.osm.pbf, .pbf, .osm, .osm.bz2, .osm.gz, .opl) or "
                                     "compiled map (.lmp)");

    // The store is made where the output goes, when it can be, so that the finished store
    // becomes the output instead of being copied into it.
    std::unique_ptr<TTemporaryFileStream> storeFile;
    if (options.StoreBesideOutput) {
        storeFile = CreateCompiledStoreFor(options.Output);
    } else {
        storeFile = std::make_unique<TTemporaryFileStream>();
        InitCompiledStore(*storeFile);
    }
    TTemporaryFileStream& store = *storeFile;
    TFileCompileState state;
    state.CodePage = TCodePage::FromNumber(options.CodePage.NumberOrDefault());
    TMemoryStream buffer;

    for (size_t i = 0; i < options.Inputs.size(); ++i) {
        const std::string& path = options.Inputs[i];
        if (i > 0)
            report << '\n';
        try {
            if (InputKindOf(path) == TInputKind::CompiledMap)
                AddCompiledMap(path, store, report);
            else {
                // Under "file", each source file is read in its own code page.
                TInputCodePage own;
                if (options.CodePage.FromFile) {
                    own = InputCodePageOf(path, options.CodePage.NumberOrDefault());
                    state.CodePage = TCodePage::FromNumber(own.Number);
                }
                CompileSource(path, options, state, buffer, store, report, progress, own.Note);
            }
        } catch (const std::bad_alloc&) {
            throw TQuarnError(path + ": not enough memory");
        } catch (const std::exception& e) {
            // Most failures name the input already; those of the store do not.
            if (std::string_view(e.what()).find(path) != std::string_view::npos)
                throw;
            throw TQuarnError(path + ": " + e.what());
        }
    }
    CommitCompiledStore(store, options.Output);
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
            ->check(CLI::Range(-1, 2))
            ->default_val(0);
        AddCodePageOption(*command, fOptions.CodePage, TFileCodePage::Taken);
        const CLI::Validator mapName(
            [](std::string& path) -> std::string {
                if (InputKindOf(path) != TInputKind::Other)
                    return {};
                return "'" + path +
                       "' is neither a Polish-format map (.mp), an OpenStreetMap file "
                       "(.osm.pbf, .pbf, .osm, .osm.bz2, .osm.gz, .opl) nor a compiled map "
                       "(.lmp)";
            },
            "MAP", "map");
        command
            ->add_option("input", fOptions.Inputs,
                         "Polish-format files (.mp), OpenStreetMap files (.osm.pbf, .pbf, .osm, "
                         ".osm.bz2, .osm.gz, .opl) and compiled maps (.lmp)")
            ->required()
            ->check(mapName);
        return command;
    }

    bool Run(const TCommandOutput& output) override {
        RunCompile(fOptions, output.Out, &output.Progress);
        return true;
    }

  private:
    TCompileOptions fOptions;
};

} // namespace

std::unique_ptr<TCommand> MakeCompileCommand() {
    return std::make_unique<TCompileCommand>();
}

} // namespace quarn
