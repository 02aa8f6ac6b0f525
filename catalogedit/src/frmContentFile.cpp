/*
 * Asks for the name under which the application is saved on the server. OK is enabled while the
 * text holds more than blanks, and FileName turns the text into a name ending in .svr. The real
 * test comes in done: a refused name keeps the dialog open, so Execute hands back only a name that
 * passed.
 */
#include "catalogedit/frmContentFile.h"

#include <corelib/BitmapResources.h>
#include <corelib/FileNames.h>
#include <coreui/ModalResults.h>
#include <coreui/QzBtnsPnl.h>
#include <coreui/QzDialogs.h>
#include <dataclient/QzDBClient.h>
#include <variant/SysUtils.h>
#include <variant/ExceptionText.h>

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QVBoxLayout>

namespace {

const QString CatalogExtension = QStringLiteral(".svr");

} // namespace

QString ChangeFileExt(const QString& text, const QString& extension) {
    // A dot counts only after the last separator: "app.old" becomes "app.svr", while "dir.x/app"
    // has its dot at 3 and the separator at 5 and becomes "dir.x/app.svr". With neither, both are
    // -1 and the extension is appended.
    const qsizetype dot = text.lastIndexOf(u'.');
    const qsizetype separator = std::max(text.lastIndexOf(u'/'), text.lastIndexOf(u'\\'));
    return (dot > separator ? text.left(dot) : text) + extension;
}

TfrmGetContentFile::TfrmGetContentFile(QWidget* parent)
    : TQzSchemeForm(parent), m_edit(new QLineEdit(this)), m_buttons(new TQzButtonsPanel(this)) {
    setObjectName(QStringLiteral("frmGetContentFile"));
    SetCaption(ContentFileCaption);
    SetBorderWidth(3);
    SetCenterOnScreen(true);
    auto* icon = new QLabel(this);
    icon->setPixmap(QPixmap::fromImage(FindBitmapResource(QStringLiteral("Qz_CONTENTSGROUP")).scaled(32, 32)));
    auto* text =
        new QLabel(QStringLiteral("Пожалуйста, введите имя файла для сохранения приложения на сервере."), this);
    text->setWordWrap(true);
    auto* label = new QLabel(QStringLiteral("Имя файла:"), this);
    label->setBuddy(m_edit);
    m_edit->setObjectName(QStringLiteral("edFileName"));
    m_buttons->CreateButtons({btOk, btCancel}, btOk);
    m_buttons->Buttons().Items(0)->SetCaption(QStringLiteral("OK"));
    m_buttons->Buttons().Items(1)->SetCaption(QStringLiteral("Отмена"));
    // textChanged does not fire for the empty text the field starts with, so OK is disabled here.
    m_buttons->Buttons().Items(0)->SetEnabled(false);

    auto* fields = new QGridLayout;
    fields->addWidget(icon, 0, 0, 2, 1, Qt::AlignTop);
    fields->addWidget(text, 0, 1, 1, 2);
    fields->addWidget(label, 1, 1);
    fields->addWidget(m_edit, 1, 2);
    fields->setColumnStretch(2, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields, 1);
    layout->addWidget(m_buttons);
    SetClientSize(315, 129);
    SetActiveControl(m_edit);
    connect(m_edit, &QLineEdit::textChanged, this, [this] { TextChanged(); });
}

bool TfrmGetContentFile::Execute(QString& fileName) {
    TfrmGetContentFile dialog;
    if (dialog.ShowModal() != mrOk) return false;
    fileName = dialog.FileName();
    return true;
}

QString TfrmGetContentFile::FileName() const {
    const QString text = m_edit->text();
    return text.trimmed().isEmpty() ? QString() : ChangeFileExt(text, CatalogExtension);
}

void TfrmGetContentFile::TextChanged() {
    m_buttons->Buttons().Items(0)->SetEnabled(!m_edit->text().trimmed().isEmpty());
}

void TfrmGetContentFile::done(int result) {
    if (result == mrOk) {
        const QString name = FileName();
        QString refusal;
        // Both are tested because ChangeFileExt cuts off what follows the last dot, and the final
        // name alone would not show it.
        if (!IsPlainTypedFileName(m_edit->text()) || !IsPlainTypedFileName(name)) {
            refusal = Format(ContentFileNotPlain, {Variant(m_edit->text())});
        } else {
            try {
                if (GetBrokerEntry()->IsFileExists(fdContents, name))
                    refusal = Format(ContentFileExists, {Variant(name)});
            } catch (const std::exception& e) {
                // If the server cannot be asked, the name counts as refused and the error text is
                // shown.
                refusal = ExceptionText(e);
            }
        }
        if (!refusal.isEmpty()) {
            ErrorMsg(refusal);
            // The base class's done is not called and the result is reset, so the dialog stays
            // open.
            SetModalResult(mrNone);
            m_edit->setFocus();
            return;
        }
    }
    TQzSchemeForm::done(result);
}
