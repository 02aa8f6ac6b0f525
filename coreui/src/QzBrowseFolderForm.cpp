/*
 * Builds the picker's window over a file system model and ties it to its dialog component. The
 * first showEvent places the window, selects the start folder and reports Initialized; later moves
 * in the tree reach the dialog's Changed, which may answer through SetOkEnabled and ShowStatus.
 * OkClicked settles on the tree's choice or a typed name and stores it before the modal loop ends,
 * for DoExecute to read.
 */
#include "QzBrowseFolderForm.h"

#include "coreui/ModalResults.h"
#include "coreui/QzButton.h"
#include "coreui/QzDialogs.h"

#include <variant/SysUtils.h>

#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QShowEvent>
#include <QTreeView>
#include <QVBoxLayout>

TQzBrowseFolderForm::TQzBrowseFolderForm(TQzBrowseFolderDialog& dialog, QWidget* parent)
    : TForm(parent), m_dialog(dialog) {
    const TOptionsDir options = dialog.Options();
    const TFromDirectory root = dialog.RootDirectory();
    const bool nameSpace = TQzBrowseFolderDialog::IsNameSpaceRoot(root);
    m_rootPath = TQzBrowseFolderDialog::RootPath(root);
    // A root whose directory does not exist is treated like one without a folder: no model is made
    // and the tree is disabled.
    m_hasFolders = nameSpace || (!m_rootPath.isEmpty() && QFileInfo(m_rootPath).isDir());

    SetCaption(QStringLiteral("Обзор папок"));
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(dialog.Title(), this);
    title->setWordWrap(true);
    layout->addWidget(title);

    m_tree = new QTreeView(this);
    m_tree->setHeaderHidden(true);
    m_tree->setUniformRowHeights(true);
    layout->addWidget(m_tree, 1);
    if (m_hasFolders) {
        m_model = new QFileSystemModel(this);
        // Keeps the user from renaming or moving folders through the tree.
        m_model->setReadOnly(true);
        QDir::Filters filter = QDir::AllDirs | QDir::Drives | QDir::NoDotAndDotDot;
        if (options.test(odIncludeFiles)) filter |= QDir::Files;
        m_model->setFilter(filter);
        m_model->setRootPath(nameSpace ? QString() : m_rootPath);
        m_tree->setModel(m_model);
        for (int column = 1; column < m_model->columnCount(); ++column)
            m_tree->hideColumn(column);
        // The view then shows only what lies inside the root; the root is not a row, so
        // CurrentPath returns it when no row is current.
        if (!nameSpace) m_tree->setRootIndex(m_model->index(m_rootPath));
        // Connected after setModel, because that call gives the view a new selection model and a
        // connection to the former one would stay silent.
        connect(m_tree->selectionModel(), &QItemSelectionModel::currentChanged, this,
                &TQzBrowseFolderForm::SelectionChanged);
    } else {
        m_tree->setEnabled(false);
    }

    if (options.test(odStatusAvailable)) {
        m_status = new QLabel(this);
        m_status->setTextFormat(Qt::PlainText);
        layout->addWidget(m_status);
    }
    if (options.test(odEditBox)) {
        auto* row = new QHBoxLayout;
        auto* label = new QLabel(QStringLiteral("Папка:"), this);
        m_edit = new QLineEdit(this);
        label->setBuddy(m_edit);
        row->addWidget(label);
        row->addWidget(m_edit, 1);
        layout->addLayout(row);
    }

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    m_ok = new TQzButton(this);
    m_ok->setText(QStringLiteral("OK"));
    m_ok->SetDefault(true);
    // OK has no modal result of its own, since OkClicked may reject the input and keep the window
    // open. Cancel needs no check and closes through its result.
    m_ok->OnClick = [this](QObject*) { OkClicked(); };
    auto* cancel = new TQzButton(this);
    cancel->setText(QStringLiteral("Отмена"));
    cancel->SetCancel(true);
    cancel->SetModalResult(mrCancel);
    buttons->addWidget(m_ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);

    resize(320, 360);
    // The old style is a fixed window; the new one may be resized.
    if (!options.test(odNewDialogStyle)) setFixedSize(size());
}

void TQzBrowseFolderForm::ShowStatus(const QString& text) {
    if (m_status) m_status->setText(text);
}

void TQzBrowseFolderForm::SetOkEnabled(bool enabled) {
    m_ok->setEnabled(enabled);
}

int TQzBrowseFolderForm::StatusWidth() const {
    const int left = m_status ? m_status->x() : 0;
    // The label's left position stands for the margin on both sides: a window 320 wide with the
    // label at 9 leaves 320 - 18 - 8 = 294.
    return qMax(0, width() - 2 * left - 8);
}

void TQzBrowseFolderForm::showEvent(QShowEvent* event) {
    TForm::showEvent(event);
    // Qt sends a show event each time the window appears; the start folder must not replace a
    // later choice.
    if (m_shown) return;
    m_shown = true;
    Place();
    const QString directory = m_dialog.Directory();
    if (!directory.isEmpty())
        Select(directory);
    else if (TQzBrowseFolderDialog::IsNameSpaceRoot(m_dialog.RootDirectory()))
        Select(QStringLiteral("/"));
    // Selecting a folder fills the line already, but when nothing was selected it still needs the
    // root's name.
    if (m_edit) m_edit->setText(CurrentDisplayName());
    // Select may have sent Changed before the dialog knew this window; Initialized registers it
    // and shows the status text.
    m_dialog.Initialized(this, CurrentPath());
}

QString TQzBrowseFolderForm::CurrentPath() const {
    if (!m_model) return {};
    const QModelIndex current = m_tree->currentIndex();
    // Empty when there is no model, which tells the dialog that the place has no folder.
    return current.isValid() ? m_model->filePath(current) : m_rootPath;
}

QString TQzBrowseFolderForm::CurrentDisplayName() const {
    const QModelIndex current = m_tree->currentIndex();
    if (m_model && current.isValid()) return m_model->fileName(current);
    return TQzBrowseFolderDialog::RootDisplayName(m_dialog.RootDirectory());
}

void TQzBrowseFolderForm::Select(const QString& path) {
    if (!m_model) return;
    // An unknown path gives an invalid index; the loop is then skipped and the selection stays.
    const QModelIndex index = m_model->index(QDir::cleanPath(path));
    // Only a folder under the root can be shown chosen.
    for (QModelIndex up = index; up.isValid(); up = up.parent()) {
        // With the root /a, the path /a/b/c climbs from c to b, whose parent is the root, and is
        // selected. The path /a never meets the condition and is not.
        if (up.parent() == m_tree->rootIndex()) {
            m_tree->setCurrentIndex(index);
            m_tree->scrollTo(index);
            return;
        }
    }
}

void TQzBrowseFolderForm::SelectionChanged() {
    if (m_edit) m_edit->setText(CurrentDisplayName());
    m_dialog.Changed(CurrentPath());
}

void TQzBrowseFolderForm::OkClicked() {
    QString path = CurrentPath();
    QString displayName = CurrentDisplayName();
    const QString typed = m_edit ? m_edit->text().trimmed() : QString();
    // Text equal to the current name means that nothing was typed, so the tree's own path is used.
    if (!typed.isEmpty() && typed != displayName) {
        // A name typed over the chosen one names a folder beside it; a full path names itself.
        const QString base = path.isEmpty() ? m_rootPath : QFileInfo(path).path();
        // With /data/music current, typing "video" means /data/video.
        const QFileInfo info(QDir::isAbsolutePath(typed) || base.isEmpty() ? typed
                                                                           : QDir(base).filePath(typed));
        const bool files = m_dialog.Options().test(odIncludeFiles);
        if (!info.exists() || (!info.isDir() && !files)) {
            ErrorMsg(Format(QStringLiteral("Папка \"%s\" не найдена"), {typed}));
            // The window stays open with the text in place, so the user can correct it.
            return;
        }
        path = info.absoluteFilePath();
        displayName = info.fileName().isEmpty() ? path : info.fileName();
        // A typed path has not passed through SelectionChanged, so the handlers are asked here; a
        // refusal keeps the window open.
        if (!m_dialog.Changed(path)) return;
    }
    m_chosenPath = path;
    m_chosenDisplayName = displayName;
    SetModalResult(mrOk);
}

void TQzBrowseFolderForm::Place() {
    const TQzFolderPos position = m_dialog.Position();
    // The window system chooses the position.
    if (position == fpDefault) return;
    QScreen* screen = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect area = screen->availableGeometry();
    const QRect frame = frameGeometry();
    QPoint at;
    switch (position) {
    case fpFormCenter:
        if (parentWidget()) {
            at = parentWidget()->window()->frameGeometry().center() -
                 QPoint(frame.width() / 2, frame.height() / 2);
            break;
        }
        // Without a parent there is no form to centre on, so the screen is used.
        [[fallthrough]];
    case fpScreenCenter:
        at = area.center() - QPoint(frame.width() / 2, frame.height() / 2);
        break;
    case fpTopLeft:
        at = area.topLeft();
        break;
    case fpTopRight:
        // QRect::right() is the last pixel inside the area, hence the + 1: with right() at 1919
        // and a frame 400 wide, x is 1520 and the frame covers 1520 to 1919.
        at = QPoint(area.right() - frame.width() + 1, area.top());
        break;
    case fpBottomLeft:
        at = QPoint(area.left(), area.bottom() - frame.height() + 1);
        break;
    case fpBottomRight:
        at = QPoint(area.right() - frame.width() + 1, area.bottom() - frame.height() + 1);
        break;
    case fpDefault:
        return;
    }
    move(at);
}
