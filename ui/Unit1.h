#pragma once
// The program's one window: its controls, its message texts, the compile buffer and the
// compiled store it owns, the memory indicators, and closing.
#include "compiler/InputCodePage.h"
#include "ui/ReportLines.h"

#include <QString>
#include <QStringList>
#include <QWidget>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>

class QComboBox;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace quarn {

class TBevel;
class TMemoryStream;
class TOpenDialog;
class TPlatform;
class TSaveDialog;
class TTemporaryFileStream;

/// The main window. Creating it builds the controls and runs FormCreate: the message
/// texts, the compile buffer, the compiled store (a temporary file holding EmptyBounds)
/// and the memory indicators. If the store cannot be made, the error goes to the
/// platform's error report and the window opens without it, with LoadBtn disabled.
/// Every close request sets ModalResult to mrCancel (2) first; closing frees the buffer,
/// then the store. Errors that escape a click handler go to the error report.
class TForm1 : public QWidget {
    Q_OBJECT

  public:
    /// The modal result that every close request sets; a running load stops on it.
    static constexpr int mrCancel = 2;

    explicit TForm1(TPlatform& platform, QWidget* parent = nullptr);
    ~TForm1() override;

    // The controls, owned by the window; each widget's object name is its field name.
    QLabel* Image4 = nullptr;
    QGroupBox* LoadingGroupBox = nullptr;
    QLabel* BuildingsLabel1 = nullptr;
    QLabel* URLLabel1 = nullptr;
    QLabel* BuildingsLabel2 = nullptr;
    QLabel* URLLabel2 = nullptr;
    QPushButton* LoadBtn = nullptr;
    QPushButton* SaveBtn = nullptr;
    QLabel* CityAreaLabel = nullptr;
    QLabel* MemorySizeLabel = nullptr;
    QLabel* MemoryAviableLabel = nullptr;
    QPlainTextEdit* AddMemo = nullptr;
    QComboBox* CityAreaComboBox = nullptr;
    QProgressBar* MemoryLoadProgressBar = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    TOpenDialog* OpenDialog1 = nullptr;
    TBevel* Bevel1 = nullptr;
    QPushButton* CancelBtn = nullptr;
    TSaveDialog* SaveDialog2 = nullptr;

    // The message texts of the report, set once by FormCreate.
    QString MoreFile;
    QString fstrImportFrom;
    QString fstrCompilationStart;
    QString fstrCompilationEnd;
    QString fstrCompilationTime;
    QString fstrFoundCount;
    QString fstrBuildingsCount;
    QString fstrLabelsCount;
    QString fstrNoBuildings;
    QString fstrCompiledLoaded;
    QString fstrNoMemory;
    QString fstrMemoryLoaded;
    QString fstrMemoryAvailable;
    QString fstrCompiledSize;

    int ModalResult() const { return fModalResult; }
    void SetModalResult(int result) { fModalResult = result; }

    /// The compile buffer and the compiled store; null once the window has closed, and
    /// the store also when it could not be made.
    TMemoryStream* MemStream() const { return fMemStream.get(); }
    TTemporaryFileStream* TempFile() const { return fTempFile.get(); }
    bool BuildingsFileLoaded() const { return fBuildingsFileLoaded; }

    /// The report area (AddMemo) as a list of lines.
    TReportLines& Report() { return fReport; }

    /// The city-area level for the compiler: the item index of CityAreaComboBox.
    int32_t CityAreaLevel() const;

    /// The code page that labels are read in (quarn --codepage): a number, the locale's
    /// default (the window's own), or each map's own header ("file"). The report keeps
    /// its lines whichever it is.
    void SetCodePage(const TCodePageChoice& choice) { fCodePage = choice; }

    /// Free memory on MemoryLoadProgressBar, the store's size in MiB on MemorySizeLabel,
    /// the available memory on MemoryAviableLabel.
    void UpdateMemoryIndicators();

    TPlatform& Platform() { return fPlatform; }

    /// Loads `files` as the load command loads what the open dialog chose: they become the
    /// dialog's selection (so Save proposes the first as ".lmp"), with the same rules,
    /// report and questions. For files named on the command line and files dropped on the
    /// window. Does nothing without files, or while a load runs.
    void LoadFiles(const QStringList& files);

  public slots:
    void LoadBtnClick();
    void SaveBtnClick();
    void CancelBtnClick();

  protected:
    void closeEvent(QCloseEvent* event) override;
    // Files dropped on the window are loaded as if chosen in the open dialog.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    void CreateControls();
    void FormCreate();
    void FormClose();
    /// Sets a label that is sized to its text.
    static void SetAutoSizeText(QLabel* label, const QString& text);
    /// Runs an event handler; an error that escapes it goes to the general error report.
    void RunHandler(const std::function<void()>& handler);

    // The ways through the load command (LoadCommand.cpp).
    void LoadCommand();
    void LoadChosenFiles();
    bool CanLoad() const;
    void LoadCompiledFile(const QString& path);
    void AddCompiledMap(const QString& path);
    void SubstituteCompiledMap(const QString& path);
    void CompiledFileFailed(const std::exception& error);
    void CompileSourceFiles(const QStringList& files);
    void CompileFailed(const QString& path, const QString& cause);
    bool StoreHoldsRecords() const;
    void OfferSaveOfRecords();

    TPlatform& fPlatform;
    TReportLines fReport{nullptr};
    int fModalResult = 0;
    TCodePageChoice fCodePage; // not given: the locale's default
    std::unique_ptr<TMemoryStream> fMemStream;
    std::unique_ptr<TTemporaryFileStream> fTempFile;
    bool fBuildingsFileLoaded = false;
};

} // namespace quarn
