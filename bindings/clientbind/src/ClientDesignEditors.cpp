/*
 * Carries out the designer's requests on live objects: the verb editors turn a script component
 * into its native object and act on it, and the property editor lists field names from a dataset.
 * Verb indexes follow the order in which the verbs are listed, and the result of running one tells
 * the designer whether something changed.
 */
#include "clientbind/ClientDesignEditors.h"

#include <bindings/ObjectHandles.h>
#include <clientkit/QzActionShortcuts.h>
#include <clientkit/QzChartEx.h>
#include <clientkit/SpeedForm.h>
#include <dataset/DataSet.h>
#include <dataset/Fields.h>

#include <QLoggingCategory>
#include <QMenu>

namespace {

Q_LOGGING_CATEGORY(lcClientDesign, "vorna.clientbind")

enum : int { verbStyle = 0, verbShowModal = 1 };

} // namespace

// ---- the speed form ---------------------------------------------------------------------------------

QStringList TSpeedFormEditor::Verbs() const {
    // "Roll Up" is the fallback, kept when no component was activated or its handle cannot be
    // resolved, so listing the verbs does not fail on such an error.
    bool window = true;
    if (m_component) {
        try {
            window = HandleSelf<TSpeedForm>(*m_component).Style() == TSpeedForm::dsWindow;
        } catch (const Exception& e) {
            qCWarning(lcClientDesign, "Вид формы: %s", qUtf8Printable(e.Message()));
        }
    }
    // The order must match verbStyle and verbShowModal, since the designer passes back the
    // position.
    return {window ? QStringLiteral("Roll Up") : QStringLiteral("Open"), QStringLiteral("Show Modal...")};
}

bool TSpeedFormEditor::ExecuteVerb(int index, TObject& component, QObject*) {
    TSpeedForm& form = HandleSelf<TSpeedForm>(component);
    switch (index) {
    case verbStyle:
        form.SetStyle(form.Style() == TSpeedForm::dsWindow ? TSpeedForm::dsIcon : TSpeedForm::dsWindow);
        return true;
    case verbShowModal:
        form.ShowModal();
        // Showing the form alters no property by itself, so no change is reported.
        return false;
    default:
        return false;
    }
}

// ---- keyboard shortcuts ---------------------------------------------------------------------------

QStringList TQzActionShortcutsEditor::Verbs() const {
    return {QStringLiteral("Настройка сочетаний клавиш...")};
}

bool TQzActionShortcutsEditor::ExecuteVerb(int index, TObject& component, QObject*) {
    if (index != 0) return false;
    TQzActionShortcuts& shortcuts = HandleSelf<TQzActionShortcuts>(component);
    if (!shortcuts.ActionList()) throw Exception(QStringLiteral("нет ActionList!"));
    return shortcuts.Customize();
}

// ---- chart data fields ----------------------------------------------------------------------------

void TQzDatasetFieldProperty::Activate(TObject& component) {
    // A component of another class gives null, and the value list then stays empty.
    m_fields = dynamic_cast<TQzChartDataFields*>(&component);
}

void TQzDatasetFieldProperty::GetValueList(QStringList& list) const {
    const TQzChartTemplatesItem* item = m_fields ? m_fields->Owner() : nullptr;
    const TDataSet* dataSet = item ? item->Dataset() : nullptr;
    if (!dataSet) return;
    // Existing field objects take precedence; the return below keeps the definitions from listing
    // the same names twice.
    if (dataSet->FieldCount() > 0) {
        for (int i = 0; i < dataSet->FieldCount(); ++i)
            list << dataSet->Fields(i)->FieldName();
        return;
    }
    // A closed dataset without persistent fields: the fields it will have.
    for (int i = 0; i < dataSet->FieldDefs().Count(); ++i)
        list << dataSet->FieldDefs()[i].Name;
}
