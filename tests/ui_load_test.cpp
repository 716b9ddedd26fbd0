// The Load and Save buttons of the window, driven headless through the scripted platform:
// the report line by line, the store after each way, the controls after each way, a close
// request during a compilation, failed files, rejected compiled files and a full disk;
// OpenStreetMap files, alone and among Polish-format files.
#include "SmallTown.h"
#include "TestFiles.h"

#include "compiler/polish/CompileMpFile.h"
#include "store/CompiledStore.h"
#include "store/MapFormat.h"
#include "store/MemoryStream.h"
#include "store/TemporaryFileStream.h"
#include "ui/CancelPoll.h"
#include "ui/FileDialogs.h"
#include "ui/ScriptedPlatform.h"
#include "ui/Unit1.h"

#include <QApplication>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QUrl>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <new>
#include <optional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace quarn {
namespace {

using namespace std::chrono_literals;
using TBytes = std::vector<uint8_t>;

const QString Hint = QStringLiteral("You can add some more files with buildings at a time.");
const QString Loading = QStringLiteral("Compiled map is loading... Please wait...");
const QString Started = QStringLiteral("Compilation started. Please wait...");
const TBytes EmptyMap = test::Hex("FF FF FF 7F 00 00 00 80 00 00 00 80 FF FF FF 7F");

// `n` square buildings in a row from (55.70, 37.50) on, 0.001 degree apart.
std::string Buildings(int n, double lat = 55.70) {
    std::string text;
    for (int i = 0; i < n; ++i) {
        const double lon = 37.50 + 0.001 * i;
        char data[200];
        std::snprintf(data, sizeof data, "Data0=(%.4f,%.4f),(%.4f,%.4f),(%.4f,%.4f),(%.4f,%.4f)\n",
                      lat, lon, lat + 0.0005, lon, lat + 0.0005, lon + 0.0005, lat, lon + 0.0005);
        text += "[POLYGON]\nType=0x13\n" + std::string(data) + "[END]\n";
    }
    return text;
}

const std::string TownAreas =
    "[POLYGON]\nType=0x01\nData0=(55.60,37.40),(55.80,37.40),(55.80,37.70),(55.60,37.70)\n[END]\n"
    "[POLYGON]\nType=0x01\nData0=(55.61,37.41),(55.62,37.41),(55.62,37.42)\n[END]\n";

std::string HouseNumbers(int n) {
    std::string text;
    for (int i = 0; i < n; ++i)
        text += "[POI]\nType=0x3300\nLabel=" + std::to_string(i + 1) + "\nData0=(55.75," +
                std::to_string(37.51 + 0.01 * i) + ")\n[END]\n";
    return text;
}

// Lines that the compiler passes over, each of them followed by a poll.
const std::string NothingToCompile =
    "[IMG ID]\nName=nothing here\n[END-IMG ID]\n"
    "[POLYLINE]\nType=0x06\nData0=(55.75,37.60),(55.76,37.61)\n[END]\n";

QStringList Lines(TForm1& form) {
    QStringList lines;
    for (int i = 0; i < form.Report().Count(); ++i)
        lines << form.Report().Line(i);
    return lines;
}

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

// Files of this process cannot grow beyond `limit` bytes while it lives: a write past it
// fails with "File too large", as on a full disk.
class TFileSizeLimit {
  public:
    explicit TFileSizeLimit(rlim_t limit) {
        EXPECT_EQ(::getrlimit(RLIMIT_FSIZE, &fOld), 0);
        fOldHandler = std::signal(SIGXFSZ, SIG_IGN);
        const rlimit rl{limit, fOld.rlim_max};
        EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &rl), 0);
    }
    ~TFileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &fOld);
        std::signal(SIGXFSZ, fOldHandler);
    }

  private:
    rlimit fOld{};
    void (*fOldHandler)(int) = SIG_DFL;
};

class LoadTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fForm = std::make_unique<TForm1>(fPlatform);
        Write("a.mp", TownAreas + Buildings(150) + HouseNumbers(3) + NothingToCompile);
        Write("b.mp", NothingToCompile);
        Write("c.mp", Buildings(40, 55.90));
        Write("noend.mp",
              Buildings(2) + "[POLYGON]\nType=0x13\nData0=(55.7,37.5),(55.8,37.5),(55.8,37.6)\n");
        WriteBytes("m1.lmp", Compiled(Buildings(60)));
        WriteBytes("m2.lmp", Compiled(Buildings(30, 56.10)));
    }

    std::string Path(const std::string& name) const { return fDir.File(name); }
    void Write(const std::string& name, const std::string& text) const {
        test::WriteFile(Path(name), text);
    }
    void WriteBytes(const std::string& name, const TBytes& bytes) const {
        Write(name, std::string(bytes.begin(), bytes.end()));
    }
    TBytes Bytes(const std::string& name) const { return test::ReadBytes(Path(name)); }

    // What the compiler makes of a map, with no window involved.
    TBytes Compiled(const std::string& text) const {
        const std::string path = Path("compiled-alone.mp");
        test::WriteFile(path, text);
        TMemoryStream buffer;
        TFileCompileState state;
        EXPECT_TRUE(CompileMpFile(path, 0, buffer, {}, {}, {}, state));
        return {buffer.Bytes().begin(), buffer.Bytes().end()};
    }

    // Chooses files in the open dialog, then clicks Load (which does nothing when the
    // button is disabled).
    void Load(std::initializer_list<std::string> names, std::optional<TMessageAnswer> answer = {}) {
        QStringList files;
        for (const std::string& name : names)
            files << Q(Path(name));
        fPlatform.OpenAnswers.push_back(files);
        if (answer)
            fPlatform.QuestionAnswers.push_back(*answer);
        fForm->LoadBtn->click();
    }

    // The compilation of each named file takes the given time on the scripted clock: the
    // clock moves on when the window first handles events during that file.
    void TakeTime(std::map<QString, std::chrono::seconds> times) {
        fPlatform.OnProcessMessages = [this, times, current = QString()]() mutable {
            const QString prefix = QStringLiteral("Import of data from file ");
            for (int i = fForm->Report().Count() - 1; i >= 0; --i) {
                const QString line = fForm->Report().Line(i);
                if (!line.startsWith(prefix))
                    continue;
                const QString name = line.mid(prefix.size());
                if (name != current && times.count(name))
                    fPlatform.Clock += times[name];
                current = name;
                return;
            }
        };
    }

    TBytes Store() const { return test::StoreBytes(*fForm->TempFile()); }

    test::TTempDir fDir;
    TScriptedPlatform fPlatform;
    std::unique_ptr<TForm1> fForm;
};

TEST_F(LoadTest, WorkedReportOfTwoFiles) {
    TakeTime({{"a.mp", 3s}, {"b.mp", 1s}});
    Load({"a.mp", "b.mp"});

    // 150 buildings of 4 points (36 bytes each), 2 town areas of 4 and 3 points (36 and
    // 28), 3 house numbers of 1 point and a label field of 4 (16 each): 5512 bytes after
    // the header.
    const QStringList expected{
        "Import of data from file a.mp",
        "File compilation finished. Elapsed time: 0:00:03",
        "Size in memory: 5 kb",
        "Found out: town_areas 2, buildings 150, with numbering 3",
        "",
        "Import of data from file b.mp",
        "File compilation finished. Elapsed time: 0:00:01",
        "Size in memory: 0 kb",
        "Found out: town_areas 0, buildings 0, with numbering 0",
        "There is no Buildings in this map !!!",
        "",
        Hint,
    };
    EXPECT_EQ(Lines(*fForm), expected);
    EXPECT_EQ(Store(), Compiled(TownAreas + Buildings(150) + HouseNumbers(3)));
    EXPECT_EQ(Store().size(), 16u + 5512u);
    EXPECT_TRUE(fForm->SaveBtn->isEnabled());
    EXPECT_TRUE(fForm->LoadBtn->isEnabled());
    EXPECT_TRUE(fForm->AddMemo->isEnabled());
    EXPECT_FALSE(fForm->CityAreaComboBox->isEnabled());
    EXPECT_EQ(fForm->ProgressBar1->value(), 0); // as b.mp left it
    EXPECT_TRUE(fForm->BuildingsFileLoaded());
    EXPECT_EQ(fForm->MemStream()->Size(), 16u); // b.mp's buffer, not appended
    EXPECT_TRUE(fPlatform.Messages.isEmpty());
    EXPECT_TRUE(fPlatform.Errors.isEmpty());
}

TEST_F(LoadTest, UntilSomethingIsLoadedEachFileReplacesTheReport) {
    Write("b2.mp", NothingToCompile);
    Load({"b.mp", "b2.mp"});
    EXPECT_EQ(Lines(*fForm), (QStringList{"Import of data from file b2.mp",
                                          "File compilation finished. Elapsed time: 0:00:00",
                                          "Size in memory: 0 kb",
                                          "Found out: town_areas 0, buildings 0, with numbering 0",
                                          "There is no Buildings in this map !!!", "", Hint}));
    EXPECT_FALSE(fForm->SaveBtn->isEnabled());
    EXPECT_FALSE(fForm->BuildingsFileLoaded());

    // The closing hint goes; the report of c.mp replaces everything; then b.mp follows
    // it after the empty line that stayed.
    Load({"c.mp"});
    Load({"b.mp"});
    EXPECT_EQ(
        Lines(*fForm),
        (QStringList{
            "Import of data from file c.mp", "File compilation finished. Elapsed time: 0:00:00",
            "Size in memory: 1 kb", "Found out: town_areas 0, buildings 40, with numbering 0", "",
            "Import of data from file b.mp", "File compilation finished. Elapsed time: 0:00:00",
            "Size in memory: 0 kb", "Found out: town_areas 0, buildings 0, with numbering 0",
            "There is no Buildings in this map !!!", "", Hint}));
    EXPECT_TRUE(fForm->SaveBtn->isEnabled()); // the store holds c.mp's records
}

TEST_F(LoadTest, ErrorLinesStayAboveTheFinishedLine) {
    // A byte of the map's code page in a coordinate: the locale names Cyrillic, whose
    // code page 1251 has D with it at 0xC4.
    const test::TScopedEnv locale("LC_ALL", "ru_RU.UTF-8");
    Write("e.mp",
          Buildings(1) +
              "[POLYGON]\nType=0x13\nData0=(55.75\xC4,37.6),(55.76,37.6),(55.76,37.62)\n[END]\n");
    Load({"e.mp"});
    EXPECT_EQ(
        Lines(*fForm),
        (QStringList{"Import of data from file e.mp", Started,
                     QString::fromUtf8("ERROR : '75\u04140000' is not a valid integer value"),
                     "File compilation finished. Elapsed time: 0:00:00", "Size in memory: 0 kb",
                     "Found out: town_areas 0, buildings 1, with numbering 0", "", Hint}));
}

TEST_F(LoadTest, ExtensionsDecideWhatIsCompiled) {
    const std::pair<const char*, bool> cases[] = {
        {"UPPER.MP", true},      {"mixed.Mp", true},   {"copy.mp.bak", false},
        {"dir.mp/plain", false}, {"notes.txt", false},
    };
    std::filesystem::create_directory(Path("dir.mp"));
    for (const auto& [name, compiled] : cases) {
        SCOPED_TRACE(name);
        Write(name, Buildings(1));
        Load({name});
        const QString import =
            "Import of data from file " + Q(std::filesystem::path(name).filename().string());
        EXPECT_EQ(Lines(*fForm).contains(import), compiled);
        EXPECT_EQ(Lines(*fForm).last(), Hint);
    }
}

TEST_F(LoadTest, TextFileSelectionOnlyMovesTheHint) {
    Load({"b.mp"});
    QStringList expected = Lines(*fForm);
    fForm->ProgressBar1->setValue(40);
    Load({"notes.txt"}); // need not exist: it is passed over without a word
    expected.insert(expected.size() - 1, "");
    EXPECT_EQ(Lines(*fForm), expected);
    EXPECT_FALSE(fForm->SaveBtn->isEnabled());
    EXPECT_EQ(fForm->ProgressBar1->value(), 0);
    EXPECT_TRUE(fPlatform.Messages.isEmpty());

    // With records in the store, saving stays possible after such a selection.
    Load({"c.mp"});
    Load({"notes.txt"});
    EXPECT_TRUE(fForm->SaveBtn->isEnabled());
}

TEST_F(LoadTest, MixedSelectionIsRejected) {
    Load({"c.mp"});
    const QStringList report = Lines(*fForm);
    const TBytes store = Store();

    // A compiled map among files of any other kind.
    for (const auto& chosen : {std::pair<std::string, std::string>{"a.mp", "m1.lmp"},
                               {"town.osm", "m1.lmp"},
                               {"m1.lmp", "notes.txt"}}) {
        SCOPED_TRACE(chosen.first + " " + chosen.second);
        fPlatform.Messages.clear();
        fForm->ProgressBar1->setValue(40);
        Load({chosen.first, chosen.second});
        EXPECT_EQ(fPlatform.Messages,
                  QStringList{"Precompiled LMP files can only be added one after the other!"});
        EXPECT_EQ(Lines(*fForm), report);
        EXPECT_EQ(Store(), store);
        EXPECT_EQ(fForm->ProgressBar1->value(), 0);
        EXPECT_TRUE(fForm->SaveBtn->isEnabled());
        EXPECT_TRUE(fForm->LoadBtn->isEnabled());
        EXPECT_TRUE(fPlatform.Questions.isEmpty());
    }
}

// An OpenStreetMap file is compiled as its Polish-format equivalent would be, alone or
// among Polish-format files, and what it passed over follows its "Found out" line.
TEST_F(LoadTest, OsmFilesAloneAndAmongPolishFormatFiles) {
    Write("town.osm", test::SmallTownOsm("12b"));
    const TBytes town = Compiled(test::SmallTownMp("12b"));
    const QStringList townReport{
        "Import of data from file town.osm", "File compilation finished. Elapsed time: 0:00:00",
        "Size in memory: 0 kb", "Found out: town_areas 0, buildings 1, with numbering 1",
        Q(test::SmallTownPassedOver)};

    Load({"town.osm"});
    EXPECT_EQ(Lines(*fForm), (townReport + QStringList{"", Hint}));
    EXPECT_EQ(Store(), town);
    EXPECT_TRUE(fForm->SaveBtn->isEnabled());

    fForm = std::make_unique<TForm1>(fPlatform);
    Load({"c.mp", "town.osm", "b.mp"});
    const QStringList lines = Lines(*fForm);
    const qsizetype at = lines.indexOf(townReport.first());
    ASSERT_GE(at, 0) << lines.join('\n').toStdString();
    EXPECT_EQ(lines.mid(at, townReport.size()), townReport);
    EXPECT_EQ(lines.mid(at + townReport.size(), 2),
              (QStringList{"", "Import of data from file b.mp"}));
    EXPECT_EQ(Store(), test::MergedMaps({Compiled(Buildings(40, 55.90)), town}));
    EXPECT_TRUE(fPlatform.Messages.isEmpty());
    EXPECT_TRUE(fPlatform.Errors.isEmpty());
}

// A file that is not OpenStreetMap data fails as a Polish-format file does: the box, the
// store as the files before it left it, and nothing of the files after it.
TEST_F(LoadTest, BrokenOsmFileShowsTheFailureBox) {
    Write("broken.osm", test::BrokenOsm);
    const QString broken = Q(Path("broken.osm"));
    Load({"c.mp", "broken.osm", "b.mp"});

    ASSERT_EQ(fPlatform.Messages.size(), 1);
    const QString message = fPlatform.Messages[0];
    EXPECT_TRUE(message.startsWith(broken + ": ")) << message.toStdString();
    EXPECT_TRUE(message.endsWith("\n" + broken)) << message.toStdString();
    EXPECT_EQ(fForm->Report().Count(), 0);
    EXPECT_EQ(Store(), Compiled(Buildings(40, 55.90)));
    EXPECT_EQ(fForm->MemStream()->Size(), 0u);
    EXPECT_TRUE(fForm->SaveBtn->isEnabled()); // c.mp's records can be saved
    EXPECT_TRUE(fForm->LoadBtn->isEnabled());
    EXPECT_TRUE(fPlatform.Errors.isEmpty());
}

TEST_F(LoadTest, CompiledFilesSubstitutedAddedAndSaved) {
    const TBytes m1 = Bytes("m1.lmp"), m2 = Bytes("m2.lmp");
    ASSERT_EQ(m1.size(), 16u + 60 * 36);
    ASSERT_EQ(m2.size(), 16u + 30 * 36);

    // Nothing loaded yet: substituted without a question.
    Load({"m1.lmp"});
    EXPECT_TRUE(fPlatform.Questions.isEmpty());
    EXPECT_EQ(Lines(*fForm),
              (QStringList{"Compiled map loaded m1.lmp", "Size in memory: 2 kb", "", Hint}));
    EXPECT_EQ(Store(), m1);
    EXPECT_TRUE(fForm->BuildingsFileLoaded());

    // Added: the size reported is the file's.
    Load({"m2.lmp"}, TMessageAnswer::Yes);
    ASSERT_EQ(fPlatform.Questions.size(), 1);
    EXPECT_EQ(fPlatform.Questions[0].Caption, "Add new data ?");
    EXPECT_EQ(fPlatform.Questions[0].Text,
              "For adding data, push YES\nFor replacing data, push NO");
    EXPECT_EQ(Lines(*fForm),
              (QStringList{"Compiled map loaded m1.lmp", "Size in memory: 2 kb", "",
                           "Compiled map loaded m2.lmp", "Size in memory: 1 kb", "", Hint}));
    EXPECT_EQ(Store(), test::MergedMaps({m1, m2}));
    EXPECT_EQ(fForm->ProgressBar1->value(), 100);

    // Substituted on No: the size reported is the store's, now the file's.
    Load({"m2.lmp"}, TMessageAnswer::No);
    EXPECT_EQ(fPlatform.Questions.size(), 2);
    EXPECT_EQ(Lines(*fForm),
              (QStringList{"Compiled map loaded m2.lmp", "Size in memory: 1 kb", "", Hint}));
    EXPECT_EQ(Store(), m2);

    // Saved right after: a copy of that file, under the name proposed for it.
    fPlatform.SaveAnswers.push_back(Q(Path("saved.lmp")));
    fForm->SaveBtn->click();
    EXPECT_EQ(fPlatform.SaveDialogNames, QStringList{Q(Path("m2.lmp"))});
    EXPECT_EQ(Bytes("saved.lmp"), m2);
    EXPECT_EQ(Lines(*fForm).last(), Hint); // saving reports nothing
    EXPECT_TRUE(fPlatform.Errors.isEmpty());
}

TEST_F(LoadTest, SaveDialogIsPresetWithTheLastChosenName) {
    fForm->SaveBtnClick(); // nothing chosen yet: no name
    EXPECT_EQ(fPlatform.SaveDialogNames.last(), "");

    const std::pair<std::vector<std::string>, std::string> steps[] = {
        {{"c.mp"}, "c.lmp"},
        {{}, "c.lmp"},                // a cancelled open dialog keeps the name
        {{"Q.MP", "r.lmp"}, "Q.lmp"}, // a rejected selection sets it all the same
        {{"x.mp", "y.mp"}, "x.lmp"},  // the first of several
        {{"plain"}, "plain.lmp"},     // no extension: one is added
        {{"dir.v2/plain"}, "dir.v2/plain.lmp"},
        // The whole suffix of an OpenStreetMap file goes, in whatever case it is written.
        {{"monaco.osm.pbf"}, "monaco.lmp"},
        {{"Town.OSM.BZ2", "x.mp"}, "Town.lmp"},
        {{"extract.pbf"}, "extract.lmp"},
        {{"archive.tar.gz"}, "archive.tar.lmp"},
    };
    for (const auto& [chosen, proposed] : steps) {
        SCOPED_TRACE(proposed);
        QStringList files;
        for (const std::string& name : chosen)
            files << Q(Path(name));
        if (files.isEmpty())
            fPlatform.OpenAnswers.push_back(std::nullopt);
        else
            fPlatform.OpenAnswers.push_back(files);
        fForm->LoadBtn->click();
        fForm->SaveBtnClick(); // cancelled: nothing is written
        EXPECT_EQ(fPlatform.SaveDialogNames.last(), Q(Path(proposed)));
    }
    EXPECT_FALSE(std::filesystem::exists(Path("c.lmp")));
    EXPECT_TRUE(fPlatform.Errors.isEmpty());
}

TEST_F(LoadTest, SaveFailureGoesToTheErrorReport) {
    Load({"c.mp"});
    const QStringList report = Lines(*fForm);
    fPlatform.SaveAnswers.push_back(Q(Path("missing-dir/out.lmp")));
    fForm->SaveBtn->click();
    ASSERT_EQ(fPlatform.Errors.size(), 1);
    EXPECT_TRUE(fPlatform.Errors[0].contains("missing-dir/out.lmp"))
        << fPlatform.Errors[0].toStdString();
    EXPECT_EQ(Lines(*fForm), report);
    EXPECT_TRUE(fForm->SaveBtn->isEnabled());
    EXPECT_TRUE(fForm->LoadBtn->isEnabled());
}

// Save under the rules of every output: a character device (made here) or a FIFO takes
// the map where it is and stays what it was, a link to a file not yet made leads to where
// it is made and stays a link, and a socket is refused in words that name it.
TEST_F(LoadTest, SaveIntoDevicesFifosDanglingLinksAndSockets) {
    Load({"c.mp"});
    const TBytes store = Store();
    const auto save = [this](const std::string& name) {
        fPlatform.SaveAnswers.push_back(Q(Path(name)));
        fForm->SaveBtn->click();
    };

    if (test::MakeNullDevice(Path("null"))) {
        save("null");
        EXPECT_TRUE(std::filesystem::is_character_file(Path("null")));
    }
    ASSERT_EQ(::mkfifo(Path("fifo.lmp").c_str(), 0600), 0);
    TBytes read;
    std::thread reader([&] { read = Bytes("fifo.lmp"); });
    save("fifo.lmp");
    reader.join();
    EXPECT_EQ(read, store);
    EXPECT_TRUE(std::filesystem::is_fifo(Path("fifo.lmp")));

    std::filesystem::create_directory(Path("sub"));
    ASSERT_EQ(::symlink("sub/made.lmp", Path("link.lmp").c_str()), 0);
    save("link.lmp");
    EXPECT_TRUE(std::filesystem::is_symlink(Path("link.lmp")));
    EXPECT_EQ(Bytes("sub/made.lmp"), store);
    EXPECT_TRUE(fPlatform.Errors.isEmpty());

    ASSERT_TRUE(test::MakeSocketFile(Path("socket.lmp")));
    save("socket.lmp");
    ASSERT_EQ(fPlatform.Errors.size(), 1);
    EXPECT_TRUE(fPlatform.Errors[0].contains("it is a socket"))
        << fPlatform.Errors[0].toStdString();
    EXPECT_TRUE(std::filesystem::is_socket(Path("socket.lmp")));
    EXPECT_TRUE(fForm->SaveBtn->isEnabled());
}

TEST_F(LoadTest, ThirdOfFiveFilesFails) {
    Write("f1.mp", Buildings(3));
    Write("f2.mp", Buildings(4, 55.80));
    Write("f4.mp", Buildings(5, 55.60));
    Write("f5.mp", Buildings(6, 55.50));
    const QString failed = Q(Path("noend.mp"));
    int polls = 0;
    fPlatform.OnProcessMessages = [&] { ++polls; };
    Load({"f1.mp", "f2.mp", "noend.mp", "f4.mp", "f5.mp"});

    ASSERT_EQ(fPlatform.Messages.size(), 1);
    const QString message = fPlatform.Messages[0];
    EXPECT_TRUE(message.startsWith(failed + ":")) << message.toStdString();
    EXPECT_TRUE(message.contains("has no [END] line")) << message.toStdString();
    EXPECT_TRUE(message.endsWith("\n" + failed)) << message.toStdString();
    EXPECT_EQ(fForm->Report().Count(), 0);
    // Files four and five were not compiled: the store holds what one and two gave.
    EXPECT_EQ(Store(), test::MergedMaps({Compiled(Buildings(3)), Compiled(Buildings(4, 55.80))}));
    EXPECT_EQ(polls, 3); // the first poll of each file compiled
    EXPECT_EQ(fForm->MemStream()->Size(), 0u);
    EXPECT_TRUE(fForm->LoadBtn->isEnabled());
    EXPECT_TRUE(fForm->AddMemo->isEnabled());
    EXPECT_TRUE(fForm->SaveBtn->isEnabled()); // the records of files one and two can be saved
    EXPECT_EQ(fForm->ProgressBar1->value(), 0);
    EXPECT_TRUE(fForm->BuildingsFileLoaded());
    EXPECT_TRUE(fPlatform.Errors.isEmpty());

    Load({"c.mp"}); // the window takes the next load
    EXPECT_EQ(Lines(*fForm).first(), "Import of data from file c.mp");
}

TEST_F(LoadTest, FailureBoxNamesTheCause) {
    struct TCase {
        const char* Name;
        std::string File;
        bool OutOfMemory;
        QString Cause; // what the box says before the line break and the path
    };
    const TCase cases[] = {
        {"memory exhausted", "c.mp", true, "Not enough memory for adding this file !"},
        {"no such file", "gone.mp", false, ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        fPlatform.Messages.clear();
        fPlatform.OnProcessMessages = [&] {
            if (c.OutOfMemory)
                throw std::bad_alloc();
        };
        Load({c.File});
        ASSERT_EQ(fPlatform.Messages.size(), 1);
        const QString message = fPlatform.Messages[0];
        const QString path = Q(Path(c.File));
        if (c.OutOfMemory) {
            EXPECT_EQ(message, c.Cause + "\n" + path);
        } else {
            // The system's own words, which name the file too.
            EXPECT_TRUE(message.endsWith("\n" + path));
            EXPECT_TRUE(message.contains("No such file")) << message.toStdString();
            EXPECT_FALSE(message.startsWith("Not enough memory"));
        }
        EXPECT_EQ(fForm->Report().Count(), 0);
        EXPECT_EQ(Store(), EmptyMap);
        EXPECT_FALSE(fForm->SaveBtn->isEnabled());
        EXPECT_TRUE(fForm->LoadBtn->isEnabled());
        EXPECT_FALSE(fForm->BuildingsFileLoaded());
        EXPECT_TRUE(fPlatform.Errors.isEmpty());
    }
}

TEST_F(LoadTest, CloseRequestDuringCompilationEndsTheCommand) {
    Write("town.osm", test::SmallTownOsm("12b"));
    // The Close button, clicked while the window handles its events; and the window's
    // own close command, waiting among the events when the compilation starts. Both
    // while a Polish-format file and while an OpenStreetMap file compiles.
    for (const auto& [closeButton, first] :
         {std::pair{true, "a.mp"}, {false, "a.mp"}, {true, "town.osm"}, {false, "town.osm"}}) {
        SCOPED_TRACE(std::string(closeButton ? "Close button, " : "close command, ") + first);
        fForm = std::make_unique<TForm1>(fPlatform);
        const int storeFd = fForm->TempFile()->Descriptor();
        fForm->show();
        int polls = 0;
        // (Copied: clang 14 cannot capture a structured binding.)
        fPlatform.OnProcessMessages = [&, click = closeButton] {
            if (++polls == 1 && click)
                fForm->CancelBtn->click();
        };
        if (!closeButton)
            QMetaObject::invokeMethod(fForm.get(), &QWidget::close, Qt::QueuedConnection);
        Load({first, "b.mp"});

        EXPECT_EQ(polls, 1);
        EXPECT_EQ(fForm->ModalResult(), TForm1::mrCancel);
        EXPECT_FALSE(fForm->isVisible());
        EXPECT_EQ(Lines(*fForm),
                  (QStringList{"Import of data from file " + QString::fromLatin1(first), Started}));
        EXPECT_EQ(fForm->MemStream(), nullptr);
        EXPECT_EQ(fForm->TempFile(), nullptr);
        EXPECT_EQ(::fcntl(storeFd, F_GETFD), -1);     // the store is gone
        EXPECT_EQ(test::OpenFilesIn(fDir.Path()), 0); // and the map is closed
        EXPECT_FALSE(fForm->LoadBtn->isEnabled());
        EXPECT_FALSE(fForm->SaveBtn->isEnabled());
        EXPECT_FALSE(fForm->AddMemo->isEnabled());
        EXPECT_FALSE(fForm->CityAreaComboBox->isEnabled());
        EXPECT_TRUE(fPlatform.Messages.isEmpty());
        EXPECT_TRUE(fPlatform.Errors.isEmpty());
    }
}

// Files from outside the open dialog (the command line, a drop) take the load command's
// ways: the same report, the same questions, and they become the dialog's selection.
TEST_F(LoadTest, FilesFromOutsideTheDialogLoadAsChosenOnes) {
    const auto files = [this](std::initializer_list<std::string> names) {
        QStringList list;
        for (const std::string& name : names)
            list << Q(Path(name));
        return list;
    };
    fForm->LoadFiles(files({"a.mp", "b.mp"}));
    const QStringList viaFiles = Lines(*fForm);
    const TBytes storeViaFiles = Store();
    EXPECT_EQ(fForm->OpenDialog1->Files, files({"a.mp", "b.mp"}));
    EXPECT_FALSE(fForm->CityAreaComboBox->isEnabled());

    fForm = std::make_unique<TForm1>(fPlatform);
    Load({"a.mp", "b.mp"});
    EXPECT_EQ(Lines(*fForm), viaFiles);
    EXPECT_EQ(Store(), storeViaFiles);

    // A compiled map after that: the same question as from the dialog; Save proposes it.
    fPlatform.QuestionAnswers.push_back(TMessageAnswer::Cancel);
    fForm->LoadFiles(files({"m1.lmp"}));
    EXPECT_EQ(fPlatform.Questions.size(), 1);
    EXPECT_EQ(Store(), storeViaFiles); // cancelled
    fForm->SaveBtnClick();
    EXPECT_EQ(fPlatform.SaveDialogNames.last(), Q(Path("m1.lmp")));
    // A compiled map among others: the same refusal.
    fForm->LoadFiles(files({"m1.lmp", "c.mp"}));
    EXPECT_EQ(fPlatform.Messages.size(), 1);
    fForm->LoadFiles({}); // nothing: nothing happens
    EXPECT_TRUE(fPlatform.Errors.isEmpty());
}

// quarn --codepage: the labels are read in the code page given, or in each map's own
// header's under "file", as the compiler reads them in that code page; the report keeps
// its lines (no note of the code page, which quarnc alone gives).
TEST_F(LoadTest, CodePageChosenOnTheCommandLine) {
    // "ај" in 1251, upper-cased into C0 A3; in 1252 "à¼" into C0 BC.
    Write("cyr.mp", "[IMG ID]\nCodePage=1251\n[END-IMG ID]\n[POI]\nType=0x3300\n"
                    "Label=1\xE0\xBC\nData0=(55.75,37.60)\n[END]\n");
    const auto compiledIn = [this](int codePage) {
        TMemoryStream buffer;
        TFileCompileState state;
        state.CodePage = TCodePage::FromNumber(codePage);
        EXPECT_TRUE(CompileMpFile(Path("cyr.mp"), 0, buffer, {}, {}, {}, state));
        return TBytes(buffer.Bytes().begin(), buffer.Bytes().end());
    };
    const struct {
        TCodePageChoice choice;
        int readAs;
    } cases[] = {{{1251, false}, 1251}, {{1252, false}, 1252}, {{std::nullopt, true}, 1251}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.readAs);
        fForm = std::make_unique<TForm1>(fPlatform);
        fForm->SetCodePage(c.choice);
        fForm->LoadFiles({Q(Path("cyr.mp"))});
        EXPECT_EQ(Store(), compiledIn(c.readAs));
        EXPECT_EQ(Lines(*fForm).filter(QStringLiteral("Code page")), QStringList());
    }
    EXPECT_NE(compiledIn(1251), compiledIn(1252));
}

// A drop of local files loads them; a drop of anything else, or during a load, is
// refused and changes nothing.
TEST_F(LoadTest, DroppedFilesLoadAndOtherDropsAreRefused) {
    const auto drop = [this](const QList<QUrl>& urls) {
        QMimeData data;
        data.setUrls(urls);
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton,
                              Qt::NoModifier);
        QApplication::sendEvent(fForm.get(), &enter);
        QDropEvent dropped(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(fForm.get(), &dropped);
        return enter.isAccepted();
    };
    const QUrl town = QUrl::fromLocalFile(Q(Path("c.mp")));

    EXPECT_FALSE(drop({QUrl(QStringLiteral("https://example.org/c.mp"))}));
    EXPECT_FALSE(drop({town, QUrl(QStringLiteral("https://example.org/c.mp"))}));
    EXPECT_TRUE(Lines(*fForm).isEmpty() || Lines(*fForm) == QStringList{Hint});
    EXPECT_TRUE(fForm->CityAreaComboBox->isEnabled());

    // A drop while a load runs: the window handles its events during the compilation.
    bool refused = false;
    fPlatform.OnProcessMessages = [&] {
        if (!refused)
            refused = !drop({QUrl::fromLocalFile(Q(Path("b.mp")))});
    };
    EXPECT_TRUE(drop({town}));
    EXPECT_TRUE(refused);
    fPlatform.OnProcessMessages = {};
    EXPECT_EQ(Lines(*fForm).first(), "Import of data from file c.mp");
    EXPECT_EQ(Lines(*fForm).filter(QStringLiteral("Import of data")).size(), 1);
    EXPECT_EQ(Store(), Compiled(Buildings(40, 55.90)));
    EXPECT_EQ(fForm->OpenDialog1->FileName, Q(Path("c.mp")));
    EXPECT_TRUE(fPlatform.Errors.isEmpty());
}

TEST_F(LoadTest, FullDiskWhileTheStoreGrows) {
    struct TCase {
        const char* Name;
        bool Preload; // m1.lmp substituted first
    };
    for (const TCase c : {TCase{"empty store", false}, TCase{"store with records", true}}) {
        SCOPED_TRACE(c.Name);
        fForm = std::make_unique<TForm1>(fPlatform);
        fPlatform.Errors.clear();
        if (c.Preload)
            Load({"m1.lmp"});
        const TBytes before = Store();
        const bool saveBefore = fForm->SaveBtn->isEnabled();
        {
            const TFileSizeLimit limit(before.size() + 100);
            Load({"a.mp", "c.mp"});
        }
        ASSERT_EQ(fPlatform.Errors.size(), 1);
        EXPECT_TRUE(fPlatform.Errors[0].contains("File too large"))
            << fPlatform.Errors[0].toStdString();
        EXPECT_EQ(Store(), before);
        EXPECT_EQ(fForm->SaveBtn->isEnabled(), saveBefore);
        EXPECT_TRUE(fForm->LoadBtn->isEnabled());
        EXPECT_TRUE(fForm->AddMemo->isEnabled());
        EXPECT_FALSE(Lines(*fForm).contains("Import of data from file c.mp")); // the run ended
        EXPECT_EQ(Lines(*fForm).last(), "Found out: town_areas 2, buildings 150, with numbering 3");

        Load({"c.mp"}); // with room again, the next load works
        EXPECT_EQ(Store(), test::MergedMaps({before, Compiled(Buildings(40, 55.90))}));
        EXPECT_TRUE(fForm->SaveBtn->isEnabled());
        EXPECT_EQ(fPlatform.Errors.size(), 1);
    }
}

TEST_F(LoadTest, CompiledFileThatCannotBeLoaded) {
    TBytes cut = Bytes("m1.lmp");
    cut.resize(cut.size() - 3);
    WriteBytes("cut.lmp", cut);
    WriteBytes("short.lmp", {1, 2, 3});
    struct TCase {
        const char* Name;
        bool Preload;
        std::optional<TMessageAnswer> Answer;
        const char* Cause; // a part of the error's message
    };
    const TCase cases[] = {
        {"short.lmp", false, std::nullopt, "not a well-formed compiled map"},
        {"cut.lmp", true, TMessageAnswer::Yes, "not a well-formed compiled map"},
        {"gone.lmp", true, TMessageAnswer::No, "No such file"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        fForm = std::make_unique<TForm1>(fPlatform);
        fPlatform.Errors.clear();
        if (c.Preload)
            Load({"m1.lmp"});
        const TBytes before = Store();
        QStringList report = Lines(*fForm);

        Load({c.Name}, c.Answer);
        ASSERT_EQ(fPlatform.Errors.size(), 1);
        const QString error = fPlatform.Errors[0];
        EXPECT_TRUE(error.contains(c.Cause)) << error.toStdString();
        // The loading line gives way to the error: in place of the hint when adding,
        // alone when substituting.
        if (c.Answer == TMessageAnswer::Yes)
            report.last() = error;
        else
            report = QStringList{error};
        EXPECT_EQ(Lines(*fForm), report);
        EXPECT_EQ(Store(), before);
        EXPECT_EQ(fForm->SaveBtn->isEnabled(), c.Preload);
        EXPECT_EQ(fForm->BuildingsFileLoaded(), c.Preload);
        EXPECT_TRUE(fForm->LoadBtn->isEnabled());
        EXPECT_TRUE(fForm->AddMemo->isEnabled());
        EXPECT_EQ(fForm->ProgressBar1->value(), 50);
    }
}

// The controls that each way through the command leaves (ProgressBar1 stands at 37
// before it, so that "as before" shows).
struct TWay {
    const char* Name;
    bool Preload; // m1.lmp substituted before
    std::vector<std::string> Chosen;
    std::optional<TMessageAnswer> Answer;
    bool CloseDuringCompilation;
    bool LoadBtn, SaveBtn, AddMemo, CityArea;
    int Progress;
};

void PrintTo(const TWay& way, std::ostream* out) {
    *out << way.Name;
}

class LoadWayTest : public LoadTest, public ::testing::WithParamInterface<TWay> {};

TEST_P(LoadWayTest, ControlsAfterwards) {
    const TWay& way = GetParam();
    Write("bad.lmp", "not a map");
    if (way.Preload)
        Load({"m1.lmp"});
    fForm->ProgressBar1->setValue(37);
    if (way.CloseDuringCompilation)
        fPlatform.OnProcessMessages = [this] { fForm->CancelBtn->click(); };
    QStringList files;
    for (const std::string& name : way.Chosen)
        files << Q(Path(name));
    if (files.isEmpty())
        fPlatform.OpenAnswers.push_back(std::nullopt);
    else
        fPlatform.OpenAnswers.push_back(files);
    if (way.Answer)
        fPlatform.QuestionAnswers.push_back(*way.Answer);
    fForm->LoadBtn->click();

    EXPECT_EQ(fForm->LoadBtn->isEnabled(), way.LoadBtn);
    EXPECT_EQ(fForm->SaveBtn->isEnabled(), way.SaveBtn);
    EXPECT_EQ(fForm->AddMemo->isEnabled(), way.AddMemo);
    EXPECT_EQ(fForm->CityAreaComboBox->isEnabled(), way.CityArea);
    EXPECT_EQ(fForm->ProgressBar1->value(), way.Progress);
    EXPECT_TRUE(fForm->CancelBtn->isEnabled());
}

INSTANTIATE_TEST_SUITE_P(
    Ways, LoadWayTest,
    ::testing::Values(
        // name, preload, chosen, answer, close | Load, Save, AddMemo, CityArea, progress
        TWay{"OpenDialogCancelled", false, {}, {}, false, true, false, true, true, 37},
        TWay{"MixedSelection", false, {"a.mp", "m1.lmp"}, {}, false, true, false, true, false, 0},
        TWay{"QuestionCancelled",
             true,
             {"m2.lmp"},
             TMessageAnswer::Cancel,
             false,
             true,
             true,
             true,
             false,
             0},
        TWay{"CompiledSubstituted", false, {"m2.lmp"}, {}, false, true, true, true, false, 100},
        TWay{"CompiledAdded",
             true,
             {"m2.lmp"},
             TMessageAnswer::Yes,
             false,
             true,
             true,
             true,
             false,
             100},
        TWay{"CompiledReplaced",
             true,
             {"m2.lmp"},
             TMessageAnswer::No,
             false,
             true,
             true,
             true,
             false,
             100},
        TWay{"CompiledFileRejected", false, {"bad.lmp"}, {}, false, true, false, true, false, 50},
        TWay{"RunWithRecords", false, {"b.mp", "c.mp"}, {}, false, true, true, true, false, 100},
        TWay{"RunWithoutRecords", false, {"c.mp", "b.mp"}, {}, false, true, true, true, false, 0},
        TWay{"RunWithoutAnyRecords", false, {"b.mp"}, {}, false, true, false, true, false, 0},
        TWay{"RunWithoutRecordsAfterALoad", true, {"b.mp"}, {}, false, true, true, true, false, 0},
        TWay{"NothingToCompile", false, {"notes.txt"}, {}, false, true, false, true, false, 0},
        TWay{"FileFailed", false, {"noend.mp"}, {}, false, true, false, true, false, 0},
        TWay{"FileFailedAfterALoad", true, {"noend.mp"}, {}, false, true, true, true, false, 0},
        TWay{"WindowClosed", true, {"c.mp"}, {}, true, false, false, false, false, 0}),
    [](const ::testing::TestParamInfo<TWay>& info) { return std::string(info.param.Name); });

TEST(CancelPoll, HandlesEventsAtMostOncePerInterval) {
    TScriptedPlatform platform;
    int modalResult = 0;
    TCancelPoll poll(platform, modalResult, 2);
    const auto polls = [&poll](int n) {
        bool answer = false;
        for (int i = 0; i < n; ++i)
            answer = poll();
        return answer;
    };
    const int& handled = platform.ProcessMessagesCalls;

    EXPECT_FALSE(polls(1000));
    EXPECT_EQ(handled, 1); // the first call, at once
    platform.Clock += 19ms;
    EXPECT_FALSE(polls(TCancelPoll::ClockEvery));
    EXPECT_EQ(handled, 1);
    platform.Clock += 1ms;
    EXPECT_FALSE(polls(TCancelPoll::ClockEvery));
    EXPECT_EQ(handled, 2);
    poll.Restart();
    EXPECT_FALSE(poll());
    EXPECT_EQ(handled, 3);

    // The events it handles may close the window; the answer says so at once, and from
    // then on.
    platform.Clock += 1s;
    platform.OnProcessMessages = [&] { modalResult = 2; };
    EXPECT_TRUE(polls(TCancelPoll::ClockEvery));
    EXPECT_EQ(handled, 4);
    EXPECT_TRUE(poll());
}

// Many calls at once do what as many calls one by one do: the same looks at the clock, the
// same event handling, the same answer, and the same count towards the next look.
TEST(CancelPoll, ManyCallsAtOnceAreTheCallsOneByOne) {
    TScriptedPlatform platformOne, platformMany;
    int modalOne = 0, modalMany = 0;
    TCancelPoll one(platformOne, modalOne, 2), many(platformMany, modalMany, 2);
    // The window closes at the fifth event handling.
    platformOne.OnProcessMessages = [&] {
        modalOne = platformOne.ProcessMessagesCalls == 5 ? 2 : 0;
    };
    platformMany.OnProcessMessages = [&] {
        modalMany = platformMany.ProcessMessagesCalls == 5 ? 2 : 0;
    };
    const int64_t runs[] = {1, 15, 1, 16, 40, 3, 100, 17, 2, 1000, 31, 5, 64, 7, 500};
    for (const int64_t calls : runs) {
        platformOne.Clock += 7ms;
        platformMany.Clock += 7ms;
        bool answer = false;
        for (int64_t i = 0; i < calls && !answer; ++i)
            answer = one();
        EXPECT_EQ(many(calls), answer) << calls;
        EXPECT_EQ(platformMany.ProcessMessagesCalls, platformOne.ProcessMessagesCalls) << calls;
        if (answer)
            break;
    }
    EXPECT_EQ(platformOne.ProcessMessagesCalls, 5);
}

} // namespace
} // namespace quarn
