#pragma once
// The business modules offered to console clients: section "CT_CONSOLE" of any settings object,
// one line per module, alias = file name. The records live in a client dataset that the host's
// form event handler drives (append, delete ...); every insert, edit and delete is a change.

#include "catalogui/FrameBaseForm.h"

#include <dataset/HookBinding.h>

#include <memory>

class QTableView;
class QToolButton;
class TClientDataSet;
class TDataSetGridModel;

class TfmBusiness : public TFrameBaseForm {
    Q_OBJECT
public:
    TfmBusiness(QWidget* parent, TCustomQzIniFile* settings);
    ~TfmBusiness() override;

    void Initialize(TCustomQzIniFile* settings) override;
    // Rewrites "CT_CONSOLE" from the records; a record without an alias is left out.
    void Update(TCustomQzIniFile* settings, QStringList* list) override;
    // Every action goes on to the form event handler, which works on the master dataset.
    void DoActionExecute(QObject* handler, int action, TQzParams* params, bool& permission) override;
    TDataSet* GetMasterDataSet() override;

    QTableView* Grid() const { return m_grid; }
    // Chooses the current record's file (the button of the file column).
    void ChooseFile();

private:
    std::unique_ptr<TClientDataSet> m_data;
    // The list's edits reported as changes; off while the list is filled.
    THookBinding<TClientDataSet> m_dataHooks;
    TDataSetGridModel* m_model;
    QTableView* m_grid;
    QToolButton* m_fileButton;
};
