// A script unit's form made live by the registered design classes.

#include "designer/ScriptForm.h"
#include "FormValues.h"
#include "PlacedProperties.h"
#include "designer/FormDesigner.h"

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <algorithm>

namespace {

using TKind = TFormValue::TKind;

// Case is ignored, so `NIL`, `Nil` and `nil` are one word to the caller.
bool Is(const QString& text, const char* word) {
    return text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

QString Label(const TFormObject& object) {
    return (object.name.isEmpty() ? QString() : object.name + QStringLiteral(": ")) + object.className;
}

QString AtLine(int line) {
    return line > 0 ? QStringLiteral("Строка %1: ").arg(line) : QString();
}

// Records an object and its whole subtree as left out. The reason given for a descendant names its
// direct container: if A is skipped for its class and holds B, which holds C, then B's note blames
// A and C's note blames B. The caller must not descend into the children itself, or they would be
// listed twice.
void ListSkipped(const TFormObject& object, TFormLoadReport& report,
                 std::vector<std::pair<int, QString>>& notes, const QString& why) {
    report.skippedObjects << Label(object);
    notes.emplace_back(
        object.line,
        AtLine(object.line) +
            QStringLiteral("объект %1 (%2) не загружен: %3").arg(object.name, object.className, why));
    for (const TFormObject& child : object.children)
        ListSkipped(child, report, notes,
                    QStringLiteral("не загружен объект %1, который его содержит").arg(object.name));
}

} // namespace

// Builds the form in fixed phases: compile the unit, make the objects, give their names to the
// script, set properties, call the `loaded` hooks, run the unit, call the `started` hooks. Faults
// in single children, properties or events go to the report, while a root that cannot be made, or
// an exception that escapes a phase, fails the constructor.
TScriptForm::TScriptForm(const TFormObject& form, std::unique_ptr<TDCScripter> unit,
                         const QString& rootClassName)
    : m_unit(std::move(unit)) {
    const QString rootName = rootClassName.isEmpty() ? form.className : rootClassName;
    const auto rootClass = FindDesignClass(rootName);
    if (!rootClass || !rootClass->create)
        throw EReadError(QStringLiteral("Класс формы %1 не зарегистрирован").arg(rootName));
    m_unit->SetUseExceptions(true);
    m_unit->Compile();
    m_root = rootClass->create(nullptr);
    if (!m_root.object) throw EReadError(QStringLiteral("Класс %1 не создал объект").arg(form.className));
    // A root without a widget has to be freed through `m_owned`. A root with one is deleted as
    // `m_root.widget`, so listing it here too would delete it twice.
    if (!m_root.widget) m_owned.push_back(m_root.object);
    if (m_root.widget) m_root.widget->setObjectName(form.name);
    m_made.push_back({form.name, m_root});
    try {
        // Runs parallel to `m_made`: `order[i]` is the form object from which `m_made[i]` was
        // created. The root is already at index 0 of `m_made`, so the list starts with the form.
        std::vector<const TFormObject*> order{&form};
        MakeChildren(form, m_root.widget, order);
        for (const Made& made : m_made)
            if (!made.name.isEmpty())
                m_unit->AddObjectToScript(Variant::FromObject(made.instance.object), made.name);
        // Waits until all objects exist, because a property may refer to an object that stands
        // later in the form text and FindObject searches `m_made`.
        for (size_t i = 0; i < m_made.size(); ++i)
            Apply(*order[i], m_made[i].instance);
        for (size_t i = 0; i < m_made.size(); ++i)
            if (const auto cls = FindDesignClass(order[i]->className); cls && cls->loaded)
                cls->loaded(*m_made[i].instance.object);
        m_unit->Run();
        for (size_t i = 0; i < m_made.size(); ++i)
            if (const auto cls = FindDesignClass(i == 0 ? rootName : order[i]->className);
                cls && cls->started)
                cls->started(*m_made[i].instance.object);
    } catch (...) {
        // The destructor does not run when a constructor throws, so the objects made so far have
        // to be freed here.
        Free(); // never half a form
        throw;
    }
    // What was left out, in the order of the form text.
    std::stable_sort(m_notes.begin(), m_notes.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& note : m_notes)
        m_report.messages << note.second;
    for (const QString& line : m_report.messages)
        qCWarning(lcDesigner, "Форма %s: %s", qUtf8Printable(form.name), qUtf8Printable(line));
}

TScriptForm::~TScriptForm() {
    // Members are destroyed after this body, so `m_unit` still exists while objects whose events
    // are bound to its routines are deleted.
    Free();
}

void TScriptForm::Free() {
    // Widgets free the objects they show; the form's own window frees those it holds.
    delete m_root.widget;
    // Clearing the root and both lists lets a second call find nothing left to delete.
    m_root = {};
    for (TObject* object : m_owned)
        delete object;
    m_owned.clear();
    m_made.clear();
}

void TScriptForm::Note(int line, const QString& text) {
    m_notes.emplace_back(line, AtLine(line) + text);
}

// Searches in creation order, so the root comes first and the earliest of several equal names
// wins. Unnamed objects are passed over, which means an empty name gives null.
TObject* TScriptForm::FindObject(const QString& name) const {
    for (const Made& made : m_made)
        if (!made.name.isEmpty() && made.name.compare(name, Qt::CaseInsensitive) == 0)
            return made.instance.object;
    return nullptr;
}

// Creates the subtree depth first, each parent before its children. A child that cannot be created
// takes its whole subtree with it into the report, and its siblings are still made.
void TScriptForm::MakeChildren(const TFormObject& parent, QObject* parentWidget,
                               std::vector<const TFormObject*>& order) {
    for (const TFormObject& child : parent.children) {
        const auto cls = FindDesignClass(child.className);
        if (!cls || !cls->create) {
            ListSkipped(child, m_report, m_notes,
                        QStringLiteral("класс %1 не зарегистрирован").arg(child.className));
            continue;
        }
        // Without an enclosing widget the root's is used, which is itself null when the root has
        // none.
        const TDesignInstance made = cls->create(parentWidget ? parentWidget : m_root.widget);
        if (!made.object) {
            ListSkipped(child, m_report, m_notes,
                        QStringLiteral("класс %1 не создал объект").arg(child.className));
            continue;
        }
        if (made.widget)
            made.widget->setObjectName(child.name);
        else
            m_owned.push_back(made.object);
        // This push and the one into `order` must stay together: the constructor pairs the two
        // lists by index.
        m_made.push_back({child.name, made});
        order.push_back(&child);
        // An object without a widget passes on the widget it was given, so its children land on
        // the nearest enclosing one.
        MakeChildren(child, made.widget ? made.widget : parentWidget, order);
    }
}

// Handles each property in its own `try`, so one fault is reported and the rest are still set.
// Exceptions not derived from `Exception` pass through and make the constructor drop the form.
void TScriptForm::Apply(const TFormObject& object, const TDesignInstance& made) {
    TObject& instance = *made.object;
    const QString who = object.name.isEmpty() ? object.className : object.name;
    for (const TFormProperty& p : object.properties) {
        try {
            // "Font.Style": a property of an object the instance holds.
            TObject* target = &instance;
            // `Font.Style` splits into the step `Font` and the last part `Style`; a plain
            // `Caption` leaves no steps, and the target stays the instance.
            QStringList path = p.name.split(u'.');
            const QString last = path.takeLast();
            for (const QString& step : path) {
                target = GetDesignProperty(*target, step).ToObject();
                if (!target) throw EConvertError(QStringLiteral("свойство %1 не объект").arg(step));
            }
            // Looks up the class of the object reached, not of the instance, so an event on a held
            // object is recognised as well.
            const QString cls = DesignClassOf(*target);
            const auto members = DesignMembers(cls);
            const auto member = std::find_if(members.begin(), members.end(), [&](const TDesignMember& m) {
                return m.name.compare(last, Qt::CaseInsensitive) == 0;
            });
            if (member != members.end() && member->event) {
                // A value that is not an identifier gives an empty routine name and, like `nil`,
                // leaves the event unset without a note.
                const QString routine = p.value.kind == TKind::Ident ? p.value.text : QString();
                if (routine.isEmpty() || Is(routine, "nil")) continue;
                if (!m_unit->MethodExists(routine)) {
                    m_report.unboundEvents << QStringLiteral("%1.%2 = %3").arg(who, p.name, routine);
                    Note(p.line, QStringLiteral("событие %1.%2 не связано: в модуле нет процедуры %3")
                                     .arg(who, p.name, routine));
                    continue;
                }
                // Caught here so that a failed binding is listed among the unbound events; the
                // outer handler would file it as a property error.
                try {
                    SetDesignEvent(*target, last, m_unit->BindEvent(routine, member->eventParamCount));
                } catch (const EScriptError& e) {
                    m_report.unboundEvents
                        << QStringLiteral("%1.%2 = %3 (%4)").arg(who, p.name, routine, e.Message());
                    Note(p.line, QStringLiteral("событие %1.%2 не связано с процедурой %3: %4")
                                     .arg(who, p.name, routine, e.ErrorText()));
                }
                continue;
            }
            if (target == &instance && designer::IsIconPlace(instance, made.widget, last))
                continue; // where the designer showed a component's icon
            // The widget belongs to the instance itself, so a held object gets null in its place.
            // The callback lets an identifier in the value resolve to an object of this form.
            designer::SetPlacedProperty(
                *target, target == &instance ? made.widget : nullptr, last,
                designer::ToVariant(p.value, [this](const QString& n) { return FindObject(n); }));
        } catch (const Exception& e) {
            m_report.propertyErrors << QStringLiteral("%1.%2: %3").arg(who, p.name, e.Message());
            // The report's `propertyErrors` keeps the exception's own message; the note shown to
            // the user gets a plain wording for a type mismatch.
            const bool wrongType = dynamic_cast<const EVariantError*>(&e) != nullptr;
            Note(p.line,
                 QStringLiteral("свойство %1.%2 не задано: %3")
                     .arg(who, p.name, wrongType ? QStringLiteral("значение неверного типа") : e.Message()));
        }
    }
}

// Reads the form lying beside the unit: `dir/Main.pas` leads to `dir/Main.dfm`. Just the last
// suffix is replaced, so `a.b.pas` gives `a.b.dfm`. A form file that cannot be opened throws
// EReadError.
std::unique_ptr<TScriptForm> LoadScriptForm(const QString& unitFile, std::shared_ptr<TScriptHost> host) {
    const QFileInfo info(unitFile);
    QFile file(info.path() + u'/' + info.completeBaseName() + QStringLiteral(".dfm"));
    if (!file.open(QIODevice::ReadOnly))
        throw EReadError(
            QStringLiteral("Не удалось открыть файл формы %1").arg(QFileInfo(file.fileName()).fileName()));
    CheckFormSize(file.size());
    const QByteArray stream = file.read(kFormMaxBytes); // a file that grew meanwhile is refused by ReadForm
    const TFormObject form = ReadForm(stream);
    auto unit = std::make_unique<TDCScripter>();
    if (host) unit->SetHost(std::move(host));
    unit->SetFileName(unitFile);
    return std::make_unique<TScriptForm>(form, std::move(unit), StreamRootClass(stream, form));
}
