/*
 * A modal form that edits the properties of one parameter as rows of an inspector. The constructor
 * builds the rows and SetDictList fills the dictionary and session parameter choices; the caller
 * then sets the row texts, shows the form and reads them back after OK. The button of the default
 * value row asks the chosen dictionary for a value, and its display text is kept beside the row.
 * Closing passes through done, which holds the form open while FormCloseQuery finds a required row
 * empty.
 */
#include "ctrlkit/frmParamPropsUnit.h"

#include "ctrlkit/DictScriptUtils.h"

#include <corelib/ConsoleIntf.h>
#include <corelib/QzParams.h>
#include <coreui/ModalResults.h>
#include <coreui/QzBtnsPnl.h>
#include <coreui/QzDialogs.h>

#include <QVBoxLayout>

namespace {

const QString NoDictionaryText = QStringLiteral("Ввод");
const QString NoSessionParamText = QStringLiteral("нет");
const QString TrueText = QStringLiteral("True");
const QString FalseText = QStringLiteral("False");

// The data types offered, by their numbers.
const QStringList DataTypeNames = {QStringLiteral("String"), QStringLiteral("Integer"),
                                   QStringLiteral("Date"),   QStringLiteral("Guid"),
                                   QStringLiteral("Float"),  QStringLiteral("LargeInt")};
// Runs parallel to DataTypeNames, so both lists must be changed together: the third name, Date,
// stands for ftDateTime.
const QStringList DataTypeValues = {
    QString::number(int(TFieldType::ftString)),   QString::number(int(TFieldType::ftInteger)),
    QString::number(int(TFieldType::ftDateTime)), QString::number(int(TFieldType::ftGuid)),
    QString::number(int(TFieldType::ftFloat)),    QString::number(int(TFieldType::ftLargeint))};

TQzInspectorRow* AddRow(TQzInspectorModel& model, TQzRowKind kind, const QString& name,
                        const QString& caption) {
    TQzInspectorRow* row = model.AddRow(kind);
    row->SetName(name);
    row->SetCaption(caption);
    return row;
}

} // namespace

TfrmParamProps::TfrmParamProps(QWidget* owner, const QStringList* dictList)
    : TQzSchemeForm(owner), m_inspector(new TQzInspector(this)), m_buttons(new TQzButtonsPanel(this)) {
    setObjectName(QStringLiteral("frmParamProps"));
    SetCaption(QStringLiteral("Свойства параметра"));
    m_inspector->setObjectName(QStringLiteral("dxParams"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_inspector, 1);
    layout->addWidget(m_buttons);
    m_buttons->CreateButtons({btOk, btCancel}, btOk);
    resize(360, 300);

    TQzInspectorModel& model = m_inspector->Model();
    m_name = AddRow(model, TQzRowKind::rkText, QStringLiteral("dxiName"), QStringLiteral("Имя параметра"));
    m_fieldType =
        AddRow(model, TQzRowKind::rkImage, QStringLiteral("dxiFieldType"), QStringLiteral("Тип данных"));
    // The row's text is one of the values, while the user sees the description at the same
    // position.
    m_fieldType->SetValues(DataTypeValues);
    m_fieldType->SetDescriptions(DataTypeNames);
    m_tag = AddRow(model, TQzRowKind::rkImage, QStringLiteral("dxiTag"), QStringLiteral("Значение"));
    m_displayName =
        AddRow(model, TQzRowKind::rkText, QStringLiteral("dxiDisplayName"), QStringLiteral("Подпись"));
    m_hidden = AddRow(model, TQzRowKind::rkImage, QStringLiteral("dxiHidden"), QStringLiteral("Скрытый"));
    m_hidden->SetValues({TrueText, FalseText});
    m_hidden->SetText(FalseText);
    m_value = AddRow(model, TQzRowKind::rkButton, QStringLiteral("dxiValue"), QStringLiteral("По умолчанию"));
    m_bindParamName = AddRow(model, TQzRowKind::rkImage, QStringLiteral("dxiBindParamName"),
                             QStringLiteral("Параметр сессии"));
    m_editMask =
        AddRow(model, TQzRowKind::rkText, QStringLiteral("dxiParamEditMask"), QStringLiteral("Маска ввода"));
    model.OnEditButtonClick = [this](TQzInspectorRow& row, int) {
        // Rows are told apart by address, so a button in another row does nothing here.
        if (&row == m_value) dxiValueButtonClick();
    };
    // Comes last because it writes to the m_tag and m_bindParamName rows, which must exist by
    // then.
    SetDictList(dictList);
}

TfrmParamProps::~TfrmParamProps() = default;

// Each line is split at its first equals sign: "CITY=Города" gives the value CITY shown as Города.
// A line without the sign is shown whole and gets its position as value, so "Виды" at index 2
// becomes "2". An empty value shown as NoDictionaryText always comes first.
void TfrmParamProps::SetDictList(const QStringList* dictList) {
    QStringList values{QString()};
    QStringList texts{NoDictionaryText};
    m_dictList = dictList ? *dictList : QStringList();
    if (dictList) {
        for (qsizetype i = 0; i < dictList->size(); ++i) {
            const QString& line = dictList->at(i);
            const qsizetype at = line.indexOf(u'=');
            values << (at < 0 ? QString::number(i) : line.left(at));
            texts << (at < 0 ? line : line.mid(at + 1));
        }
    }
    m_tag->SetValues(values);
    m_tag->SetDescriptions(texts);
    // Without a dictionary list the session parameter choices are left as they were.
    if (!dictList) return;
    QStringList names{QString()};
    QStringList captions{NoSessionParamText};
    const TQzParams& globals = GlobalUserParams();
    for (int i = 0; i < globals.Count(); ++i) {
        names << globals.Items(i)->Name();
        captions << globals.Items(i)->DisplayName();
    }
    m_bindParamName->SetValues(names);
    m_bindParamName->SetDescriptions(captions);
}

// PostEditor comes first so that text still in an open cell editor reaches its row before the
// checks read it. A name of spaces counts as empty.
bool TfrmParamProps::FormCloseQuery() {
    m_inspector->PostEditor();
    if (m_name->Text().trimmed().isEmpty()) {
        ErrorMsg(QStringLiteral("Наименование параметра не может быть пустым."));
        return false;
    }
    if (m_fieldType->Text().isEmpty()) {
        ErrorMsg(QStringLiteral("Выберите тип данных."));
        return false;
    }
    return true;
}

void TfrmParamProps::dxiValueButtonClick() {
    const QString dictID = m_tag->Text();
    if (dictID.isEmpty() || dictID == QStringLiteral("0")) return;
    // The lookup works on copies, so a cancelled or failed pick leaves the row and its display
    // text unchanged.
    QString text = m_valueDisplayText;
    Variant data(m_value->Text());
    if (!GetValueFromDictionary(dictID, text, data)) return;
    // A pick without data empties the row, which AddParam later reads as no default value.
    m_value->SetText(data.IsEmptyOrNull() ? QString() : data.ToString());
    m_valueDisplayText = text;
}

// Only OK is checked; cancelling closes even with empty rows. Returning without the base call
// keeps the form open, and the modal result is reset so that the refused OK does not linger.
void TfrmParamProps::done(int result) {
    if (result == mrOk && !FormCloseQuery()) {
        SetModalResult(mrNone);
        return;
    }
    TForm::done(result);
}
