#pragma once
// The filter dialog "Фильтр": every pivot field with its values as a check-box tree; unchecked
// values are hidden from the pivot.

#include <coreui/Forms.h>

#include <functional>
#include <memory>

class QMenu;
class QTreeWidget;
class QTreeWidgetItem;
class TQzButtonsPanel;
class TQzDcube;
class TfrmDCubeFilterDlg;

// A dialog class: makes the dialog that Execute runs.
using TFilterDlgClass = std::function<std::unique_ptr<TfrmDCubeFilterDlg>(QWidget* parent)>;
template <class T> TFilterDlgClass QzFilterDialogClass() {
    return [](QWidget* parent) { return std::make_unique<T>(parent); };
}

class TfrmDCubeFilterDlg : public TForm {
    Q_OBJECT
public:
    explicit TfrmDCubeFilterDlg(QWidget* parent = nullptr);
    ~TfrmDCubeFilterDlg() override;

    // Shows the fields of the cube; true when closed with OK (the changes are then applied).
    static bool Execute(const TFilterDlgClass& dialogClass, TQzDcube& cube);

    // Fills the tree from the cube's fields.
    void Fill(TQzDcube& cube);
    // Writes the check marks to the values' visible flags; a field left without a checked value
    // keeps its first one. The cube shows the result.
    void ApplyChanges();

    // The popup commands by tag: 1 check all, 2 uncheck all, 3 expand all, 4 collapse all.
    void DoTreeCommand(int tag);

    QTreeWidget* VT = nullptr;
    QMenu* pmnTree = nullptr;
    TQzButtonsPanel* ButtonsPanel = nullptr;

private:
    TQzDcube* m_cube = nullptr;
};
