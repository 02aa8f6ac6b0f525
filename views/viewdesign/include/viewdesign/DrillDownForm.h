#pragma once
// The drill-down editor "Настройка связанного модуля": builds the tag a band-report object
// carries to open another catalog document with parameters of its own (the tag's grammar is
// viewrun/ViewRunParams.h):
//
//   @DD?DD_NodeID='{<target GUID>}'&<name>='<expression>'&...&DD_RepCaption='<caption>'
//
// A parameter whose "По умолчанию" is ticked is left out (the target uses its own default); any
// other one is always written, an empty expression as ''. The caption comes last and only when
// "Заголовок:" is not empty. Every value is quoted with its inner quotes doubled, so that an
// expression holding an apostrophe stays one value when the view window reads the tag back.

#include <variant/Guid.h>

#include <QDialog>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class TCustomQzContents;
class TCustomQzDocumentNode;
class TCustomQzNode;
class TQzParams;

// The expression builder of the band-report designer: edits `expression` and answers true on OK.
// Unset until a designer registers one; the editor's builder buttons are hidden without it.
using TDrillDownExpressionBuilder = std::function<bool(QWidget* parent, QString& expression)>;
void SetDrillDownExpressionBuilder(TDrillDownExpressionBuilder builder);
const TDrillDownExpressionBuilder& DrillDownExpressionBuilder();

// `text` in single quotes, every single quote inside it doubled.
QString QuoteDrillDownValue(const QString& text);

class TfrmDrillDownForm : public QDialog {
    Q_OBJECT
public:
    explicit TfrmDrillDownForm(QWidget* parent = nullptr);
    ~TfrmDrillDownForm() override;

    // Reads `text` as a tag, shows the editor and, on OK, replaces `text` by the tag built;
    // Cancel answers false and leaves `text`.
    static bool Execute(QString& text, QWidget* parent = nullptr);

    // Reading a tag into the editor; a malformed tag is read as far as it is well formed.
    void ParseTagExpr(const QString& text);
    // The tag of what the editor shows (the focused parameter's memo stored first).
    QString GetTagExpr();

    // Where the targets of tags are found by GUID: the console's catalogs unless set (tests set
    // it to a catalog of their own).
    std::function<TCustomQzNode*(const TGUID& id)> OnFindNode;

    TCustomQzDocumentNode* Target() const noexcept { return m_target; }
    // The target becomes `node` (nullptr: none) and the parameter rows are rebuilt.
    void SetTarget(TCustomQzDocumentNode* node);
    // The node picker over the editor's catalog; the node chosen becomes the target.
    void ChooseTarget();

    // The target's parameters (a copy) and, by position, the expression and the use-default flag.
    const TQzParams& Params() const noexcept { return *m_params; }
    QString Expression(int index) const;
    bool UseDefault(int index) const;
    // Focuses the parameter row `index` (-1: none), storing the row left first.
    void FocusParam(int index);

    QLineEdit* ModuleEdit() const noexcept { return m_module; }
    QToolButton* ModuleButton() const noexcept { return m_moduleButton; }
    QTreeWidget* ParamsList() const noexcept { return m_paramsList; }
    QPlainTextEdit* ExpressionMemo() const noexcept { return m_memo; }
    QCheckBox* DefaultBox() const noexcept { return m_default; }
    QLineEdit* CaptionEdit() const noexcept { return m_caption; }
    QLabel* InfoLabel() const noexcept { return m_info; }

protected:
    void done(int result) override;

private:
    void StoreFocused();
    void ShowFocused();
    void UpdatePanelLook();
    void InsertFromBuilder(QWidget* editor);
    int FocusedIndex() const;
    TCustomQzNode* FindNode(const TGUID& id) const;
    TCustomQzNode* FindInCatalog(const TGUID& id) const;

    std::unique_ptr<TCustomQzContents> m_catalog;
    TCustomQzDocumentNode* m_target = nullptr;
    std::unique_ptr<TQzParams> m_params;
    std::vector<QString> m_expressions;
    std::vector<bool> m_useDefault;
    int m_shownIndex = -1;
    QLineEdit* m_module;
    QToolButton* m_moduleButton;
    QTreeWidget* m_paramsList;
    QWidget* m_exprPanel;
    QPlainTextEdit* m_memo;
    QToolButton* m_memoBuilder;
    QCheckBox* m_default;
    QLineEdit* m_caption;
    QToolButton* m_captionBuilder;
    QLabel* m_info;
};
