#pragma once
// The field-link editor "Отношения" of the view wizard: the pairs of a detail field and a master
// field between two datasets of a view, kept as the detail's IndexFieldNames and MasterFields
// (names joined by ";"). It is the data-source add-in's pair editor with the wizard's captions
// ("Подчиненный:", "Главный:", "Отношения:", "Добавить", "Сброс"); on OK an open detail is closed
// while the pairs are set and opened again afterwards, also when setting them failed.

#include <viewrun/CDSFieldsLinkForm.h>

class TDataSet;

class TfrmFldLinkEd : public TfrCDSFieldsLinkForm {
public:
    TfrmFldLinkEd(TDataSet* master, TDataSet* detail, QWidget* parent = nullptr);

    // False at once when either dataset is missing; otherwise edits the relation and, on OK,
    // stores it into `detail` and answers true.
    static bool Execute(TDataSet* master, TDataSet* detail, QWidget* parent = nullptr);

protected:
    void done(int result) override;

private:
    TDataSet* m_detailSet;
};
