#include "coreui/QzModalDialog.h"

#include "coreui/ModalResults.h"
#include "coreui/QzDialog.h"
#include "coreui/QzDialogs.h"

#include <dataset/DataSet.h>
#include <variant/Exceptions.h>

#include <QApplication>
#include <QMenu>
#include <QMutex>
#include <QStyle>

QImage QzDialogBitmap(const QString& name) {
    static const std::pair<const char*, QStyle::StandardPixmap> pictures[] = {
        {"INFORMATION", QStyle::SP_MessageBoxInformation},
        {"QUESTION", QStyle::SP_MessageBoxQuestion},
        {"EXCLAMATION", QStyle::SP_MessageBoxWarning},
        {"STOP", QStyle::SP_MessageBoxCritical}};
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return {};
    for (const auto& [pictureName, pixmap] : pictures) {
        if (name == QLatin1String(pictureName))
            return QApplication::style()->standardIcon(pixmap).pixmap(32, 32).toImage();
    }
    return {};
}

QStringList QzSplitLines(const QString& text) {
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n')) continue;
        lines << text.mid(start, i - start);
        if (c == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n')) ++i;
        start = i + 1;
    }
    if (start < text.size()) lines << text.mid(start);
    return lines;
}

QString QzJoinLines(const QStringList& lines) {
    QString text;
    for (const QString& line : lines)
        text += line + QLatin1String("\r\n");
    return text;
}

// --- TCustomQzModalDialog ---

TCustomQzModalDialog::TCustomQzModalDialog(QObject* owner)
    : QObject(owner), m_buttons(std::make_unique<TQzButtonItems>(this)) {
    m_buttons->CreateButtons({btOk, btCancel}, btNone);
}

TCustomQzModalDialog::~TCustomQzModalDialog() = default;

void TCustomQzModalDialog::SetButtons(const TQzButtonItems& items) {
    m_buttons->Assign(items);
    if (auto* dialog = qobject_cast<TQzDialog*>(m_form)) dialog->ButtonsPanel()->SetButtons(items);
}

void TCustomQzModalDialog::SetPicture(const QImage& picture) {
    m_picture = picture;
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
    TQzBaseDialog* form = GetDialogClass()(qobject_cast<QWidget*>(owner));
    m_form = form;
    form->SetText(QzJoinLines(m_text));
    if (auto* dialog = qobject_cast<TQzDialog*>(form)) {
        TQzButtonsPanel* panel = dialog->ButtonsPanel();
        if (PublishesButtons()) panel->SetButtons(*m_buttons);
        panel->OnButtonClick = [this](QObject* sender, int index) { DoButtonClick(sender, index); };
        dialog->SetPicture(m_picture);
        const TQzButtonItems& items = panel->Buttons();
        for (int i = 0; i < items.Count(); ++i) {
            if (items[i]->Default()) {
                form->SetActiveControl(items[i]->Control());
                break;
            }
        }
    }
    form->PrepareSize();
    DoCreated(form);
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
    m_modalModeTag = m_buttons->Items(absoluteIndex)->Tag();
    EndModal(mrOk);
}

// --- the buttons expression ---

namespace {

class TButtonsExprReader {
public:
    enum TToken { tkEnd, tkString, tkInteger, tkSymbol, tkOther };

    explicit TButtonsExprReader(const QString& text) : m_text(text) {}

    TToken Next() {
        m_value.clear();
        while (m_pos < m_text.size() && m_text.at(m_pos).unicode() <= ' ')
            ++m_pos;
        if (m_pos >= m_text.size()) return m_token = tkEnd;
        const QChar c = m_text.at(m_pos);
        if (c == QLatin1Char('\'') || c == QLatin1Char('#')) return m_token = ReadString();
        if (IsLetter(c)) {
            const qsizetype start = m_pos;
            while (m_pos < m_text.size() && (IsLetter(m_text.at(m_pos)) || IsDigit(m_text.at(m_pos))))
                ++m_pos;
            m_value = m_text.mid(start, m_pos - start);
            return m_token = tkSymbol;
        }
        if (IsDigit(c) ||
            (c == QLatin1Char('-') && m_pos + 1 < m_text.size() && IsDigit(m_text.at(m_pos + 1))))
            return m_token = ReadNumber();
        m_value = c;
        ++m_pos;
        return m_token = tkOther;
    }

    TToken Token() const { return m_token; }
    const QString& Value() const { return m_value; }

private:
    static bool IsLetter(QChar c) {
        return (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
               (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || c == QLatin1Char('_');
    }
    static bool IsDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

    // Quoted parts ('' stands for one quote) and #n character codes, joined.
    TToken ReadString() {
        while (m_pos < m_text.size()) {
            const QChar c = m_text.at(m_pos);
            if (c == QLatin1Char('\'')) {
                ++m_pos;
                for (;;) {
                    if (m_pos >= m_text.size())
                        throw Exception(QStringLiteral("Ошибка в описании кнопок: не закрыта кавычка"));
                    const QChar q = m_text.at(m_pos++);
                    if (q != QLatin1Char('\'')) {
                        m_value += q;
                    } else if (m_pos < m_text.size() && m_text.at(m_pos) == QLatin1Char('\'')) {
                        m_value += q;
                        ++m_pos;
                    } else {
                        break;
                    }
                }
            } else if (c == QLatin1Char('#')) {
                const qsizetype start = ++m_pos;
                while (m_pos < m_text.size() && IsDigit(m_text.at(m_pos)))
                    ++m_pos;
                bool ok = false;
                const uint code = m_text.mid(start, m_pos - start).toUInt(&ok);
                if (!ok || code > 0xFFFF)
                    throw Exception(
                        QStringLiteral("Ошибка в описании кнопок: неверный код символа после \"#\""));
                m_value += QChar(char16_t(code));
            } else {
                break;
            }
        }
        return tkString;
    }

    // An integer; digits followed by a fraction or exponent make a number that is no integer.
    TToken ReadNumber() {
        const qsizetype start = m_pos++;
        while (m_pos < m_text.size() && IsDigit(m_text.at(m_pos)))
            ++m_pos;
        TToken token = tkInteger;
        while (m_pos < m_text.size() &&
               (IsDigit(m_text.at(m_pos)) || QStringLiteral(".eE+-").contains(m_text.at(m_pos)))) {
            ++m_pos;
            token = tkOther;
        }
        m_value = m_text.mid(start, m_pos - start);
        return token;
    }

    QString m_text;
    qsizetype m_pos = 0;
    TToken m_token = tkEnd;
    QString m_value;
};

int ExprInteger(const TButtonsExprReader& reader, const QString& after) {
    bool ok = false;
    const int value = reader.Value().toInt(&ok);
    if (reader.Token() != TButtonsExprReader::tkInteger || !ok)
        throw Exception(
            QStringLiteral("Ошибка в описании кнопок: после \"%1\" ожидается целое число").arg(after));
    return value;
}

} // namespace

void TCustomQzModalDialog::ParseButtonsExpr(TQzButtonItems& items, const QString& expression) {
    items.BeginUpdate();
    struct EndUpdate {
        TQzButtonItems& items;
        ~EndUpdate() { items.EndUpdate(); }
    } endUpdate{items};
    for (int i = 0; i < items.Count(); ++i)
        delete items[i]->DropDownMenu();
    items.Clear();
    TQzButtonItem* current = nullptr;
    TButtonsExprReader reader(expression);
    while (reader.Next() != TButtonsExprReader::tkEnd) {
        switch (reader.Token()) {
        case TButtonsExprReader::tkString:
            current = items.Add();
            current->SetCaption(reader.Value());
            break;
        case TButtonsExprReader::tkInteger: {
            const int tag = ExprInteger(reader, QString());
            if (current) current->SetTag(tag);
            break;
        }
        case TButtonsExprReader::tkSymbol: {
            const QString symbol = reader.Value().toUpper();
            if (symbol == QLatin1String("CANCEL")) {
                if (current) current->SetCancel(true);
            } else if (symbol == QLatin1String("DEFAULT")) {
                if (current) current->SetDefault(true);
            } else if (symbol == QLatin1String("W") || symbol == QLatin1String("WIDTH")) {
                const QString name = reader.Value();
                if (reader.Next() != TButtonsExprReader::tkOther || reader.Value() != QLatin1String("="))
                    throw Exception(
                        QStringLiteral("Ошибка в описании кнопок: после \"%1\" ожидается \"=\"").arg(name));
                reader.Next();
                const int width = ExprInteger(reader, name + QLatin1Char('='));
                if (current) current->SetWidth(width);
            }
            break;
        }
        default:
            break;
        }
    }
}

// --- TQzModalDialog ---

TQzDialog* TQzModalDialog::DialogBox() const {
    return qobject_cast<TQzDialog*>(Form());
}

// --- TCustomQzDBModalDialog ---

TDataSet* TCustomQzDBModalDialog::DataSet() const {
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
    return CreateEx(owner, buttons, defButton, dlgImage, caption, text, helpCtx)->Execute(nullptr);
}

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
    return GlobalClass();
}

void SetGlobalMsgDialogClass(std::shared_ptr<const TQzModalDialogClass> dialogClass) {
    QMutexLocker locker(&GlobalClassLock());
    GlobalClass() =
        dialogClass ? std::move(dialogClass) : std::make_shared<TQzModalDialogClassOf<TQzModalDialog>>();
}
