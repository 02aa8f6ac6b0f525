/*
 * Builds modal boxes from a stored description and runs them. A TCustomQzModalDialog holds
 * caption, text, picture and buttons; Execute has DoCreateDialog make a form from them, shows it
 * and deletes it afterwards. Clicks travel from the form's panel through DoButtonClick to
 * OnButtonClick, where boxes built from a buttons expression store the clicked button's tag and
 * end the dialog. TQzModalDialogClass joins creating, filling and running in one call, and a
 * shared global instance of it, guarded by a mutex, decides which dialog class the message
 * functions use.
 */
#include "coreui/QzModalDialog.h"

#include "coreui/ModalResults.h"
#include "coreui/QzDialog.h"
#include "coreui/QzDialogs.h"

#include <corelib/QzParams.h>
#include <corelib/StringLists.h>
#include <corelib/TextTokenizer.h>
#include <dataset/DataSet.h>
#include <variant/Exceptions.h>

#include <QApplication>
#include <QMenu>
#include <QMutex>
#include <QRegularExpression>
#include <QStyle>

QImage QzDialogBitmap(const QString& name) {
    static const std::pair<const char*, QStyle::StandardPixmap> pictures[] = {
        {"INFORMATION", QStyle::SP_MessageBoxInformation},
        {"QUESTION", QStyle::SP_MessageBoxQuestion},
        {"EXCLAMATION", QStyle::SP_MessageBoxWarning},
        {"STOP", QStyle::SP_MessageBoxCritical}};
    // Styles and pixmaps need a QApplication; with another kind of application object the picture
    // stays empty.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return {};
    for (const auto& [pictureName, pixmap] : pictures) {
        if (name == QLatin1String(pictureName))
            return QApplication::style()->standardIcon(pixmap).pixmap(32, 32).toImage();
    }
    return {};
}

QStringList QzSplitLines(const QString& text) {
    TStringList lines;
    lines.SetText(text);
    return lines.ToStringList();
}

QString QzJoinLines(const QStringList& lines) {
    return TStringList(lines).Text();
}

// --- TCustomQzModalDialog ---

TCustomQzModalDialog::TCustomQzModalDialog(QObject* owner)
    : QObject(owner), m_buttons(std::make_unique<TQzButtonItems>(this)) {
    m_buttons->CreateButtons({btOk, btCancel}, btNone);
}

TCustomQzModalDialog::~TCustomQzModalDialog() = default;

void TCustomQzModalDialog::SetButtons(const TQzButtonItems& items) {
    m_buttons->Assign(items);
    // An open form has a panel of its own, which must get the new buttons as well.
    if (auto* dialog = qobject_cast<TQzDialog*>(m_form)) dialog->ButtonsPanel()->SetButtons(items);
}

void TCustomQzModalDialog::SetPicture(const QImage& picture) {
    m_picture = picture;
    // The field is set directly because SetDlgImage(diUser) would clear the picture just stored.
    // Once it is diUser, a later SetDlgImage(diUser) returns early and keeps the picture.
    m_dlgImage = diUser;
}

void TCustomQzModalDialog::SetDlgImage(TDlgImage image) {
    if (m_dlgImage == image) return;
    m_dlgImage = image;
    switch (image) {
    case diInformation:
        m_picture = QzDialogBitmap(QStringLiteral("INFORMATION"));
        break;
    case diQuestion:
        m_picture = QzDialogBitmap(QStringLiteral("QUESTION"));
        break;
    case diExclamation:
        m_picture = QzDialogBitmap(QStringLiteral("EXCLAMATION"));
        break;
    case diStop:
        m_picture = QzDialogBitmap(QStringLiteral("STOP"));
        break;
    case diNone:
    case diUser:
        m_picture = QImage();
        break;
    }
}

TQzDialogFormClass TCustomQzModalDialog::GetDialogClass() const {
    return &QzCreateDialogForm<TQzDialog>;
}

TQzBaseDialog* TCustomQzModalDialog::DoCreateDialog(QObject* owner) {
    // An owner that is no widget, such as the application object, gives a null parent.
    TQzBaseDialog* form = GetDialogClass()(qobject_cast<QWidget*>(owner));
    // Stored before anything else is done with the form, so that Execute can delete it if a later
    // step throws and an OnCreate handler can already reach it through EndModal.
    m_form = form;
    form->SetText(QzJoinLines(m_text));
    if (auto* dialog = qobject_cast<TQzDialog*>(form)) {
        TQzButtonsPanel* panel = dialog->ButtonsPanel();
        if (PublishesButtons()) panel->SetButtons(*m_buttons);
        panel->OnButtonClick = [this](QObject* sender, int index) { DoButtonClick(sender, index); };
        dialog->SetPicture(m_picture);
        const TQzButtonItems& items = panel->Buttons();
        for (int i = 0; i < items.Count(); ++i) {
            // Only the first default button gets the initial focus.
            if (items[i]->Default()) {
                form->SetActiveControl(items[i]->Control());
                break;
            }
        }
    }
    // The caption first: the box is made wide enough for its title.
    form->SetCaption(m_caption.isEmpty() ? ApplicationTitle() : m_caption);
    form->PrepareSize();
    DoCreated(form);
    // Read again because an OnCreate handler may have changed m_caption; the size computed above
    // is not adjusted to it.
    form->SetCaption(m_caption.isEmpty() ? ApplicationTitle() : m_caption);
    return form;
}

void TCustomQzModalDialog::DoCreated(TQzBaseDialog* form) {
    if (OnCreate) OnCreate(this, form);
}

void TCustomQzModalDialog::DoExecute(int& modalResult, QObject* owner) {
    TQzBaseDialog* form = DoCreateDialog(owner);
    modalResult = form ? form->ShowModal() : mrCancel;
}

int TCustomQzModalDialog::Execute(QObject* owner) {
    // Deletes the form on every way out, exceptions included, and clears the pointer so that a
    // later EndModal does not touch a deleted form.
    struct FormRelease {
        TCustomQzModalDialog* dialog;
        ~FormRelease() {
            delete dialog->m_form;
            dialog->m_form = nullptr;
        }
    } release{this};
    m_endedResult = 0;
    int modalResult = mrNone;
    DoExecute(modalResult, owner);
    return modalResult;
}

void TCustomQzModalDialog::DoButtonClick(QObject*, int absoluteIndex) {
    if (OnButtonClick) OnButtonClick(this, absoluteIndex);
}

void TCustomQzModalDialog::EndModal(int modalResult) {
    m_endedResult = modalResult;
    if (m_form) m_form->SetModalResult(modalResult);
}

void TCustomQzModalDialog::DoModalModeOnButtonsClick(QObject*, int absoluteIndex) {
    // The index refers to the dialog's own button list, so that list must match the panel's order.
    // The tag is kept in the dialog because the form is gone when the caller asks for it.
    m_modalModeTag = m_buttons->Items(absoluteIndex)->Tag();
    // The result is mrOk for whichever button was clicked, a cancel button too; the tag alone
    // identifies it.
    EndModal(mrOk);
}

// --- the buttons expression ---

namespace {

[[noreturn]] void ExprError(const QString& what) {
    throw Exception(QStringLiteral("Ошибка в описании кнопок: %1").arg(what));
}

// An integer token: digits with an optional "-", or "$" and hexadecimal digits. Other numbers
// (with a fraction or an exponent) are floats.
bool IsInteger(const TTextTokenizer& tokens) {
    static const QRegularExpression integer(QStringLiteral("^(-?[0-9]+|\\$[0-9A-Fa-f]+)$"));
    return tokens.Token() == TTextTokenizer::tkNumber && integer.match(tokens.TokenString()).hasMatch();
}

int ExprInteger(const TTextTokenizer& tokens, const QString& after) {
    const QString text = tokens.TokenString();
    bool ok = false;
    const int value = text.startsWith(QLatin1Char('$')) ? text.mid(1).toInt(&ok, 16) : text.toInt(&ok);
    // "$1F" gives 31. A value too large for an int has the right form but fails the conversion, so
    // it is reported here as well.
    if (!IsInteger(tokens) || !ok) ExprError(QStringLiteral("после \"%1\" ожидается целое число").arg(after));
    return value;
}

// A string starts a new button and the tokens after it apply to that button until the next string.
// So 'Go' 1 DEFAULT 'Stop' $10 CANCEL W=80 makes Go with tag 1 as default, and Stop with tag 16,
// cancel and width 80. Tokens before the first string are parsed but have no effect, and unknown
// words are skipped.
void ReadButtonsExpr(TQzButtonItems& items, const QString& expression) {
    TQzButtonItem* current = nullptr;
    TTextTokenizer tokens(expression);
    while (tokens.NextToken() != TTextTokenizer::tkEOF) {
        switch (tokens.Token()) {
        case TTextTokenizer::tkString:
            current = items.Add();
            current->SetCaption(tokens.TokenString());
            break;
        case TTextTokenizer::tkNumber: {
            if (!IsInteger(tokens)) break; // a float is no tag
            const int tag = ExprInteger(tokens, QString());
            if (current) current->SetTag(tag);
            break;
        }
        case TTextTokenizer::tkSymbol: {
            const QString symbol = tokens.TokenString().toUpper();
            if (symbol == QLatin1String("CANCEL")) {
                if (current) current->SetCancel(true);
            } else if (symbol == QLatin1String("DEFAULT")) {
                if (current) current->SetDefault(true);
            } else if (symbol == QLatin1String("W") || symbol == QLatin1String("WIDTH")) {
                const QString name = tokens.TokenString();
                // The name is saved first because reading the next token replaces the current one.
                // If the text ends after the equals sign, the integer check raises the error.
                if (tokens.NextToken() != TTextTokenizer::tkChar || tokens.TokenChar() != QLatin1Char('='))
                    ExprError(QStringLiteral("после \"%1\" ожидается \"=\"").arg(name));
                tokens.NextToken();
                const int width = ExprInteger(tokens, name + QLatin1Char('='));
                if (current) current->SetWidth(width);
            }
            break;
        }
        default:
            break;
        }
    }
}

} // namespace

void TCustomQzModalDialog::ParseButtonsExpr(TQzButtonItems& items, const QString& expression) {
    items.BeginUpdate();
    // Ends the update on a throw too. The items then hold whatever was read before the error, not
    // the buttons they had before the call.
    struct EndUpdate {
        TQzButtonItems& items;
        ~EndUpdate() { items.EndUpdate(); }
    } endUpdate{items};
    // The menus are deleted while the items still give access to them; after Clear the pointers
    // would be lost.
    for (int i = 0; i < items.Count(); ++i)
        delete items[i]->DropDownMenu();
    items.Clear();
    try {
        ReadButtonsExpr(items, expression);
    } catch (const EParserError& e) { // a string left open, a bad character code
        ExprError(e.Message());
    }
}

// --- TQzModalDialog ---

TQzDialog* TQzModalDialog::DialogBox() const {
    return qobject_cast<TQzDialog*>(Form());
}

// --- TCustomQzDBModalDialog ---

TDataSet* TCustomQzDBModalDialog::DataSet() const {
    // The dialog keeps the data set's guard rather than the data set, and reads the pointer from
    // it on each call, so callers must allow for null.
    return m_dataSet ? static_cast<TDataSet*>(m_dataSet->object.load()) : nullptr;
}

void TCustomQzDBModalDialog::SetDataSet(TDataSet* dataSet) {
    m_dataSet = dataSet ? dataSet->Guard() : nullptr;
}

// --- class references ---

std::unique_ptr<TCustomQzModalDialog>
TQzModalDialogClass::CreateEx(QObject* owner, const std::vector<TQzButtonType>& buttons,
                              TQzButtonType defButton, TDlgImage dlgImage, const QString& caption,
                              const QString& text, int helpCtx) const {
    std::unique_ptr<TCustomQzModalDialog> dialog = Create(owner);
    dialog->SetDlgImage(dlgImage);
    dialog->SetCaption(caption);
    dialog->Buttons().CreateButtons(buttons, defButton);
    dialog->SetText(QzSplitLines(text));
    dialog->SetHelpContext(helpCtx);
    return dialog;
}

int TQzModalDialogClass::ExecuteEx(QObject* owner, const std::vector<TQzButtonType>& buttons,
                                   TQzButtonType defButton, TDlgImage dlgImage, const QString& caption,
                                   const QString& text, int helpCtx) const {
    // The temporary owns the dialog until Execute has returned. The owner goes to the dialog
    // object only; the form gets no parent.
    return CreateEx(owner, buttons, defButton, dlgImage, caption, text, helpCtx)->Execute(nullptr);
}

// Returns the tag of the clicked button. If the box ends without mrOk, the first cancel button's
// tag is used, and without such a button the modal result itself. With 'Yes' 1 'No' 2 CANCEL, a
// click on Yes gives 1 and closing the box gives 2. A caught exception gives 0, so tags that must
// be told from a failure should not be 0.
int TQzModalDialogClass::ExecuteEx(QObject* owner, const QString& caption, const QString& text,
                                   const QString& buttonsExpr, TDlgImage dlgImage, bool autoWidth) const {
    std::unique_ptr<TCustomQzModalDialog> dialog = Create(owner);
    try {
        TCustomQzModalDialog* d = dialog.get();
        d->Buttons().SetAutoWidth(autoWidth);
        d->SetCaption(caption);
        d->SetText(QzSplitLines(text));
        d->SetDlgImage(dlgImage);
        TCustomQzModalDialog::ParseButtonsExpr(d->Buttons(), buttonsExpr);
        d->OnButtonClick = [d](QObject* sender, int index) { d->DoModalModeOnButtonsClick(sender, index); };
        const int modalResult = d->Execute(nullptr);
        if (modalResult == mrOk) return d->ModalModeTag();
        const TQzButtonItems& items = d->Buttons();
        for (int i = 0; i < items.Count(); ++i)
            if (items[i]->Cancel()) return items[i]->Tag();
        return modalResult;
    } catch (const Exception& e) {
        // ErrorMsg uses the overload with fixed button types, so a bad expression is not parsed
        // again while it is being reported.
        ErrorMsg(e.Message());
        return 0;
    }
}

namespace {

QMutex& GlobalClassLock() {
    static QMutex lock;
    return lock;
}

std::shared_ptr<const TQzModalDialogClass>& GlobalClass() {
    static std::shared_ptr<const TQzModalDialogClass> dialogClass =
        std::make_shared<TQzModalDialogClassOf<TQzModalDialog>>();
    return dialogClass;
}

} // namespace

std::shared_ptr<const TQzModalDialogClass> GlobalMsgDialogClass() {
    QMutexLocker locker(&GlobalClassLock());
    // The pointer is copied under the lock, and the caller's copy keeps the class object alive
    // after a replacement.
    return GlobalClass();
}

void SetGlobalMsgDialogClass(std::shared_ptr<const TQzModalDialogClass> dialogClass) {
    QMutexLocker locker(&GlobalClassLock());
    // Null brings back the standard class, so GlobalMsgDialogClass never returns null.
    GlobalClass() =
        dialogClass ? std::move(dialogClass) : std::make_shared<TQzModalDialogClassOf<TQzModalDialog>>();
}
