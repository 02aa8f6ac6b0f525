#pragma once
// The pick list of a column (editor ectPickList) as rows of image, value and description, and the
// form "Значения" that edits them.
//
// Stored form, both strings of the column:
//   PickList      one line per row, "description=value"; a stored line is split at its FIRST "="
//                 (a description never holds "=", a value may), a line without "=" is a row with
//                 an empty description and the whole line as its value
//   ImageIndexes  comma text of one image index per row, "-1" for no image; empty when every row
//                 has none. Entries that are blank read as "-1"; the list is cut or padded with
//                 "-1" to the number of rows.

#include <ctrlkit/QzSchemeForm.h>

#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

class QTableWidget;
class TMDColumnItem;
class TQzButtonsPanel;

class TPickListRows {
public:
    void SetValues(const QString& text);
    QString GetValues() const;
    void SetImageIndexes(const QString& text);
    QString GetImageIndexes() const;
    bool GetIsEmptyImageIndexes() const;
    // The image indexes as long as the values: surplus entries go, missing ones are "-1".
    void Prepare();

    int Count() const { return int(m_values.size()); }
    const QString& Value(int row) const { return m_values.at(row); }
    const QString& Description(int row) const { return m_descriptions.at(row); }
    int ImageIndex(int row) const;
    // A new row at `row` (at the end for -1 or past the end) with no image; answers its index.
    int Insert(int row);
    void Set(int row, int imageIndex, const QString& value, const QString& description);
    void Delete(int row);

private:
    QStringList m_values;
    QStringList m_descriptions;
    QStringList m_imageIndexes;
};

class TfrmEditPickListValues : public TQzSchemeForm {
    Q_OBJECT
public:
    // True when confirmed; then both strings hold the edited list, else they are untouched.
    static bool Execute(const QString& caption, const QList<QImage>& images, QString& imageIndexes,
                        QString& values);
    // The same over a column's "PickList" and "ImageIndexes".
    static bool Execute(const QString& caption, const QList<QImage>& images, TMDColumnItem& column);

    explicit TfrmEditPickListValues(QWidget* parent = nullptr);

    TPickListRows& Rows() { return m_rows; }
    void SetImages(const QList<QImage>& images) { m_images = images; }
    // The grid from the rows, with one image choice per picture after "нет".
    void Prepare();
    // The grid's cells into the rows.
    void PostEdits();
    void AppendRow();
    void DeleteCurrentRow();
    void UpdateButtons();
    QTableWidget* dgrValues() const { return m_grid; }
    // The row whose description holds "=", -1 when none.
    int RowWithEqualsInDescription() const;

    void done(int result) override;

private:
    void AddGridRow(int row);

    TPickListRows m_rows;
    QList<QImage> m_images;
    QTableWidget* m_grid;
    TQzButtonsPanel* m_buttons;
};
