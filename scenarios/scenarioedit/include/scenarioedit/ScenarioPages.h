#pragma once
// The property pages of the step kinds that have settings of their own, one frame per kind:
//   TfraRunScriptPage       "Скрипт"     the step's Script in a script editor (a skeleton when empty)
//   TfraAskQuestionPage     "Вопрос"     Question, UseYesNo and the fail mode
//   TfraRunConsoleAppPage   "Модуль"     the linked document, its caption, form style and bindings
//   TfraConsoleActionPage   "Команда"    the console command and, for "Показать/Скрыть
//                                        Содержание", whether it shows or hides
//   TfraActMessagePage      "Сообщение"  Msg and MsgType
// Each page fills its controls from a step (ReadActionData) and stores them back
// (WriteActionData); the properties dialog (frmActionNodeProperties.h) drives them.

#include <corelib/QzActTreeIntf.h>

#include <QWidget>
#include <memory>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTableWidget;
class TCustomQzContents;
class TCustomQzDocumentNode;
class TQzParams;

// What every page shares: the owner dialog and the empty notifications.
class TfraActionPageBase : public QWidget, public virtual IActionNodePropertyPage {
    Q_OBJECT
public:
    explicit TfraActionPageBase(QWidget* owner);

    void InitFrame(IActionNodePropertyPageOwner* owner) override { m_owner = owner; }
    void InitPage(TObject*) override {}
    void OnPageActivate() override {}
    void OnPageDeActivate() override {}

protected:
    IActionNodePropertyPageOwner* PageOwner() const noexcept { return m_owner; }

private:
    IActionNodePropertyPageOwner* m_owner = nullptr;
};

class TfraRunScriptPage : public TfraActionPageBase {
    Q_OBJECT
public:
    // What an empty script shows.
    static const QString ScriptSkeleton;

    explicit TfraRunScriptPage(QWidget* owner);
    void ReadActionData(TObject* action) override;
    void WriteActionData(TObject* action) override;
    QString PageName() override { return QStringLiteral("Скрипт"); }

    QPlainTextEdit* ScriptEditor() const noexcept { return m_editor; }

private:
    QPlainTextEdit* m_editor;
};

class TfraAskQuestionPage : public TfraActionPageBase {
    Q_OBJECT
public:
    explicit TfraAskQuestionPage(QWidget* owner);
    void ReadActionData(TObject* action) override;
    void WriteActionData(TObject* action) override;
    QString PageName() override { return QStringLiteral("Вопрос"); }

    QPlainTextEdit* QuestionEdit() const noexcept { return m_question; }
    QCheckBox* OkCancelBox() const noexcept { return m_okCancel; }
    QRadioButton* NoOrCancelButton() const noexcept { return m_noOrCancel; }
    QRadioButton* YesOrOkButton() const noexcept { return m_yesOrOk; }

private:
    QPlainTextEdit* m_question;
    QCheckBox* m_okCancel;
    QButtonGroup* m_failModes;
    QRadioButton* m_noOrCancel;
    QRadioButton* m_yesOrOk;
};

class TfraConsoleActionPage : public TfraActionPageBase {
    Q_OBJECT
public:
    // The code of the empty entry and of "Показать/Скрыть Содержание".
    static constexpr int NoActionCode = 255;
    static constexpr int ShowHideContentsCode = 26;

    explicit TfraConsoleActionPage(QWidget* owner);
    void ReadActionData(TObject* action) override;
    void WriteActionData(TObject* action) override;
    QString PageName() override { return QStringLiteral("Команда"); }

    QComboBox* ActionList() const noexcept { return m_actions; }
    QRadioButton* HideButton() const noexcept { return m_hide; }
    QRadioButton* ShowButton() const noexcept { return m_show; }
    // Whether the row "Действие:" shows (only for "Показать/Скрыть Содержание").
    bool ShowHideRowVisible() const;

private:
    void UpdateShowHideRow();

    QComboBox* m_actions;
    QWidget* m_showHideRow;
    QRadioButton* m_hide;
    QRadioButton* m_show;
};

class TfraRunConsoleAppPage : public TfraActionPageBase {
    Q_OBJECT
public:
    explicit TfraRunConsoleAppPage(QWidget* owner);
    ~TfraRunConsoleAppPage() override;

    // Builds the catalog that the document picker shows.
    void InitPage(TObject* action) override;
    // Ends a cell edit in progress, so that the value typed is kept.
    void OnPageDeActivate() override;
    void ReadActionData(TObject* action) override;
    void WriteActionData(TObject* action) override;
    QString PageName() override { return QStringLiteral("Модуль"); }

    // The document picker "Выберите модуль".
    void SelectDocument();
    // Makes `document` the link (nullptr: none): its caption fills "Модуль:" and "Заголовок:",
    // its parameters the grid, with no bindings.
    void SetDocument(TCustomQzDocumentNode* document);

    QLineEdit* ModuleEdit() const noexcept { return m_module; }
    QLineEdit* CaptionEdit() const noexcept { return m_caption; }
    QComboBox* StyleList() const noexcept { return m_style; }
    QTableWidget* ParamsGrid() const noexcept { return m_grid; }
    // The document linked now; nullptr when none.
    TCustomQzDocumentNode* Document() const noexcept { return m_document; }

private:
    void FillGrid();
    QStringList ScenarioParamNames() const;

    QLineEdit* m_module;
    QPushButton* m_choose;
    QLineEdit* m_caption;
    QComboBox* m_style;
    QTableWidget* m_grid;
    TCustomQzDocumentNode* m_document = nullptr;
    std::unique_ptr<TQzParams> m_docParams;
    TCustomQzContents* m_catalog = nullptr;
};

class TfraActMessagePage : public TfraActionPageBase {
    Q_OBJECT
public:
    explicit TfraActMessagePage(QWidget* owner);
    void ReadActionData(TObject* action) override;
    void WriteActionData(TObject* action) override;
    QString PageName() override { return QStringLiteral("Сообщение"); }

    QPlainTextEdit* MessageEdit() const noexcept { return m_msg; }
    QComboBox* TypeList() const noexcept { return m_type; }

private:
    QPlainTextEdit* m_msg;
    QComboBox* m_type;
};

// Registers the five pages with the action-kind registry (nothing when it is not there).
void RegisterScenarioPropertyPages();
// Takes them out again: the registry outlives this package, the pages' code does not.
void UnregisterScenarioPropertyPages();
