#pragma once
// A parameter list as the rows of a tree view: one row per parameter, in list order, with the
// columns the owner chooses (the name, the display name, the binding kept in the group name).
// The model reads the list as it is (it does not own it); Refresh tells views that the list
// changed. Every row answers its parameter under NodeObjectRole.

#include <corelib/QzParams.h>

#include <QAbstractTableModel>
#include <vector>

// The object a node of a tree stands for (a TObject*, as a void*).
inline constexpr int NodeObjectRole = Qt::UserRole + 64;

// The object of a node; nullptr when it has none.
TObject* NodeObject(const QModelIndex& index);

enum class TQzParamColumn { pcName, pcDisplayName, pcBinding };

struct TQzParamColumnDef {
    QString caption;
    TQzParamColumn column;
};

class TQzParamsTreeModel : public QAbstractTableModel {
    Q_OBJECT
public:
    TQzParamsTreeModel(std::vector<TQzParamColumnDef> columns, QObject* parent = nullptr);

    TQzParams* Params() const noexcept { return m_params; }
    // The list shown (nullptr: none).
    void SetParams(TQzParams* params);
    void Refresh();
    TQzParam* ParamAt(int row) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    std::vector<TQzParamColumnDef> m_columns;
    TQzParams* m_params = nullptr;
};
