/*
 * Builds a small two-field modal form and offers it as a single call. Execute fills a form on the
 * stack through SetValues, shows it, and copies the edits back into the caller's strings after OK.
 * While it is open, each change of the title runs UpdateOk, and the browse button runs BrowseFile,
 * which uses the filter kept by SetValues. The constructor needs its order: the fields and buttons
 * must be in the layout before the height is fixed.
 */
#include "DocNodePropsDialog.h"

#include <coreui/ModalResults.h>
#include <coreui/QzBtnsPnl.h>
#include <coreui/QzFileDialogs.h>

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Position of OK in Buttons(), relying on btOk being listed first in the constructor's
// CreateButtons call.
constexpr int OkButton = 0;
constexpr int BottomSpace = 5;

} // namespace

TfrmDocNodeProps::TfrmDocNodeProps(QWidget* parent)
    : TQzSchemeForm(parent), m_title(new QLineEdit(this)), m_fileName(new QLineEdit(this)),
      m_browse(new QToolButton(this)), m_buttons(new TQzButtonsPanel(this)) {
    setObjectName(QStringLiteral("frmDocNodeProps"));
    SetCaption(QStringLiteral("Модуль"));
    m_title->setObjectName(QStringLiteral("edtNodeText"));
    m_fileName->setObjectName(QStringLiteral("edtFileName"));
    m_browse->setObjectName(QStringLiteral("btnFileName"));
    m_browse->setText(QStringLiteral("..."));
    m_buttons->CreateButtons({btOk, btCancel}, btOk);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, BottomSpace);
    layout->addWidget(new QLabel(QStringLiteral("Заголовок:"), this));
    layout->addWidget(m_title);
    layout->addWidget(new QLabel(QStringLiteral("Имя файла или адрес в Интернет:"), this));
    auto* file = new QHBoxLayout;
    file->setSpacing(0);
    file->addWidget(m_fileName, 1);
    file->addWidget(m_browse);
    layout->addLayout(file);
    layout->addWidget(m_buttons);
    // Only the 420 matters here: the height of 0 is replaced by the fixed height set next.
    resize(420, 0);
    // As high as the fields and the buttons: only the width changes.
    setFixedHeight(sizeHint().height());

    connect(m_title, &QLineEdit::textChanged, this, [this] { UpdateOk(); });
    connect(m_browse, &QToolButton::clicked, this, [this] { BrowseFile(); });
    // The title starts empty and has sent no textChanged yet, so OK is disabled by this direct
    // call.
    UpdateOk();
}

bool TfrmDocNodeProps::Execute(const QString& caption, QString& title, const QString& filter,
                               QString& fileName) {
    TfrmDocNodeProps dialog;
    dialog.SetValues(caption, title, filter, fileName);
    if (dialog.ShowModal() != mrOk) return false;
    title = dialog.Title();
    fileName = dialog.FileName();
    return true;
}

void TfrmDocNodeProps::SetValues(const QString& caption, const QString& title, const QString& filter,
                                 const QString& fileName) {
    SetCaption(caption);
    m_title->setText(title);
    m_fileName->setText(fileName);
    m_filter = filter;
    // setText signals only when the text really changes, so OK is set here whatever title came in.
    UpdateOk();
}

QString TfrmDocNodeProps::Title() const {
    return m_title->text();
}

QString TfrmDocNodeProps::FileName() const {
    return m_fileName->text();
}

bool TfrmDocNodeProps::OkEnabled() const {
    return m_buttons->Buttons()[OkButton]->Enabled();
}

void TfrmDocNodeProps::UpdateOk() {
    // Only the title decides: an empty file name does not hold OK back, and a title of blanks
    // counts as filled.
    m_buttons->Buttons()[OkButton]->SetEnabled(!m_title->text().isEmpty());
}

void TfrmDocNodeProps::BrowseFile() {
    TQzFilePrompt prompt;
    prompt.Title = Caption();
    prompt.Filter = m_filter;
    const QString current = m_fileName->text();
    // The prompt gets a folder, not the old file: "C:/docs/a.txt" becomes "C:/docs/". The slash is
    // added because absolutePath returns the folder without one.
    if (!current.isEmpty()) prompt.FileName = QFileInfo(current).absolutePath() + u'/';
    if (QzFileDialogs().PromptOpen(prompt, this)) m_fileName->setText(prompt.FileName);
}
