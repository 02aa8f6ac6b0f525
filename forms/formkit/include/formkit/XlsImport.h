#pragma once
// Unit xlsimp: "Импорт записей из файла Excel". The rows of a defined name, an area or a whole
// sheet of a workbook (.xlsx, or .xls by sheet) are read into a grid; each field of the target
// (a column of the table node, in column order) takes a text typed by hand or a source column
// dropped from the grid; "ОК" or "Применить" appends one target row per source row (the selected
// ones, else all) to a dataset of the calling form. The rows go to the server with that form's
// next save, as changed rows through its provider.
//
// Run parameters (names ignoring case):
//   _ForceModuleCaption_  the caption alone
//   MDNode                GUID of the table node whose columns are the target's fields
//   _MDBrowserItems_      the calling form's items (required)
//   _Tag_                 index of the item whose dataset receives the rows (required)

#include <modkit/fmFormBase.h>
#include <variant/TObject.h>
#include <variant/Variant.h>

#include <QString>
#include <QTableWidget>
#include <memory>
#include <vector>

class QLineEdit;
class QToolButton;
class TClientDataSet;
class TDataSet;
class TDataSource;
class TMDTableNode;
class TQzButtonsPanel;
class TQzDBGrid;

inline const QString XlsImportClassName = QStringLiteral("TfrmXlsImport");
inline const QString RSXlsImportReadError = QStringLiteral("Ошибка чтения данных из файла");
inline const QString RSXlsImportNoTarget = QStringLiteral(
    "Импорт из Excel не открыт: параметры \"_MDBrowserItems_\" и \"_Tag_\" должны указывать набор "
    "данных вызвавшей формы.");
inline const QString RSXlsImportNoNode =
    QStringLiteral("Импорт из Excel не открыт: параметр \"MDNode\" должен указывать таблицу каталога (%1).");
// Nothing is appended when a chosen row leaves a field that needs a value empty.
inline const QString RSXlsImportMissingValue =
    QStringLiteral("Записи не импортированы: в строке %1 области \"%2\" не заполнено поле \"%3\".");

// The result rows: caption, field name and the text; a text that came by a drop from the grid
// names a source column (tag 1), a typed one is a literal (tag 0). Drops come only from `source`.
// The row of a pick-list column offers the list's descriptions; a chosen description writes its
// value.
class TXlsImportInspector : public QTableWidget {
    Q_OBJECT
public:
    explicit TXlsImportInspector(QWidget* parent = nullptr);
    void SetDragSource(QWidget* source) { m_source = source; }
    // `pickList`: lines "description=value" (a line without "=" is both).
    void AddFieldRow(const QString& caption, const QString& fieldName, const QString& pickList = QString());
    QString FieldName(int row) const;
    QString Text(int row) const;
    int Tag(int row) const;
    // The descriptions a pick-list row offers; empty for other rows.
    QStringList PickDescriptions(int row) const;
    // What a typed row writes: the value of a chosen description, else the text itself.
    QString TypedValue(int row) const;
    // A row of a field the target does not take (a read-only one): it keeps no text, typed or
    // dropped, and gives the field nothing.
    void SetRowReadOnly(int row);
    bool RowReadOnly(int row) const;
    // Typing sets tag 0; a drop sets the column name and tag 1.
    void SetTypedText(int row, const QString& text);
    void DropColumn(int row, const QString& columnName);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    QWidget* m_source = nullptr;
    bool m_dropping = false;
};

class TfrmXlsImport : public TfmConsoleFormBase {
    Q_OBJECT
public:
    explicit TfrmXlsImport(const std::shared_ptr<IConsoleModule>& module = nullptr);
    ~TfrmXlsImport() override;

    // Reads the run parameters (see top); EQzModuleError without the node or the target.
    void Setup(const TQzParams& runParams);

    // A file chosen: the box shows it and the rows read before are dropped.
    void SetFile(const QString& fileName);
    // "Открыть": the rows of the area named in edAreaName; false (the message shown) on an error.
    bool OpenArea();
    // "ОК" / "Применить": appends the rows; answers how many were posted.
    int Import();

    TDataSet* Target() const;
    TClientDataSet& cdsSrc() const noexcept { return *m_source; }
    TQzDBGrid* grFile() const noexcept { return m_grid; }
    TXlsImportInspector* insp() const noexcept { return m_inspector; }
    QLineEdit* edFile() const noexcept { return m_file; }
    QLineEdit* edAreaName() const noexcept { return m_area; }
    QToolButton* btMulti() const noexcept { return m_multi; }
    TQzButtonsPanel* ButtonsPanel() const noexcept { return m_buttons; }

protected:
    void DoShow() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ChooseFile();
    void SetMultiSelect(bool on);
    void SetDataControlsEnabled(bool enabled);
    void ButtonClick(int index);
    // EQzModuleError RSXlsImportMissingValue when a record leaves the field of a row empty that
    // the target needs and a new row does not fill by itself.
    void CheckRequired(const std::vector<int>& records);
    // The value an inspector row gives the current source record.
    Variant RowValue(int row) const;
    void ImportRow();

    std::unique_ptr<TClientDataSet> m_source;
    std::unique_ptr<TDataSource> m_sourceLink;
    QLineEdit* m_file;
    QLineEdit* m_area;
    TQzDBGrid* m_grid;
    TXlsImportInspector* m_inspector;
    QToolButton* m_multi;
    TQzButtonsPanel* m_buttons;
    TMDTableNode* m_node = nullptr;
    std::shared_ptr<TObjectGuard> m_items;
    std::shared_ptr<TObjectGuard> m_target;
    QString m_fileName;
    QPoint m_pressAt;
    QString m_dragField;
    bool m_setUp = false;
};
