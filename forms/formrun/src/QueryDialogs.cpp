#include "formrun/QueryDialogs.h"

#include "FormRunLog.h"
#include "formrun/FormRunUtils.h"
#include "formrun/GridPreparation.h"

#include <catalog/MDColumns.h>
#include <catalog/MDTrees.h>
#include <clientkit/QzFilterDialog.h>
#include <clientkit/QzScheme.h>
#include <coreui/QzDialogs.h>
#include <coreui/WindowPlacement.h>
#include <ctrlkit/DictScriptUtils.h>
#include <dataclient/QzADOClient.h>
#include <dataset/DataSet.h>
#include <dataset/Fields.h>
#include <variant/SysUtils.h>
#include <widgets/FilterBox.h>
#include <widgets/FilterBuilderDialog.h>

#include <QComboBox>
#include <QDate>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

TMDQueryValueType ValueTypeOf(TFieldType type, bool dateTime) {
    switch (type) {
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftWord:
    case TFieldType::ftAutoInc:
    case TFieldType::ftLargeint:
        return TMDQueryValueType::Integer;
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency:
    case TFieldType::ftBCD:
    case TFieldType::ftFMTBcd:
        return TMDQueryValueType::Float;
    case TFieldType::ftDate:
        return TMDQueryValueType::Date;
    case TFieldType::ftDateTime:
    case TFieldType::ftTimeStamp:
        return dateTime ? TMDQueryValueType::DateTime : TMDQueryValueType::Date;
    case TFieldType::ftBoolean:
        return TMDQueryValueType::Boolean;
    default:
        return TMDQueryValueType::Text;
    }
}

// What the user typed without the blanks that group digits ("1 234,5", the no-break spaces the
// console writes numbers with).
QString WithoutDigitGroups(const QString& typed) {
    QString value;
    for (const QChar c : typed)
        if (!c.isSpace()) value += c;
    return value;
}

// A date or a moment as the user writes it: in the console's date format ("11.03.2024",
// "11.03.2024 10:30"), or in the fixed form ("2024-03-11", "2024-03-11T10:30:00"). Whether it
// was one; a time alone is none.
bool ReadMoment(const QString& value, double& moment) {
    double time = 0;
    if (TryStrToDate(value, moment)) return true;
    if (!TryStrToTime(value, time) && TryStrToDateTime(value, moment)) return true;
    static const QRegularExpression fixed(
        QStringLiteral("^([0-9]{4})-([0-9]{2})-([0-9]{2})(?:[T ]([0-9]{2}):([0-9]{2})(?::([0-9]{2}))?)?$"));
    const QRegularExpressionMatch parts = fixed.match(value);
    if (!parts.hasMatch()) return false;
    const auto part = [&parts](int i) { return parts.captured(i).toInt(); };
    if (!TryEncodeDate(part(1), part(2), part(3), moment) ||
        !TryEncodeTime(part(4), part(5), part(6), 0, time))
        return false;
    moment += time;
    return true;
}

// The value in its type's fixed form (catalog/MDQueryCondition.h); empty when it is not of the
// type. Numbers keep the digits the user typed: a decimal comma (or point) becomes the point.
QString FixedForm(TMDQueryValueType type, const QString& typed) {
    const QString value = typed.trimmed();
    switch (type) {
    case TMDQueryValueType::Text:
        return typed;
    case TMDQueryValueType::Integer: {
        static const QRegularExpression integer(QStringLiteral("^[+-]?[0-9]{1,18}$"));
        const QString digits = WithoutDigitGroups(value);
        return integer.match(digits).hasMatch() ? QString::number(digits.toLongLong()) : QString();
    }
    case TMDQueryValueType::Float: {
        static const QRegularExpression number(
            QStringLiteral("^([+-]?)([0-9]{0,30})(?:[.,]([0-9]{1,30}))?$"));
        QString digits = WithoutDigitGroups(value);
        digits.replace(FormatSettings().DecimalSeparator, QLatin1Char('.'));
        const QRegularExpressionMatch parts = number.match(digits);
        if (!parts.hasMatch() || (parts.captured(2).isEmpty() && parts.captured(3).isEmpty()))
            return QString();
        QString whole = parts.captured(2);
        whole.remove(QRegularExpression(QStringLiteral("^0+(?=[0-9])")));
        if (whole.isEmpty()) whole = QStringLiteral("0");
        QString fixed = (parts.captured(1) == u"-" ? QStringLiteral("-") : QString()) + whole;
        if (!parts.captured(3).isEmpty()) fixed += QLatin1Char('.') + parts.captured(3);
        return fixed;
    }
    case TMDQueryValueType::Date:
    case TMDQueryValueType::DateTime: {
        double moment = 0;
        if (!ReadMoment(value, moment)) return QString();
        int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, msec = 0;
        DecodeDate(moment, year, month, day);
        DecodeTime(moment, hour, minute, second, msec);
        const QString date = QStringLiteral("%1-%2-%3")
                                 .arg(year, 4, 10, QLatin1Char('0'))
                                 .arg(month, 2, 10, QLatin1Char('0'))
                                 .arg(day, 2, 10, QLatin1Char('0'));
        if (type == TMDQueryValueType::Date) return date;
        return date + QStringLiteral("T%1:%2:%3")
                          .arg(hour, 2, 10, QLatin1Char('0'))
                          .arg(minute, 2, 10, QLatin1Char('0'))
                          .arg(second, 2, 10, QLatin1Char('0'));
    }
    case TMDQueryValueType::Boolean: {
        const QString lower = value.toLower();
        if (lower == u"1" || lower == u"-1" || lower == u"true" || lower == QStringLiteral("да"))
            return QStringLiteral("1");
        if (lower == u"0" || lower == u"false" || lower == QStringLiteral("нет")) return QStringLiteral("0");
        return QString();
    }
    }
    return QString();
}

} // namespace

QToolButton* QuerySpeedButton(QWidget* parent, const char* name, int standardIcon, const QString& hint) {
    auto* button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setIcon(parent->style()->standardIcon(QStyle::StandardPixmap(standardIcon)));
    button->setToolTip(hint);
    button->setAutoRaise(true);
    return button;
}

std::unique_ptr<TDataSet> MDQueryFieldsOf(TQzADOClientDataSet& rows) {
    auto structure = std::make_unique<TQzADOClientDataSet>();
    try {
        structure->SetRemoteServer(rows.RemoteServer());
        structure->SetProviderName(rows.ProviderName());
        TQzParams params;
        params.Assign(rows.Params());
        if (TParam* query = params.FindParam(MDForceQueryParam)) query->SetAsString(QString());
        structure->SetParams(params);
        structure->SetOnlyStructure(true);
        // One row is enough for an expression's type; a structure holds none.
        structure->SetMaxRecords(1);
        structure->Open();
    } catch (const Exception& e) {
        qCWarning(lcFormRun) << "fields of" << rows.ProviderName()
                             << "not read for the query dialog:" << e.Message();
        return nullptr;
    }
    return structure;
}

TMDQueryCondition MDQueryFromBuilder(const TFilterBuilder& builder) {
    TMDQueryCondition condition;
    for (const TFilterCondition& source : builder.Items()) {
        const TFilterField* field = builder.FindField(source.FieldName);
        if (!field || source.Template < 0 || source.Template >= MDQueryOpCount) continue;
        TMDQueryItem item;
        item.Or = source.Connector == fcOr;
        item.Field = field->FieldName;
        item.Op = TMDQueryOp(source.Template);
        item.IgnoreCase = (source.Options & cfoIgnoreCase) != 0;
        const bool text = item.Op >= TMDQueryOp::TextEqual;
        item.Type = text ? TMDQueryValueType::Text : ValueTypeOf(field->DataType, field->DateTime);
        const QString values[] = {source.Value, source.Value2};
        for (int i = 0; i < MDQueryValueCount(item.Op); ++i) {
            const QString fixed = FixedForm(item.Type, values[i]);
            if (fixed.isEmpty() && item.Type != TMDQueryValueType::Text)
                throw EMDQueryError(RSQueryBadValue.arg(values[i], field->DisplayLabel));
            item.Values << fixed;
        }
        condition.push_back(std::move(item));
    }
    return condition;
}

// ---- the dialog --------------------------------------------------------------------------------

TfrmQueryDialogBase::TfrmQueryDialogBase(TCustomMDVisualNode& node, QWidget* parent)
    : QDialog(parent), m_ini(std::make_unique<TMemIniFile>(FiltersIniPath())),
      m_section(node.GetValidProviderName()) {
    setObjectName(QStringLiteral("frmQuery"));
    setWindowTitle(node.GetText() + RSQueryCaptionSuffix);

    auto* top = new QWidget(this);
    top->setObjectName(QStringLiteral("pnlTop"));
    auto* strip = new QHBoxLayout(top);
    strip->setContentsMargins(0, 0, 0, 0);
    strip->setSpacing(2);
    strip->addWidget(new QLabel(QStringLiteral("Фильтр:"), top));
    m_edFltSelect = new QComboBox(top);
    m_edFltSelect->setObjectName(QStringLiteral("edFltSelect"));
    m_edFltSelect->setMinimumContentsLength(24);
    strip->addWidget(m_edFltSelect);
    m_sbSaveAs = QuerySpeedButton(top, "sbSaveAs", QStyle::SP_DialogSaveButton,
                                  QStringLiteral("Сохранить настройки запроса"));
    m_sbClear = QuerySpeedButton(top, "sbClear", QStyle::SP_DialogResetButton,
                                 QStringLiteral("Очистить условия запроса"));
    m_sbDelete =
        QuerySpeedButton(top, "sbDelete", QStyle::SP_TrashIcon, QStringLiteral("Удалить настройки запроса"));
    for (QToolButton* button : {m_sbSaveAs, m_sbClear, m_sbDelete})
        strip->addWidget(button);
    strip->addStretch();

    m_filterBox = new TFilterBox(this);
    m_filterBox->setObjectName(QStringLiteral("FltBox"));
    m_filterBox->SetEmptyRowText(RSFilterBoxEmptyRow);
    m_filterBox->SetBuilder(&m_builder);

    auto* buttons = new QDialogButtonBox(this);
    buttons->setObjectName(QStringLiteral("ButtonsPanel"));
    QPushButton* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    ok->setDefault(true);
    buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(top);
    layout->addWidget(m_filterBox, 1);
    layout->addWidget(buttons);

    connect(m_sbSaveAs, &QToolButton::clicked, this, &TfrmQueryDialogBase::sbSaveAsClick);
    connect(m_sbClear, &QToolButton::clicked, this, &TfrmQueryDialogBase::sbClearClick);
    connect(m_sbDelete, &QToolButton::clicked, this, &TfrmQueryDialogBase::sbDeleteClick);
    connect(m_edFltSelect, &QComboBox::activated, this,
            [this](int index) { edFltSelectCloseUp(m_edFltSelect->itemText(index)); });
    ReloadPickList();
    // It opens as wide as its conditions' columns and its title, inside its screen.
    WatchWindowPlacement(this, false);
}

TfrmQueryDialogBase::~TfrmQueryDialogBase() {
    m_filterBox->SetBuilder(nullptr);
}

QStringList TfrmQueryDialogBase::SavedNames() const {
    QStringList names;
    if (!m_section.isEmpty() && m_ini->SectionExists(m_section)) m_ini->ReadSection(m_section, names);
    return names;
}

void TfrmQueryDialogBase::ReloadPickList() {
    m_edFltSelect->clear();
    m_edFltSelect->addItems(SavedNames());
    m_edFltSelect->setCurrentIndex(-1);
}

void TfrmQueryDialogBase::sbSaveAsClick() {
    QString name = m_edFltSelect->currentText();
    if (!InputValue(QStringLiteral("Введите имя фильтра"), QStringLiteral("Имя фильтра"), name)) return;
    SaveAs(name);
}

bool TfrmQueryDialogBase::SaveAs(const QString& name) {
    if (m_section.isEmpty()) return false;
    if (!IsValidFilterName(name)) {
        ErrorMsg(QStringLiteral("Недопустимое имя фильтра \"%1\"").arg(name));
        return false;
    }
    m_ini->DeleteKey(m_section, name);
    m_ini->WriteString(m_section, name, QString::fromLatin1(m_builder.SaveToBytes().toHex().toUpper()));
    m_ini->UpdateFile();
    ReloadPickList();
    m_edFltSelect->setCurrentIndex(m_edFltSelect->findText(name, Qt::MatchFixedString));
    return true;
}

bool TfrmQueryDialogBase::edFltSelectCloseUp(const QString& name) {
    if (name.isEmpty() || m_section.isEmpty() || !m_ini->ValueExists(m_section, name)) return false;
    const QString value = m_ini->ReadString(m_section, name, QString());
    const QByteArray state = QByteArray::fromHex(value.toLatin1());
    // fromHex skips what is not a digit: a value that does not go back to itself is damaged.
    const bool damaged =
        QString::fromLatin1(state.toHex()).compare(value.trimmed(), Qt::CaseInsensitive) != 0;
    try {
        if (damaged) throw EFilterStateError(QStringLiteral("Сохраненный фильтр поврежден"));
        m_builder.LoadFromBytes(state);
    } catch (const EFilterStateError& e) {
        qCWarning(lcFormRun) << "saved condition" << name << "of" << m_section
                             << "does not read:" << e.Message();
        ErrorMsg(e.Message() + QStringLiteral(": \"%1\"").arg(name));
        return false;
    }
    m_filterBox->Reload();
    m_edFltSelect->setCurrentIndex(m_edFltSelect->findText(name, Qt::MatchFixedString));
    return true;
}

void TfrmQueryDialogBase::sbDeleteClick() {
    const QString name = m_edFltSelect->currentText();
    if (!name.isEmpty() && !m_section.isEmpty() && m_ini->ValueExists(m_section, name)) {
        m_ini->DeleteKey(m_section, name);
        m_ini->UpdateFile();
    }
    m_filterBox->ClearConditions();
    ReloadPickList();
}

void TfrmQueryDialogBase::sbClearClick() {
    m_filterBox->ClearConditions();
    m_edFltSelect->setCurrentIndex(-1);
}

QString TfrmQueryDialogBase::QueryText() const {
    return EncodeMDQuery(MDQueryFromBuilder(m_builder));
}

void TfrmQueryDialogBase::accept() {
    // A value that is not of its field's type keeps the dialog open, named.
    try {
        QueryText();
    } catch (const EMDQueryError& e) {
        ErrorMsg(e.Message());
        return;
    }
    QDialog::accept();
}

void TfrmQueryDialogBase::TypeFieldsBy(const TDataSet& rows) {
    const std::vector<TFilterField> fields = m_builder.Fields();
    m_builder.ClearFields();
    for (const TFilterField& f : fields) {
        TFilterField& typed = m_builder.AddField(f.FieldName, f.DisplayLabel, f.DataType);
        typed = f;
        if (const TField* field = rows.FindField(f.FieldName)) {
            typed.DataType = field->DataType();
            typed.DateTime =
                typed.DataType == TFieldType::ftDateTime || typed.DataType == TFieldType::ftTimeStamp;
        }
    }
    m_filterBox->Reload();
}

bool TfrmQueryDialogBase::Run(const QString& defaultText, QByteArray* stateStream, QString& queryText,
                              const TRunDialog& run) {
    if (stateStream && !stateStream->isEmpty()) {
        try {
            m_builder.LoadFromBytes(*stateStream);
        } catch (const EFilterStateError& e) {
            // The last condition cannot be shown; the dialog starts empty.
            qCWarning(lcFormRun) << "last condition of" << m_section << "does not read:" << e.Message();
        }
    }
    m_filterBox->Reload();
    try {
        SetComponentScheme(this);
    } catch (const Exception& e) {
        qCWarning(lcFormRun) << "scheme of" << objectName() << "not applied:" << e.Message();
    }
    const bool accepted = run ? run(*this) : exec() == QDialog::Accepted;
    if (!accepted) return false;
    QString text = QueryText();
    if (text.isEmpty()) text = defaultText;
    queryText = text;
    if (stateStream) *stateStream = m_builder.SaveToBytes();
    return true;
}

TfrmQueryDialog::TfrmQueryDialog(TMDTableNode& node, QWidget* parent) : TfrmQueryDialogBase(node, parent) {
    UpdateFilterFields(Builder(), node);
    FltBox()->Reload();
}

bool TfrmQueryDialog::Execute(const TQueryDialogClass& formClass, TMDTableNode& node, TMDBrowserItems* items,
                              QByteArray* stateStream, QString& queryText, const TRunDialog& run) {
    const std::unique_ptr<TfrmQueryDialog> dialog =
        formClass ? formClass(node) : std::make_unique<TfrmQueryDialog>(node);
    if (!dialog) return false;
    if (TQzADOClientDataSet* master = items ? items->MasterDataSet() : nullptr) {
        if (master->Active())
            dialog->TypeFieldsBy(*master);
        else if (const std::unique_ptr<TDataSet> structure = MDQueryFieldsOf(*master))
            dialog->TypeFieldsBy(*structure);
    }
    const TQzParam* own = node.Params()->FindParam(MDForceQueryParam);
    return dialog->Run(own ? own->AsString() : QString(), stateStream, queryText, run);
}

namespace {

// The dictionary of a node's parameter; empty when it has none ("0" stands for none too).
QString ParamDictionary(const TQzParam& param) {
    const QString dictID = param.DictID().trimmed();
    return dictID == QLatin1String("0") ? QString() : dictID;
}

} // namespace

TfrmQueryParamsDialog::TfrmQueryParamsDialog(TMDViewNode& node, const TDataSet* rows, QWidget* parent)
    : TfrmQueryDialogBase(node, parent), m_node(node) {
    setObjectName(QStringLiteral("frmQueryParams"));
    const TMDViewColumns& columns = *node.Columns();
    for (int i = 0; i < columns.Count(); ++i) {
        const TMDViewColumnItem& column = *columns.Item(i);
        if (column.Hidden() || column.Name().isEmpty()) continue;
        // The type of the column's rows (read already, or their fields the server told before
        // the first reading), else of the node's parameter of that name, else text.
        TFieldType type = TFieldType::ftString;
        if (const TField* field = rows ? rows->FindField(column.Name()) : nullptr)
            type = field->DataType();
        else if (const TQzParam* param = node.Params()->FindParam(column.Name()))
            type = param->DataType();
        const QString label = column.Caption().isEmpty() ? column.Name() : column.Caption();
        Builder().AddField(column.Name(), label, type).DateTime = type == TFieldType::ftDateTime;
    }
    // The pick buttons only where a parameter has a dictionary to pick from.
    bool dictionaries = false;
    for (int i = 0; i < node.Params()->Count() && !dictionaries; ++i)
        dictionaries = !ParamDictionary(*node.Params()->Items(i)).isEmpty();
    if (dictionaries)
        FltBox()->SetValuePicker(
            [this](int, TFilterCondition& condition) { return FltBoxPickParameter(condition); });
    FltBox()->Reload();
}

bool TfrmQueryParamsDialog::FltBoxPickParameter(TFilterCondition& condition) {
    const TQzParam* param = m_node.Params()->FindParam(condition.FieldName);
    if (!param) return true;
    const QString dictID = ParamDictionary(*param);
    if (dictID.isEmpty() || (condition.Template != ftEqual && condition.Template != ftTextEqual))
        return false;
    QString text = condition.Value;
    Variant value(condition.Value);
    try {
        if (GetValueFromDictionary(dictID, text, value))
            condition.Value = value.IsEmptyOrNull() ? text : value.ToString();
    } catch (const Exception& e) {
        qCWarning(lcFormRun) << "dictionary" << dictID << "of" << SectionName()
                             << "did not pick:" << e.Message();
        ErrorMsg(e.Message());
    }
    return true;
}

bool TfrmQueryParamsDialog::Execute(const TQueryParamsDialogClass& formClass, TMDViewNode& node,
                                    QString& queryText, QByteArray* stateStream, const TDataSet* rows,
                                    const TRunDialog& run) {
    const std::unique_ptr<TfrmQueryParamsDialog> dialog =
        formClass ? formClass(node, rows) : std::make_unique<TfrmQueryParamsDialog>(node, rows);
    if (!dialog) return false;
    const TQzParam* own = node.Params()->FindParam(MDForceQueryParam);
    return dialog->Run(own ? own->AsString() : QString(), stateStream, queryText, run);
}
