#pragma once
// The editors ClientBind gives the form designer (registered by RegisterClientDesign):
//   TSpeedFormEditor          verbs of a speed form: "Roll Up" (shown as a window) or "Open"
//                             (rolled up to an icon) switches its style; "Show Modal..." shows it
//   TQzActionShortcutsEditor  "Настройка сочетаний клавиш...": the shortcut editor of the
//                             component's action list; "нет ActionList!" without one
//   TQzDatasetFieldProperty   "Labels", "Series", "XValues", "YValues" of a chart template's data
//                             fields: the field names of the template's dataset
// A verb reports a change to the designer by its answer; the designer keeps the changed
// properties in the form.

#include <bindings/ValueListEditor.h>
#include <script/ScriptDesign.h>

#include <QStringList>

class TQzChartDataFields;

class TSpeedFormEditor : public IScriptComponentEditor {
public:
    void Activate(TObject& component) override { m_component = &component; }
    QStringList Verbs() const override;
    bool ExecuteVerb(int index, TObject& component, QObject* parentWindow) override;

private:
    TObject* m_component = nullptr;
};

class TQzActionShortcutsEditor : public IScriptComponentEditor {
public:
    QStringList Verbs() const override;
    bool ExecuteVerb(int index, TObject& component, QObject* parentWindow) override;
};

class TQzDatasetFieldProperty : public TStringListProperty {
public:
    void Activate(TObject& component) override;

protected:
    void GetValueList(QStringList& list) const override;

private:
    TQzChartDataFields* m_fields = nullptr;
};
