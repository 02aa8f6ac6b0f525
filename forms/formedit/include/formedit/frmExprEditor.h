#pragma once
// "Редактор выражений": the modal editor of the columns page for SQL expressions (SQL mode) and
// formulas, constraints, default values and captions (caption mode). The memo mResultExpr takes
// the text; the bar expEdButtons inserts "Вставить" (the selected entry of the list), "+", "-",
// "/", "*", ">", "<", "=", "<>", "and", "or", "not", "in", "like", "(", ")", each followed by a
// space, in place of the memo's selection; the list lstColumns shows the node's columns (tab
// "Поля") or parameters (tab "Параметры"), an entry inserted by a double click.
//
// OK in caption mode checks the text with the script engine's parser (nothing is evaluated); an
// expression that does not parse is reported with its line and column and the editor stays
// open. Help: context 271 of "MD.chm".

#include "formedit/MDColumnFields.h"

#include <coreui/Forms.h>

#include <functional>
#include <vector>

class QListWidget;
class QPlainTextEdit;
class QTabBar;
class QWidget;
class TMDColumns;
class TQzButtonsPanel;
class TQzParams;

class TfrmExprEditor : public TForm {
    Q_OBJECT
public:
    enum TMode { emSQL = 0, emCaption = 1 };

    // True on OK; `text` then holds the memo's whole text.
    static bool Execute(TMode mode, const TMDColumns* columns, const TQzParams* params,
                        const QStringList& extraKeywords, QString& text);

    TfrmExprEditor(TMode mode, const TMDColumns* columns, const TQzParams* params,
                   const QStringList& extraKeywords, QWidget* parent = nullptr);

    TMode Mode() const { return m_mode; }
    void InitExprFields();
    void InitExprParams();
    // The entry's insertion text (or a bar button's caption) and a space, over the selection.
    void InsertText(const QString& text);
    void InsertSelectedEntry();
    const std::vector<TExprEntry>& Entries() const { return m_entries; }

    QPlainTextEdit* mResultExpr() const { return m_memo; }
    QListWidget* lstColumns() const { return m_list; }
    QTabBar* ExprObTabs() const { return m_tabs; }
    QWidget* expEdButtons() const { return m_bar; }

    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FillList(std::vector<TExprEntry> entries);

    TMode m_mode;
    const TMDColumns* m_columns;
    const TQzParams* m_params;
    std::vector<TExprEntry> m_entries;
    QPlainTextEdit* m_memo;
    QWidget* m_bar;
    QListWidget* m_list;
    QTabBar* m_tabs;
    TQzButtonsPanel* m_buttons;
};
