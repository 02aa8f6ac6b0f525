#pragma once
// Unit fraParamsEditUnit: the frame in which a designer defines the parameters of a catalog
// document. It lists its own copy of a parameter list in a tree (columns "Наименование", the
// name, and "Примечание", the display name) and adds, deletes, edits and reorders parameters:
//   "Добавить..."  a new parameter through the form "Свойства параметра" (frmParamPropsUnit.h),
//                  which becomes the last, focused row
//   "Удалить"      the focused parameter, after "Удалить параметр?" is answered Да
//   "Свойства..."  (also a double click) the focused parameter through that form
// A row dragged onto another row of the tree moves its parameter to that row's place.
// "Удалить" and "Свойства..." are enabled only while a row is focused. The frame does not check
// that names differ; the owner reads the list back after editing.

#include "ctrlkit/ParamsTreeModel.h"

#include <corelib/QzParams.h>

#include <QTreeView>
#include <QWidget>
#include <memory>

class TQzButtonsPanel;

class TfraParamsEdit : public QWidget {
    Q_OBJECT
public:
    // Buttons of btnsParams, in order.
    enum TButton { btnAdd, btnDelete, btnProps };

    explicit TfraParamsEdit(QWidget* owner = nullptr);
    ~TfraParamsEdit() override;

    // A frame filling `parent`, with a copy of `params`.
    static TfraParamsEdit* CreateParamsFrame(QWidget* parent, const TQzParams& params);

    TQzParams& Params() const noexcept { return *m_params; }
    // Copies the list, rebuilds the rows, focuses and selects the first one.
    void SetParams(const TQzParams& params);

    // Edits a new (nullptr) or an existing parameter in the form "Свойства параметра": true when
    // the form was confirmed (the parameter then holds what it shows; a new one is appended).
    bool AddParam(TQzParam* param);
    void UpdateParamsButtons();
    // Moves the parameter at `from` to the place of the one at `to`; that one keeps the focus.
    void MoveParam(int from, int to);

    // Handlers of the buttons.
    void AddClick();
    void DeleteClick();
    void PropsClick();

    QTreeView* VTParams() const { return m_tree; }
    TQzParamsTreeModel& Model() const noexcept { return *m_model; }
    TQzButtonsPanel* btnsParams() const { return m_buttons; }
    // The parameter of the focused row; nullptr when none.
    TQzParam* FocusedParam() const;
    void FocusRow(int row);

private:
    std::unique_ptr<TQzParams> m_params;
    TQzParamsTreeModel* m_model;
    QTreeView* m_tree;
    TQzButtonsPanel* m_buttons;
};
