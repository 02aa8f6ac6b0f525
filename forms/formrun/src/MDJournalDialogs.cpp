/*
 * Lays out the journal dialogs in code: two pick lists over a dataset, the form that adds to a
 * journal, the journal's properties, and the foldable panel that shows the current journal. The
 * pick lists share TMDGridDialog, which shows the caller's rows through a data source of its own
 * and lets OK and a double click through only when there is a row to take. Small helpers build the
 * columns, the edits with pick buttons and the OK/Cancel box, and give the widgets the object
 * names by which they can be found.
 */
#include "formrun/MDJournalDialogs.h"

#include <coreui/WindowPlacement.h>
#include <ctrlkit/QzDBGrid.h>
#include <dataset/DataSet.h>
#include <dataset/DataSource.h>

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Field is read as Latin-1 and Caption as UTF-8, so field names stay plain ASCII while captions
// may be Cyrillic.
struct TGridColumn {
    const char* Field;
    const char* Caption;
    int Width;
};

// Replaces whatever columns the grid had. The order of the list becomes the column index, which
// TfrmMDDocs relies on when it reworks column 0.
void SetColumns(TQzDBGrid& grid, std::initializer_list<TGridColumn> columns) {
    grid.ClearColumns();
    for (const TGridColumn& entry : columns) {
        TQzDBGridColumn column;
        column.FieldName = QString::fromLatin1(entry.Field);
        column.Caption = QString::fromUtf8(entry.Caption);
        column.Width = entry.Width;
        grid.AddColumn(column);
    }
}

// An edit with a pick button at its right.
QWidget* WithButton(QWidget* parent, QLineEdit* edit, QToolButton* button) {
    // The edit and the button come in as children of the dialog or panel; adding them to this
    // layout makes the box their parent. The edit takes all spare width, the button keeps its own.
    auto* box = new QWidget(parent);
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(edit, 1);
    button->setText(QStringLiteral("..."));
    layout->addWidget(button);
    return box;
}

// TMDGridDialog looks its OK button up by the name "btnOK", so that name has to stay as it is
// here.
QDialogButtonBox* OkCancel(QDialog* dialog) {
    auto* buttons = new QDialogButtonBox(dialog);
    buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole)
        ->setObjectName(QStringLiteral("btnOK"));
    buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole)
        ->setObjectName(QStringLiteral("btnCancel"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}

QLineEdit* NamedEdit(QWidget* parent, const char* name, bool readOnly = false) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setReadOnly(readOnly);
    return edit;
}

} // namespace

// A runner, when given, takes the place of the modal loop and its answer is returned unchanged.
// Without one, anything but Accepted, closing the window included, counts as false.
bool RunMDJournalDialog(QDialog& dialog, const TMDJournalDialogRunner& runner) {
    if (runner) return runner(dialog);
    return dialog.exec() == QDialog::Accepted;
}

// ---- grid dialogs ---------------------------------------------------------------------------

TMDGridDialog::TMDGridDialog(QWidget* parent, TDataSet& dataSet, const QString& caption, bool withApply)
    : QDialog(parent), m_dataSet(dataSet), m_source(new TDataSource(&dataSet)), m_grid(new TQzDBGrid(this)) {
    // The dialog keeps a reference to the dataset and does not own it, so the dataset must outlive
    // the dialog.
    setWindowTitle(caption);
    resize(600, 320);
    WatchWindowPlacement(this, false);
    m_grid->setObjectName(QStringLiteral("Grid"));
    m_grid->SetDataSource(m_source);
    m_grid->SetEditingEnabled(false);
    auto* buttons = OkCancel(this);
    // Found by name because OkCancel returns only the box. UpdateButtons uses the pointer
    // unchecked.
    m_ok = buttons->findChild<QPushButton*>(QStringLiteral("btnOK"));
    m_apply = buttons->addButton(QStringLiteral("Применить"), QDialogButtonBox::ApplyRole);
    m_apply->setObjectName(QStringLiteral("btnApply"));
    // The button is made even when it is not wanted and merely hidden, so UpdateButtons needs no
    // null check for it.
    m_apply->setVisible(withApply);
    // The apply role neither accepts nor rejects, so the dialog stays open. OnApply is tested at
    // the click and can therefore be set after construction.
    connect(m_apply, &QPushButton::clicked, this, [this] {
        if (OnApply && !m_dataSet.IsEmpty()) OnApply();
    });
    // A double click bypasses the OK button and its disabled state, so it checks for rows itself;
    // an inactive dataset is ruled out before IsEmpty is asked.
    connect(m_grid, &QAbstractItemView::doubleClicked, this, [this] {
        if (m_dataSet.Active() && !m_dataSet.IsEmpty()) accept();
    });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_grid, 1);
    layout->addWidget(buttons);
    UpdateButtons();
}

// The grid is a child widget and is destroyed only later, by the base class. It has to let go of
// the source first, or it would be left pointing at a deleted one.
TMDGridDialog::~TMDGridDialog() {
    m_grid->SetDataSource(nullptr);
    delete m_source;
}

// Looks at the rows as they are at the call: a closed or empty dataset disables both buttons.
// After the rows change it has to be called again.
void TMDGridDialog::UpdateButtons() {
    const bool rows = m_dataSet.Active() && !m_dataSet.IsEmpty();
    m_ok->setEnabled(rows);
    m_apply->setEnabled(rows);
}

TfrmMDDocs::TfrmMDDocs(QWidget* parent, TDataSet& journals, bool withApply)
    : TMDGridDialog(parent, journals, QStringLiteral("Журналы"), withApply) {
    setObjectName(QStringLiteral("frmMDDocs"));
    // The date of posting is shown with its time: its column holds both whole.
    SetColumns(*Grid(), {{"POSTSTATUS", "Учет", 70},
                         {"POSTDATE", "Дата учета", 140},
                         {"DOCNO", "Журнал №", 90},
                         {"DOCNAME", "Примечание", 180},
                         {"OWNER", "Владелец", 90}});
    // The status as the journal's header words it, not the number the table keeps.
    TQzDBGridColumn status = Grid()->Column(0);
    // Values and Descriptions pair up by position: a stored "0" shows RSJournalNotPosted, a stored
    // "1" RSJournalPosted. Both lists must keep the same length and order.
    status.Kind = gckImage;
    status.Values = {QStringLiteral("0"), QStringLiteral("1")};
    status.Descriptions = {RSJournalNotPosted, RSJournalPosted};
    status.DisableEditor = true;
    // Column(0) was copied into a local variable, so the changes reach the grid only by being set
    // back.
    Grid()->SetColumn(0, status);
}

TfrmSvrUsers::TfrmSvrUsers(QWidget* parent, TDataSet& users)
    : TMDGridDialog(parent, users, QStringLiteral("Список пользователей"), false) {
    setObjectName(QStringLiteral("frmSvrUsers"));
    SetColumns(*Grid(), {{"name", "Имя", 120}, {"hint", "Примечание", 260}});
}

// ---- "Добавить в журнал" ----------------------------------------------------------------------

TfrmPost::TfrmPost(QWidget* parent)
    : QDialog(parent), m_id(NamedEdit(this, "edID", true)), m_docNo(NamedEdit(this, "edDocNo")),
      m_docName(NamedEdit(this, "edDocName")), m_owner(NamedEdit(this, "edOwner")),
      m_post(new QCheckBox(QStringLiteral("Выполнить учет журнала"), this)), m_pickDoc(new QToolButton(this)),
      m_pickOwner(new QToolButton(this)) {
    setObjectName(QStringLiteral("frmPost"));
    setWindowTitle(QStringLiteral("Добавить в журнал"));
    // As wide as its title, inside the screen.
    WatchWindowPlacement(this, false);
    m_post->setObjectName(QStringLiteral("cbPost"));
    m_pickDoc->setObjectName(QStringLiteral("btnPickDoc"));
    m_pickOwner->setObjectName(QStringLiteral("btnPickOwner"));
    // The ID is carried along for the code that uses the dialog, not for the user; a hidden widget
    // takes no room in the layout.
    m_id->setVisible(false);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Журнал №:"), WithButton(this, m_docNo, m_pickDoc));
    form->addRow(QStringLiteral("Примечание:"), m_docName);
    form->addRow(QStringLiteral("Владелец:"), WithButton(this, m_owner, m_pickOwner));
    form->addRow(m_post);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_id);
    layout->addWidget(OkCancel(this));
}

// Turns the form from describing a new journal to showing an existing one. Number, note and
// posting mark are filled and locked, while the owner is filled but stays editable. Nothing here
// unlocks them again.
void TfrmPost::SetPickedJournal(const QString& id, const QString& docNo, const QString& docName, bool posted,
                                const QString& owner) {
    m_id->setText(id);
    m_docNo->setText(docNo);
    m_docName->setText(docName);
    m_docNo->setReadOnly(true);
    m_docName->setReadOnly(true);
    m_post->setChecked(posted);
    // For a picked journal the box reports whether it is posted already, so it can no longer be
    // ticked as a request.
    m_post->setEnabled(false);
    m_owner->setText(owner);
}

// ---- "Свойства Журнала" -----------------------------------------------------------------------

TfrmDocProps::TfrmDocProps(QWidget* parent)
    : QDialog(parent), m_docNo(NamedEdit(this, "edDocNo")), m_docName(NamedEdit(this, "edDocName")),
      m_date(NamedEdit(this, "edDate", true)), m_status(NamedEdit(this, "edStatus", true)),
      m_owner(NamedEdit(this, "edOwner")), m_id(NamedEdit(this, "edID", true)),
      m_pickOwner(new QToolButton(this)) {
    // Number, note and owner can be edited; the creation date, status and identifier are read-only
    // edits, so their text can still be selected and copied.
    setObjectName(QStringLiteral("frmDocProps"));
    setWindowTitle(QStringLiteral("Свойства Журнала"));
    WatchWindowPlacement(this, false);
    m_pickOwner->setObjectName(QStringLiteral("btnPickOwner"));
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Журнал №:"), m_docNo);
    form->addRow(QStringLiteral("Примечание:"), m_docName);
    form->addRow(QStringLiteral("Создан:"), m_date);
    form->addRow(QStringLiteral("Статус:"), m_status);
    form->addRow(QStringLiteral("Владелец:"), WithButton(this, m_owner, m_pickOwner));
    form->addRow(QStringLiteral("Идентификатор:"), m_id);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(OkCancel(this));
}

// ---- the journal panel ----------------------------------------------------------------------

TMDJournalPanel::TMDJournalPanel(QWidget* parent)
    : QWidget(parent), m_label(new QLabel(QStringLiteral("Журнал №:"), this)),
      m_docNo(NamedEdit(this, "edDocNo", true)), m_pick(new QToolButton(this)),
      m_docName(NamedEdit(this, "edDocName", true)) {
    setObjectName(QStringLiteral("pDoc"));
    m_pick->setObjectName(QStringLiteral("btnDocSelect"));
    m_docName->setEnabled(false);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 2);
    layout->addWidget(m_label);
    layout->addWidget(WithButton(this, m_docNo, m_pick));
    layout->addWidget(m_docName, 1);
}

// Only fills in the texts and does not change the panel's visibility, unlike QWidget::show. The
// one hint goes on both edits.
void TMDJournalPanel::Show(const QString& docNo, const QString& docName, const QString& hint) {
    m_docNo->setText(docNo);
    m_docName->setText(docName);
    m_docNo->setToolTip(hint);
    m_docName->setToolTip(hint);
}

// Flips between one line of text and the free height. With a font 16 pixels high the folded panel
// is 18 pixels high.
void TMDJournalPanel::ToggleFolded() {
    m_folded = !m_folded;
    // Folded, one line of text shows.
    if (m_folded)
        setFixedHeight(QFontMetrics(font()).height() + 2);
    else {
        // setFixedHeight pinned both the minimum and the maximum, so both have to be released for
        // the layout to size the panel again.
        setMinimumHeight(0);
        setMaximumHeight(QWIDGETSIZE_MAX);
    }
    // The number and its pick button are not in this list and stay visible when the panel is
    // folded.
    for (QWidget* child : {static_cast<QWidget*>(m_label), static_cast<QWidget*>(m_docName)})
        child->setVisible(!m_folded);
}

void TMDJournalPanel::mouseDoubleClickEvent(QMouseEvent* event) {
    ToggleFolded();
    // Accepted here so that the double click does not travel on to the parent widget.
    event->accept();
}
