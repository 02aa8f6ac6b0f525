// The form designer: the stream under design, the live objects that show it, and the surface.

#include "designer/FormDesigner.h"
#include "DesignOverlay.h"
#include "FormValues.h"
#include "designer/ComponentPalette.h"
#include "designer/PropertySheet.h"
#include "designer/ScriptHighlighter.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QSaveFile>
#include <QScrollArea>
#include <QShortcut>
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>
#include <utility>

namespace {

QString Key(const QString& name) {
    return name.toLower();
}

const QString kEmptyUnit = QStringLiteral("// Модуль формы\n\n");

// Where a new routine goes: before the initialization or the closing "end." of a unit, before
// the main block of a script with one, else at the end.
qsizetype RoutinePlace(const QString& source) {
    const auto lastMatch = [&source](const QString& pattern) -> qsizetype {
        const QRegularExpression re(pattern, QRegularExpression::CaseInsensitiveOption |
                                                 QRegularExpression::MultilineOption);
        qsizetype at = -1;
        for (auto it = re.globalMatch(source); it.hasNext();)
            at = it.next().capturedStart();
        return at;
    };
    const qsizetype end = lastMatch(QStringLiteral("^end\\.\\s*$"));
    if (end < 0) return source.size();
    if (lastMatch(QStringLiteral("^\\s*unit\\s+\\w+\\s*;")) >= 0) {
        const qsizetype init = lastMatch(QStringLiteral("^\\s*initialization\\b"));
        return init >= 0 ? init : end;
    }
    const qsizetype main = lastMatch(QStringLiteral("^begin\\b"));
    return main >= 0 && main < end ? main : end;
}

QByteArray ReadFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw EReadError(QStringLiteral("Не удалось открыть файл %1: %2")
                             .arg(QFileInfo(path).fileName(), file.errorString()));
    return file.readAll();
}

void WriteFile(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw EWriteError(QStringLiteral("Не удалось записать файл %1: %2")
                              .arg(QFileInfo(path).fileName(), file.errorString()));
}

QString FormFileOf(const QString& unitFile) {
    const QFileInfo info(unitFile);
    return info.path() + u'/' + info.completeBaseName() + QStringLiteral(".dfm");
}

TFormObject* FindIn(TFormObject& object, const QString& name, TFormObject** parent) {
    for (TFormObject& child : object.children) {
        if (child.name.compare(name, Qt::CaseInsensitive) == 0) {
            if (parent) *parent = &object;
            return &child;
        }
        if (TFormObject* found = FindIn(child, name, parent)) return found;
    }
    return nullptr;
}

} // namespace

TFormDesigner::TFormDesigner(QWidget* parent) : QWidget(parent) {
    setWindowTitle(QStringLiteral("Дизайнер форм"));
    m_palette = new TComponentPalette(this);
    m_inspector = new TPropertySheet(this);
    m_pages = new QTabWidget(this);
    auto* scroll = new QScrollArea(m_pages);
    m_surface = new QWidget(scroll);
    m_surface->setMinimumSize(400, 300);
    scroll->setWidget(m_surface);
    scroll->setWidgetResizable(true);
    m_overlay = new TDesignOverlay(*this, m_surface);
    m_source = new QPlainTextEdit(m_pages);
    m_source->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_source->setFont(QFont(QStringLiteral("Monospace")));
    new TScriptHighlighter(m_source->document());
    m_pages->addTab(scroll, QStringLiteral("Форма"));
    m_pages->addTab(m_source, QStringLiteral("Модуль"));

    auto* split = new QSplitter(this);
    split->addWidget(m_inspector);
    split->addWidget(m_pages);
    split->setStretchFactor(1, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_palette);
    layout->addWidget(split, 1);

    connect(m_palette, &TComponentPalette::ClassChosen, this, &TFormDesigner::ChooseInsertClass);
    connect(this, &TFormDesigner::SelectionChanged, this, [this] {
        m_inspector->Inspect(m_selection.size() == 1 ? m_selection.front() : QString());
    });
    m_inspector->SetDesigner(this);

    auto shortcut = [this](QKeySequence keys, void (TFormDesigner::*slot)()) {
        auto* s = new QShortcut(keys, m_surface);
        s->setContext(Qt::WidgetWithChildrenShortcut);
        connect(s, &QShortcut::activated, this, slot);
    };
    shortcut(QKeySequence::Delete, &TFormDesigner::DeleteSelection);
    shortcut(QKeySequence::Copy, &TFormDesigner::CopySelection);
    shortcut(QKeySequence::Cut, &TFormDesigner::CutSelection);
    shortcut(QKeySequence::Paste, &TFormDesigner::Paste);
}

TFormDesigner::~TFormDesigner() {
    m_inspector->SetDesigner(nullptr);
    delete m_rootWidget;
    delete m_rootOwned;
    for (auto& [key, live] : m_live)
        if (!live.instance.widget && live.instance.object != m_rootOwned) delete live.instance.object;
}

// ---- the form and its unit -------------------------------------------------------------------------

void TFormDesigner::NewForm(const QString& formClass, const QString& name) {
    const auto cls = FindDesignClass(formClass);
    if (!cls || !cls->create) throw EConvertError(QStringLiteral("Класс %1 не зарегистрирован").arg(formClass));
    TFormObject form;
    form.className = cls->name;
    form.name = name;
    m_form = std::move(form);
    m_rootClass.clear();
    SetSource(kEmptyUnit);
    Rebuild();
    Emit(dnNewObject, name);
    Emit(dnObjectAdded, name);
}

namespace {

TCreateFromStreamHook& CreateFromStreamHook() {
    static TCreateFromStreamHook hook;
    return hook;
}

} // namespace

TCreateFromStreamHook SetCreateFromStreamHook(TCreateFromStreamHook hook) {
    return std::exchange(CreateFromStreamHook(), std::move(hook));
}

QString& DefaultFormClass() {
    static QString formClass = QStringLiteral("TForm");
    return formClass;
}

QString StreamRootClass(const QByteArray& stream, const TFormObject& form) {
    if (FindDesignClass(form.className)) return form.className;
    QString rootClass;
    bool classChosen = false;
    if (const TCreateFromStreamHook& hook = CreateFromStreamHook()) hook(stream, rootClass, classChosen);
    return classChosen ? rootClass : DefaultFormClass();
}

void TFormDesigner::Open(const QString& unitFile) {
    const QByteArray stream = ReadFile(FormFileOf(unitFile));
    TFormObject form = ReadForm(stream);
    const QString source = QString::fromUtf8(ReadFile(unitFile));
    const QString rootClass = StreamRootClass(stream, form);
    m_rootClass = rootClass == form.className ? QString() : rootClass;
    m_form = std::move(form);
    SetSource(source);
    Rebuild();
    Emit(dnObjectAdded, m_form.name);
}

void TFormDesigner::SaveAs(const QString& unitFile) {
    WriteFile(unitFile, Source().toUtf8());
    WriteFile(FormFileOf(unitFile), WriteFormText(m_form).toUtf8());
}

QString TFormDesigner::Source() const {
    return m_source->toPlainText();
}

void TFormDesigner::SetSource(const QString& source) {
    m_source->setPlainText(source);
}

QStringList TFormDesigner::Routines() const {
    static const QRegularExpression routine(QStringLiteral("^\\s*(?:procedure|function)\\s+([A-Za-z_]\\w*)"),
                                            QRegularExpression::CaseInsensitiveOption |
                                                QRegularExpression::MultilineOption);
    QStringList names;
    for (auto it = routine.globalMatch(Source()); it.hasNext();)
        names << it.next().captured(1);
    names.removeDuplicates();
    return names;
}

// ---- live objects ------------------------------------------------------------------------------------

void TFormDesigner::Rebuild() {
    m_selection.clear();
    for (auto& [key, live] : m_live)
        if (!live.instance.widget && live.instance.object != m_rootOwned) delete live.instance.object;
    m_live.clear();
    delete m_rootWidget;
    delete m_rootOwned;
    m_rootOwned = nullptr;
    m_skipped.clear();
    const auto cls = FindDesignClass(RootClass());
    if (!cls || !cls->create) throw EConvertError(QStringLiteral("Класс формы %1 не зарегистрирован").arg(RootClass()));
    const TDesignInstance root = cls->create(nullptr);
    m_rootWidget = qobject_cast<QWidget*>(root.widget);
    if (!m_rootWidget) m_rootOwned = root.object;
    else {
        m_rootWidget->setParent(m_surface, Qt::Widget);
        m_rootWidget->move(0, 0);
        m_rootWidget->show();
    }
    m_live[Key(m_form.name)] = {root, QString()};
    ApplyProperties(m_form, *root.object);
    if (m_rootWidget) m_rootWidget->move(0, 0); // the form's own Left and Top place its window, not here
    for (const TFormObject& child : m_form.children)
        Instantiate(child, m_form.name, m_rootWidget);
    UpdateOverlay();
    Q_EMIT SelectionChanged();
}

void TFormDesigner::Instantiate(const TFormObject& object, const QString& parentName, QWidget* parentWidget) {
    const auto cls = FindDesignClass(object.className);
    TDesignInstance made;
    if (cls && cls->create) made = cls->create(parentWidget);
    if (!made.object) {
        m_skipped << object.name + QStringLiteral(": ") + object.className;
        return;
    }
    if (made.widget) {
        made.widget->setObjectName(object.name);
        if (auto* w = qobject_cast<QWidget*>(made.widget)) w->show();
    }
    m_live[Key(object.name)] = {made, parentName};
    ApplyProperties(object, *made.object);
    QWidget* holder = qobject_cast<QWidget*>(made.widget);
    for (const TFormObject& child : object.children)
        Instantiate(child, object.name, holder ? holder : parentWidget);
}

void TFormDesigner::ApplyProperties(const TFormObject& object, TObject& instance) {
    for (const TFormProperty& p : object.properties) {
        try {
            QStringList path = p.name.split(u'.');
            const QString last = path.takeLast();
            TObject* target = &instance;
            for (const QString& step : path)
                if (!(target = GetDesignProperty(*target, step).ToObject())) break;
            if (!target) continue;
            const auto members = DesignMembers(DesignClassOf(*target));
            const bool event = std::any_of(members.begin(), members.end(), [&](const TDesignMember& m) {
                return m.event && m.name.compare(last, Qt::CaseInsensitive) == 0;
            });
            if (event) continue; // events stay unbound while designed
            SetDesignProperty(*target, last, designer::ToVariant(p.value, [this](const QString& n) { return ObjectOf(n); }));
        } catch (const Exception& e) {
            qCWarning(lcDesigner, "%s.%s: %s", qUtf8Printable(object.name), qUtf8Printable(p.name),
                      qUtf8Printable(e.Message()));
        }
    }
}

void TFormDesigner::Destroy(const QString& name) {
    const auto it = m_live.find(Key(name));
    if (it == m_live.end()) return;
    // What it holds goes with it.
    std::vector<QString> held;
    for (const auto& [key, live] : m_live)
        if (live.parent.compare(name, Qt::CaseInsensitive) == 0) held.push_back(key);
    for (const QString& key : held)
        Destroy(key);
    const auto self = m_live.find(Key(name));
    if (self->second.instance.widget) delete self->second.instance.widget;
    else delete self->second.instance.object;
    m_live.erase(self);
}

TObject* TFormDesigner::ObjectOf(const QString& name) const {
    const auto it = m_live.find(Key(name));
    return it == m_live.end() ? nullptr : it->second.instance.object;
}

QWidget* TFormDesigner::WidgetOf(const QString& name) const {
    const auto it = m_live.find(Key(name));
    return it == m_live.end() ? nullptr : qobject_cast<QWidget*>(it->second.instance.widget);
}

TFormObject* TFormDesigner::ModelOf(const QString& name) {
    if (m_form.name.compare(name, Qt::CaseInsensitive) == 0) return &m_form;
    return FindIn(m_form, name, nullptr);
}

const TFormObject* TFormDesigner::ModelOf(const QString& name) const {
    return const_cast<TFormDesigner*>(this)->ModelOf(name);
}

TFormObject* TFormDesigner::ModelParentOf(const QString& name) {
    TFormObject* parent = nullptr;
    FindIn(m_form, name, &parent);
    return parent;
}

QString TFormDesigner::UniqueName(const QString& base) const {
    for (int n = 1;; ++n) {
        const QString name = base + QString::number(n);
        if (!ModelOf(name)) return name;
    }
}

void TFormDesigner::Rename(TFormObject& object) {
    if (object.name.isEmpty() || ModelOf(object.name)) {
        QString base = object.name.isEmpty() ? object.className.mid(object.className.startsWith(u'T') ? 1 : 0)
                                             : object.name;
        while (!base.isEmpty() && base.back().isDigit())
            base.chop(1);
        object.name = UniqueName(base.isEmpty() ? QStringLiteral("Object") : base);
    }
    for (TFormObject& child : object.children)
        Rename(child);
}

// ---- the surface -----------------------------------------------------------------------------------

void TFormDesigner::ChooseInsertClass(const QString& className) {
    m_insertClass = className;
    Emit(dnInsertClassChosen, className);
}

QString TFormDesigner::InsertObject(const QString& className, const QString& parentName, QPoint at) {
    return Place(className, parentName, at, QString());
}

QString TFormDesigner::Place(const QString& className, const QString& parentName, QPoint at,
                             const QString& name) {
    const auto cls = FindDesignClass(className);
    if (!cls || !cls->create) throw EConvertError(QStringLiteral("Класс %1 не зарегистрирован").arg(className));
    TFormObject* parent = parentName.isEmpty() ? &m_form : ModelOf(parentName);
    if (!parent) throw EConvertError(QStringLiteral("На форме нет объекта %1").arg(parentName));
    TFormObject object;
    object.className = cls->name;
    object.name = name;
    Rename(object);
    const auto members = DesignMembers(cls->name);
    const auto has = [&](const char* name) {
        return std::any_of(members.begin(), members.end(),
                           [&](const TDesignMember& m) { return m.name.compare(QLatin1String(name), Qt::CaseInsensitive) == 0; });
    };
    if (has("Left")) object.properties.push_back({QStringLiteral("Left"), FormInteger(Snap(at.x()))});
    if (has("Top")) object.properties.push_back({QStringLiteral("Top"), FormInteger(Snap(at.y()))});
    parent->children.push_back(object);
    const QString parentKey = parent == &m_form ? m_form.name : parent->name;
    QWidget* parentWidget = WidgetOf(parentKey);
    Instantiate(object, parentKey, parentWidget ? parentWidget : m_rootWidget.data());
    Emit(dnObjectInserted, object.name);
    Select({object.name});
    Q_EMIT Changed();
    return object.name;
}

void TFormDesigner::Select(const QStringList& names) {
    m_selection.clear();
    for (const QString& name : names)
        if (ModelOf(name) && !m_selection.contains(name, Qt::CaseInsensitive)) m_selection << ModelOf(name)->name;
    UpdateOverlay();
    Q_EMIT SelectionChanged();
}

int TFormDesigner::Snap(int value) const {
    const int down = value >= 0 ? value / m_grid * m_grid : -((-value + m_grid - 1) / m_grid) * m_grid;
    return value - down >= (m_grid + 1) / 2 ? down + m_grid : down;
}

QRect TFormDesigner::RectOf(const QString& name) const {
    const QWidget* w = WidgetOf(name);
    if (!w || !m_rootWidget) return QRect();
    if (w == m_rootWidget) return QRect(QPoint(0, 0), w->size());
    return QRect(w->mapTo(m_rootWidget, QPoint(0, 0)), w->size());
}

void TFormDesigner::SetRect(const QString& name, const QRect& rect) {
    const QWidget* w = WidgetOf(name);
    if (!w) return;
    const QPoint inParent = w->parentWidget() && w != m_rootWidget
                                ? w->parentWidget()->mapFrom(m_rootWidget, rect.topLeft())
                                : rect.topLeft();
    const QRect old = RectOf(name);
    if (rect.left() != old.left()) SetProperty(name, QStringLiteral("Left"), Variant(inParent.x()));
    if (rect.top() != old.top()) SetProperty(name, QStringLiteral("Top"), Variant(inParent.y()));
    if (rect.width() != old.width()) SetProperty(name, QStringLiteral("Width"), Variant(rect.width()));
    if (rect.height() != old.height()) SetProperty(name, QStringLiteral("Height"), Variant(rect.height()));
}

void TFormDesigner::MoveSelection(QPoint delta) {
    for (const QString& name : m_selection) {
        if (name.compare(m_form.name, Qt::CaseInsensitive) == 0) continue;
        const QRect r = RectOf(name);
        SetRect(name, QRect(QPoint(Snap(r.left() + delta.x()), Snap(r.top() + delta.y())), r.size()));
    }
    UpdateOverlay();
}

void TFormDesigner::ResizeSelection(Qt::Edges edges, QPoint delta) {
    if (m_selection.size() != 1) return;
    QRect r = RectOf(m_selection.front());
    if (edges & Qt::LeftEdge) r.setLeft(Snap(r.left() + delta.x()));
    if (edges & Qt::RightEdge) r.setRight(Snap(r.right() + 1 + delta.x()) - 1);
    if (edges & Qt::TopEdge) r.setTop(Snap(r.top() + delta.y()));
    if (edges & Qt::BottomEdge) r.setBottom(Snap(r.bottom() + 1 + delta.y()) - 1);
    if (r.width() < m_grid || r.height() < m_grid) return;
    SetRect(m_selection.front(), r);
    UpdateOverlay();
}

void TFormDesigner::DeleteSelection() {
    for (const QString& name : m_selection) {
        if (name.compare(m_form.name, Qt::CaseInsensitive) == 0) continue;
        TFormObject* parent = ModelParentOf(name);
        if (!parent) continue;
        Destroy(name);
        std::erase_if(parent->children, [&](const TFormObject& o) { return o.name.compare(name, Qt::CaseInsensitive) == 0; });
    }
    Select({});
    Q_EMIT Changed();
}

void TFormDesigner::CopySelection() {
    QString text;
    for (const QString& name : m_selection)
        if (name.compare(m_form.name, Qt::CaseInsensitive) != 0)
            if (const TFormObject* object = ModelOf(name)) text += WriteFormText(*object);
    if (!text.isEmpty()) QApplication::clipboard()->setText(text);
}

void TFormDesigner::CutSelection() {
    CopySelection();
    DeleteSelection();
}

void TFormDesigner::Paste() {
    std::vector<TFormObject> objects;
    try {
        objects = ReadFormTextObjects(QApplication::clipboard()->text());
    } catch (const EReadError& e) {
        qCWarning(lcDesigner, "Вставка из буфера обмена: %s", qUtf8Printable(e.Message()));
        return;
    }
    QString parentName = m_form.name;
    if (m_selection.size() == 1)
        if (const TFormObject* sel = ModelOf(m_selection.front()))
            if (const auto cls = FindDesignClass(sel->className); cls && cls->container) parentName = sel->name;
    TFormObject* parent = ModelOf(parentName);
    QStringList pasted;
    for (TFormObject& object : objects) {
        Rename(object);
        parent->children.push_back(object);
        parent = ModelOf(parentName); // the vector may have moved what the pointer held
        QWidget* parentWidget = WidgetOf(parentName);
        Instantiate(object, parentName, parentWidget ? parentWidget : m_rootWidget.data());
        pasted << object.name;
    }
    Select(pasted);
    Q_EMIT Changed();
}

QString TFormDesigner::ObjectAt(QPoint formPoint) const {
    QString best = m_form.name;
    int bestDepth = -1;
    for (const auto& [key, live] : m_live) {
        const QWidget* w = qobject_cast<QWidget*>(live.instance.widget);
        if (!w || w == m_rootWidget || !RectOf(w->objectName()).contains(formPoint)) continue;
        int depth = 0;
        for (const QWidget* p = w; p && p != m_rootWidget; p = p->parentWidget())
            ++depth;
        if (depth > bestDepth) {
            bestDepth = depth;
            best = w->objectName();
        }
    }
    return best;
}

void TFormDesigner::UpdateOverlay() {
    if (m_rootWidget) {
        m_overlay->setGeometry(m_rootWidget->geometry());
        m_surface->setMinimumSize(m_rootWidget->size());
    }
    m_overlay->raise();
    m_overlay->update();
}

// ---- properties and events -------------------------------------------------------------------------

void TFormDesigner::SetProperty(const QString& objectName, const QString& path, const Variant& value,
                                const std::optional<TFormValue>& storedAs) {
    TFormObject* model = ModelOf(objectName);
    TObject* object = ObjectOf(objectName);
    if (!model || !object) throw EConvertError(QStringLiteral("На форме нет объекта %1").arg(objectName));
    const auto stored = storedAs ? storedAs : designer::FromVariant(value);
    if (!stored) throw EConvertError(QStringLiteral("Значение свойства %1 не сохраняется в форме").arg(path));
    QStringList steps = path.split(u'.');
    const QString last = steps.takeLast();
    TObject* target = object;
    for (const QString& step : steps)
        if (!(target = GetDesignProperty(*target, step).ToObject()))
            throw EConvertError(QStringLiteral("Свойство %1 не объект").arg(step));
    SetDesignProperty(*target, last, value);
    model->Set(path, *stored);
    UpdateOverlay();
    Q_EMIT Changed();
}

Variant TFormDesigner::Property(const QString& objectName, const QString& path) const {
    TObject* target = ObjectOf(objectName);
    if (!target) throw EConvertError(QStringLiteral("На форме нет объекта %1").arg(objectName));
    QStringList steps = path.split(u'.');
    const QString last = steps.takeLast();
    for (const QString& step : steps)
        if (!(target = GetDesignProperty(*target, step).ToObject()))
            throw EConvertError(QStringLiteral("Свойство %1 не объект").arg(step));
    return GetDesignProperty(*target, last);
}

void TFormDesigner::SetEvent(const QString& objectName, const QString& event, const QString& routine) {
    TFormObject* model = ModelOf(objectName);
    TObject* object = ObjectOf(objectName);
    if (!model || !object) throw EConvertError(QStringLiteral("На форме нет объекта %1").arg(objectName));
    const auto members = DesignMembers(DesignClassOf(*object));
    const auto member = std::find_if(members.begin(), members.end(), [&](const TDesignMember& m) {
        return m.event && m.name.compare(event, Qt::CaseInsensitive) == 0;
    });
    if (member == members.end()) throw EConvertError(QStringLiteral("У объекта %1 нет события %2").arg(objectName, event));
    const QString name = routine.trimmed();
    if (name.isEmpty()) {
        model->Remove(member->name);
        Q_EMIT Changed();
        return;
    }
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z_]\\w*$"));
    if (!identifier.match(name).hasMatch()) throw EConvertError(QStringLiteral("«%1» — недопустимое имя процедуры").arg(name));
    if (!Routines().contains(name, Qt::CaseInsensitive)) {
        // An empty routine with the event's parameters, before the unit's closing "end.".
        const QString params = member->eventParams.isEmpty() ? QString() : u'(' + member->eventParams.join(QStringLiteral("; ")) + u')';
        const QString stub = QStringLiteral("procedure %1%2;\nbegin\nend;\n\n").arg(name, params);
        QString source = Source();
        if (!source.isEmpty() && !source.endsWith(u'\n')) source += u'\n';
        source.insert(RoutinePlace(source), stub);
        SetSource(source);
    }
    model->Set(member->name, FormIdent(name));
    Q_EMIT Changed();
}

QStringList TFormDesigner::ComponentVerbs(const QString& objectName) const {
    TObject* object = ObjectOf(objectName);
    if (!object) return {};
    const auto editor = FindComponentEditor(DesignClassOf(*object));
    if (!editor) return {};
    editor->Activate(*object);
    return editor->Verbs();
}

void TFormDesigner::ExecuteVerb(const QString& objectName, int index) {
    TObject* object = ObjectOf(objectName);
    if (!object) return;
    const auto editor = FindComponentEditor(DesignClassOf(*object));
    if (!editor) return;
    editor->Activate(*object);
    if (!editor->ExecuteVerb(index, *object, this)) return;
    // The editor changed the object: a property already stored, or now unlike a new object's,
    // goes to the stream.
    TFormObject* model = ModelOf(objectName);
    const auto cls = FindDesignClass(DesignClassOf(*object));
    const TDesignInstance fresh = cls && cls->create ? cls->create(nullptr) : TDesignInstance{};
    for (const TDesignMember& m : DesignMembers(DesignClassOf(*object))) {
        if (m.event || m.readOnly) continue;
        try {
            const auto stored = designer::FromVariant(GetDesignProperty(*object, m.name));
            if (!stored) continue;
            const bool differs = !fresh.object || GetDesignProperty(*fresh.object, m.name).ToString() !=
                                                      GetDesignProperty(*object, m.name).ToString();
            if (model->Find(m.name) || differs) model->Set(m.name, *stored);
        } catch (const Exception& e) {
            qCWarning(lcDesigner, "%s.%s: %s", qUtf8Printable(objectName), qUtf8Printable(m.name), qUtf8Printable(e.Message()));
        }
    }
    if (fresh.widget) delete fresh.widget;
    else delete fresh.object;
    m_inspector->Inspect(objectName);
    Q_EMIT Changed();
}

void TFormDesigner::RunVerb(const QString& objectName, int index) {
    try {
        ExecuteVerb(objectName, index);
    } catch (const Exception& e) {
        qCWarning(lcDesigner, "%s: %s", qUtf8Printable(objectName), qUtf8Printable(e.Message()));
        Emit(dnVerbFailed, e.Message());
    }
}

// ---- the form as the editors see it -----------------------------------------------------------------

TObject* TFormDesigner::DesignedRoot() const {
    return ObjectOf(m_form.name);
}

QStringList TFormDesigner::DesignedNames() const {
    QStringList names;
    const std::function<void(const TFormObject&)> collect = [&](const TFormObject& object) {
        if (ObjectOf(object.name)) names << object.name;
        for (const TFormObject& child : object.children)
            collect(child);
    };
    collect(m_form);
    return names;
}

QString TFormDesigner::DesignedNameOf(const TObject& object) const {
    for (const auto& [key, live] : m_live)
        if (live.instance.object == &object)
            if (const TFormObject* model = ModelOf(key)) return model->name;
    return QString();
}

TObject* TFormDesigner::CreateDesignedObject(const QString& className, const QString& name, QPoint at) {
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z_]\\w*$"));
    if (!identifier.match(name).hasMatch())
        throw EConvertError(QStringLiteral("«%1» — недопустимое имя компонента").arg(name));
    if (ModelOf(name))
        throw EConvertError(QStringLiteral("Компонент с именем %1 уже есть на форме").arg(name));
    return ObjectOf(Place(className, QString(), at, name));
}

void TFormDesigner::SetDesignedProperty(TObject& object, const QString& property, const Variant& value) {
    const QString name = DesignedNameOf(object);
    if (name.isEmpty()) throw EConvertError(QStringLiteral("Объекта нет на форме"));
    if (value.VarType() == varObject && value.ToObject()) {
        const QString referenced = DesignedNameOf(*value.ToObject());
        if (referenced.isEmpty())
            throw EConvertError(QStringLiteral("Свойство %1 ссылается на объект не с формы").arg(property));
        SetProperty(name, property, value, FormIdent(referenced));
    } else {
        SetProperty(name, property, value);
    }
    if (m_inspector->Inspected().compare(name, Qt::CaseInsensitive) == 0) m_inspector->Inspect(name);
}

void TFormDesigner::DesignModified() {
    Q_EMIT Changed();
}

void TFormDesigner::ToggleInspector() {
    m_inspector->setVisible(!m_inspector->isVisible());
    Emit(dnToggleInspector, m_inspector->isVisible() ? QStringLiteral("1") : QStringLiteral("0"));
}

void TFormDesigner::ToggleFormUnit() {
    m_pages->setCurrentIndex(m_pages->currentIndex() == 0 ? 1 : 0);
}

bool TFormDesigner::ShowsUnit() const {
    return m_pages->currentIndex() == 1;
}

void TFormDesigner::Emit(int code, const QString& detail) {
    Q_EMIT Notification(code, detail);
}
