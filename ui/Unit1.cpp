/*
 * Builds the compiler's main window by hand, prepares the store for compiled data and ties the
 * store's life to the window. The constructor creates the controls and then runs FormCreate, which
 * copies the texts, opens the temporary store and fills the memory indicators. Button clicks go
 * through RunHandler, which turns exceptions into an error box. Closing, by button, Escape or
 * window frame, ends in closeEvent, which marks the window cancelled and releases the store; from
 * then on fTempFile is null.
 */
#include "Unit1.h"

#include "Bevel.h"
#include "FileDialogs.h"
#include "MemoryIndicators.h"
#include "Platform.h"
#include "WindowFont.h"

#include "compiler/InputKind.h"
#include "compiler/core/Report.h"
#include "store/CompiledStore.h"
#include "store/MemoryStream.h"
#include "store/TemporaryFileStream.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>

namespace quarn {

namespace {

QString Text(std::string_view text) {
    // The length is passed on because the view need not end with a null character.
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// The open dialog's filters. Those that name OpenStreetMap files take their suffixes from
// the table that decides what a file is (InputKindOf), so the dialog offers every file
// the load command takes.
QList<TFileFilter> OpenDialogFilters() {
    const QString osmPatterns = Text(DialogPatternsOf(TInputKind::OsmData));
    // The first entry covers all the file kinds together and is the one selected at the start
    // through FilterIndex 0, so its place in the list matters.
    return {
        {QStringLiteral("Map files (*.mp)(*.lmp)") + Text(DialogTitleOf(TInputKind::OsmData, true)),
         QStringLiteral("*.mp;*.lmp;") + osmPatterns},
        {QStringLiteral("Polish format files (*.mp)"), QStringLiteral("*.mp")},
        {QStringLiteral("Compiled map files (*.lmp)"), QStringLiteral("*.lmp")},
        {QStringLiteral("OpenStreetMap files ") + Text(DialogTitleOf(TInputKind::OsmData)),
         osmPatterns},
    };
}

template <class TControl> TControl* Make(QWidget* parent, const char* name) {
    // The parent deletes the control, so the window's plain pointers own nothing.
    auto* control = new TControl(parent);
    control->setObjectName(QString::fromLatin1(name));
    return control;
}

// A label sized to its text, placed at its top-left corner.
QLabel* AutoSizeLabel(QWidget* parent, const char* name, int left, int top) {
    QLabel* label = Make<QLabel>(parent, name);
    label->move(left, top);
    return label;
}

// A label of fixed size whose text wraps at its width.
QLabel* WrappedLabel(QWidget* parent, const char* name, QRect place, const char* text) {
    QLabel* label = Make<QLabel>(parent, name);
    label->setGeometry(place);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setText(QString::fromUtf8(text));
    return label;
}

// Looks like a link, but only shows the address.
QLabel* AddressLabel(QWidget* parent, const char* name, int left, int top, const char* address) {
    QLabel* label = AutoSizeLabel(parent, name, left, top);
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, QColor(0, 0, 255));
    label->setPalette(palette);
    QFont font = label->font();
    font.setUnderline(true);
    label->setFont(font);
    label->setCursor(Qt::PointingHandCursor);
    label->setText(QString::fromUtf8(address));
    // Font and text both decide the size, so this comes after them.
    label->adjustSize();
    return label;
}

QPushButton* Button(QWidget* parent, const char* name, QRect place, const char* caption) {
    QPushButton* button = Make<QPushButton>(parent, name);
    button->setGeometry(place);
    button->setText(QString::fromUtf8(caption));
    return button;
}

QProgressBar* ProgressBar(QWidget* parent, const char* name, QRect place) {
    QProgressBar* bar = Make<QProgressBar>(parent, name);
    bar->setGeometry(place);
    bar->setRange(0, 100);
    bar->setTextVisible(false);
    return bar;
}

} // namespace

TForm1::TForm1(TPlatform& platform, QWidget* parent) : QWidget(parent), fPlatform(platform) {
    // This must run before FormCreate, which sets texts on the labels and may disable LoadBtn.
    CreateControls();
    FormCreate();
}

TForm1::~TForm1() {
    // Covers a window destroyed without being closed; after closeEvent there is nothing left to
    // release.
    FormClose();
}

// The controls, their places (at 96 dots per inch) and settings. Places inside
// LoadingGroupBox are relative to it.
void TForm1::CreateControls() {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Quarn Compiler  for Win64"));
    setFont(WindowFont(11));
    // The controls below stand at absolute places, with no layout to move them, so the window has
    // one fixed size.
    setFixedSize(695, 510);
    // Files dropped on the window are loaded (dropEvent).
    setAcceptDrops(true);

    // First, so that everything standing on it is drawn over it.
    Bevel1 = Make<TBevel>(this, "Bevel1");
    Bevel1->setGeometry(0, 454, 695, 56);

    Image4 = Make<QLabel>(this, "Image4");
    Image4->setGeometry(12, 22, 165, 155);
    Image4->setScaledContents(true);
    Image4->setPixmap(QPixmap(QStringLiteral(":/quarn/Image4.png")));

    CityAreaLabel = AutoSizeLabel(this, "CityAreaLabel", 32, 203);
    MemorySizeLabel = AutoSizeLabel(this, "MemorySizeLabel", 32, 283);
    MemoryAviableLabel = AutoSizeLabel(this, "MemoryAviableLabel", 32, 308);

    LoadingGroupBox = Make<QGroupBox>(this, "LoadingGroupBox");
    LoadingGroupBox->setGeometry(200, 16, 481, 161);
    BuildingsLabel1 = WrappedLabel(
        LoadingGroupBox, "BuildingsLabel1", {24, 23, 433, 51},
        "You can use the maps in polish format (***.mp) to add the outlines of the buildings. "
        "The input map may include any kind of objects. The software automatically determines "
        "the buildings data and puts them into new map. ");
    BuildingsLabel2 = WrappedLabel(
        LoadingGroupBox, "BuildingsLabel2", {24, 80, 433, 26},
        "The best way is to use OpenStreetMap maps, which were converted in MP format.");
    URLLabel2 =
        AddressLabel(LoadingGroupBox, "URLLabel2", 24, 114, "https://download.geofabrik.de/");
    URLLabel1 =
        AddressLabel(LoadingGroupBox, "URLLabel1", 24, 130, "https://www.openstreetmap.org/");
    LoadBtn = Button(LoadingGroupBox, "LoadBtn", {208, 112, 113, 33}, "Load MP file");
    SaveBtn = Button(LoadingGroupBox, "SaveBtn", {344, 112, 113, 33}, "Save as...");
    SaveBtn->setEnabled(false);

    AddMemo = Make<QPlainTextEdit>(this, "AddMemo");
    AddMemo->setGeometry(200, 192, 481, 241);
    AddMemo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    AddMemo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // With no scroll bars, new lines come into view because TReportLines moves to the end after
    // adding them.
    AddMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    AddMemo->setTabChangesFocus(true);
    // A report that can grow by thousands of lines keeps no undo history of them.
    AddMemo->setUndoRedoEnabled(false);
    // The list needs the area it writes to, so it is bound here and no report line may be added
    // earlier.
    fReport = TReportLines(AddMemo);

    CityAreaComboBox = Make<QComboBox>(this, "CityAreaComboBox");
    // The position of each item is the level CityAreaLevel returns, so reordering the items
    // changes what a choice means.
    CityAreaComboBox->addItems({QStringLiteral("  > 200 000"), QStringLiteral("  > 50 000"),
                                QStringLiteral("  > 10 000")});
    CityAreaComboBox->setCurrentIndex(0);
    CityAreaComboBox->setGeometry(32, 240, 145, CityAreaComboBox->sizeHint().height());

    MemoryLoadProgressBar = ProgressBar(this, "MemoryLoadProgressBar", {32, 336, 145, 15});
    ProgressBar1 = ProgressBar(this, "ProgressBar1", {12, 477, 317, 15});
    ProgressBar1->setValue(0);

    CancelBtn = Button(this, "CancelBtn", {552, 465, 105, 41}, "Close");
    CancelBtn->setFont(WindowFont(16));

    OpenDialog1 = new TOpenDialog(this);
    OpenDialog1->setObjectName(QStringLiteral("OpenDialog1"));
    OpenDialog1->Filter = OpenDialogFilters();
    OpenDialog1->FilterIndex = 0;
    // The flag makes ExecuteOpenDialog accept several files at once; Files then holds all of them
    // and FileName the first.
    OpenDialog1->AllowMultiSelect = true;

    SaveDialog2 = new TSaveDialog(this);
    SaveDialog2->setObjectName(QStringLiteral("SaveDialog2"));
    SaveDialog2->Filter = {{QStringLiteral("Compiled Map files (*.lmp)"), QStringLiteral("*.lmp")}};

    setTabOrder(LoadBtn, SaveBtn);
    setTabOrder(SaveBtn, AddMemo);
    setTabOrder(AddMemo, CityAreaComboBox);
    setTabOrder(CityAreaComboBox, CancelBtn);
    LoadBtn->setFocus();

    // Qt does not support exceptions that leave a slot, so the click handlers run inside
    // RunHandler.
    connect(LoadBtn, &QPushButton::clicked, this,
            [this] { RunHandler([this] { LoadBtnClick(); }); });
    connect(SaveBtn, &QPushButton::clicked, this,
            [this] { RunHandler([this] { SaveBtnClick(); }); });
    // The cancel button: its modal result is set before its handler runs.
    connect(CancelBtn, &QPushButton::clicked, this, [this] {
        fModalResult = mrCancel;
        RunHandler([this] { CancelBtnClick(); });
    });
    // Escape anywhere in the window clicks the cancel button.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WindowShortcut);
    // Going through click() gives Escape the same steps as the button, the modal result included.
    connect(escape, &QShortcut::activated, CancelBtn, &QPushButton::click);
}

void TForm1::FormCreate() {
    MoreFile = Text(MoreFileText);
    fstrImportFrom = Text(ImportFromText);
    fstrCompilationStart = Text(CompilationStartText);
    fstrCompilationEnd = Text(CompilationEndText);
    fstrCompilationTime = Text(CompilationTimeText);
    fstrFoundCount = Text(FoundCountText);
    fstrBuildingsCount = Text(BuildingsCountText);
    fstrLabelsCount = Text(LabelsCountText);
    fstrNoBuildings = Text(NoBuildingsText);
    fstrCompiledLoaded = Text(CompiledLoadedText);
    fstrNoMemory = Text(NoMemoryText);
    fstrMemoryLoaded = Text(MemoryLoadedText);
    fstrMemoryAvailable = Text(MemoryAvailableText);
    fstrCompiledSize = Text(CompiledSizeText);

    SetAutoSizeText(CityAreaLabel, QStringLiteral("City Area (inhabitants)\nfor Scale 25m"));

    fMemStream = std::make_unique<TMemoryStream>();
    // Creating the file and preparing it as a store share one try, so a failure in either leaves
    // fTempFile null.
    try {
        fTempFile = std::make_unique<TTemporaryFileStream>();
        InitCompiledStore(*fTempFile);
    } catch (const std::exception& error) {
        // Nothing can be loaded without the store, and a store without its header must
        // not be loaded into; the window still opens and closes.
        fTempFile.reset();
        LoadBtn->setEnabled(false);
        fPlatform.ShowError(this, QString::fromUtf8(error.what()));
        // The memory labels get no text on this path. UpdateMemoryIndicators can still be called
        // later, as it counts a null store as size 0.
        return;
    }

    // The bar shows the free share despite its name: at 62 percent in use it stands at 38.
    MemoryLoadProgressBar->setValue(FreeMemoryPercent(fPlatform));
    SetAutoSizeText(MemorySizeLabel, fstrMemoryLoaded + QStringLiteral("0 Mb"));
    SetAutoSizeText(MemoryAviableLabel, fstrMemoryAvailable + AvailableMemoryText(fPlatform));
}

// 0 stands for "> 200 000", 1 for "> 50 000" and 2 for "> 10 000"; with no item selected Qt gives
// -1.
int32_t TForm1::CityAreaLevel() const {
    return CityAreaComboBox->currentIndex();
}

void TForm1::UpdateMemoryIndicators() {
    MemoryLoadProgressBar->setValue(FreeMemoryPercent(fPlatform));
    // Works with or without a store: fTempFile is null after a failed start and after FormClose.
    const uint64_t storeSize = fTempFile ? fTempFile->Size() : 0;
    // Integer division drops the part below a whole unit: 5767168 bytes show as 5, and 1048575 as
    // 0.
    SetAutoSizeText(MemorySizeLabel, fstrMemoryLoaded + QString::number(storeSize / 1048576) +
                                         QStringLiteral(" Mb"));
    SetAutoSizeText(MemoryAviableLabel, fstrMemoryAvailable + AvailableMemoryText(fPlatform));
}

void TForm1::CancelBtnClick() {
    // close() leads to closeEvent, so the button and the window frame release the store the same
    // way.
    close();
}

void TForm1::closeEvent(QCloseEvent* event) {
    // A load that is running watches for this mark and stops.
    fModalResult = mrCancel;
    // The window object may outlive its closing, so code that runs later must expect both streams
    // to be null.
    FormClose();
    event->accept();
}

void TForm1::FormClose() {
    // Resetting a null pointer does nothing, so closeEvent and the destructor may both come here.
    fMemStream.reset();
    fTempFile.reset(); // closing the descriptor frees the temporary file
}

void TForm1::SetAutoSizeText(QLabel* label, const QString& text) {
    label->setText(text);
    // No layout resizes these labels, so without this a longer text would be cut off at the old
    // size.
    label->adjustSize();
}

void TForm1::RunHandler(const std::function<void()>& handler) {
    // The handler runs to its end before this returns. An exception stops it at the throw, and
    // what it had changed by then stays; only types derived from std::exception are caught here.
    try {
        handler();
    } catch (const std::exception& error) {
        fPlatform.ShowError(this, QString::fromUtf8(error.what()));
    }
}

} // namespace quarn
