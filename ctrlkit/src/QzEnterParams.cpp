/*
 * Asks the user for parameter values in a modal inspector with rows for the parameters, and
 * remembers the answers in an ini file. DoExecute drives it: a working copy of m_params is loaded
 * from the file, offered to OnInitialized and given to the inspector, and results return to
 * m_params only on OK. Before closing, the form's done checks dates and numbers that DoSaveChanges
 * will convert. Texts shown to the user are kept apart from the values, as "name=text" lines in
 * m_displayValues.
 */
#include "ctrlkit/QzEnterParams.h"

#include <corelib/BitmapResources.h>
#include <corelib/ConsoleIntf.h>
#include <corelib/IniFiles.h>
#include <corelib/StringLists.h>
#include <coreui/ModalResults.h>
#include <coreui/QzDialogs.h>
#include <coreui/WindowPlacement.h>

#include <variant/Guid.h>
#include <variant/SysUtils.h>

#include <QResizeEvent>
#include <algorithm>

namespace {

// Marks the keys this dialog owns within its section; SaveToIniFile deletes by this prefix and
// leaves other keys alone.
const QString ParamKeyPrefix = QStringLiteral("Param_");
const QString ClearCaption = QStringLiteral("Очистить");
const QString ClearValueGlyph = QStringLiteral("Qz_CLEAR_VALUE_BMP_11x11");

QString ParamKey(const QString& name) {
    return ParamKeyPrefix + name;
}

bool IsDateKind(TFieldType type) {
    return type == TFieldType::ftDate || type == TFieldType::ftTime || type == TFieldType::ftDateTime;
}

// SetParams drops such parameters: an object or interface reference has no text that could be
// edited or stored.
bool HoldsReference(const TQzParam& param) {
    const TVarType type = param.Value().VarType();
    return type == varObject || type == varUnknown || type == varDispatch;
}

// The remembered value of a parameter from the first item of its key.
void LoadValue(TQzParam& param, const QString& text) {
    // Text that cannot be read gives a default instead of an error: the current date, zero or an
    // empty GUID. An integer parameter stored as "12a" therefore loads as 0.
    switch (param.DataType()) {
    case TFieldType::ftDate:
    case TFieldType::ftTime:
    case TFieldType::ftDateTime: {
        double value = 0;
        param.SetValue(Variant::FromDate(TryStrToDateTime(text, value) ? value : Date()));
        break;
    }
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
        param.SetValue(Variant(StrToIntDef(text, 0)));
        break;
    case TFieldType::ftLargeint: {
        qint64 value = 0;
        param.SetValue(Variant(TryStrToInt64(text, value) ? value : qint64(0)));
        break;
    }
    case TFieldType::ftGuid: {
        TGUID guid;
        param.SetAsGuid(TryStringToGUID(text, guid) ? guid : TGUID());
        break;
    }
    default:
        param.SetValue(Variant(text));
    }
}

} // namespace

// --- TQzEnterParamsDlgForm ---

TQzWinControlDlgForm::TWinControlClass TQzEnterParamsDlgForm::GetWinControlClass() const {
    return [](QWidget* parent) -> QWidget* {
        auto* inspector = new TQzParamsInspector(parent);
        inspector->setObjectName(QStringLiteral("Inspector"));
        return inspector;
    };
}

namespace {

// The text a user reads when a row's value cannot be taken, empty when it can.
QString RefusedEntry(const TQzInspectorRow& row, const TQzParam& param) {
    const QString text = row.DisplayText().trimmed();
    // Empty text is accepted because DoSaveChanges clears the parameter for it. Dictionary
    // parameters are not checked here, as their value is a picked entry and not typed text.
    if (text.isEmpty() || !param.DictID().isEmpty()) return QString();
    const TQzRowKind kind = row.Kind();
    // A date row is checked whatever the parameter's data type. Other rows are checked by data
    // type, except image and check rows, whose text is not a typed date.
    if (kind == TQzRowKind::rkDate ||
        (IsDateKind(param.DataType()) && kind != TQzRowKind::rkImage && kind != TQzRowKind::rkCheck)) {
        double moment = 0;
        if (TryStrToDateTime(text, moment)) return QString();
        return QStringLiteral(
                   "«%1» — неверная дата в параметре «%2». Введите существующую дату, например %3.")
            .arg(text, row.Caption(), DateToStr(Date()));
    }
    if (kind == TQzRowKind::rkSpin || kind == TQzRowKind::rkCalc) {
        double number = 0;
        if (TryStrToFloat(text, number)) return QString();
        return QStringLiteral("«%1» — не число, а параметр «%2» ждет числа.").arg(text, row.Caption());
    }
    return QString();
}

} // namespace

void TQzEnterParamsDlgForm::done(int result) {
    if (result == mrOk) {
        TQzParamsInspector* inspector = Inspector();
        // The open editor has to hand over its text first, or the check would see the row's
        // previous value.
        inspector->PostEditor();
        for (int i = 0; i < inspector->GetParamRowCount(); ++i) {
            TQzInspectorRow* row = inspector->GetParamRows(i);
            const QString refused = RefusedEntry(*row, *TQzParamsInspector::ParamOf(row));
            if (refused.isEmpty()) continue;
            // Taking back the result and returning without the base call keeps the dialog open,
            // with the focus on the refused row. Cancelling skips the check altogether.
            SetModalResult(mrNone);
            ErrorMsg(refused);
            inspector->SetFocusedRow(row);
            inspector->setFocus();
            return;
        }
    }
    TQzWinControlDlgForm::done(result);
}

void TQzEnterParamsDlgForm::resizeEvent(QResizeEvent* event) {
    TQzWinControlDlgForm::resizeEvent(event);
    // Runs after the base handler so that the viewport already has its new width; the divider is
    // kept in the middle.
    Inspector()->SetDividerPos(Inspector()->viewport()->width() / 2);
}

void TQzEnterParamsDlgForm::showEvent(QShowEvent* event) {
    // Not the base form's: it would give the inspector the focus (and open an editor) first.
    TQzDialog::showEvent(event);
    // DoCreateDialog makes the default button active, and DoExecute replaces it with the inspector
    // unless the remembered values were fully restored. A complete set can thus be confirmed
    // straight away.
    QWidget* control = ActiveControl();
    (control ? control : Inspector())->setFocus();
}

// --- TQzEnterParamsDlg ---

TQzEnterParamsDlg::TQzEnterParamsDlg(QObject* owner) : TCustomQzModalDialog(owner), m_params(new TQzParams) {}

TQzEnterParamsDlg::~TQzEnterParamsDlg() = default;

void TQzEnterParamsDlg::SetParams(const TQzParams& params) {
    m_params->Assign(params);
    // Goes backwards because Delete shifts the items that follow.
    for (int i = m_params->Count() - 1; i >= 0; --i)
        if (HoldsReference(*m_params->Items(i))) m_params->Delete(i);
    // The display lines belonged to the previous parameters.
    ClearDisplayValues();
}

qsizetype TQzEnterParamsDlg::IndexOfDisplayValue(const QString& name) const {
    // The equals sign is part of the search, so "Date" does not match a line for "DateTo". Case is
    // ignored.
    const QString prefix = name + u'=';
    for (qsizetype i = 0; i < m_displayValues.size(); ++i)
        if (m_displayValues[i].startsWith(prefix, Qt::CaseInsensitive)) return i;
    return -1;
}

// Cuts the name and the equals sign off the line: for "City=Omsk" the text starts at position 5.
// Without a line it falls back to the value in m_params, not in the working copy being edited.
QString TQzEnterParamsDlg::GetDisplayValue(const QString& name) const {
    if (const qsizetype at = IndexOfDisplayValue(name); at >= 0)
        return m_displayValues[at].mid(name.size() + 1);
    if (const TQzParam* param = m_params->FindParam(name)) return param->AsString();
    return {};
}

void TQzEnterParamsDlg::SetDisplayValue(const QString& name, const QString& text) {
    const QString line = name + u'=' + text;
    // Replacing an existing line keeps one line per name, which the lookup relies on since it
    // stops at the first match.
    if (const qsizetype at = IndexOfDisplayValue(name); at >= 0)
        m_displayValues[at] = line;
    else
        m_displayValues << line;
}

bool TQzEnterParamsDlg::IsDisplayValueExists(const QString& name) const {
    return IndexOfDisplayValue(name) >= 0;
}

void TQzEnterParamsDlg::RemoveDisplayValue(const QString& name) {
    if (const qsizetype at = IndexOfDisplayValue(name); at >= 0) m_displayValues.removeAt(at);
}

TQzEnterParamsDlgForm* TQzEnterParamsDlg::GetDialogBox() const {
    return qobject_cast<TQzEnterParamsDlgForm*>(Form());
}

TQzDialogFormClass TQzEnterParamsDlg::GetDialogClass() const {
    return &QzCreateDialogForm<TQzEnterParamsDlgForm>;
}

TQzBaseDialog* TQzEnterParamsDlg::DoCreateDialog(QObject* owner) {
    TQzBaseDialog* form = TCustomQzModalDialog::DoCreateDialog(owner);
    auto* dialog = qobject_cast<TQzEnterParamsDlgForm*>(form);
    if (!dialog) return form;
    // Of the size asked for, but wide enough for the whole title, within the screen.
    const int title = std::min(TitleBarWidth(dialog->windowTitle()), AvailableScreenArea(dialog).width());
    // With m_width 300 and a title needing 420 on a wide screen, the dialog becomes 420 wide. The
    // size is fixed, so the user cannot correct it.
    dialog->setFixedSize(std::max(m_width, title), m_height);
    TQzParamsInspector* inspector = dialog->Inspector();
    // The row hooks must be in place before DoExecute calls SetParams on the inspector, as that is
    // when the parameters get their rows.
    inspector->OnGetItemRowClass = [this](TQzParamsInspector& sender, TQzParam& param, TQzRowKind& kind) {
        DoGetItemRowClass(sender, param, kind);
    };
    inspector->OnItemRowCreated = [this](TQzParamsInspector& sender, TQzParam& param, TQzInspectorRow& row) {
        DoItemRowCreated(sender, param, row);
    };
    inspector->Model().OnEditButtonClick = [this](TQzInspectorRow& row, int index) {
        DoButtonClick(row, index);
    };
    inspector->SetFlat(true);
    TQzButtonsPanel* panel = dialog->ButtonsPanel();
    // DoClearParams recognises this button by comparing its index with ClearButtonIndex, so its
    // place in the panel matters.
    TQzButtonItem* clear = panel->Buttons().Add();
    clear->SetCaption(ClearCaption);
    clear->SetLeftAlignment(true);
    // The panel made its buttons anew: the default one gets the focus again.
    for (int i = 0; i < panel->Buttons().Count(); ++i)
        if (panel->Buttons()[i]->Default()) dialog->SetActiveControl(panel->Buttons()[i]->Control());
    panel->OnButtonClick = [this](QObject* sender, int index) { DoClearParams(sender, index); };
    return form;
}

void TQzEnterParamsDlg::DoExecute(int& modalResult, QObject* owner) {
    TQzBaseDialog* form = DoCreateDialog(owner);
    auto* dialog = qobject_cast<TQzEnterParamsDlgForm*>(form);
    if (!dialog) {
        modalResult = mrCancel;
        return;
    }
    // Everything before OK happens on this copy, so cancelling leaves the values in m_params as
    // they were.
    TQzParams work;
    work.Assign(*m_params);
    // Loaded before OnInitialized, so the handler sees the remembered values and can override
    // them.
    LoadFromIniFile(&work);
    if (OnInitialized) OnInitialized(*this, work, m_displayValues);
    TQzParamsInspector* inspector = dialog->Inspector();
    inspector->SetParams(work);
    RestoreDisplayText();
    // With nothing to ask, the call succeeds without showing the dialog, and the ini file is not
    // rewritten.
    if (inspector->GetParamRowCount() == 0) {
        m_params->AssignValues(work);
        modalResult = mrOk;
        return;
    }
    if (!m_restored) dialog->SetActiveControl(inspector);
    modalResult = dialog->ShowModal();
    if (modalResult != mrOk) return;
    // Values from the file and from OnInitialized go in first; the values entered in the rows then
    // overwrite them. Saving comes last because it reads the parameters and display lines that
    // DoSaveChanges has just set.
    m_params->AssignValues(work);
    DoSaveChanges();
    m_params->AssignValues(inspector->Params());
    SaveToIniFile();
}

// Null means the parameters of the open inspector. Without a file or section name nothing is
// loaded and m_restored stays false.
void TQzEnterParamsDlg::LoadFromIniFile(TQzParams* params) {
    m_restored = false;
    if (m_iniFileName.isEmpty() || m_sectionName.isEmpty()) return;
    if (!params) {
        const TQzEnterParamsDlgForm* dialog = GetDialogBox();
        if (!dialog) return;
        params = &dialog->Inspector()->Params();
    }
    ClearDisplayValues();
    // Starts as true and falls to false at the first storable, visible parameter that ends up
    // without text.
    m_restored = true;
    TMemIniFile ini(m_iniFileName);
    for (int i = 0; i < params->Count(); ++i) {
        TQzParam& param = *params->Items(i);
        if (param.Options() & (poHidden | poNotStored)) continue;
        const QString key = ParamKey(param.Name());
        if (ini.ValueExists(m_sectionName, key)) {
            // The first item is the value, the second the text shown: "7,Moscow" gives the value 7
            // shown as Moscow. A single item serves as both.
            const QStringList items = CommaTextItems(ini.ReadString(m_sectionName, key, QString()));
            if (!items.isEmpty()) {
                try {
                    LoadValue(param, items[0]);
                    const QString display = items.size() >= 2 ? items[1] : items[0];
                    SetDisplayValue(param.Name(), display);
                    param.SetDisplayValue(display);
                } catch (const Exception& e) {
                    // The stored text no longer fits the parameter: it keeps the caller's value.
                    qInfo("%s: %s", qUtf8Printable(key), qUtf8Printable(e.Message()));
                }
            }
        }
        // Must come before the line is removed below. A parameter missing from the file still
        // counts as filled if m_params holds a value for it.
        if (GetDisplayValue(param.Name()).isEmpty()) m_restored = false;
        // Only dictionary parameters keep their line; for the others RestoreDisplayText uses the
        // display text stored on the parameter itself.
        if (param.DictID().isEmpty()) RemoveDisplayValue(param.Name());
    }
}

void TQzEnterParamsDlg::SaveToIniFile() {
    const TQzEnterParamsDlgForm* dialog = GetDialogBox();
    if (m_iniFileName.isEmpty() || m_sectionName.isEmpty() || !dialog) return;
    TMemIniFile ini(m_iniFileName);
    QStringList keys;
    ini.ReadSection(m_sectionName, keys);
    // Old keys go first, so a parameter that no longer has a row leaves no stale entry behind.
    for (const QString& key : keys)
        if (key.startsWith(ParamKeyPrefix, Qt::CaseInsensitive)) ini.DeleteKey(m_sectionName, key);
    const TQzParamsInspector* inspector = dialog->Inspector();
    for (int i = 0; i < inspector->GetParamRowCount(); ++i) {
        const TQzInspectorRow* row = inspector->GetParamRows(i);
        const TQzParam& param = *TQzParamsInspector::ParamOf(row);
        // A parameter not to be stored leaves no trace in the file.
        if (param.Options() & poNotStored) continue;
        const QString value = param.AsString();
        // An image row is set by its key, so the key is stored in both places and not the
        // description.
        const QString display = row->Kind() == TQzRowKind::rkImage ? value : GetDisplayValue(param.Name());
        ini.WriteString(m_sectionName, ParamKey(param.Name()), CommaText({value, display}));
    }
    // TMemIniFile collects changes in memory; without this call nothing reaches the disk.
    ini.UpdateFile();
}

// Needs the inspector's rows, so it runs after SetParams. A line in m_displayValues comes first,
// then the parameter's own display text, then its value as text.
void TQzEnterParamsDlg::RestoreDisplayText() {
    const TQzEnterParamsDlgForm* dialog = GetDialogBox();
    if (!dialog) return;
    const TQzParamsInspector* inspector = dialog->Inspector();
    for (int i = 0; i < inspector->GetParamRowCount(); ++i) {
        TQzInspectorRow* row = inspector->GetParamRows(i);
        if (row->Kind() == TQzRowKind::rkCheck) continue; // shows its Boolean, not a text
        const TQzParam& param = *TQzParamsInspector::ParamOf(row);
        if (IsDisplayValueExists(param.Name()))
            row->SetText(GetDisplayValue(param.Name()));
        else
            row->SetText(param.DisplayValue().isEmpty() ? param.AsString() : param.DisplayValue());
    }
}

// Moves the rows' contents into the inspector's parameters and rebuilds the display lines. The
// dialog must still exist, as the pointer is used without a check.
void TQzEnterParamsDlg::DoSaveChanges() {
    TQzParamsInspector* inspector = GetDialogBox()->Inspector();
    inspector->PostEditor();
    ClearDisplayValues();
    for (int i = 0; i < inspector->GetParamRowCount(); ++i) {
        const TQzInspectorRow* row = inspector->GetParamRows(i);
        TQzParam& param = *TQzParamsInspector::ParamOf(row);
        const TQzRowKind kind = row->Kind();
        const QString text = row->DisplayText();
        SetDisplayValue(param.Name(), text);
        param.SetDisplayValue(text);
        // A dictionary picker set the value itself; a drop-down gives its key.
        if (!param.DictID().isEmpty() && kind != TQzRowKind::rkImage) continue;
        // For an image row Text is the key, while DisplayText is what the user sees.
        const QString value = kind == TQzRowKind::rkImage ? row->Text() : text;
        // The row kind is decided before the data type: a check row stores a Boolean even for a
        // date parameter. The data type only matters for the remaining rows, and anything else is
        // kept as text.
        if (value.isEmpty()) {
            param.Clear();
        } else if (kind == TQzRowKind::rkCheck) {
            param.SetValue(Variant(row->Checked()));
        } else if (kind == TQzRowKind::rkDate) {
            param.SetValue(Variant::FromDate(StrToDateTime(value)));
        } else if (kind == TQzRowKind::rkSpin || kind == TQzRowKind::rkCalc) {
            param.SetValue(Variant(StrToFloat(value)));
        } else if (IsDateKind(param.DataType())) {
            param.SetValue(Variant::FromDate(StrToDateTime(value)));
        } else {
            param.SetValue(Variant(value));
        }
    }
}

// Resets visible rows to the values in m_params, which DoExecute leaves unchanged until OK, so
// remembered and typed values are both discarded. Parameters that m_params does not know, such as
// ones added by OnInitialized, stay as they are.
void TQzEnterParamsDlg::DoClearParams(QObject*, int absoluteIndex) {
    const TQzEnterParamsDlgForm* dialog = GetDialogBox();
    if (absoluteIndex != ClearButtonIndex || !dialog) return;
    TQzParamsInspector* inspector = dialog->Inspector();
    for (int i = 0; i < inspector->GetParamRowCount(); ++i) {
        TQzInspectorRow* row = inspector->GetParamRows(i);
        TQzParam& param = *TQzParamsInspector::ParamOf(row);
        const TQzParam* given = m_params->FindParam(param.Name());
        if (!row->Visible() || !given) continue;
        param.SetValue(given->Value());
        param.SetDisplayValue(given->DisplayValue());
        // A leftover line would otherwise still supply the old text for this name.
        RemoveDisplayValue(param.Name());
        inspector->UpdateRowValue(*row, param);
    }
    inspector->setFocus();
}

void TQzEnterParamsDlg::DoGetItemRowClass(TQzParamsInspector& sender, TQzParam& param, TQzRowKind& kind) {
    if ((param.Options() & poHidden) && !m_showHiddenParams) {
        kind = TQzRowKind::rkNone;
    } else {
        if (!param.DictID().isEmpty()) {
            // Plain text is the fallback for an unknown dictionary. A known one gets a button row
            // if it opens a dialog, or else a drop-down.
            kind = TQzRowKind::rkText;
            if (const auto dictionary = DictionaryList()->FindDictionary(param.DictID()))
                kind = dictionary->GetDictType() == dtDialog ? TQzRowKind::rkButton : TQzRowKind::rkImage;
        }
        // An edit mask takes precedence over the dictionary's row kind.
        if (!param.EditMask().isEmpty()) kind = TQzRowKind::rkMask;
    }
    // Runs last, so the handler can overrule the choice, even for a hidden parameter.
    if (OnGetItemRowClass) OnGetItemRowClass(sender, param, kind);
}

void TQzEnterParamsDlg::DoItemRowCreated(TQzParamsInspector& sender, TQzParam& param, TQzInspectorRow& row) {
    switch (row.Kind()) {
    case TQzRowKind::rkButton:
        if (!param.DictID().isEmpty()) row.AddButton(FindBitmapResource(ClearValueGlyph));
        break;
    case TQzRowKind::rkImage:
        if (!param.DictID().isEmpty()) {
            QStringList keys;
            QStringList texts;
            DictionaryList()->GetDictionaryKeyValues(param.DictID(), keys);
            DictionaryList()->GetDictionaryDisplayValues(param.DictID(), texts);
            // Keys and descriptions come from the same dictionary and match by position; the key
            // is what DoSaveChanges later stores.
            row.SetValues(keys);
            row.SetDescriptions(texts);
        }
        break;
    case TQzRowKind::rkMask:
        row.SetEditMask(param.EditMask());
        break;
    default:
        break;
    }
    row.SetVisible((param.Options() & poHidden) == 0);
    if (OnItemRowCreated) OnItemRowCreated(sender, param, row);
}

// The handler receives the row's text and may change it; whatever it leaves is written back to the
// row. It also has to set the value of a dictionary parameter itself, because DoSaveChanges skips
// button rows of that sort.
void TQzEnterParamsDlg::DoButtonClick(TQzInspectorRow& row, int absoluteIndex) {
    TQzParam* param = TQzParamsInspector::ParamOf(&row);
    if (!OnEditButtonClick || !param) return;
    QString text = row.Text();
    OnEditButtonClick(*this, *param, text, absoluteIndex);
    row.SetText(text);
}
