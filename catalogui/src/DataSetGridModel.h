#pragma once
// A table model over a dataset for the grids of settings pages and dialogs: one row per record,
// one column per named field. Reads never move the cursor; an edited cell goes to the record
// through Edit and Post (a value the dataset refuses is cancelled and shown as an error); the
// view's current row follows the cursor and moves it. Boolean fields are check boxes; read-only
// fields cannot be edited.

#include <dataset/DataSource.h>

#include <QAbstractTableModel>
#include <QPointer>
#include <QStringList>

class QTableView;

class TDataSetGridModel : public QAbstractTableModel, private TDataLink {
public:
    TDataSetGridModel(TDataSet* dataSet, QStringList fields, QStringList captions, QObject* parent);
    ~TDataSetGridModel() override;

    // Keeps the view's current row and the dataset's cursor together.
    void Attach(QTableView* view);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

private:
    void DataSetChanged() override;
    void DataSetScrolled(int distance) override;
    void RecordChanged(TField* field) override;
    void ActiveChanged() override { DataSetChanged(); }
    void FollowCursor();
    static bool IsCheckField(const TField* field);

    TDataSource m_source;
    QStringList m_fields;
    QStringList m_captions;
    QPointer<QTableView> m_view;
    bool m_moving = false;
};
