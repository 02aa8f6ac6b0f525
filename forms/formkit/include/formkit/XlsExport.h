#pragma once
// Unit xlsexp: "Экспорт данных в Excel". The rows of a provider node each name a cell of a
// workbook and the text written into it; the workbook chosen is copied with those cells filled
// into the user's documents folder (under its own file name) and, when the user says so,
// shown with the desktop's spreadsheet program. The workbook itself is never changed.
//
// Run parameters (names ignoring case):
//   _ForceModuleCaption_  the caption alone
//   MDNode                GUID of the provider node (table or view) whose rows are written
//                         (required: without it the form is not made)
//   BookFile              the workbook, a plain file name in the Reports folder; opened at once
//                         when it is there
//   SheetIdx              sheet number from 1 (default 1)
//   CellField             field whose text is the cell address (or defined name) of each row
//   DataField             field whose text is written into that cell, as the spreadsheet takes a
//                         typed entry (a number stays a number)
//   any other             the value of the provider's parameter of the same name
//
// A workbook that cannot be read, a sheet that is not there, or a cell address that names
// nothing stops the export with a message; nothing is written then.

#include <modkit/fmFormBase.h>

#include <QString>
#include <memory>

class QComboBox;
class QLineEdit;
class QProgressBar;
class TMDSimpleProviderNode;
class TQzADOClientDataSet;
class TQzButtonsPanel;
class TQzConnectionBroker;

inline const QString XLSExportClassName = QStringLiteral("TfrmXLSExport");
inline const QString RSXlsExportDone = QStringLiteral("Экспорт завершен. Запустить Excel?");
inline const QString RSXlsExportNoNode = QStringLiteral(
    "Экспорт в Excel не открыт: параметр \"MDNode\" должен указывать таблицу или запрос каталога (%1).");
inline const QString RSXlsBookNotOpened = QStringLiteral("Не удалось открыть книгу Excel \"%1\".\n%2");
inline const QString RSXlsBookOutsideReports =
    QStringLiteral("Книга Excel \"%1\" должна находиться в папке отчетов.");
inline const QString RSXlsNoProgram =
    QStringLiteral("Книга записана в файл \"%1\", но программа для нее не запустилась.");
inline const QString RSXlsExportFailed = QStringLiteral("Экспорт в Excel не выполнен.\n%1");

class TfrmXLSExport : public TfmConsoleFormBase {
    Q_OBJECT
public:
    explicit TfrmXLSExport(const std::shared_ptr<IConsoleModule>& module = nullptr);
    ~TfrmXLSExport() override;

    // Reads the run parameters (see top); EQzModuleError RSXlsExportNoNode without a provider node.
    void Setup(const TQzParams& runParams);

    // Opens a workbook of the Reports folder by its plain name (or a path inside that folder) and
    // fills the sheet chooser; false with a message when it cannot be opened.
    bool OpenBook(const QString& name);
    // The sheet number chosen (1 when the text is not a number above 0).
    void SetSheet(int number);
    int Sheet() const noexcept { return m_sheet; }
    const QString& BookFile() const noexcept { return m_bookFile; }
    // "Продолжить" enabled: a workbook open, a sheet number above 0, both field names set.
    bool CanExport() const;
    // "Продолжить": writes the rows into a copy of the workbook; the copy's path, or empty when
    // the export failed (reported). Asks whether to show the result.
    QString Export();
    // Where the filled copy goes: the workbook's name in the application-data folder.
    QString OutputFile() const;

    QLineEdit* edXLSFile() const noexcept { return m_file; }
    QComboBox* edSheet() const noexcept { return m_sheets; }
    QProgressBar* pBar() const noexcept { return m_progress; }
    TQzButtonsPanel* ButtonsPanel() const noexcept { return m_buttons; }
    TQzADOClientDataSet& cdsData() const noexcept { return *m_data; }

protected:
    void DoShow() override;

private:
    void UpdateButtons();
    void ChooseBook();
    void ButtonClick(int index);

    std::unique_ptr<TQzConnectionBroker> m_broker;
    std::unique_ptr<TQzADOClientDataSet> m_data;
    QLineEdit* m_file;
    QComboBox* m_sheets;
    QProgressBar* m_progress;
    TQzButtonsPanel* m_buttons;
    TMDSimpleProviderNode* m_node = nullptr;
    QString m_bookFile; // full path of the workbook opened
    int m_sheetCount = 0;
    int m_sheet = 1;
    QString m_cellField;
    QString m_dataField;
    bool m_setUp = false;
};
