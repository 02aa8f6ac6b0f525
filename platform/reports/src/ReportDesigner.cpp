/*
 * Edits a report layout in a dialog with page tabs, a canvas, a property pane, a dictionary and a
 * palette of dialog controls. Commands are named QAction children, created first and later looked
 * up by name. Select checks page, band and object indexes against the report and refreshes the
 * views. Editing methods change m_report and then call DesignChanged, which records an undo step
 * and marks the layout modified. Undo and redo keep whole serialized layouts, which Restore loads
 * back. Saving, questions and file names go through callbacks, some of them given defaults in the
 * constructor.
 */
#include "reports/ReportDesigner.h"

#include "DesignCanvas.h"
#include "DesignDictionary.h"
#include "DesignPropertyPane.h"
#include "ReportLog.h"

#include "reports/ReportExpressionEditor.h"
#include "reports/ReportLayout.h"
#include "reports/ReportPreview.h"

#include <variant/ExceptionText.h>

#include <QAction>
#include <QActionGroup>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSplitter>
#include <QStyle>
#include <QTabBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

struct BandKind {
    TfrBandType type;
    const char* action;
    const char* base;
    const char* caption;
};
// CreateActions, the band menu and UpdateActions all walk this table, so a row added here gets its
// action, its menu entry and its enabling by page type together.
const BandKind kBandKinds[] = {
    {TfrBandType::btReportTitle, "actBandReportTitle", "ReportTitle", "Заголовок отчета"},
    {TfrBandType::btReportSummary, "actBandReportSummary", "ReportSummary", "Итог отчета"},
    {TfrBandType::btPageHeader, "actBandPageHeader", "PageHeader", "Верхний колонтитул"},
    {TfrBandType::btPageFooter, "actBandPageFooter", "PageFooter", "Нижний колонтитул"},
    {TfrBandType::btMasterData, "actBandMasterData", "MasterData", "Данные"},
    {TfrBandType::btDetailData, "actBandDetailData", "DetailData", "Подчиненные данные"},
    {TfrBandType::btGroupHeader, "actBandGroupHeader", "GroupHeader", "Заголовок группы"},
    {TfrBandType::btGroupFooter, "actBandGroupFooter", "GroupFooter", "Окончание группы"},
};

const BandKind& KindOf(TfrBandType type) {
    for (const BandKind& kind : kBandKinds)
        if (kind.type == type) return kind;
    return kBandKinds[0];
}

const QString kLayoutFilter = QStringLiteral("Отчет (*.frf)");
const QString kPictureFilter = QStringLiteral("Рисунки (*.png *.jpg *.jpeg *.bmp *.gif)");

} // namespace

// Tries numbers from 1 and takes the first free one, so gaps are filled: with Memo1 and Memo3
// present, the base Memo gives Memo2.
QString frNewObjectName(const TfrReport& report, const QString& base) {
    for (int n = 1;; ++n)
        if (const QString name = base + QString::number(n); !report.FindObject(name)) return name;
}

// Bands are looked up page by page, so the name is free over the whole report: a MasterData1 on
// the second page makes the next one on the first page MasterData2.
QString frNewBandName(const TfrReport& report, const QString& base) {
    for (int n = 1;; ++n) {
        const QString name = base + QString::number(n);
        bool taken = false;
        for (int p = 0; p < report.PageCount() && !taken; ++p)
            taken = report.Page(p).FindBand(name) != nullptr;
        if (!taken) return name;
    }
}

QString frBandTypeCaption(TfrBandType type) {
    return QString::fromUtf8(KindOf(type).caption);
}

// The order matters: CreateWindow fetches the actions by name, RefreshPalette fills the toolbar
// CreateWindow made, and Select touches the panes and the actions. The snapshot comes last and
// gives the undo history its starting state.
TfrDesigner::TfrDesigner(QWidget* parent) : QDialog(parent), m_report(std::make_unique<TfrReport>()) {
    setObjectName(QStringLiteral("frmReportDesigner"));
    setWindowTitle(QStringLiteral("Дизайнер отчета"));
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    setWindowFlag(Qt::WindowMinimizeButtonHint, false);
    m_report->Page(0).Name = QStringLiteral("Page1");
    OnQuestion = [this](const QString& text) {
        return QMessageBox::question(this, QStringLiteral("Подтверждение"), text,
                                     QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    };
    OnError = [this](const QString& message) {
        QMessageBox::critical(this, QStringLiteral("ОШИБКА"), message);
    };
    OnAskFileName = [this](const QString& caption, const QString& filter) {
        return QFileDialog::getSaveFileName(this, caption, QString(), filter);
    };
    OnAskOpenFileName = [this](const QString& caption, const QString& filter) {
        return QFileDialog::getOpenFileName(this, caption, QString(), filter);
    };
    // The owner is asked for at each call and not captured, so the editor sees one set later
    // through SetDataOwner.
    OnEditExpression = [this](QString& expression) {
        return frEditExpression(this, DataOwner(), &m_report->Variables(), expression);
    };
    CreateActions();
    CreateWindow();
    RefreshPalette();
    Select({0, -1, -1});
    RefreshPages();
    m_dictionary->Refresh();
    m_committed = m_report->SaveToBytes();
}

TfrDesigner::~TfrDesigner() {
    // A window destroyed while shown gets no hide event: its handler must not outlive it.
    if (isVisible()) frSetDesignerModified(nullptr);
}

// The object name is the key by which Action finds the command again. Adding the action to the
// dialog itself lets its shortcut work even when no toolbar or menu shows it.
QAction* TfrDesigner::AddAction(const QString& name, const QString& text, std::function<void()> run) {
    auto* action = new QAction(text, this);
    action->setObjectName(name);
    connect(action, &QAction::triggered, this, [run = std::move(run)] { run(); });
    addAction(action);
    return action;
}

void TfrDesigner::CreateActions() {
    AddAction(QStringLiteral("actSave"), QStringLiteral("Сохранить"), [this] {
        Save();
    })->setShortcut(QKeySequence::Save);
    AddAction(QStringLiteral("actSaveAs"), QStringLiteral("Сохранить как..."), [this] { SaveAs(); });
    AddAction(QStringLiteral("actUndo"), QStringLiteral("Отменить"), [this] {
        Undo();
    })->setShortcut(QKeySequence::Undo);
    AddAction(QStringLiteral("actRedo"), QStringLiteral("Повторить"), [this] {
        Redo();
    })->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)});
    AddAction(QStringLiteral("actPreview"), QStringLiteral("Просмотр"), [this] {
        ShowPreview();
    })->setToolTip(QStringLiteral("Построить отчет по данным и показать его"));
    auto* tools = new QActionGroup(this);
    const struct {
        const char* name;
        const char* text;
        TfrDesignTool tool;
    } toolActions[] = {{"actSelectTool", "Выбор", TfrDesignTool::dtSelect},
                       {"actMemoTool", "Текст", TfrDesignTool::dtMemo},
                       {"actLineTool", "Линия", TfrDesignTool::dtLine},
                       {"actPictureTool", "Рисунок", TfrDesignTool::dtPicture}};
    for (const auto& entry : toolActions) {
        // Copied out of the row because the lambda outlives this local table.
        const TfrDesignTool tool = entry.tool;
        QAction* action = AddAction(QString::fromLatin1(entry.name), QString::fromUtf8(entry.text),
                                    [this, tool] { SetTool(tool); });
        action->setCheckable(true);
        action->setChecked(tool == TfrDesignTool::dtSelect);
        tools->addAction(action);
    }
    for (const BandKind& kind : kBandKinds) {
        const TfrBandType type = kind.type;
        AddAction(QString::fromLatin1(kind.action), QString::fromUtf8(kind.caption),
                  [this, type] { AddBand(type); });
    }
    AddAction(QStringLiteral("actBandUp"), QStringLiteral("Полосу выше"), [this] { MoveBand(-1); });
    AddAction(QStringLiteral("actBandDown"), QStringLiteral("Полосу ниже"), [this] { MoveBand(1); });
    AddAction(QStringLiteral("actDelete"), QStringLiteral("Удалить"), [this] { DeleteSelected(); });
    AddAction(QStringLiteral("actAddPage"), QStringLiteral("Добавить страницу"),
              [this] { AddPage(TfrPageType::ptReport); });
    AddAction(QStringLiteral("actAddDialogPage"), QStringLiteral("Добавить диалог"),
              [this] { AddPage(TfrPageType::ptDialog); });
    AddAction(QStringLiteral("actDeletePage"), QStringLiteral("Удалить страницу"), [this] { DeletePage(); });
    AddAction(QStringLiteral("actInsertExpression"), QStringLiteral("Выражение..."),
              [this] { InsertExpression(); });
    QAction* drillDown = AddAction(QStringLiteral("actDrillDown"), QStringLiteral("Связанный модуль..."),
                                   [this] { EditDrillDown(); });
    drillDown->setIcon(style()->standardIcon(QStyle::SP_FileLinkIcon));
    drillDown->setToolTip(QStringLiteral("Настройка связанного модуля выбранного объекта"));
    AddAction(QStringLiteral("actOK"), QStringLiteral("OK"), [this] { Finish(); });
    AddAction(QStringLiteral("actCancel"), QStringLiteral("Отмена"), [this] { reject(); });
}

void TfrDesigner::CreateWindow() {
    auto* toolBar = new QToolBar(this);
    toolBar->setObjectName(QStringLiteral("tbDesigner"));
    toolBar->addAction(Action(QStringLiteral("actSave")));
    toolBar->addAction(Action(QStringLiteral("actSaveAs")));
    toolBar->addAction(Action(QStringLiteral("actPreview")));
    toolBar->addSeparator();
    toolBar->addAction(Action(QStringLiteral("actUndo")));
    toolBar->addAction(Action(QStringLiteral("actRedo")));
    toolBar->addSeparator();
    for (const char* name : {"actSelectTool", "actMemoTool", "actLineTool", "actPictureTool"})
        toolBar->addAction(Action(QString::fromLatin1(name)));
    toolBar->addSeparator();
    auto* bandMenu = new QMenu(this);
    for (const BandKind& kind : kBandKinds)
        bandMenu->addAction(Action(QString::fromLatin1(kind.action)));
    auto* addBand = new QToolButton(this);
    addBand->setObjectName(QStringLiteral("btnAddBand"));
    addBand->setText(QStringLiteral("Полоса"));
    addBand->setMenu(bandMenu);
    addBand->setPopupMode(QToolButton::InstantPopup);
    toolBar->addWidget(addBand);
    for (const char* name : {"actBandUp", "actBandDown", "actDelete"})
        toolBar->addAction(Action(QString::fromLatin1(name)));
    toolBar->addSeparator();
    toolBar->addAction(Action(QStringLiteral("actAddPage")));
    toolBar->addAction(Action(QStringLiteral("actAddDialogPage")));
    toolBar->addAction(Action(QStringLiteral("actDeletePage")));
    toolBar->addSeparator();
    toolBar->addAction(Action(QStringLiteral("actInsertExpression")));
    toolBar->addAction(Action(QStringLiteral("actDrillDown")));

    m_pages = new QTabBar(this);
    m_pages->setObjectName(QStringLiteral("tabPages"));
    m_canvas = new TfrDesignCanvas(*this);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("sbCanvas"));
    scroll->setWidget(m_canvas);
    scroll->setWidgetResizable(false);
    auto* sheet = new QWidget(this);
    auto* sheetLayout = new QVBoxLayout(sheet);
    sheetLayout->setContentsMargins(0, 0, 0, 0);
    sheetLayout->setSpacing(0);
    sheetLayout->addWidget(m_pages);
    sheetLayout->addWidget(scroll, 1);

    m_inspector = new TfrDesignPropertyPane(*this);
    m_dictionary = new TfrDesignDictionary(*this);
    auto* side = new QSplitter(Qt::Vertical, this);
    side->addWidget(m_inspector);
    side->addWidget(m_dictionary);
    auto* split = new QSplitter(Qt::Horizontal, this);
    split->addWidget(sheet);
    split->addWidget(side);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 1);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("btnOK"));
    QPushButton* cancel = buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    // The buttons go through the actions, so a click and a triggered action take the same path to
    // Finish or reject.
    connect(ok, &QPushButton::clicked, Action(QStringLiteral("actOK")), &QAction::trigger);
    connect(cancel, &QPushButton::clicked, Action(QStringLiteral("actCancel")), &QAction::trigger);

    m_palette = new QToolBar(this);
    m_palette->setObjectName(QStringLiteral("tbControls"));
    m_palette->setIconSize(QSize(16, 16));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(toolBar);
    layout->addWidget(m_palette);
    layout->addWidget(split, 1);
    layout->addWidget(buttons);
    connect(m_pages, &QTabBar::currentChanged, this, [this](int index) {
        // An index of -1 means the bar has no current tab. Select stores the new page before it
        // moves the tab, so the signal this causes finds equal indexes here and does not select
        // again.
        if (index >= 0 && index != m_selection.Page) Select({index, -1, -1});
    });
    // The starting size, within the screen's free area with room for the window's frame.
    QSize start(1000, 700);
    // For example, a free area of 1366 by 728 allows 1229 by 655, so the window opens at 1000 by
    // 655.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        start = start.boundedTo(screen->availableGeometry().size() * 9 / 10);
    resize(start);
}

// Looks among direct children, which is where AddAction puts the actions. An unknown name gives
// null, and UpdateActions uses the result unchecked, so an action renamed in CreateActions must be
// renamed there too.
QAction* TfrDesigner::Action(const QString& name) const {
    return findChild<QAction*>(name, Qt::FindDirectChildrenOnly);
}

void TfrDesigner::SetDataOwner(TfrDataOwner* owner) {
    m_report->SetDataOwner(owner);
    m_dictionary->Refresh();
    m_inspector->Inspect();
}

// Empty bytes start a new layout: the title is carried over Clear and one report page is added,
// since the selection needs a page to stand on. A loaded layout without pages gets the same page.
void TfrDesigner::Open(const QByteArray& layout) {
    if (layout.isEmpty()) {
        const QString title = m_report->Title;
        m_report->Clear();
        m_report->Title = title;
        m_report->AddPage(TfrPageType::ptReport, QStringLiteral("Page1"));
    } else {
        m_report->LoadFromBytes(layout);
        if (m_report->PageCount() == 0) m_report->AddPage(TfrPageType::ptReport, QStringLiteral("Page1"));
    }
    m_modified = false;
    // The old steps belong to the former layout; if they were kept, an undo would bring it back
    // into this one.
    m_undo.clear();
    m_redo.clear();
    m_committed = m_report->SaveToBytes();
    SetTool(TfrDesignTool::dtSelect);
    RefreshPages();
    m_selection.Page = -1; // the pages are others now
    // After the -1, page 0 counts as a change, so Select resets the tool and rebuilds the palette
    // even if page 0 was shown before.
    Select({0, -1, -1});
    m_dictionary->Refresh();
    m_canvas->DesignChanged();
}

// Gives true when OnSave ran without throwing. Finish and reject rely on the result to keep the
// window open after a failure, with m_modified left as it was.
bool TfrDesigner::Save() {
    if (!OnSave) {
        ShowError(QStringLiteral("Отчет не сохранен: не указано, где его хранить"));
        return false;
    }
    try {
        OnSave(Layout());
    } catch (const std::exception& error) {
        ShowError(QStringLiteral("Отчет не сохранен: %1").arg(ExceptionText(error)));
        return false;
    }
    m_modified = false;
    UpdateActions();
    return true;
}

void TfrDesigner::SaveAs() {
    if (!SaveAsToFile) {
        Save();
        return;
    }
    const QString chosen =
        OnAskFileName ? OnAskFileName(QStringLiteral("Сохранить отчет"), kLayoutFilter) : QString();
    if (chosen.isEmpty()) return;
    // Saved as a layout file whatever extension was typed; the view keeps its own copy unsaved.
    const QFileInfo info(chosen);
    // The last extension is replaced: sales.txt becomes sales.frf in the same folder, and
    // sales.frf stays as it is.
    const QString fileName = info.dir().filePath(info.completeBaseName() + QStringLiteral(".frf"));
    try {
        m_report->SaveToFile(fileName);
    } catch (const Exception& error) {
        ShowError(error.Message());
    }
}

// With no OnSave set, OK just accepts the dialog; with one, a failed save keeps the window open.
void TfrDesigner::Finish() {
    if (OnSave && !Save()) return;
    accept();
}

// Closing the window by Esc or its frame button comes here too. Yes saves and ends the dialog as
// accepted, or leaves it open if saving fails; No drops the changes; Cancel returns to editing.
// With no OnQuestion set, changes are dropped without asking.
void TfrDesigner::reject() {
    if (m_modified) {
        switch (OnQuestion ? OnQuestion(QStringLiteral("Сохранить изменения в отчете?")) : QMessageBox::No) {
        case QMessageBox::Yes:
            if (Save()) accept();
            return;
        case QMessageBox::No:
            break;
        default:
            return;
        }
    }
    QDialog::reject();
}

void TfrDesigner::showEvent(QShowEvent* event) {
    // Objects' own editors (dialog-page controls) tell the designer on screen that they changed.
    frSetDesignerModified([this] { DesignChanged(); });
    // The host may have put its parameters into the dictionary since the layout was opened: that
    // is where the steps start from, not a step of the user's.
    m_dictionary->Refresh();
    // Once steps are recorded the snapshot must stay, because it is the state that follows the
    // last one in m_undo.
    if (m_undo.empty()) m_committed = m_report->SaveToBytes();
    QDialog::showEvent(event);
}

// The handler set in showEvent holds a pointer to this window, so it is taken away as soon as the
// window leaves the screen.
void TfrDesigner::hideEvent(QHideEvent* event) {
    frSetDesignerModified(nullptr);
    QDialog::hideEvent(event);
}

void TfrDesigner::ShowError(const QString& message) {
    qCWarning(lcReports) << "designer:" << message;
    if (OnError) OnError(message);
}

// Needs m_selection.Page to be a real index. Code that sets it to -1 must go through Select before
// anything calls this; RefreshPages may run in between because it clamps the index.
TfrPage& TfrDesigner::CurrentPage() const {
    return m_report->Page(m_selection.Page);
}

// Brings the toolbar, the palette and the cursor in line with the tool. Setting a check mark does
// not emit triggered, so the actions' handlers do not call back into this method.
void TfrDesigner::SetTool(TfrDesignTool tool) {
    m_tool = tool;
    if (tool != TfrDesignTool::dtControl) m_controlClass.clear();
    // Indexed by the enum's value, so the order here must follow TfrDesignTool. dtControl has no
    // entry and is kept out by the test below.
    const char* names[] = {"actSelectTool", "actMemoTool", "actLineTool", "actPictureTool"};
    if (tool != TfrDesignTool::dtControl)
        if (QAction* action = Action(QString::fromLatin1(names[int(tool)]))) action->setChecked(true);
    for (QAction* action : m_palette->actions())
        action->setChecked(tool == TfrDesignTool::dtControl &&
                           action->data().toString().compare(m_controlClass, Qt::CaseInsensitive) == 0);
    m_canvas->setCursor(tool == TfrDesignTool::dtSelect ? Qt::ArrowCursor : Qt::CrossCursor);
}

// The class is stored first because SetTool compares the palette's actions with it to decide which
// one to check.
void TfrDesigner::SetControlTool(const QString& className) {
    m_controlClass = className;
    SetTool(TfrDesignTool::dtControl);
}

void TfrDesigner::RefreshPalette() {
    // Controls are placed on dialog pages only; the palette lists the classes packages added.
    for (QAction* action : m_palette->actions()) {
        m_palette->removeAction(action);
        // Deletion waits for the event loop, so an action is not destroyed while a signal of its
        // own may still be running.
        action->deleteLater();
    }
    const bool dialog = CurrentPage().Type == TfrPageType::ptDialog;
    m_palette->setVisible(dialog);
    if (!dialog) return;
    for (const QString& className : frRegisteredObjectClasses()) {
        const TfrControlInfo info = frControlInfo(className);
        // A class with neither a picture nor a hint is left off the palette.
        if (info.PaletteButton.isNull() && info.Hint.isEmpty()) continue;
        auto* action = new QAction(QIcon(QPixmap::fromImage(info.PaletteButton)),
                                   info.Hint.isEmpty() ? className : info.Hint, this);
        action->setObjectName(QStringLiteral("actControl") + className);
        action->setData(className);
        action->setCheckable(true);
        connect(action, &QAction::triggered, this, [this, className] { SetControlTool(className); });
        m_palette->addAction(action);
    }
}

// Callers may pass indexes that no longer fit: a bad page becomes 0, and a band or object past the
// end becomes -1. For example, {0, 1, 5} on a band with three objects becomes {0, 1, -1}. On a
// report page an object cannot stay selected without its band; on a dialog page the controls
// belong to the page itself, so Band is set to -1 there.
void TfrDesigner::Select(const TfrDesignSelection& selection) {
    TfrDesignSelection checked = selection;
    if (checked.Page < 0 || checked.Page >= m_report->PageCount()) checked.Page = 0;
    const TfrPage& page = m_report->Page(checked.Page);
    if (page.Type == TfrPageType::ptDialog) {
        checked.Band = -1;
        if (checked.Object >= int(page.Controls().size())) checked.Object = -1;
    } else if (checked.Band < 0 || checked.Band >= page.BandCount()) {
        checked.Band = -1;
        checked.Object = -1;
    } else if (checked.Object < 0 || checked.Object >= int(page.Band(checked.Band).Objects().size())) {
        checked.Object = -1;
    }
    // Compared before m_selection is overwritten, as the old page is lost after that.
    const bool pageChanged = checked.Page != m_selection.Page;
    m_selection = checked;
    if (pageChanged) {
        m_pages->setCurrentIndex(checked.Page);
        SetTool(TfrDesignTool::dtSelect);
        RefreshPalette();
        m_canvas->DesignChanged();
    }
    m_inspector->Inspect();
    m_canvas->update();
    UpdateActions();
}

// Null when no band is selected or the index has run past the page. The pointer leads into the
// page's own bands, so do not keep it across an insert, a delete or a restore.
TfrBand* TfrDesigner::SelectedBand() const {
    if (m_selection.Page >= m_report->PageCount() || m_selection.Band < 0) return nullptr;
    TfrPage& page = CurrentPage();
    return m_selection.Band < page.BandCount() ? &page.Band(m_selection.Band) : nullptr;
}

// The object index has two meanings: on a dialog page it counts the page's controls, elsewhere the
// objects of the selected band.
TfrView* TfrDesigner::SelectedObject() const {
    if (m_selection.Page < m_report->PageCount() && CurrentPage().Type == TfrPageType::ptDialog) {
        const auto& controls = CurrentPage().Controls();
        return m_selection.Object >= 0 && m_selection.Object < int(controls.size())
                   ? controls[std::size_t(m_selection.Object)].get()
                   : nullptr;
    }
    TfrBand* band = SelectedBand();
    if (!band || m_selection.Object < 0 || m_selection.Object >= int(band->Objects().size())) return nullptr;
    return band->Objects()[std::size_t(m_selection.Object)].get();
}

// Call this after the report has changed. m_committed still holds the layout as of the last
// recorded state, so comparing it with a fresh save finds the step.
void TfrDesigner::DesignChanged() {
    // Each change the window reports is one step to undo: the layout as it was before it.
    if (!m_restoring) {
        QByteArray now = m_report->SaveToBytes();
        // A call that finds the same bytes adds no step and keeps the redo list.
        if (now != m_committed) {
            // The earlier snapshot moves to m_undo and the fresh one takes its place; beyond
            // kUndoDepth the oldest step is dropped. Redo is cleared because its layouts followed
            // a state that has now been left.
            m_undo.push_back(std::exchange(m_committed, std::move(now)));
            if (m_undo.size() > kUndoDepth) m_undo.erase(m_undo.begin());
            m_redo.clear();
        }
    }
    m_modified = true;
    m_canvas->DesignChanged();
    m_inspector->Refresh();
    for (int i = 0; i < m_report->PageCount() && i < m_pages->count(); ++i)
        m_pages->setTabText(i, m_report->Page(i).Name);
    UpdateActions();
}

void TfrDesigner::AddBand(TfrBandType type) {
    TfrPage& page = CurrentPage();
    if (page.Type != TfrPageType::ptReport) {
        ShowError(QStringLiteral("Полосы размещаются только на страницах отчета"));
        return;
    }
    // With band 1 selected the new band goes to index 2; with none selected it goes after the last
    // one.
    const int at = m_selection.Band >= 0 ? m_selection.Band + 1 : page.BandCount();
    TfrBand band(type, frNewBandName(*m_report, QString::fromLatin1(KindOf(type).base)), 10.0);
    page.InsertBand(at, std::move(band));
    SetTool(TfrDesignTool::dtSelect);
    Select({m_selection.Page, at, -1});
    DesignChanged();
}

// Works on a band selected by itself, not on one with an object selected. The band is copied
// before the delete, which ends the original. The target index needs no correction afterwards:
// moving band 1 of three down gives 2, and inserting at 2 among the two left puts it last.
void TfrDesigner::MoveBand(int step) {
    TfrBand* band = SelectedBand();
    const int to = m_selection.Band + step;
    TfrPage& page = CurrentPage();
    if (!band || m_selection.Object >= 0 || to < 0 || to >= page.BandCount()) return;
    TfrBand moved = *band;
    page.DeleteBand(m_selection.Band);
    page.InsertBand(to, std::move(moved));
    Select({m_selection.Page, to, -1});
    DesignChanged();
}

// Removes the innermost thing selected: the object if there is one, otherwise the whole band. The
// selection is moved off the deleted item before DesignChanged refreshes the panes, which would
// otherwise work with a stale index.
void TfrDesigner::DeleteSelected() {
    if (CurrentPage().Type == TfrPageType::ptDialog) {
        if (!SelectedObject()) return;
        CurrentPage().DeleteControl(m_selection.Object);
        Select({m_selection.Page, -1, -1});
        DesignChanged();
        return;
    }
    TfrBand* band = SelectedBand();
    if (!band) return;
    if (m_selection.Object >= 0) {
        band->Delete(m_selection.Object);
        Select({m_selection.Page, m_selection.Band, -1});
    } else {
        CurrentPage().DeleteBand(m_selection.Band);
        Select({m_selection.Page, -1, -1});
    }
    DesignChanged();
}

// Names are compared ignoring case, so an existing page2 also takes the number 2. The tabs are
// rebuilt before Select runs, because the tab it moves to must already exist.
void TfrDesigner::AddPage(TfrPageType type) {
    const QString base = type == TfrPageType::ptDialog ? QStringLiteral("Dialog") : QStringLiteral("Page");
    QString name;
    for (int n = 1;; ++n) {
        name = base + QString::number(n);
        bool taken = false;
        for (int p = 0; p < m_report->PageCount() && !taken; ++p)
            taken = m_report->Page(p).Name.compare(name, Qt::CaseInsensitive) == 0;
        if (!taken) break;
    }
    m_report->AddPage(type, name);
    RefreshPages();
    Select({m_report->PageCount() - 1, -1, -1});
    DesignChanged();
}

void TfrDesigner::DeletePage() {
    // One page must remain, since CurrentPage and Select always need one to refer to.
    if (m_report->PageCount() <= 1) return;
    m_report->DeletePage(m_selection.Page);
    m_selection.Page = -1; // the page under the index is another one now
    RefreshPages();
    // RefreshPages has clamped the -1 to 0, so the first page is the one shown after a delete.
    Select({std::max(0, m_pages->currentIndex()), -1, -1});
    DesignChanged();
}

// Signals are blocked because removing and adding tabs moves the current index, and those moves
// would otherwise run Select halfway through the rebuild.
void TfrDesigner::RefreshPages() {
    const QSignalBlocker blocker(m_pages);
    while (m_pages->count() > 0)
        m_pages->removeTab(0);
    for (int i = 0; i < m_report->PageCount(); ++i) {
        const TfrPage& page = m_report->Page(i);
        m_pages->addTab(page.Name.isEmpty() ? QStringLiteral("Page%1").arg(i + 1) : page.Name);
    }
    m_pages->setCurrentIndex(std::clamp(m_selection.Page, 0, std::max(0, m_report->PageCount() - 1)));
}

// The result depends on the selection, the page count, both histories and m_modified, so this has
// to run again after a change to one of them.
void TfrDesigner::UpdateActions() {
    const TfrBand* band = SelectedBand();
    const TfrView* object = SelectedObject();
    const bool bandOnly = band && !object;
    const bool reportPage = CurrentPage().Type == TfrPageType::ptReport;
    Action(QStringLiteral("actDelete"))->setEnabled(band != nullptr || object != nullptr);
    Action(QStringLiteral("actBandUp"))->setEnabled(bandOnly && m_selection.Band > 0);
    Action(QStringLiteral("actBandDown"))
        ->setEnabled(bandOnly && m_selection.Band + 1 < CurrentPage().BandCount());
    Action(QStringLiteral("actDeletePage"))->setEnabled(m_report->PageCount() > 1);
    Action(QStringLiteral("actUndo"))->setEnabled(!m_undo.empty());
    Action(QStringLiteral("actRedo"))->setEnabled(!m_redo.empty());
    Action(QStringLiteral("actDrillDown"))->setEnabled(object != nullptr && object->IsVisual());
    // A memo takes expressions into its text, and a group header takes one as its condition when
    // the band itself is selected. With no object selected the cast of a null pointer gives null,
    // so the band test decides.
    Action(QStringLiteral("actInsertExpression"))
        ->setEnabled(dynamic_cast<const TfrMemoView*>(object) ||
                     (bandOnly && band->Type == TfrBandType::btGroupHeader));
    for (const BandKind& kind : kBandKinds)
        Action(QString::fromLatin1(kind.action))->setEnabled(reportPage);
    for (const char* name : {"actMemoTool", "actLineTool", "actPictureTool"})
        Action(QString::fromLatin1(name))->setEnabled(reportPage);
    setWindowTitle(QStringLiteral("Дизайнер отчета") + (m_modified ? QStringLiteral(" *") : QString()));
}

// A memo gets the expression appended in brackets, which mark it off from the literal text around
// it. A group condition is stored bare, and the editor opens with the current one. An empty result
// leaves the memo alone but clears the condition.
void TfrDesigner::InsertExpression() {
    if (!OnEditExpression) return;
    if (auto* memo = dynamic_cast<TfrMemoView*>(SelectedObject())) {
        QString expression;
        if (!OnEditExpression(expression) || expression.trimmed().isEmpty()) return;
        memo->Text += frBracketed(expression.trimmed());
        DesignChanged();
    } else if (TfrBand* band = SelectedBand(); band && band->Type == TfrBandType::btGroupHeader) {
        QString expression = band->Condition;
        if (!OnEditExpression(expression)) return;
        band->Condition = expression.trimmed();
        DesignChanged();
    }
}

void TfrDesigner::EditDrillDown() {
    TfrView* object = SelectedObject();
    if (!object) return;
    if (!OnDrillDown) {
        ShowError(QStringLiteral("Связанные модули здесь не настраиваются"));
        return;
    }
    // The callback edits a copy, so declining leaves the object's tag untouched.
    QString tag = object->Tag;
    if (!OnDrillDown(tag)) return;
    object->Tag = tag;
    DesignChanged();
}

// The dialog edits its own copy of the text. The memo is written on OK and only if the text
// differs, so pressing OK without an edit does not mark the layout modified.
void TfrDesigner::EditMemoText(TfrView& view) {
    auto* memo = dynamic_cast<TfrMemoView*>(&view);
    if (!memo) return;
    QDialog dialog(this);
    dialog.setObjectName(QStringLiteral("frmMemoText"));
    dialog.setWindowTitle(QStringLiteral("Текст: %1").arg(memo->Name));
    auto* text = new QPlainTextEdit(&dialog);
    text->setObjectName(QStringLiteral("memText"));
    text->setPlainText(memo->Text);
    auto* buttons = new QDialogButtonBox(&dialog);
    QPushButton* expression =
        buttons->addButton(QStringLiteral("Выражение..."), QDialogButtonBox::ActionRole);
    buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    // Goes in at the cursor, replacing any selected text, while InsertExpression appends at the
    // end of the memo.
    connect(expression, &QPushButton::clicked, &dialog, [this, text] {
        QString value;
        if (OnEditExpression && OnEditExpression(value) && !value.trimmed().isEmpty())
            text->insertPlainText(frBracketed(value.trimmed()));
    });
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(text, 1);
    layout->addWidget(buttons);
    dialog.resize(420, 260);
    if (dialog.exec() != QDialog::Accepted || text->toPlainText() == memo->Text) return;
    memo->Text = text->toPlainText();
    DesignChanged();
}

void TfrDesigner::LoadPicture(TfrView& view) {
    auto* picture = dynamic_cast<TfrPictureView*>(&view);
    if (!picture || !OnAskOpenFileName) return;
    const QString fileName = OnAskOpenFileName(QStringLiteral("Загрузить рисунок"), kPictureFilter);
    if (fileName.isEmpty()) return;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        ShowError(QStringLiteral("Не удалось открыть файл %1: %2")
                      .arg(QFileInfo(fileName).fileName(), file.errorString()));
        return;
    }
    if (file.size() > qint64(reports::kMaxLayoutBytes)) {
        ShowError(QStringLiteral("Рисунок %1 больше %2 байт")
                      .arg(QFileInfo(fileName).fileName())
                      .arg(reports::kMaxLayoutBytes));
        return;
    }
    // Asking for one byte more than the limit reveals a file that grew after the size check,
    // without reading it whole.
    const QByteArray bytes = file.read(qint64(reports::kMaxLayoutBytes) + 1);
    if (bytes.size() > qsizetype(reports::kMaxLayoutBytes) || QImage::fromData(bytes).isNull()) {
        ShowError(QStringLiteral("Файл %1 не рисунок").arg(QFileInfo(fileName).fileName()));
        return;
    }
    // The file's own bytes are stored, not the decoded image; the decoding above just proves that
    // Qt can read them as a picture.
    picture->Picture = bytes;
    DesignChanged();
}

// Say the layout went from A to B to C: m_committed is C and m_undo holds A and B. Undo puts C on
// m_redo, restores B and leaves A in m_undo.
void TfrDesigner::Undo() {
    if (m_undo.empty()) return;
    m_redo.push_back(m_committed);
    Restore(std::move(m_undo.back()));
    m_undo.pop_back();
    // Restore has already updated the actions, but with this step still in the list. The second
    // call comes after the pop, so an emptied list disables the action.
    UpdateActions();
}

// The mirror of Undo: in the same example B returns to m_undo and C becomes current again. Later
// redo steps survive because DesignChanged does not clear them during a restore.
void TfrDesigner::Redo() {
    if (m_redo.empty()) return;
    m_undo.push_back(m_committed);
    Restore(std::move(m_redo.back()));
    m_redo.pop_back();
    UpdateActions();
}

void TfrDesigner::Restore(QByteArray layout) {
    const TfrDesignSelection selection = m_selection;
    try {
        m_report->LoadFromBytes(layout);
    } catch (const std::exception& error) {
        // A layout this window wrote itself: a failure here is a fault, told and logged.
        qCWarning(lcReports) << "undo step not read:" << ExceptionText(error);
        ShowError(QStringLiteral("Шаг не отменен: %1").arg(ExceptionText(error)));
        return;
    }
    m_committed = std::move(layout);
    // Keeps DesignChanged from recording the restore as a new step and clearing m_redo. It still
    // refreshes the views and marks the layout modified.
    m_restoring = true;
    RefreshPages();
    m_selection.Page = -1; // the pages are others now
    // The former selection is checked against the restored layout, so a band or object that no
    // longer exists is simply deselected.
    Select(selection);
    DesignChanged();
    m_restoring = false;
}

void TfrDesigner::ShowPreview() {
    // The design as it stands, built from the caller's data; the design itself stays as it is.
    TfrReport built;
    // Copying through the serialized form keeps the build apart from m_report. The title, type and
    // data owner are then set on the copy separately.
    built.LoadFromBytes(m_report->SaveToBytes());
    built.Title = m_report->Title;
    built.ReportType = m_report->ReportType;
    built.SetDataOwner(m_report->DataOwner());
    if (!built.PrepareReport()) {
        ShowError(QStringLiteral("Отчет не построен: %1").arg(built.ErrorTexts().join(QLatin1Char('\n'))));
        return;
    }
    // Declared after the built report and so destroyed before it, because the preview inside is
    // given a pointer to that report.
    QDialog window(this);
    window.setObjectName(QStringLiteral("frDesignerPreview"));
    window.setWindowTitle(QStringLiteral("Просмотр отчета"));
    auto* preview = new TfrPreview(&window);
    preview->OnError = [this](const QString& message) { ShowError(message); };
    auto* buttons = new QDialogButtonBox(&window);
    buttons->addButton(QStringLiteral("Закрыть"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::rejected, &window, &QDialog::reject);
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(preview, 1);
    layout->addWidget(buttons);
    built.SetPreview(preview);
    preview->SetReport(&built);
    built.ShowPreparedReport();
    window.resize(size() * 9 / 10);
    window.exec();
    // The report lets go of the preview while it still exists; the window and the preview in it
    // are destroyed on return, ahead of the report.
    built.SetPreview(nullptr);
}
