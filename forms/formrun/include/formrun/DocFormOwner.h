#pragma once
// What a window that shows a record form (the browser, the tree browser of the extensions)
// answers to the record form view and to its dataset model.

#include <variant/Variant.h>

#include <QString>

class TDataSet;
class TMDColumnItem;
class TObject;

class IDocFormOwner {
public:
    virtual ~IDocFormOwner() = default;

    // Opens the dictionary of the editor's field (`index`: the button).
    virtual void DoDictLookup(TObject* sender, int index) = 0;
    // Runs the custom editor or details link of the editor's field.
    virtual void DoCustomEditor(TObject* sender, int index) = 0;
    // The picture class (by name) for a graphic field's value.
    virtual void GetGraphicClassByValue(const Variant& value, QString& graphicClass) = 0;
    virtual void SetAdditionalCaption(const QString& caption) = 0;
    // Registers the column's lookup or custom editor.
    virtual void AddColumnEditorItem(TDataSet* dataSet, TMDColumnItem* column) = 0;
    virtual bool CanSetAdditionalCaption() = 0;
    // The dataset the user works in.
    virtual TDataSet* GetCurrentDataSet() = 0;
    // Whether the column is shown.
    virtual bool CheckVisCond(TMDColumnItem* column) = 0;
    // The label text of the column (its caption unless the owner says otherwise).
    virtual QString GetColCaption(TMDColumnItem* column);
    // Comma list of the page names to show; empty: all.
    virtual QString GetVisPages() { return QString(); }
};
