#include "formrun/QueryDialogs.h"

#include "FormRunLog.h"
#include "formrun/GridPreparation.h"

#include <catalog/MDColumns.h>
#include <catalog/MDTrees.h>
#include <clientkit/QzFilterDialog.h>
#include <clientkit/QzScheme.h>
#include <coreui/QzDialogs.h>
#include <ctrlkit/DictScriptUtils.h>
#include <dataset/DataSet.h>
#include <dataset/Fields.h>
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
#include <QtNumeric>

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

// The value in its type's fixed form; empty when it is not of the type.
QString FixedForm(TMDQueryValueType type, const QString& typed) {
    const QString value = typed.trimmed();
    switch (type) {
    case TMDQueryValueType::Text:
        return typed;
    case TMDQueryValueType::Integer: {
        bool ok = false;
        const qlonglong number = QString(value).remove(QLatin1Char(' ')).toLongLong(&ok);
        return ok ? QString::number(number) : QString();
    }
    case TMDQueryValueType::Float: {
        bool ok = false;
        const double number =
            QString(value).remove(QLatin1Char(' ')).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
        return ok && qIsFinite(number)
                   ? QString::number(number, 'f', 10).remove(QRegularExpression(QStringLiteral("\\.?0+$")))
                   : QString();
    }
    case TMDQueryValueType::Date:
    case TMDQueryValueType::DateTime: {
        for (const char* format :
             {"dd.MM.yyyy HH:mm:ss", "dd.MM.yyyy HH:mm", "yyyy-MM-ddTHH:mm:ss", "yyyy-MM-dd HH:mm:ss"}) {
            const QDateTime moment = QDateTime::fromString(value, QString::fromLatin1(format));
            if (moment.isValid())
                return type == TMDQueryValueType::Date
                           ? moment.date().toString(Qt::ISODate)
                           : moment.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
        }
        for (const char* format : {"dd.MM.yyyy", "yyyy-MM-dd"}) {
            const QDate date = QDate::fromString(value, QString::fromLatin1(format));
            if (date.isValid())
                return type == TMDQueryValueType::Date
                           ? date.toString(Qt::ISODate)
                           : date.toString(Qt::ISODate) + QStringLiteral("T00:00:00");
        }
        return QString();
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

bool TfrmQueryDialog::Execute(const TQueryDialogClass& formClass, TMDTableNode& node,
                              TMDBrowserItems* /*items*/, QByteArray* stateStream, QString& queryText,
                              const TRunDialog& run) {
    const std::unique_ptr<TfrmQueryDialog> dialog =
        formClass ? formClass(node) : std::make_unique<TfrmQueryDialog>(node);
    if (!dialog) return false;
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
        // The type of the column's rows when they were read already, else of the node's
        // parameter of that name, else text (the server compares it in the column's type).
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
