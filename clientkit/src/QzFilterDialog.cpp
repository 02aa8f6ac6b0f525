/*
 * Lets the user build a filter for a dataset, apply it and keep it under a name in an ini file.
 * The form owns a filter builder and edits its conditions in a filter box; the component creates
 * the form, gives the builder its dataset and fields, and restores the conditions last applied. OK
 * and the Apply button both end in DoFiltered, which sets the filter on the dataset and stores the
 * builder's state for the next opening. Named filters go another way: they are kept as hex text in
 * a section named after the dataset's provider.
 */
#include "clientkit/QzFilterDialog.h"

#include "clientkit/QzFormEventHandler.h"
#include "clientkit/QzScheme.h"

#include <coreui/ModalResults.h>
#include <coreui/QzDialogs.h>
#include <dataclient/QzADOClient.h>
#include <dataset/DataSet.h>
#include <widgets/FilterBox.h>
#include <widgets/FilterBuilderDialog.h>

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// The longest name a filter may have.
constexpr int MaxFilterNameLength = 255;

QToolButton* SpeedButton(QWidget* parent, QStyle::StandardPixmap icon, const QString& hint) {
    auto* button = new QToolButton(parent);
    button->setIcon(parent->style()->standardIcon(icon));
    button->setToolTip(hint);
    button->setAutoRaise(true);
    return button;
}

} // namespace

QString StringFieldNotEqualText(const TFilterCondition& condition, int sourceFlags) {
    if (!(condition.Options & cfoIgnoreCase)) return QStringLiteral(":Field <> :Value");
    // Both sides are brought to upper case, with the function name chosen by the source flag: when
    // it is set, the result is "UCASE(:Field) <> UCASE(:Value)". The names with colons stay in the
    // text as placeholders.
    const QString upper =
        (sourceFlags & FilterSourceUCaseFlag) ? QStringLiteral("UCASE") : QStringLiteral("UPPER");
    return QStringLiteral("%S(:Field) <> %S(:Value)").replace(QStringLiteral("%S"), upper);
}

// A key of an ini line: no separators, line breaks or section brackets, nothing lost to the
// trimming of names.
bool IsValidFilterName(const QString& name) {
    if (name.isEmpty() || name.size() > MaxFilterNameLength || name != name.trimmed()) return false;
    // At the start of a line a bracket would open a section and a semicolon a comment. Further on
    // they do no harm, so "a[1]" is a valid name.
    if (name.startsWith(QLatin1Char('[')) || name.startsWith(QLatin1Char(';'))) return false;
    for (const QChar c : name)
        if (c == QLatin1Char('=') || c.category() == QChar::Other_Control) return false;
    return true;
}

QString FiltersIniPath() {
    // The parts are joined as they are, without a separator between them.
    return DeskFolders::GetAppDataDir() + FiltersIniFileName;
}

// --- TQzFormFilterDialog ---

TQzFormFilterDialog::TQzFormFilterDialog(QWidget* owner)
    : TQzDialog(owner), m_builder(std::make_unique<TFilterBuilder>()) {
    setObjectName(QStringLiteral("QzFormFilterDialog"));
    SetCaption(QStringLiteral("Настройка фильтра"));
    SetLeftWidth(0);
    paLeft()->hide();

    auto* p0 = new QWidget(paClient());
    p0->setObjectName(QStringLiteral("p0"));
    auto* strip = new QHBoxLayout(p0);
    strip->setContentsMargins(0, 0, 0, 0);
    strip->setSpacing(2);
    strip->addWidget(new QLabel(QStringLiteral("Фильтр:"), p0));
    m_edFltSelect = new QComboBox(p0);
    m_edFltSelect->setObjectName(QStringLiteral("edFltSelect"));
    m_edFltSelect->setFixedWidth(210);
    strip->addWidget(m_edFltSelect);
    m_sbSaveAs = SpeedButton(p0, QStyle::SP_DialogSaveButton, QStringLiteral("Сохранить фильтр"));
    m_sbClear = SpeedButton(p0, QStyle::SP_DialogResetButton, QStringLiteral("Очистить условия фильтра"));
    m_sbDelete = SpeedButton(p0, QStyle::SP_TrashIcon, QString());
    m_find[fskFirst] = SpeedButton(p0, QStyle::SP_MediaSkipBackward, QStringLiteral("Найти первую запись"));
    m_find[fskPrior] =
        SpeedButton(p0, QStyle::SP_MediaSeekBackward, QStringLiteral("Найти предыдущую запись"));
    m_find[fskNext] = SpeedButton(p0, QStyle::SP_MediaSeekForward, QStringLiteral("Найти следующую запись"));
    m_find[fskLast] = SpeedButton(p0, QStyle::SP_MediaSkipForward, QStringLiteral("Найти последнюю запись"));
    for (QToolButton* b : {m_sbSaveAs, m_sbClear, m_sbDelete})
        strip->addWidget(b);
    strip->addSpacing(8);
    for (TFilterSearchKind kind : {fskFirst, fskPrior, fskNext, fskLast})
        strip->addWidget(m_find[kind]);
    strip->addStretch();

    m_filterBox = new TFilterBox(paClient());
    m_filterBox->setObjectName(QStringLiteral("FilterBox"));
    m_filterBox->SetEmptyRowText(RSFilterBoxEmptyRow);
    m_filterBox->SetBuilder(m_builder.get());

    auto* layout = new QVBoxLayout(paClient());
    layout->setContentsMargins(4, 4, 4, 0);
    layout->addWidget(laText());
    layout->addWidget(p0);
    layout->addWidget(m_filterBox, 1);
    laText()->hide();

    TQzButtonItems& buttons = ButtonsPanel()->Buttons();
    // The standard buttons go first, so that only the three below remain.
    buttons.Clear();
    TQzButtonItem* ok = buttons.Add();
    ok->SetCaption(QStringLiteral("OK"));
    ok->SetDefault(true);
    ok->SetModalResult(mrOk);
    TQzButtonItem* cancel = buttons.Add();
    cancel->SetCaption(QStringLiteral("Отмена"));
    cancel->SetModalResult(mrCancel);
    TQzButtonItem* apply = buttons.Add();
    apply->SetCaption(QStringLiteral("Применить"));
    // DoOnButtonsClick recognises the button by this tag. It gets no modal result here, as
    // applying is not meant to close the dialog.
    apply->SetTag(FilterApplyButtonTag);
    apply->SetCancel(true);

    connect(m_sbSaveAs, &QToolButton::clicked, this, &TQzFormFilterDialog::sbSaveAsClick);
    connect(m_sbClear, &QToolButton::clicked, this, &TQzFormFilterDialog::sbClearClick);
    connect(m_sbDelete, &QToolButton::clicked, this, &TQzFormFilterDialog::sbDeleteClick);
    for (TFilterSearchKind kind : {fskFirst, fskPrior, fskNext, fskLast})
        connect(m_find[kind], &QToolButton::clicked, this, [this, kind] { FindClick(kind); });
    // The activated signal comes only from a choice by the user, so refilling the list or setting
    // its index in code loads no filter.
    connect(m_edFltSelect, &QComboBox::activated, this, &TQzFormFilterDialog::edFltSelectCloseUp);

    // FormCreate: the not-equal condition on strings honours "ignore case".
    if (!IsFilterProcRegistered(StringFieldNotEqualProc))
        RegisterFilterProc(StringFieldNotEqualProc, &StringFieldNotEqualText);
    // The procedure is registered once under its name, but the builder of each dialog has to be
    // told to use it.
    m_builder->SetTemplateProc(ftTextNotEqual, StringFieldNotEqualProc);
    m_edFltSelect->clear();
    m_ini = std::make_unique<TMemIniFile>(FiltersIniPath());
    // As wide as the conditions' columns (the layout's margins beside them).
    SetClientSize(std::max(481, m_filterBox->sizeHint().width() + 8), 242);
}

TQzFormFilterDialog::~TQzFormFilterDialog() {
    // The box is a child widget, destroyed by the base class after the m_builder member is gone,
    // so it must let go of the builder here.
    m_filterBox->SetBuilder(nullptr);
}

void TQzFormFilterDialog::SetText(const QString& text) {
    TQzDialog::SetText(text);
    laText()->setVisible(!text.isEmpty());
}

void TQzFormFilterDialog::showEvent(QShowEvent* event) {
    TQzDialog::showEvent(event);
    // A show event comes at every showing, but the preparation in FormShow is done only at the
    // first.
    if (m_shown) return;
    m_shown = true;
    FormShow();
}

// Runs at the first showing and not in the constructor, because the builder gets its dataset only
// after the form is created.
void TQzFormFilterDialog::FormShow() {
    // Named filters belong to the datasets of forms and queries, kept per provider.
    const auto* ado = dynamic_cast<const TQzADOClientDataSet*>(m_builder->DataSet());
    // An empty section name switches named filters off: the list stays empty, and saving, deleting
    // and choosing return at once.
    m_sectionName =
        !ado || ado->ProviderName().isEmpty() ? QString() : FilterSectionPrefix + ado->ProviderName();
    ReloadPickList();
    try {
        SetComponentScheme(this);
    } catch (const Exception& e) {
        // A damaged scheme file leaves the dialog in its own look.
        qWarning("%s", qUtf8Printable(e.Message()));
    }
}

void TQzFormFilterDialog::ReloadPickList() {
    m_edFltSelect->clear();
    if (m_sectionName.isEmpty() || !m_ini->SectionExists(m_sectionName)) return;
    QStringList names;
    m_ini->ReadSection(m_sectionName, names);
    m_edFltSelect->addItems(names);
    // Filling an empty combo box selects its first entry. That is undone, or a name would be shown
    // whose conditions are not loaded.
    m_edFltSelect->setCurrentIndex(-1);
}

void TQzFormFilterDialog::sbSaveAsClick() {
    if (m_sectionName.isEmpty()) return;
    QString name = m_edFltSelect->currentText();
    if (!InputValue(QStringLiteral("Введите имя фильтра"), QStringLiteral("Имя фильтра"), name)) return;
    if (!IsValidFilterName(name)) {
        ErrorMsg(QStringLiteral("Недопустимое имя фильтра \"%1\"").arg(name));
        return;
    }
    // Taken before the ini file is touched, so a failure here leaves the stored filter as it was.
    const QByteArray state = m_builder->SaveToBytes();
    m_ini->DeleteKey(m_sectionName, name);
    // Hex keeps the binary state on one ini line: the bytes 0A 3D become "0A3D", while in raw form
    // they would be a line break and an equals sign.
    m_ini->WriteString(m_sectionName, name, QString::fromLatin1(state.toHex().toUpper()));
    m_ini->UpdateFile();
    ReloadPickList();
    // MatchFixedString ignores case, so the entry is found even if the list spells it with other
    // capitals.
    m_edFltSelect->setCurrentIndex(m_edFltSelect->findText(name, Qt::MatchFixedString));
}

void TQzFormFilterDialog::sbDeleteClick() {
    if (m_sectionName.isEmpty()) return;
    const QString name = m_edFltSelect->currentText();
    if (name.isEmpty() || !m_ini->ValueExists(m_sectionName, name)) return;
    m_ini->DeleteKey(m_sectionName, name);
    m_ini->UpdateFile();
    ReloadPickList();
    m_edFltSelect->setCurrentIndex(-1);
}

void TQzFormFilterDialog::sbClearClick() {
    m_filterBox->ClearConditions();
    // Only the choice is taken back; the named filter stays in the ini file.
    m_edFltSelect->setCurrentIndex(-1);
}

void TQzFormFilterDialog::FindClick(TFilterSearchKind kind) {
    // Caught here because Qt does not support exceptions that leave a slot. The dialog stays open,
    // so the conditions can be corrected.
    try {
        m_builder->FindRecord(kind);
    } catch (const Exception& e) {
        ErrorMsg(e.Message());
    }
}

void TQzFormFilterDialog::edFltSelectCloseUp(int index) {
    if (index < 0 || m_sectionName.isEmpty()) return;
    const QString value = m_ini->ReadString(m_sectionName, m_edFltSelect->itemText(index), QString());
    try {
        // fromHex skips characters that are not hex digits, so damaged text is noticed only when
        // the builder reads the state.
        m_builder->LoadFromBytes(QByteArray::fromHex(value.toLatin1()));
    } catch (const EFilterStateError& e) {
        ErrorMsg(e.Message());
    }
}

// --- TQzFilterDialog ---

TQzFilterDialog::TQzFilterDialog(QObject* owner) : TCustomQzDBModalDialog(owner) {}

TQzDialogFormClass TQzFilterDialog::GetDialogClass() const {
    return &QzCreateDialogForm<TQzFormFilterDialog>;
}

TQzFormFilterDialog* TQzFilterDialog::GetDialogBox() const {
    // Null when there is no form or it is of another class, so callers check the result.
    return qobject_cast<TQzFormFilterDialog*>(Form());
}

TQzBaseDialog* TQzFilterDialog::DoCreateDialog(QObject* owner) {
    TQzBaseDialog* form = TCustomQzDBModalDialog::DoCreateDialog(owner);
    auto* dialog = qobject_cast<TQzFormFilterDialog*>(form);
    // A form of another class is passed on without filter settings.
    if (!dialog) return form;
    OnButtonClick = [this](QObject* sender, int index) { DoOnButtonsClick(sender, index); };
    TFilterBuilder& builder = dialog->PSCFltBld();
    TDataSet* ds = DataSet();
    builder.SetDataSet(ds);
    // The fields are added before the saved state is loaded, since its conditions refer to them.
    if (ds) builder.AddDataSetFields(*ds);
    // The saved conditions return only while the dataset is still filtered. If the filter was
    // switched off meanwhile, the dialog opens empty.
    if (m_savedFilter && !m_savedFilter->isEmpty() && ds && ds->Filtered()) {
        try {
            builder.LoadFromBytes(*m_savedFilter);
        } catch (const EFilterStateError& e) {
            // The conditions last applied cannot be shown; the dialog opens without them.
            qWarning("%s", qUtf8Printable(e.Message()));
        }
    }
    // The box was tied to the builder when that was still empty, so it has to take over the fields
    // and conditions now.
    dialog->FilterBox()->Reload();
    return form;
}

void TQzFilterDialog::DoExecute(int& modalResult, QObject* owner) {
    TCustomQzDBModalDialog::DoExecute(modalResult, owner);
    // Reached after the dialog has closed. Cancel changes nothing here, so a filter set earlier
    // with Apply stays in force.
    if (modalResult == mrOk && GetDialogBox()) DoFiltered(GetDialogBox()->PSCFltBld().FilterText());
}

void TQzFilterDialog::DoOnButtonsClick(QObject*, int index) {
    TQzFormFilterDialog* dialog = GetDialogBox();
    if (!dialog) return;
    const TQzButtonItem* button = dialog->ButtonsPanel()->Buttons().Items(index);
    // OK and Cancel also arrive here and are left to their modal results.
    if (!button || button->Tag() != FilterApplyButtonTag) return;
    try {
        // An error is shown while the dialog is still open, so the user can correct the conditions
        // and apply again.
        DoFiltered(dialog->PSCFltBld().FilterText());
    } catch (const Exception& e) {
        ErrorMsg(e.Message());
    }
}

void TQzFilterDialog::DoFiltered(const QString& filterText) {
    TDataSet* ds = DataSet();
    if (!ds) return;
    // The text is set before filtering is switched on, so the old text does not take effect in
    // between. If either call throws, m_savedFilter still holds the state of the filter applied
    // before.
    ds->SetFilter(filterText);
    ds->SetFiltered(true);
    if (m_savedFilter) {
        // Cleared first, so that without a dialog no conditions of an older filter remain beside
        // the new text.
        m_savedFilter->clear();
        if (TQzFormFilterDialog* dialog = GetDialogBox()) *m_savedFilter = dialog->PSCFltBld().SaveToBytes();
    }
}
