#pragma once
// The choice of actions at the start of a scenario: the working copy's actions as a tree with
// the columns "Действие" and "Выполнить?"; a click in the second column on an executable action
// ticks or unticks it (its Enabled flag, for this run only). The window keeps its size between
// uses.

#include <modkit/fmIniForm.h>

#include <memory>

class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class TCustomImageList;
class TCustomQzActionNode;
class TQzExecActionsNode;

inline const QString MacroItemsChkCaption = QStringLiteral("Выберите действия");

class TfrmMacroItemsChk : public TfrmIniForm {
    Q_OBJECT
public:
    // The actions of `node`, which the dialog changes; the caption is the scenario's.
    explicit TfrmMacroItemsChk(TQzExecActionsNode& node, QWidget* parent = nullptr);
    ~TfrmMacroItemsChk() override;

    QTreeWidget* Tree() const noexcept { return m_tree; }
    QPushButton* OkButton() const noexcept { return m_ok; }
    QPushButton* CancelButton() const noexcept { return m_cancel; }
    // The action a row stands for.
    TCustomQzActionNode* ActionOf(const QTreeWidgetItem* row) const;
    // The picture index of a row: the kind's, or for a run-module action the document type's of
    // its linked document (after the registry's pictures); -1 when there is none.
    int ImageIndexOf(const TCustomQzActionNode& action) const;

    // A click on a row's column: the second column toggles an executable action.
    void ClickRow(QTreeWidgetItem* row, int column);

private:
    void AddRows(QTreeWidgetItem* parent, TCustomQzActionNode* first);
    void ShowChecked(QTreeWidgetItem* row) const;

    TQzExecActionsNode& m_node;
    QTreeWidget* m_tree;
    QPushButton* m_ok;
    QPushButton* m_cancel;
    std::unique_ptr<TCustomImageList> m_images;
    int m_kindImageCount = 0;
};
