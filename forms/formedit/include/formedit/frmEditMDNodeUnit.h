#pragma once
// The node edit dialog of the forms-and-queries nodes: "<caption> - Свойства" ("Новая форма",
// "Новый запрос", "Новая процедура" for the caption while one is added), a frame around the
// node editor of the node's kind (frmMDBaseEdUnit.h), with the buttons "OK", "Отмена",
// "Применить" and "Справка", the switch "Сделать модуль невидимым в Содержании" and the icon
// picker "Иконка для модуля".
//
// Editing works on a working copy, a fresh node of the same class: the catalog node takes its
// values only on OK or "Применить" (not while adding: the node is made only on OK). Cancel
// changes nothing that was not applied. Both need a connection to the application server.
//
// The icon picker offers -1 and 0 (the kind's own picture) and 1..N (the catalog's pictures
// 0..N-1); a text that is no number stores -1.

#include <modkit/fmIniForm.h>

#include <memory>

class QComboBox;
class QToolButton;
class TClassInfo;
class TCustomMDDocumentNode;
class TCustomQzContents;
class TCustomQzNode;
class TQzButtonsPanel;
class TQzImageListEx;
class TfrmMDBaseEd;

inline const QString RSNoAppServerConnection =
    QStringLiteral("Данная операция требует подключения к Серверу приложений");

class TfrmEditMDNode : public TfrmIniForm {
    Q_OBJECT
public:
    // A new node of `nodeClass` under `parent` (a folder or the root of a catalog), made only
    // when the dialog is confirmed; nullptr otherwise.
    static TCustomMDDocumentNode* Add(TCustomQzNode* parent, const TClassInfo* nodeClass);
    // True when the dialog on `node` was closed with OK.
    static bool Edit(TCustomQzNode* node);

    TfrmEditMDNode(TCustomQzContents* contents, TCustomMDDocumentNode* node,
                   std::unique_ptr<TCustomMDDocumentNode> editNode);
    ~TfrmEditMDNode() override;

    // The editor of the kind, the caption, the icons.
    void Prepare();
    // The editor's controls into the working copy, and the copy into the catalog node.
    void WriteData();
    // OK is checked by the editor; every other close is allowed.
    bool CloseQuery() override;

    TfrmMDBaseEd* Editor() const { return m_editor; }
    TCustomMDDocumentNode* EditNode() const { return m_editNode.get(); }
    TCustomMDDocumentNode* Node() const { return m_node; }
    TQzButtonsPanel* ButtonsPanel() const { return m_buttons; }
    QToolButton* chbHiddenDoc() const { return m_hidden; }
    QComboBox* edIcon() const { return m_icon; }
    TQzImageListEx& CustImages() const { return *m_custImages; }
    // The image index the icon picker's text stands for (-1 when it is no number).
    int IconIndex() const;

protected:
    // Enter in a list or an inspector confirms the value of its cell, not the dialog.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void FillIcons();

    TCustomQzContents* m_contents;
    TCustomMDDocumentNode* m_node;
    std::unique_ptr<TCustomMDDocumentNode> m_editNode;
    TfrmMDBaseEd* m_editor = nullptr;
    TQzImageListEx* m_custImages;
    TQzButtonsPanel* m_buttons;
    QToolButton* m_hidden;
    QComboBox* m_icon;
};
