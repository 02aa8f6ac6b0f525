#pragma once
// The band-report designer: a window in which a report's pages, bands and objects are laid out
// with the mouse, their properties set in an inspector, and the variable dictionary and the
// caller's datasets browsed.
//
// A host opens it like this:
//   TfrDesigner designer(parent);
//   designer.SetDataOwner(&owner);             // the datasets it offers (bands, expressions)
//   designer.Report().Title = caption;         // kept by a new report; a layout brings its own
//   designer.Open(layoutBytes);                // empty: a new report; ELayoutError when damaged
//   // the parameters into the dictionary, e.g. AddParamsToReportDict(designer.Report(), ...);
//   // the dictionary pane shows them when the window opens
//   designer.OnSave = [&](const QByteArray& layout) { ... };   // keep it; raise to refuse
//   designer.OnDrillDown = [&](QString& tag) { ... };          // optional
//   designer.SaveAsToFile = !wrapperData.isEmpty();            // see "Сохранить как..."
//   designer.exec();                           // Accepted: the layout was saved on closing
//
// Saving ("Сохранить", and OK) hands the layout bytes to OnSave. Modified() clears only when
// OnSave returned; when it raises, the message is shown, the design stays as it is and still
// counts as modified (OK then keeps the window open). Closing a modified design otherwise asks
// whether to save it. "Сохранить как..." writes a layout file instead when SaveAsToFile is set,
// else it saves as "Сохранить" does.
//
// Commands are the window's actions (Action(name)), so that menus, tool buttons and tests share
// them. Questions go through replaceable handlers, as in the preview (ReportPreview.h).

#include "reports/BandReport.h"

#include <QDialog>
#include <QMessageBox>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QTabBar;
class QToolBar;
class TfrDesignCanvas;
class TfrDesignDictionary;
class TfrDesignPropertyPane;

// What the mouse does: select and move, or place a new object of a class (on a band), or a
// control of ControlClass() (on a dialog page).
enum class TfrDesignTool : std::uint8_t { dtSelect, dtMemo, dtLine, dtPicture, dtControl };

// What is selected: a page; a band of it; an object of that band. -1 for none. On a dialog page
// Band is -1 and Object the index of a control.
struct TfrDesignSelection {
    int Page = 0;
    int Band = -1;
    int Object = -1;
    friend bool operator==(const TfrDesignSelection&, const TfrDesignSelection&) = default;
};

class TfrDesigner : public QDialog {
    Q_OBJECT

public:
    explicit TfrDesigner(QWidget* parent = nullptr);
    ~TfrDesigner() override;

    // The report being designed (owned by the designer).
    TfrReport& Report() const noexcept { return *m_report; }
    // The datasets offered to bands and expressions (not owned; nullptr: none).
    TfrDataOwner* DataOwner() const noexcept { return m_report->DataOwner(); }
    void SetDataOwner(TfrDataOwner* owner);

    // Replaces the design with the layout (empty: a new report with one page); raises
    // ELayoutError for a layout it cannot read and keeps the design. Not modified afterwards.
    void Open(const QByteArray& layout);
    QByteArray Layout() const { return m_report->SaveToBytes(); }
    bool Modified() const noexcept { return m_modified; }

    // Stores the layout; false when there is no OnSave or it raised (shown through OnError).
    bool Save();

    std::function<void(const QByteArray& layout)> OnSave;
    // Edits a drill-down tag (the object's Tag comes in); true writes it into the object.
    std::function<bool(QString& tag)> OnDrillDown;
    // "Сохранить как..." asks for a file when set.
    bool SaveAsToFile = false;

    // Questions and messages (defaults: message boxes and the file dialog).
    std::function<QMessageBox::StandardButton(const QString& text)> OnQuestion; // Yes, No, Cancel
    std::function<void(const QString& message)> OnError;
    std::function<QString(const QString& caption, const QString& filter)> OnAskFileName;
    std::function<QString(const QString& caption, const QString& filter)> OnAskOpenFileName;
    // Edits an expression (without brackets); by default the expression editor over this report.
    std::function<bool(QString& expression)> OnEditExpression;

    // The commands by object name: "actSave", "actSaveAs", "actSelectTool", "actMemoTool",
    // "actLineTool", "actPictureTool", "actAddPage", "actAddDialogPage", "actDeletePage",
    // "actBandReportTitle",
    // "actBandReportSummary", "actBandPageHeader", "actBandPageFooter", "actBandMasterData",
    // "actBandDetailData", "actBandGroupHeader", "actBandGroupFooter", "actBandUp", "actBandDown",
    // "actDelete", "actInsertExpression", "actDrillDown", "actUndo", "actRedo", "actPreview",
    // "actOK", "actCancel"; on dialog pages
    // one tool per registered control class with a palette button, "actControl<class name>".
    QAction* Action(const QString& name) const;

    TfrDesignTool Tool() const noexcept { return m_tool; }
    void SetTool(TfrDesignTool tool);
    // The control class the dtControl tool places.
    const QString& ControlClass() const noexcept { return m_controlClass; }
    void SetControlTool(const QString& className);
    const TfrDesignSelection& Selection() const noexcept { return m_selection; }
    void Select(const TfrDesignSelection& selection);
    // The selected band and object (nullptr when none).
    TfrBand* SelectedBand() const;
    TfrView* SelectedObject() const;

    TfrDesignCanvas* Canvas() const noexcept { return m_canvas; }
    TfrDesignPropertyPane* Inspector() const noexcept { return m_inspector; }
    TfrDesignDictionary* Dictionary() const noexcept { return m_dictionary; }
    QTabBar* Pages() const noexcept { return m_pages; }

    // Called by the parts of the window after they changed the design.
    void DesignChanged();
    // The editors of a memo's text (a text dialog with the expression editor) and of a picture
    // (a picture file, at most as large as a layout may hold).
    void EditMemoText(TfrView& memo);
    void LoadPicture(TfrView& picture);

    // Undo and redo of the design's steps (every change the window makes is one, a drag of the
    // mouse too); opening a layout starts afresh.
    void Undo();
    void Redo();
    bool CanUndo() const noexcept { return !m_undo.empty(); }
    bool CanRedo() const noexcept { return !m_redo.empty(); }
    // Builds the design as it stands from the caller's datasets and shows it in a preview window
    // ("Просмотр отчета"); the design is not touched.
    void ShowPreview();

    // Closing: a modified design asks whether to save it first (Cancel keeps the window).
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void CreateActions();
    void CreateWindow();
    QAction* AddAction(const QString& name, const QString& text, std::function<void()> run);
    void AddBand(TfrBandType type);
    void MoveBand(int step);
    void DeleteSelected();
    void AddPage(TfrPageType type);
    void DeletePage();
    void RefreshPalette();
    void SaveAs();
    void InsertExpression();
    void EditDrillDown();
    void Finish();
    bool AskToSave();
    void RefreshPages();
    void UpdateActions();
    void ShowError(const QString& message);
    TfrPage& CurrentPage() const;

    void Restore(QByteArray layout);

    static constexpr std::size_t kUndoDepth = 100;
    std::unique_ptr<TfrReport> m_report;
    bool m_modified = false;
    QByteArray m_committed; // the layout after the last step
    std::vector<QByteArray> m_undo;
    std::vector<QByteArray> m_redo;
    bool m_restoring = false;
    TfrDesignTool m_tool = TfrDesignTool::dtSelect;
    QString m_controlClass;
    QToolBar* m_palette = nullptr;
    TfrDesignSelection m_selection;
    TfrDesignCanvas* m_canvas = nullptr;
    TfrDesignPropertyPane* m_inspector = nullptr;
    TfrDesignDictionary* m_dictionary = nullptr;
    QTabBar* m_pages = nullptr;
};

// A name not yet used by any object of the report: base followed by the first free number.
QString frNewObjectName(const TfrReport& report, const QString& base);
// A band name not yet used on any page of the report.
QString frNewBandName(const TfrReport& report, const QString& base);
// The name of a band type as the designer shows it ("Заголовок группы").
QString frBandTypeCaption(TfrBandType type);
