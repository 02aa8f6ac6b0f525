#pragma once
// Unit DocExport: "Экспорт в MS Word". A Word template of the Reports folder is filled with the
// rows of a dataset of the calling form (one table row per record, in the order of the export)
// and with the values of parameters (marks "###<name>&"), written into the user's documents
// folder and shown with the desktop's word processor.
//
// Run parameters (names ignoring case):
//   _ForceModuleCaption_  caption: the value, " - " and the module's caption
//   _MDBrowserItems_      the calling form's items (required); not shown with the parameters
//   _TableItem_           index of the caller's item whose rows fill the table (default 0)
//   _DocTable_            number of the template's table to fill; 0 fills no table
//   _TempFile_            the template, a plain file name in the Reports folder
//   _TagFile_             the proposed result, a plain file name in the user's documents folder
//   any other             shown for editing; its mark is replaced by its value everywhere
//
// Which records go in which order is DocExportRecordOrder's (office/DocxTemplateFill.h): every
// record; from the selected one back to the first; or the selected rows bottom-up in the order
// they were selected. A template that cannot be opened, and a result that cannot be written,
// are reported; nothing is written then.

#include <modkit/fmFormBase.h>
#include <variant/TObject.h>

#include <QString>
#include <memory>

class QLineEdit;
class TMDBrowserItems;
class TQzButtonsPanel;
class TQzParamsInspector;

inline const QString DocExportClassName = QStringLiteral("TfrmDocExport");
inline const QString RSDocExportNoSource = QStringLiteral("Нет доступа к источнику данных");
inline const QString RSDocTemplateNotOpened =
    QStringLiteral("Не удалось открыть шаблон документа \"%1\".\n%2");
inline const QString RSDocTemplateOutsideReports =
    QStringLiteral("Шаблон документа \"%1\" должен находиться в папке отчетов.");
// Shown with "Открыть папку" for the folder the documents go to.
inline const QString RSDocOutputOutsideDocuments =
    QStringLiteral("Документ можно записать только в папку документов: укажите имя файла без папки.");
inline const QString RSDocNoProgram =
    QStringLiteral("Документ записан в файл \"%1\", но программа для него не запустилась.");
inline const QString RSDocExportFailed = QStringLiteral("Экспорт в MS Word не выполнен.\n%1");

class TfrmDocExport : public TfmConsoleFormBase {
    Q_OBJECT
public:
    explicit TfrmDocExport(const std::shared_ptr<IConsoleModule>& module = nullptr);
    ~TfrmDocExport() override;

    // Reads the run parameters (see top). Without the caller's items the message
    // RSDocExportNoSource is shown and "OK" stays disabled.
    void Setup(const TQzParams& runParams);

    // "OK": fills, writes and shows the document; its path, or empty when nothing was written
    // (the reason shown).
    QString Export();
    // The result's path: the output box's plain name in the user's documents folder; empty for
    // any other name.
    QString OutputFile() const;

    TMDBrowserItems* Items() const;
    int TableItem() const noexcept { return m_tableItem; }
    int DocTable() const noexcept { return m_docTable; }
    const QString& TemplateName() const noexcept { return m_template; }
    TQzParamsInspector* EnterParams() const noexcept { return m_params; }
    QLineEdit* edFileName() const noexcept { return m_fileName; }
    TQzButtonsPanel* ButtonsPanel() const noexcept { return m_buttons; }

protected:
    void DoShow() override;

private:
    void ChooseFile();
    void ButtonClick(int index);

    TQzParamsInspector* m_params;
    QLineEdit* m_fileName;
    TQzButtonsPanel* m_buttons;
    std::shared_ptr<TObjectGuard> m_items;
    int m_tableItem = 0;
    int m_docTable = 0;
    QString m_template;
    bool m_setUp = false;
};
