/*
 * Keeps a registry of editor factories by report kind and supplies a built-in settings page where
 * no factory gives an editor. CreateViewKindEditor asks the registry first and otherwise builds
 * TViewKindSettings, which picks its controls by the wrapper's actual type. While building, the
 * page queues closures that copy control values back, and DoCheckSaveWrapper runs them. Until then
 * the wrapper is not changed, so the wrapper and the page's widgets must both still exist at that
 * moment.
 */
#include "viewdesign/ViewKindEditors.h"

#include "ViewDesignLog.h"
#include "viewdesign/DrillDownForm.h"

#include <viewrun/UserRepClasses.h>
#include <viewrun/ViewRunParams.h>

#include <catalog/QzReportTree.h>
#include <dataset/DataSet.h>
#include <reports/BandReport.h>
#include <reports/ReportPage.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWidget>
#include <map>

namespace {

// The map is created at the first call, so a registration made early does not depend on the
// initialisation order of globals.
std::map<int, TViewKindEditorFactory>& Factories() {
    static std::map<int, TViewKindEditorFactory> factories;
    return factories;
}

QStringList FieldNames(const TDataSet* dataSet) {
    QStringList names;
    // A null dataset ends the loop before its first step and gives an empty list.
    for (int i = 0; dataSet && i < dataSet->FieldCount(); ++i)
        names << dataSet->Fields(i)->FieldName();
    return names;
}

// The wizard's own page of a kind: the wrapper's settings that need no designer; for the kinds
// whose layout is drawn in a designer, what the view is made of.
class TViewKindSettings : public IViewKindEditor {
public:
    explicit TViewKindSettings(const TViewKindEditorContext& context) : m_context(context) {
        m_area = std::make_unique<QWidget>(context.Owner);
        m_area->setObjectName(QStringLiteral("pnlClientArea"));
        m_form = new QFormLayout(m_area.get());
        // Filled before any Build method runs, because FieldCombo and BuildSummary read this list.
        m_fields = FieldNames(context.DesignDataSet);
        const int kind = context.Node ? context.Node->GetReportKind() : rkUnknown;
        // The wrapper's dynamic type decides, not the node's kind. A null wrapper fails both casts
        // and gets the summary page.
        if (auto* chart = dynamic_cast<TQzChartWrapper*>(context.Wrapper))
            BuildChart(*chart);
        else if (auto* org = dynamic_cast<TQzOrgChartWrapper*>(context.Wrapper))
            BuildOrgChart(*org);
        else
            BuildSummary(kind);
        // Comes after the summary because it appends its rows to the same form; a band report
        // therefore shows both.
        if (auto* band = dynamic_cast<TQzFastReportWrapper*>(context.Wrapper)) BuildDrillDowns(*band);
    }

    // Gives up the editor's ownership of the page, so the editor no longer deletes it. Call it
    // once: after the release the pointer here is null.
    QWidget* ClientArea() override { return m_area.release(); }
    QString Caption() const override { return m_caption; }
    // Stores run in the order they were queued. Running them again writes the controls' current
    // values once more.
    void DoCheckSaveWrapper() override {
        for (const auto& store : m_stores)
            store();
    }

private:
    QComboBox* FieldCombo(const QString& name, const QString& label, const QString& current) {
        auto* combo = new QComboBox;
        combo->setObjectName(name);
        // Being editable lets the combo show a saved field name that the design dataset does not
        // have, or any name when there is no dataset. The empty first item lets the user clear the
        // field.
        combo->setEditable(true);
        combo->addItem(QString());
        combo->addItems(m_fields);
        combo->setCurrentText(current);
        m_form->addRow(label, combo);
        return combo;
    }
    QCheckBox* Check(const QString& label, bool checked) {
        auto* box = new QCheckBox(label);
        box->setChecked(checked);
        m_form->addRow(box);
        return box;
    }

    void BuildChart(TQzChartWrapper& chart) {
        m_caption = QStringLiteral("Настройка диаграммы");
        using F = TQzChartWrapperDataFields;
        struct Field {
            F::TIndex index;
            const char* name;
            QString label;
        };
        const Field fields[] = {{F::Labels, "cbLabels", QStringLiteral("Подписи:")},
                                {F::XValues, "cbXValues", QStringLiteral("Значения X:")},
                                {F::YValues, "cbYValues", QStringLiteral("Значения Y:")},
                                {F::Series, "cbSeries", QStringLiteral("Серии:")}};
        for (const Field& field : fields) {
            // Copied into a local so the closure below holds the value itself; the fields array is
            // gone by the time the closure runs.
            const int index = field.index;
            QComboBox* combo = FieldCombo(QString::fromLatin1(field.name), field.label,
                                          chart.DataFields()->GetSourceProp(index));
            m_stores.push_back(
                [&chart, index, combo] { chart.DataFields()->SetSourceProp(index, combo->currentText()); });
        }
        QCheckBox* view3D = Check(QStringLiteral("Объемная"), chart.View3D());
        QCheckBox* legend = Check(QStringLiteral("Легенда"), chart.Legend()->Visible());
        QCheckBox* toolbar = Check(QStringLiteral("Панель инструментов"), chart.ViewToolbar());
        // The widgets are captured as plain pointers that the form owns, and the chart by
        // reference, so neither is kept alive by this closure.
        m_stores.push_back([&chart, view3D, legend, toolbar] {
            chart.SetView3D(view3D->isChecked());
            chart.Legend()->SetVisible(legend->isChecked());
            chart.SetViewToolbar(toolbar->isChecked());
        });
    }

    void BuildOrgChart(TQzOrgChartWrapper& org) {
        m_caption = QStringLiteral("Настройка организационной диаграммы");
        QComboBox* key =
            FieldCombo(QStringLiteral("cbKeyField"), QStringLiteral("Ключевое поле:"), org.KeyField());
        QComboBox* parent =
            FieldCombo(QStringLiteral("cbParentField"), QStringLiteral("Поле родителя:"), org.ParentField());
        QComboBox* text =
            FieldCombo(QStringLiteral("cbTextField"), QStringLiteral("Поле текста:"), org.TextField());
        QComboBox* color = FieldCombo(QStringLiteral("cbNodeColorField"), QStringLiteral("Поле цвета:"),
                                      org.NodeColorField());
        QComboBox* shape =
            FieldCombo(QStringLiteral("cbShapeField"), QStringLiteral("Поле формы:"), org.ShapeField());
        m_stores.push_back([&org, key, parent, text, color, shape] {
            org.SetKeyField(key->currentText());
            org.SetParentField(parent->currentText());
            org.SetTextField(text->currentText());
            org.SetNodeColorField(color->currentText());
            org.SetShapeField(shape->currentText());
        });
    }

    void BuildSummary(int kind) {
        // A kind of 0 or below, or one past the end of the description list, gives an empty
        // caption instead of reading outside the list.
        m_caption = kind > 0 && kind < cReportKindDesc.size() ? cReportKindDesc.at(kind) : QString();
        QStringList lines;
        if (const TQzReportNode* node = m_context.Node) {
            // The null check sits in the loop condition, so a node without a provider collection
            // simply adds no lines; the parameters below work the same way.
            for (int i = 0; node->Providers() && i < node->Providers()->Count(); ++i) {
                const TCustomProviderItem* item = node->Providers()->Items(i);
                lines << QStringLiteral("Источник: %1 (%2)").arg(item->Name(), item->BusinessModule());
            }
            for (int i = 0; node->Params() && i < node->Params()->Count(); ++i)
                lines << QStringLiteral("Параметр: %1").arg(node->Params()->Items(i)->Name());
        }
        if (!m_fields.isEmpty()) lines << QStringLiteral("Поля: %1").arg(m_fields.join(QStringLiteral(", ")));
        auto* label = new QLabel(lines.join(u'\n'));
        label->setObjectName(QStringLiteral("lblSummary"));
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignTop | Qt::AlignLeft);
        m_form->addRow(label);
    }

    // The band report's objects with their tags: "Связь..." edits the drill-down of the chosen one.
    void BuildDrillDowns(TQzFastReportWrapper& wrapper) {
        // Without a stored layout there are no objects to link, so the section is left out.
        if (wrapper.Data().isEmpty()) return;
        // The parsed report stays a member because the tree rows point straight at its objects;
        // resetting or reloading it while the tree is shown would leave those pointers dangling.
        m_report = std::make_unique<TfrReport>();
        try {
            wrapper.AssignToReport(*m_report);
        } catch (const std::exception& e) {
            // An unreadable layout costs only this section: the rest of the page stays usable, and
            // no store is queued, so the wrapper's data is not overwritten.
            qCWarning(lcViewDesign, "Макет отчета не прочитан: %s", e.what());
            m_report.reset();
            return;
        }
        auto* objects = new QTreeWidget;
        objects->setObjectName(QStringLiteral("tvReportObjects"));
        objects->setHeaderLabels({QStringLiteral("Объект"), QStringLiteral("Связь")});
        objects->setRootIsDecorated(false);
        for (int p = 0; p < m_report->PageCount(); ++p)
            for (int b = 0; b < m_report->Page(p).BandCount(); ++b)
                for (const auto& object : m_report->Page(p).Band(b).Objects()) {
                    auto* row = new QTreeWidgetItem(objects, {object->Name, object->Tag});
                    row->setData(0, Qt::UserRole, QVariant::fromValue(static_cast<void*>(object.get())));
                }
        auto* link = new QPushButton(QStringLiteral("Связь..."));
        link->setObjectName(QStringLiteral("btnDrillDown"));
        link->setEnabled(false);
        // The signal passes null when no row is current any more, which disables the button again.
        QObject::connect(objects, &QTreeWidget::currentItemChanged, link,
                         [link](QTreeWidgetItem* current) { link->setEnabled(current != nullptr); });
        QObject::connect(link, &QPushButton::clicked, objects, [this, objects] {
            QTreeWidgetItem* row = objects->currentItem();
            if (!row) return;
            auto* object = static_cast<TfrView*>(row->data(0, Qt::UserRole).value<void*>());
            // A tag that is not a drill-down is not offered for editing: the form starts empty.
            // The old tag is replaced only if the form is accepted.
            QString tag = IsDrillDownTag(object->Tag) ? object->Tag : QString();
            if (!TfrmDrillDownForm::Execute(tag, objects->window())) return;
            object->Tag = tag;
            row->setText(1, tag);
            // Marks the parsed copy as differing from the wrapper; the store below depends on it.
            m_reportChanged = true;
        });
        m_form->addRow(QStringLiteral("Объекты отчета:"), objects);
        m_form->addRow(link);
        m_stores.push_back([this, &wrapper] {
            // Writes the layout back only after an accepted tag edit, so merely opening the page
            // leaves the stored bytes as they were.
            if (m_reportChanged) wrapper.SetData(m_report->SaveToBytes());
        });
    }

    TViewKindEditorContext m_context;
    std::unique_ptr<TfrReport> m_report;
    bool m_reportChanged = false;
    // Declared after m_report, so it is destroyed first: if the page is still owned here, its tree
    // goes before the objects its rows point to.
    std::unique_ptr<QWidget> m_area;
    // Owned by the widget in m_area, which it was created on.
    QFormLayout* m_form;
    QStringList m_fields;
    QString m_caption;
    // One closure or more per built section, each copying its controls into the wrapper.
    std::vector<std::function<void()>> m_stores;
};

} // namespace

// A later registration for the same kind replaces the earlier one, and an empty factory removes
// the entry.
void RegisterViewKindEditor(int kind, TViewKindEditorFactory factory) {
    if (factory)
        Factories()[kind] = std::move(factory);
    else
        Factories().erase(kind);
}

void UnregisterViewKindEditor(int kind) {
    Factories().erase(kind);
}

// Does not return null: a kind without a factory, or a factory that declines by returning null,
// falls through to the built-in page. The wrapper editors' factories decline when the context has
// no wrapper or node.
std::unique_ptr<IViewKindEditor> CreateViewKindEditor(int kind, const TViewKindEditorContext& context) {
    if (const auto it = Factories().find(kind); it != Factories().end() && it->second)
        if (auto editor = it->second(context)) return editor;
    return std::make_unique<TViewKindSettings>(context);
}
