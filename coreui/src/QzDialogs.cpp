/*
 * Shows ready-made message boxes and two small input dialogs, and turns each modal result into the
 * value the caller needs. The fixed-button messages end in RunMsg, which has the current global
 * dialog class build and run the box, so installing another class changes all of them together.
 * FileMsg takes its dialog from the same class but fills it in itself, because it needs a button
 * with its own caption and tag. InputValue and SelectFromList use their own forms and do not go
 * through that class.
 */
#include "coreui/QzDialogs.h"

#include "coreui/ModalResults.h"
#include "coreui/QzFileDialogs.h"
#include "coreui/ResStrings.h"

#include <variant/SysUtils.h>

#include <QCoreApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

// The shared pointer returned by GlobalMsgDialogClass lives until the whole expression ends, so
// the class object stays valid even if another one is installed while the box is open.
int RunMsg(const std::vector<TQzButtonType>& buttons, TQzButtonType defButton, TDlgImage image,
           const QString& caption, const QString& text, int helpCtx) {
    return GlobalMsgDialogClass()->ExecuteEx(QCoreApplication::instance(), buttons, defButton, image, caption,
                                             text, helpCtx);
}

} // namespace

void ErrorMsg(const QString& text, int helpCtx) {
    RunMsg({btOk}, btOk, diStop, RSError, text, helpCtx);
}

void ErrorMsgFmt(const QString& fmt, const std::vector<Variant>& args, int helpCtx) {
    ErrorMsg(Format(fmt, args), helpCtx);
}

void InfoMsg(const QString& text, int helpCtx) {
    RunMsg({btOk}, btOk, diInformation, RSInformation, text, helpCtx);
}

void FileMsg(TDlgImage image, const QString& text, const QString& folder, int helpCtx) {
    constexpr int OpenFolderTag = 2;
    // Images other than diStop and diExclamation, diQuestion included, get the information
    // caption.
    const QString caption = image == diStop ? RSError : image == diExclamation ? RSWarning : RSInformation;
    std::unique_ptr<TCustomQzModalDialog> dialog =
        GlobalMsgDialogClass()->Create(QCoreApplication::instance());
    dialog->SetCaption(caption);
    dialog->SetText(QzSplitLines(text));
    dialog->SetDlgImage(image);
    dialog->SetHelpContext(helpCtx);
    dialog->Buttons().SetAutoWidth(true);
    // The first button is both default and cancel with tag 1; the second carries the folder
    // caption and tag 2. The tags are what the result check below relies on.
    TCustomQzModalDialog::ParseButtonsExpr(
        dialog->Buttons(),
        QStringLiteral("'OK' 1 DEFAULT CANCEL '%1' %2").arg(RSOpenFolder).arg(OpenFolderTag));
    TCustomQzModalDialog* box = dialog.get();
    // The handler is stored inside the dialog, so it captures a plain pointer and leaves ownership
    // with the local unique_ptr, which outlives Execute.
    dialog->OnButtonClick = [box](QObject* sender, int index) {
        box->DoModalModeOnButtonsClick(sender, index);
    };
    // A click on either button ends with mrOk through the handler, so only the tag tells them
    // apart: 1 just closes, 2 opens the folder.
    if (dialog->Execute(nullptr) == mrOk && dialog->ModalModeTag() == OpenFolderTag)
        QzFileDialogs().OpenFolder(folder);
}

void InfoMsgFmt(const QString& fmt, const std::vector<Variant>& args, int helpCtx) {
    InfoMsg(Format(fmt, args), helpCtx);
}

void WarningMsg(const QString& text, int helpCtx) {
    RunMsg({btOk}, btOk, diExclamation, RSWarning, text, helpCtx);
}

bool WarningYesNoMsg(const QString& text, TQzButtonType defButton, int helpCtx) {
    // Any result other than mrYes counts as a refusal, so a box closed without an answer gives
    // false.
    return RunMsg({btYes, btNo}, defButton, diExclamation, RSWarning, text, helpCtx) == mrYes;
}

bool ConfirmMsg(const QString& text, TQzButtonType defButton, int helpCtx) {
    return RunMsg({btYes, btNo}, defButton, diQuestion, RSConfirm, text, helpCtx) == mrYes;
}

bool ConfirmMsgFmt(const QString& fmt, const std::vector<Variant>& args, TQzButtonType defButton,
                   int helpCtx) {
    return ConfirmMsg(Format(fmt, args), defButton, helpCtx);
}

bool YesNoMsg(const QString& text, TQzButtonType defButton, int helpCtx) {
    return RunMsg({btYes, btNo}, defButton, diQuestion, RSQuestion, text, helpCtx) == mrYes;
}

bool YesNoMsgFmt(const QString& fmt, const std::vector<Variant>& args, TQzButtonType defButton, int helpCtx) {
    return YesNoMsg(Format(fmt, args), defButton, helpCtx);
}

// Returns the modal result itself, since three answers do not fit a bool; callers compare it with
// mrYes, mrNo and mrCancel.
int YesNoCancelMsg(const QString& text, TQzButtonType defButton, int helpCtx) {
    return RunMsg({btYes, btNo, btCancel}, defButton, diQuestion, RSQuestion, text, helpCtx);
}

bool OkCancelMsg(const QString& text, TQzButtonType defButton, int helpCtx) {
    return RunMsg({btOk, btCancel}, defButton, diQuestion, RSConfirm, text, helpCtx) == mrOk;
}

void ErrorRes(quint16 ident) {
    ErrorMsg(LoadStr(ident), 0);
}

void ErrorResFrm(quint16 ident, const std::vector<Variant>& args) {
    ErrorMsg(Format(LoadStr(ident), args), 0);
}

// The value is both the initial text and the output. It is written only after mrOk, so a cancelled
// dialog leaves it as it was; an empty entry confirmed with OK still returns true.
bool InputValue(const QString& caption, const QString& prompt, QString& value) {
    TForm form;
    form.SetCaption(caption);
    form.SetCenterOnScreen(true);
    // Dialog units: the average width of the Latin letters; the prompt and the field are 164 of
    // them wide to start with, and the form grows with a longer prompt.
    const QFontMetrics metrics(form.font());
    // If the 52 letters take 364 pixels, x is 7 and the width below is 164 * 7 / 4 = 287 pixels.
    // The 4 is there because a horizontal dialog unit is a quarter of the average letter width.
    const int x =
        metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) /
        52;
    const int textWidth = MulDiv(164, x, 4);

    auto* label = new QLabel(prompt, &form);
    // Without this QLabel would guess the format and could render a prompt containing tags as rich
    // text.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setMinimumWidth(textWidth);

    auto* edit = new QLineEdit(&form);
    // The limit applies to the initial text too: setText cuts a longer value to 255 characters.
    edit->setMaxLength(255);
    edit->setText(value);
    edit->selectAll();
    label->setBuddy(edit);

    auto* panel = new TQzButtonsPanel(&form);
    panel->SetButtonOffset(3);
    panel->CreateButtons({btOk, btCancel}, btOk);

    auto* layout = new QVBoxLayout(&form);
    layout->addWidget(label);
    layout->addWidget(edit);
    layout->addStretch();
    layout->addWidget(panel);
    form.SetActiveControl(edit);
    form.adjustSize();

    if (form.ShowModal() != mrOk) return false;
    value = edit->text();
    return true;
}

// The picture is optional and may be null. The result is -1 unless the dialog ends with mrOk.
int SelectFromList(const QString& caption, const QStringList& items, const QImage* bitmap) {
    TQzSelectFromListDlg dialog(QCoreApplication::instance());
    if (bitmap) dialog.SetPicture(*bitmap);
    dialog.SetCaption(caption);
    dialog.SetItems(items);
    return dialog.Execute() == mrOk ? dialog.ItemIndex() : -1;
}
