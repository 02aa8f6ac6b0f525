#pragma once
// The catalog editor's dialogs of module documents ("Модуль") and folders ("Свойства папки").
// Add makes a node under a parent and opens the dialog on it (the node goes again when the
// dialog is cancelled or fails); Edit edits an existing node. Both answer whether the user
// confirmed.
//
// Module dialog and what it edits of a TQzModuleNode:
//   "Заголовок:"  caption            "Описание:"  hint            "Справка:"  help reference
//   "Запуск: "    module name (free text or one of the caller's files)
//   "Запуск после подключения к серверу"  option cdoAutoRun
//   "Разрешен запуск нескольких копий"   option cdoMultiInstance (other option bits are cleared)
//   "Запуск в модальном режиме"          ticked: drmModal; unticked: a modal node becomes an MDI
//                                         child, any other run mode is kept
//   hidden toggle "Сделать модуль невидимым в Содержании"   Visible, inverted
//   icon picker "Иконка для модуля"      image index among the catalog's pictures (-1: none)
//   tab "Параметры"                      the node's parameters
// Confirming also stamps the node's update time.
//
// Folder dialog: "Заголовок:", "Описание:" and the hidden toggle.

#include <ctrlkit/QzSchemeForm.h>

#include <QStringList>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QTabWidget;
class QToolButton;
class TCustomQzContentNode;
class TQzButtonsPanel;
class TQzFolderNode;
class TQzModuleNode;
class TfraParamsEdit;

inline const QString RSNewFolderCaption = QStringLiteral("<Новая папка>");

class TfrmEditModule : public TQzSchemeForm {
    Q_OBJECT
public:
    enum TPage { pgModule, pgParams };

    // A new module node under `parent` with the default parameters (EditContentsClasses.h); nullptr
    // for a nil parent or when cancelled. A parent that is a document raises EQzTreeError.
    static TQzModuleNode* Add(TCustomQzContentNode* parent, const QStringList& files = {});
    // False for a node that is not a module node (nothing is shown). `files`, when not empty,
    // are the items of "Запуск: ".
    static bool Edit(TCustomQzContentNode* node, const QStringList& files = {});

    explicit TfrmEditModule(QWidget* parent = nullptr);

    void Assign(const TQzModuleNode& node);
    void AssignTo(TQzModuleNode& node) const;
    // The catalog's pictures of the node's catalog as the icon picker's entries, after "-1".
    void FillImages(const TQzModuleNode& node);

    QLineEdit* edCaption() const { return m_caption; }
    QPlainTextEdit* mmHint() const { return m_hint; }
    QLineEdit* edHelp() const { return m_help; }
    QComboBox* cbModule() const { return m_module; }
    QCheckBox* cbAutoRun() const { return m_autoRun; }
    QCheckBox* cbMultiInstance() const { return m_multiInstance; }
    QCheckBox* cbModal() const { return m_modal; }
    QToolButton* tbHidden() const { return m_hidden; }
    QComboBox* cbImage() const { return m_image; }
    QTabWidget* Pages() const { return m_pages; }
    TfraParamsEdit* ParamsFrame() const { return m_params; }
    TQzButtonsPanel* ButtonsPanel() const { return m_buttons; }

private:
    std::uint8_t m_runMode = 0; // the node's run mode byte as it came
    QLineEdit* m_caption;
    QPlainTextEdit* m_hint;
    QLineEdit* m_help;
    QComboBox* m_module;
    QCheckBox* m_autoRun;
    QCheckBox* m_multiInstance;
    QCheckBox* m_modal;
    QToolButton* m_hidden;
    QComboBox* m_image;
    QTabWidget* m_pages;
    TfraParamsEdit* m_params;
    TQzButtonsPanel* m_buttons;
};

class TfrmEditFolder : public TQzSchemeForm {
    Q_OBJECT
public:
    // A new folder "<Новая папка>" under `parent`; nullptr for a nil parent or when cancelled.
    static TQzFolderNode* Add(TCustomQzContentNode* parent);
    // False for a node that is not a folder.
    static bool Edit(TCustomQzContentNode* node);

    explicit TfrmEditFolder(QWidget* parent = nullptr);

    void Assign(const TQzFolderNode& node);
    void AssignTo(TQzFolderNode& node) const;

    QLineEdit* edCaption() const { return m_caption; }
    QPlainTextEdit* mmHint() const { return m_hint; }
    QToolButton* tbHidden() const { return m_hidden; }
    TQzButtonsPanel* ButtonsPanel() const { return m_buttons; }

private:
    QLineEdit* m_caption;
    QPlainTextEdit* m_hint;
    QToolButton* m_hidden;
    TQzButtonsPanel* m_buttons;
};
