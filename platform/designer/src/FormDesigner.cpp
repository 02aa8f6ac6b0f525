// The form designer: the stream under design, the live objects that show it, and the surface.

#include "designer/FormDesigner.h"
#include "DesignOverlay.h"
#include "FormValues.h"
#include "PlacedProperties.h"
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
#include <QTextCursor>
#include <QVBoxLayout>
#include <utility>

namespace {

// m_live is keyed by the lower-case name, which makes lookups ignore case. A key is therefore not
// the spelling to show or store; ModelOf() gives that.
QString Key(const QString& name) {
    return name.toLower();
}

// The size of a new control whose class gives it none.
constexpr int kDefaultWidth = 64;
constexpr int kDefaultHeight = 24;

const QString kEmptyUnit = QStringLiteral("// Модуль формы\n\n");

// Where a new routine goes: before the initialization or the closing "end." of a unit, before
// the main block of a script with one, else at the end.
qsizetype RoutinePlace(const QString& source) {
    // Gives the start of the last match, or -1 when there is none.
    const auto lastMatch = [&source](const QString& pattern) -> qsizetype {
        const QRegularExpression re(pattern, QRegularExpression::CaseInsensitiveOption |
                                                 QRegularExpression::MultilineOption);
        qsizetype at = -1;
        for (auto it = re.globalMatch(source); it.hasNext();)
            at = it.next().capturedStart();
        return at;
    };
    // Counts only at the start of a line. The text of a new form has no "end.", so its first
    // routine is appended at the end.
    const qsizetype end = lastMatch(QStringLiteral("^end\\.\\s*$"));
    if (end < 0) return source.size();
    if (lastMatch(QStringLiteral("^\\s*unit\\s+\\w+\\s*;")) >= 0) {
        const qsizetype init = lastMatch(QStringLiteral("^\\s*initialization\\b"));
        return init >= 0 ? init : end;
    }
    // Routines stand before the main block, so the last "begin" at the start of a line is taken
    // for the main one, and a new routine goes above it.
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
    // QSaveFile writes to a temporary file and replaces the target in commit(), so a failed write
    // leaves the old file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw EWriteError(QStringLiteral("Не удалось записать файл %1: %2")
                              .arg(QFileInfo(path).fileName(), file.errorString()));
}

QString FormFileOf(const QString& unitFile) {
    const QFileInfo info(unitFile);
    // Only the last suffix is replaced: main.v2.pas is paired with main.v2.dfm in the same
    // directory.
    return info.path() + u'/' + info.completeBaseName() + QStringLiteral(".dfm");
}

// Searches depth first and does not test `object` itself, so callers handle the root on their own.
// `parent` is written only on a match. The result points into a vector of children and is good
// until that vector changes.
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
    // The overlay is a sibling of the form's widget, not its child: both lie on the surface, so
    // UpdateOverlay() can raise it above the whole form.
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
    // The inspector shows one object at a time; with none or several selected it gets an empty
    // name.
    connect(this, &TFormDesigner::SelectionChanged, this,
            [this] { m_inspector->Inspect(m_selection.size() == 1 ? m_selection.front() : QString()); });
    m_inspector->SetDesigner(this);
    // The inspector follows what the surface changes (a drag, a key), once the change is done.
    connect(this, &TFormDesigner::Changed, this, [this] {
        // One operation may emit Changed several times: placing a control sets Left, Top, Width
        // and Height, each with its own signal. The flag folds them into a single refresh, queued
        // for when control is back in the event loop.
        if (std::exchange(m_inspectPending, true)) return;
        QMetaObject::invokeMethod(
            this,
            [this] {
                // Cleared before the refresh, so that a change made during it queues another one.
                m_inspectPending = false;
                m_inspector->Inspect(m_inspector->Inspected());
            },
            Qt::QueuedConnection);
    });

    auto shortcut = [this](QKeySequence keys, void (TFormDesigner::*slot)()) {
        auto* s = new QShortcut(keys, m_surface);
        // These keys work only while the focus is on the surface or inside it, so Delete or Ctrl+C
        // in the unit's editor or in the inspector keeps its usual meaning there.
        s->setContext(Qt::WidgetWithChildrenShortcut);
        connect(s, &QShortcut::activated, this, slot);
    };
    shortcut(QKeySequence::Delete, &TFormDesigner::DeleteSelection);
    shortcut(QKeySequence::Copy, &TFormDesigner::CopySelection);
    shortcut(QKeySequence::Cut, &TFormDesigner::CutSelection);
    shortcut(QKeySequence::Paste, &TFormDesigner::Paste);
    // Design steps go back and forth from anywhere in the designer; the unit's editor and a value
    // being typed keep these keys for their own text.
    // (One shortcut for each step's keys: two with the same keys would cancel each other.)
    QList<QKeySequence> redoKeys = QKeySequence::keyBindings(QKeySequence::Redo);
    // Both common redo keys are offered on each platform, and one is added only if the platform's
    // own list lacks it, since a repeated key would be ambiguous.
    for (const QKeySequence& keys :
         {QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)})
        if (!redoKeys.contains(keys)) redoKeys << keys;
    for (const auto& [keys, slot] :
         {std::pair{QKeySequence::keyBindings(QKeySequence::Undo), &TFormDesigner::Undo},
          std::pair{redoKeys, &TFormDesigner::Redo}}) {
        auto* s = new QShortcut(this);
        s->setKeys(keys);
        s->setContext(Qt::WidgetWithChildrenShortcut);
        connect(s, &QShortcut::activated, this, slot);
    }
}

TFormDesigner::~TFormDesigner() {
    // The inspector is a child widget and is destroyed only after this body has run, so it is
    // detached first and cannot call back into a half-destroyed designer.
    m_inspector->SetDesigner(nullptr);
    delete m_rootWidget;
    delete m_rootOwned;
    for (auto& [key, live] : m_live)
        if (!live.instance.widget && live.instance.object != m_rootOwned) delete live.instance.object;
}

// ---- the form and its unit -------------------------------------------------------------------------

void TFormDesigner::NewForm(const QString& formClass, const QString& name) {
    // Looked up before anything is changed, so an unknown class throws with the current form still
    // in place.
    const auto cls = FindDesignClass(formClass);
    if (!cls || !cls->create)
        throw EConvertError(QStringLiteral("Класс %1 не зарегистрирован").arg(formClass));
    TFormObject form;
    form.className = cls->name;
    form.name = name;
    m_form = std::move(form);
    m_rootClass.clear();
    // The steps hold snapshots of the previous form, and undoing one would bring that form back
    // over the new one.
    m_undo.clear();
    m_redo.clear();
    SetSource(kEmptyUnit);
    Rebuild();
    // Sent after Rebuild(), so that a listener already finds the live objects.
    Emit(dnNewObject, name);
    Emit(dnObjectAdded, name);
}

namespace {

TCreateFromStreamHook& CreateFromStreamHook() {
    // Made on the first call, so a hook may be installed even while other static objects are being
    // initialized.
    static TCreateFromStreamHook hook;
    return hook;
}

} // namespace

TCreateFromStreamHook SetCreateFromStreamHook(TCreateFromStreamHook hook) {
    // The previous hook is returned, which lets a caller put it back afterwards.
    return std::exchange(CreateFromStreamHook(), std::move(hook));
}

// Returned by reference: assigning to the result changes the class used from then on.
QString& DefaultFormClass() {
    static QString formClass = QStringLiteral("TForm");
    return formClass;
}

QString StreamRootClass(const QByteArray& stream, const TFormObject& form) {
    // The order of choice: the stream's own class if it is registered, then the hook's answer,
    // then the default. A name the hook fills in counts only if it also sets the flag.
    if (FindDesignClass(form.className)) return form.className;
    QString rootClass;
    bool classChosen = false;
    if (const TCreateFromStreamHook& hook = CreateFromStreamHook()) hook(stream, rootClass, classChosen);
    return classChosen ? rootClass : DefaultFormClass();
}

void TFormDesigner::Open(const QString& unitFile) {
    const QString formFile = FormFileOf(unitFile);
    // The size comes from the file's metadata, so an oversized form is caught before it is read
    // into memory.
    CheckFormSize(QFileInfo(formFile).size());
    const QByteArray stream = ReadFile(formFile);
    TFormObject form = ReadForm(stream);
    const QString source = QString::fromUtf8(ReadFile(unitFile));
    const QString rootClass = StreamRootClass(stream, form);
    // An empty m_rootClass means that the form's own class is shown. If the stream says TMainForm,
    // which is not registered, and TForm stands in for it, m_rootClass is TForm while m_form keeps
    // TMainForm and is saved with it. Everything read so far sits in locals, so a missing unit or
    // a malformed form throws before the current form is touched.
    m_rootClass = rootClass == form.className ? QString() : rootClass;
    m_form = std::move(form);
    m_undo.clear();
    m_redo.clear();
    SetSource(source);
    Rebuild();
    Emit(dnObjectAdded, m_form.name);
}

void TFormDesigner::SaveAs(const QString& unitFile) {
    WriteFile(unitFile, Source().toUtf8());
    // The form is written as text. It comes second, so if the unit cannot be written, the form
    // file is not touched.
    WriteFile(FormFileOf(unitFile), WriteFormText(m_form).toUtf8());
}

QString TFormDesigner::Source() const {
    return m_source->toPlainText();
}

void TFormDesigner::SetSource(const QString& source) {
    // setPlainText() also clears the editor's own undo history and moves its cursor to the start,
    // so this is called only when the text really has to be replaced.
    m_source->setPlainText(source);
}

QStringList TFormDesigner::Routines() const {
    // Matches headers that begin a line, apart from leading blanks. The text is searched anew on
    // each call, so routines typed a moment ago are found; a name declared first and implemented
    // later is listed once.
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
    // The selection goes first and stays empty, so callers that want it back select again after
    // Rebuild().
    m_selection.clear();
    // Objects without a widget have no Qt parent to free them, so they are deleted by hand while
    // m_live still holds the pointers. The root is left for the lines below, or it would be
    // deleted twice.
    for (auto& [key, live] : m_live)
        if (!live.instance.widget && live.instance.object != m_rootOwned) delete live.instance.object;
    m_live.clear();
    delete m_rootWidget;
    delete m_rootOwned;
    m_rootOwned = nullptr;
    m_skipped.clear();
    m_report = {};
    m_notes.clear();
    const auto cls = FindDesignClass(RootClass());
    if (!cls || !cls->create)
        throw EConvertError(QStringLiteral("Класс формы %1 не зарегистрирован").arg(RootClass()));
    const TDesignInstance root = cls->create(nullptr);
    m_rootWidget = qobject_cast<QWidget*>(root.widget);
    // A root that is not a QWidget is kept and freed through m_rootOwned; there is then nothing to
    // show on the surface, and m_rootWidget stays null.
    if (!m_rootWidget)
        m_rootOwned = root.object;
    else {
        // The plain Qt::Widget flag turns a class that would open as a window into a child
        // embedded in the surface.
        m_rootWidget->setParent(m_surface, Qt::Widget);
        m_rootWidget->move(0, 0);
        m_rootWidget->show();
    }
    // Registered before its properties are applied, so that a property naming the form can find it
    // through ObjectOf().
    m_live[Key(m_form.name)] = {root, QString(), nullptr};
    ApplyProperties(m_form, *root.object, root.widget);
    if (m_rootWidget) m_rootWidget->move(0, 0); // the form's own Left and Top place its window, not here
    for (const TFormObject& child : m_form.children)
        Instantiate(child, m_form.name, m_rootWidget);
    // What was left out, in the order of the form text.
    std::stable_sort(m_notes.begin(), m_notes.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& note : m_notes)
        m_report.messages << note.second;
    UpdateOverlay();
    Q_EMIT SelectionChanged();
}

void TFormDesigner::Note(int line, const QString& text) {
    // A line of 0 means that no line is known: the note gets no prefix and sorts ahead of the
    // numbered ones.
    m_notes.emplace_back(line, (line > 0 ? QStringLiteral("Строка %1: ").arg(line) : QString()) + text);
}

void TFormDesigner::NoteSkipped(const TFormObject& object, const QString& why) {
    m_skipped << object.name + QStringLiteral(": ") + object.className;
    m_report.skippedObjects << object.name + QStringLiteral(": ") + object.className;
    Note(object.line,
         QStringLiteral("объект %1 (%2) не загружен: %3").arg(object.name, object.className, why));
    // What a skipped object holds cannot be made either. Each descendant is reported on its own,
    // with its direct container as the reason, so the report accounts for the whole branch.
    for (const TFormObject& child : object.children)
        NoteSkipped(child, QStringLiteral("не загружен объект %1, который его содержит").arg(object.name));
}

void TFormDesigner::Instantiate(const TFormObject& object, const QString& parentName, QWidget* parentWidget) {
    const auto cls = FindDesignClass(object.className);
    TDesignInstance made;
    if (cls && cls->create) made = cls->create(parentWidget);
    // Two cases end here: the class is not registered, or its creator returned no object. The
    // message tells them apart, and the object stays in m_form, so saving does not lose it.
    if (!made.object) {
        NoteSkipped(object, cls ? QStringLiteral("класс %1 не создал объект").arg(object.className)
                                : QStringLiteral("класс %1 не зарегистрирован").arg(object.className));
        return;
    }
    if (made.widget) {
        // ObjectAt() turns a widget back into an object by this name.
        made.widget->setObjectName(object.name);
        if (auto* w = qobject_cast<QWidget*>(made.widget)) w->show();
    }
    // Entered before the properties and the children: a property may refer to the object itself,
    // and the children name it as their parent.
    Live& live = m_live[Key(object.name)] = {made, parentName, nullptr};
    // A component that shows nothing (a timer) is an icon on the form while designed.
    if (!qobject_cast<QWidget*>(made.widget) && m_rootWidget && cls)
        live.icon = designer::MakeComponentIcon(*cls, object.name, m_rootWidget);
    ApplyProperties(object, *made.object, live.Shown() ? live.Shown() : made.widget);
    // Children of an object that is no QWidget go onto the nearest widget above it, so that they
    // still appear on the form.
    QWidget* holder = qobject_cast<QWidget*>(made.widget);
    for (const TFormObject& child : object.children)
        Instantiate(child, object.name, holder ? holder : parentWidget);
}

// Each property is tried on its own: a failure is logged and, except for collections, reported,
// and the loop goes on, so one bad value does not cost the object its other properties.
void TFormDesigner::ApplyProperties(const TFormObject& object, TObject& instance, QObject* widget) {
    for (const TFormProperty& p : object.properties) {
        try {
            // A dotted name is walked step by step: for Font.Size the path is Font, which moves
            // `target` from the instance to its font, and `last` is Size.
            QStringList path = p.name.split(u'.');
            const QString last = path.takeLast();
            TObject* target = &instance;
            for (const QString& step : path)
                if (!(target = GetDesignProperty(*target, step).ToObject())) break;
            if (!target) continue;
            // The members are those of the object the path ended at, so an event of a nested
            // object is recognized as well.
            const auto members = DesignMembers(DesignClassOf(*target));
            const bool event = std::any_of(members.begin(), members.end(), [&](const TDesignMember& m) {
                return m.event && m.name.compare(last, Qt::CaseInsensitive) == 0;
            });
            if (event) {
                // Events stay unbound while designed; a handler the unit lacks is told.
                const QString routine = p.value.kind == TFormValue::TKind::Ident ? p.value.text : QString();
                // Neither an empty name nor nil is a binding, so neither is reported.
                if (!routine.isEmpty() && routine.compare(QLatin1String("nil"), Qt::CaseInsensitive) != 0 &&
                    !Routines().contains(routine, Qt::CaseInsensitive)) {
                    m_report.unboundEvents << QStringLiteral("%1.%2 = %3").arg(object.name, p.name, routine);
                    Note(p.line, QStringLiteral("событие %1.%2 не связано: в модуле нет процедуры %3")
                                     .arg(object.name, p.name, routine));
                }
                continue;
            }
            // The widget is passed only for the object's own properties. A nested object such as a
            // font has no place on the form, so its Left or Top must not move the control.
            designer::SetPlacedProperty(
                *target, target == &instance ? widget : nullptr, last,
                designer::ToVariant(p.value, [this](const QString& n) { return ObjectOf(n); }));
        } catch (const Exception& e) {
            qCWarning(lcDesigner, "%s.%s: %s", qUtf8Printable(object.name), qUtf8Printable(p.name),
                      qUtf8Printable(e.Message()));
            // A collection is edited by its class's own editor: kept in the text, not a fault.
            if (p.value.kind == TFormValue::TKind::Collection) continue;
            // Decides between two messages: the property exists but refused the value, or the
            // class has no such property. Dotted names count as known, because the list covers
            // only the object's own members.
            const QString last = p.name.section(u'.', -1);
            const auto members = designer::PlacedMembers(DesignClassOf(instance), widget);
            const bool known = p.name.contains(u'.') ||
                               std::any_of(members.begin(), members.end(), [&](const TDesignMember& m) {
                                   return m.name.compare(last, Qt::CaseInsensitive) == 0;
                               });
            m_report.propertyErrors << QStringLiteral("%1.%2: %3").arg(object.name, p.name, e.Message());
            Note(p.line, known ? QStringLiteral("свойство %1.%2 не задано: значение неверного типа")
                                     .arg(object.name, p.name)
                               : QStringLiteral("свойство %1.%2 не задано: у класса нет такого свойства")
                                     .arg(object.name, p.name));
        }
    }
}

// Removes only the live objects. The caller takes the object out of m_form.
void TFormDesigner::Destroy(const QString& name) {
    const auto it = m_live.find(Key(name));
    if (it == m_live.end()) return;
    // What it holds goes with it.
    std::vector<QString> held;
    // The names are gathered first because the recursive calls erase from m_live, which must not
    // happen while it is being walked.
    for (const auto& [key, live] : m_live)
        if (live.parent.compare(name, Qt::CaseInsensitive) == 0) held.push_back(key);
    for (const QString& key : held)
        Destroy(key);
    // Looked up again, since the entry found above dates from before the held objects were erased.
    const auto self = m_live.find(Key(name));
    delete self->second.icon.data();
    // Where there is a widget, deleting it also disposes of the object; deleting both would free
    // it twice. Rebuild() follows the same rule.
    if (self->second.instance.widget)
        delete self->second.instance.widget;
    else
        delete self->second.instance.object;
    m_live.erase(self);
}

TObject* TFormDesigner::ObjectOf(const QString& name) const {
    const auto it = m_live.find(Key(name));
    return it == m_live.end() ? nullptr : it->second.instance.object;
}

QWidget* TFormDesigner::WidgetOf(const QString& name) const {
    const auto it = m_live.find(Key(name));
    return it == m_live.end() ? nullptr : it->second.Shown();
}

// The form itself is tested here because FindIn() skips its starting object. The pointer leads
// into the tree and must be fetched again after objects are added or removed.
TFormObject* TFormDesigner::ModelOf(const QString& name) {
    if (m_form.name.compare(name, Qt::CaseInsensitive) == 0) return &m_form;
    return FindIn(m_form, name, nullptr);
}

const TFormObject* TFormDesigner::ModelOf(const QString& name) const {
    // The search changes nothing, so the const form can share it.
    return const_cast<TFormDesigner*>(this)->ModelOf(name);
}

// Null for an unknown name and for the form itself, which has no parent.
TFormObject* TFormDesigner::ModelParentOf(const QString& name) {
    TFormObject* parent = nullptr;
    FindIn(m_form, name, &parent);
    return parent;
}

QString TFormDesigner::UniqueName(const QString& base) const {
    for (int n = 1;; ++n) {
        const QString name = base + QString::number(n);
        // The model is asked, not m_live, so names of objects that could not be loaded count as
        // taken too.
        if (!ModelOf(name)) return name;
    }
}

// Must run before the object joins m_form, or it would find itself there and always be renamed. A
// free name is kept. A taken Button12 loses its digits and becomes the first free of Button1,
// Button2 and so on; a nameless TButton also starts from Button.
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

QString TFormDesigner::InsertObject(const QString& className, const QString& parentName, QPoint at,
                                    QSize size) {
    // The empty name leaves it to Rename() to make one from the class.
    return Place(className, parentName, at, QString(), size);
}

QString TFormDesigner::Place(const QString& className, const QString& parentName, QPoint at,
                             const QString& name, QSize size) {
    const auto cls = FindDesignClass(className);
    if (!cls || !cls->create)
        throw EConvertError(QStringLiteral("Класс %1 не зарегистрирован").arg(className));
    TFormObject* parent = parentName.isEmpty() ? &m_form : ModelOf(parentName);
    if (!parent) throw EConvertError(QStringLiteral("На форме нет объекта %1").arg(parentName));
    // Each SetProperty() below opens a step of its own, but nested steps only raise the depth
    // count, so the whole placement is undone at once.
    const TStep step(*this);
    TFormObject object;
    object.className = cls->name;
    object.name = name;
    Rename(object);
    // The model gets a copy. The local object serves for the name and for Instantiate(), while
    // SetProperty() finds the copy by name and writes the place there.
    parent->children.push_back(object);
    const QString parentKey = parent == &m_form ? m_form.name : parent->name;
    QWidget* parentWidget = WidgetOf(parentKey);
    Instantiate(object, parentKey, parentWidget ? parentWidget : m_rootWidget.data());
    // Where the user clicked (or the rectangle dragged), on the grid: every visual object has a
    // place and a size, whether its class publishes them or the designer keeps them.
    if (ObjectOf(object.name)) {
        const auto members = designer::PlacedMembers(cls->name, WidgetOf(object.name));
        const auto has = [&](const char* property) {
            return std::any_of(members.begin(), members.end(), [&](const TDesignMember& m) {
                return !m.event && m.name.compare(QLatin1String(property), Qt::CaseInsensitive) == 0;
            });
        };
        const int left = Snap(at.x()), top = Snap(at.y());
        std::vector<std::pair<QString, int>> place;
        if (has("Left")) place.emplace_back(QStringLiteral("Left"), left);
        if (has("Top")) place.emplace_back(QStringLiteral("Top"), top);
        if (!size.isValid()) {
            // A widget its class gave no size of its own (shown, it shrank to its empty content):
            // a size the user can see and grab, kept in the form so that it runs the same.
            const QWidget* widget = WidgetOf(object.name);
            if (widget && !widget->testAttribute(Qt::WA_Resized)) {
                const QSize hint = widget->sizeHint().expandedTo(QSize(kDefaultWidth, kDefaultHeight));
                size = QSize(hint.width(), hint.height());
            }
        }
        // The far edge is snapped, not the width, so that both sides lie on the grid. With a grid
        // of 8, a rectangle from 13 and 50 wide starts at 16 and ends at 64 (63 snapped), a width
        // of 48. At least one grid step is kept.
        if (size.isValid() && has("Width"))
            place.emplace_back(QStringLiteral("Width"), std::max(m_grid, Snap(at.x() + size.width()) - left));
        if (size.isValid() && has("Height"))
            place.emplace_back(QStringLiteral("Height"),
                               std::max(m_grid, Snap(at.y() + size.height()) - top));
        for (const auto& [property, value] : place)
            SetProperty(object.name, property, Variant(value));
        // A control with a caption is placed captioned with its name, so that it can be seen.
        if (has("Caption") && Property(object.name, QStringLiteral("Caption")).ToString().isEmpty())
            SetProperty(object.name, QStringLiteral("Caption"), Variant(object.name));
    }
    Emit(dnObjectInserted, object.name);
    Select({object.name});
    Q_EMIT Changed();
    return object.name;
}

void TFormDesigner::Select(const QStringList& names) {
    // Cleared before `names` is read, so a caller must not pass m_selection itself; SetTabOrder()
    // takes a copy for this reason. Unknown names and repeats are dropped, and the rest take the
    // model's spelling.
    m_selection.clear();
    for (const QString& name : names)
        if (ModelOf(name) && !m_selection.contains(name, Qt::CaseInsensitive))
            m_selection << ModelOf(name)->name;
    UpdateOverlay();
    Q_EMIT SelectionChanged();
}

int TFormDesigner::Snap(int value) const {
    // Rounds to the nearest grid line, and a tie goes up. The first step rounds down for negatives
    // too, where plain division would round towards zero. With a grid of 8: 11 gives 8, 12 gives
    // 16, -3 gives 0 and -5 gives -8.
    const int down = value >= 0 ? value / m_grid * m_grid : -((-value + m_grid - 1) / m_grid) * m_grid;
    return value - down >= (m_grid + 1) / 2 ? down + m_grid : down;
}

// In the form's coordinates however deep the object is nested, so that hits, the rubber band and
// the handles work in one system. Empty if nothing is shown for the object.
QRect TFormDesigner::RectOf(const QString& name) const {
    const QWidget* w = WidgetOf(name);
    if (!w || !m_rootWidget) return QRect();
    if (w == m_rootWidget) return QRect(QPoint(0, 0), w->size());
    return QRect(w->mapTo(m_rootWidget, QPoint(0, 0)), w->size());
}

void TFormDesigner::SetRect(const QString& name, const QRect& rect) {
    const QWidget* w = WidgetOf(name);
    if (!w) return;
    // Left and Top count from the parent, while `rect` counts from the form: with the parent at x
    // = 100, a rectangle at 120 gives Left 20.
    const QPoint inParent = w->parentWidget() && w != m_rootWidget
                                ? w->parentWidget()->mapFrom(m_rootWidget, rect.topLeft())
                                : rect.topLeft();
    // Only what differs is written, so a plain move does not add Width and Height to the stored
    // form. The old rectangle is taken before the first change, since each SetProperty() alters
    // the widget.
    const QRect old = RectOf(name);
    if (rect.left() != old.left()) SetProperty(name, QStringLiteral("Left"), Variant(inParent.x()));
    if (rect.top() != old.top()) SetProperty(name, QStringLiteral("Top"), Variant(inParent.y()));
    if (designer::IsComponentIcon(w)) return; // an icon keeps its size
    if (rect.width() != old.width()) SetProperty(name, QStringLiteral("Width"), Variant(rect.width()));
    if (rect.height() != old.height()) SetProperty(name, QStringLiteral("Height"), Variant(rect.height()));
}

void TFormDesigner::MoveSelection(QPoint delta) {
    const TStep step(*this);
    for (const QString& name : m_selection) {
        // The form stays at the corner of the surface and is not moved here.
        if (name.compare(m_form.name, Qt::CaseInsensitive) == 0) continue;
        const QRect r = RectOf(name);
        // The resulting position is snapped, not the distance: with a grid of 8, an object at 13
        // moved by 8 goes to 24, not 21, and so comes onto the grid.
        SetRect(name, QRect(QPoint(Snap(r.left() + delta.x()), Snap(r.top() + delta.y())), r.size()));
    }
    UpdateOverlay();
}

void TFormDesigner::ResizeSelection(Qt::Edges edges, QPoint delta) {
    if (m_selection.size() != 1) return;
    const TStep step(*this);
    QRect r = RectOf(m_selection.front());
    if (edges & Qt::LeftEdge) r.setLeft(Snap(r.left() + delta.x()));
    // QRect's right() is the last pixel inside, one less than the edge, so 1 is added before
    // snapping and taken off after. With a grid of 8, an object at 0 and 50 wide, pulled by 3, has
    // its edge at 53, which snaps to 56: right() is 55 and the width 56.
    if (edges & Qt::RightEdge) r.setRight(Snap(r.right() + 1 + delta.x()) - 1);
    if (edges & Qt::TopEdge) r.setTop(Snap(r.top() + delta.y()));
    if (edges & Qt::BottomEdge) r.setBottom(Snap(r.bottom() + 1 + delta.y()) - 1);
    // Dragging an edge up to or past the opposite one leaves the object as it was, rather than
    // shrinking it below a grid step or turning it inside out.
    if (r.width() < m_grid || r.height() < m_grid) return;
    SetRect(m_selection.front(), r);
    UpdateOverlay();
}

void TFormDesigner::DeleteSelection() {
    const TStep step(*this);
    for (const QString& name : m_selection) {
        if (name.compare(m_form.name, Qt::CaseInsensitive) == 0) continue;
        TFormObject* parent = ModelParentOf(name);
        // When a container and something on it are both selected, the inner object may already
        // have gone with the container; it then has no parent in the model.
        if (!parent) continue;
        // The live objects go before the model entry. `name` belongs to m_selection, so it remains
        // valid while both are removed.
        Destroy(name);
        std::erase_if(parent->children,
                      [&](const TFormObject& o) { return o.name.compare(name, Qt::CaseInsensitive) == 0; });
    }
    // Still within the step, so the snapshot taken at its end no longer names the deleted objects.
    Select({});
    Q_EMIT Changed();
}

void TFormDesigner::CopySelection() {
    QString text;
    for (const QString& name : m_selection)
        if (name.compare(m_form.name, Qt::CaseInsensitive) != 0)
            if (const TFormObject* object = ModelOf(name)) text += WriteFormText(*object);
    // With nothing but the form selected the clipboard keeps its contents.
    if (!text.isEmpty()) QApplication::clipboard()->setText(text);
}

void TFormDesigner::CutSelection() {
    CopySelection();
    DeleteSelection();
}

void TFormDesigner::Paste() {
    std::vector<TFormObject> objects;
    try {
        // The clipboard may hold anything; text that does not parse as objects is logged, and the
        // form is left alone before a step is opened.
        objects = ReadFormTextObjects(QApplication::clipboard()->text());
    } catch (const EReadError& e) {
        qCWarning(lcDesigner, "Вставка из буфера обмена: %s", qUtf8Printable(e.Message()));
        return;
    }
    const TStep step(*this);
    QString parentName = m_form.name;
    // The paste goes into the selected object only if it is the single one and its class is a
    // container; otherwise it goes onto the form.
    if (m_selection.size() == 1)
        if (const TFormObject* sel = ModelOf(m_selection.front()))
            if (const auto cls = FindDesignClass(sel->className); cls && cls->container)
                parentName = sel->name;
    TFormObject* parent = ModelOf(parentName);
    QStringList pasted;
    for (TFormObject& object : objects) {
        // Each object joins the model before the next one is renamed, so two pasted objects of the
        // same name end up with different ones.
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
    // Starts below any real depth; if no widget contains the point, the form is the answer.
    int bestDepth = -1;
    for (const auto& [key, live] : m_live) {
        const QWidget* w = live.Shown();
        if (!w || w == m_rootWidget || !RectOf(w->objectName()).contains(formPoint)) continue;
        int depth = 0;
        // The depth is the number of widgets up to the form: a panel counts 1 and a button on it
        // 2, so over the button the button wins.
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
        // The surface is kept at least as large as the form, which makes the scroll area offer
        // scroll bars for a form larger than the view.
        m_surface->setMinimumSize(m_rootWidget->size());
    }
    // Rebuild() puts a new form widget on the surface above the overlay, which would then get
    // neither the mouse nor a visible selection.
    m_overlay->raise();
    m_overlay->update();
}

// ---- properties and events -------------------------------------------------------------------------

void TFormDesigner::SetProperty(const QString& objectName, const QString& path, const Variant& value,
                                const std::optional<TFormValue>& storedAs) {
    TFormObject* model = ModelOf(objectName);
    TObject* object = ObjectOf(objectName);
    if (!model || !object) throw EConvertError(QStringLiteral("На форме нет объекта %1").arg(objectName));
    const TStep step(*this);
    // Converted before the object is touched, so a value that the form cannot keep throws with
    // nothing changed. `storedAs` replaces the conversion where the text must differ from the
    // value, as with a reference kept as a name.
    const auto stored = storedAs ? storedAs : designer::FromVariant(value);
    if (!stored) throw EConvertError(QStringLiteral("Значение свойства %1 не сохраняется в форме").arg(path));
    QStringList steps = path.split(u'.');
    const QString last = steps.takeLast();
    TObject* target = object;
    for (const QString& step : steps)
        if (!(target = GetDesignProperty(*target, step).ToObject()))
            throw EConvertError(QStringLiteral("Свойство %1 не объект").arg(step));
    // The live object comes first: if it refuses the value by throwing, the model keeps the old
    // one, and the two do not drift apart.
    designer::SetPlacedProperty(*target, target == object ? WidgetOf(objectName) : nullptr, last, value);
    model->Set(path, *stored);
    UpdateOverlay();
    Q_EMIT Changed();
}

Variant TFormDesigner::Property(const QString& objectName, const QString& path) const {
    TObject* const object = ObjectOf(objectName);
    TObject* target = object;
    if (!target) throw EConvertError(QStringLiteral("На форме нет объекта %1").arg(objectName));
    QStringList steps = path.split(u'.');
    const QString last = steps.takeLast();
    for (const QString& step : steps)
        if (!(target = GetDesignProperty(*target, step).ToObject()))
            throw EConvertError(QStringLiteral("Свойство %1 не объект").arg(step));
    // Read from the live object, not from the stored form, so a property that was never stored
    // gives its current default.
    return designer::GetPlacedProperty(*target, target == object ? WidgetOf(objectName) : nullptr, last);
}

void TFormDesigner::SetEvent(const QString& objectName, const QString& event, const QString& routine) {
    TFormObject* model = ModelOf(objectName);
    TObject* object = ObjectOf(objectName);
    if (!model || !object) throw EConvertError(QStringLiteral("На форме нет объекта %1").arg(objectName));
    const auto members = DesignMembers(DesignClassOf(*object));
    const auto member = std::find_if(members.begin(), members.end(), [&](const TDesignMember& m) {
        return m.event && m.name.compare(event, Qt::CaseInsensitive) == 0;
    });
    if (member == members.end())
        throw EConvertError(QStringLiteral("У объекта %1 нет события %2").arg(objectName, event));
    const TStep step(*this);
    const QString name = routine.trimmed();
    if (name.isEmpty()) {
        // An empty name only removes the binding; the routine stays in the unit, as it may hold
        // written code.
        model->Remove(member->name);
        Q_EMIT Changed();
        return;
    }
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z_]\\w*$"));
    if (!identifier.match(name).hasMatch())
        throw EConvertError(QStringLiteral("«%1» — недопустимое имя процедуры").arg(name));
    // An existing routine is bound as it stands, so several events can share one.
    if (!Routines().contains(name, Qt::CaseInsensitive)) {
        // An empty routine with the event's parameters, before the unit's closing "end.".
        const QString params = member->eventParams.isEmpty()
                                   ? QString()
                                   : u'(' + member->eventParams.join(QStringLiteral("; ")) + u')';
        const QString stub = QStringLiteral("procedure %1%2;\nbegin\nend;\n\n").arg(name, params);
        QString source = Source();
        // Without this a routine appended at the very end would begin on the unit's last line,
        // where its header would not be found.
        if (!source.isEmpty() && !source.endsWith(u'\n')) source += u'\n';
        source.insert(RoutinePlace(source), stub);
        SetSource(source);
    }
    // Only the model is changed, since events stay unbound while designed. The new routine and the
    // binding belong to one step, so a single undo takes back both, as long as the unit was not
    // edited in between.
    model->Set(member->name, FormIdent(name));
    Q_EMIT Changed();
}

QString TFormDesigner::EditEventHandler(const QString& objectName, const QString& event) {
    const TFormObject* model = ModelOf(objectName);
    if (!model) throw EConvertError(QStringLiteral("На форме нет объекта %1").arg(objectName));
    const TFormValue* bound = model->Find(event);
    QString routine = bound && bound->kind == TFormValue::TKind::Ident ? bound->text : QString();
    // A bound routine that is present in the unit is just shown. If it is bound but absent,
    // SetEvent() writes it again under the same name.
    if (routine.isEmpty() || !Routines().contains(routine, Qt::CaseInsensitive)) {
        if (routine.isEmpty()) {
            const bool form = model == &m_form;
            const QString what =
                event.startsWith(QLatin1String("On"), Qt::CaseInsensitive) ? event.mid(2) : event;
            // Button1 with OnClick gives Button1Click. The form's handlers begin with Form
            // whatever the form is called.
            routine = (form ? QStringLiteral("Form") : model->name) + what;
        }
        SetEvent(objectName, event, routine);
    }
    ShowRoutine(routine);
    return routine;
}

bool TFormDesigner::ShowRoutine(const QString& routine) {
    const QRegularExpression header(
        QStringLiteral("^\\s*(?:procedure|function)\\s+%1\\b").arg(QRegularExpression::escape(routine)),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::MultilineOption);
    const QString source = Source();
    const QRegularExpressionMatch match = header.match(source);
    // Without a header the visible page and the cursor are left as they are.
    if (!match.hasMatch()) return false;
    m_pages->setCurrentIndex(1);
    // Into the line after the routine's "begin".
    static const QRegularExpression begin(QStringLiteral("\\bbegin\\b"),
                                          QRegularExpression::CaseInsensitiveOption);
    // The search starts after the header, so a "begin" of an earlier routine is not taken. If none
    // follows, the cursor goes right behind the routine's name.
    const QRegularExpressionMatch body = begin.match(source, match.capturedEnd());
    qsizetype at = match.capturedEnd();
    if (body.hasMatch()) {
        at = body.capturedEnd();
        const qsizetype eol = source.indexOf(u'\n', at);
        if (eol >= 0) at = eol + 1;
    }
    QTextCursor cursor = m_source->textCursor();
    cursor.setPosition(int(at));
    m_source->setTextCursor(cursor);
    m_source->ensureCursorVisible();
    m_source->setFocus();
    return true;
}

QStringList TFormDesigner::ComponentVerbs(const QString& objectName) const {
    TObject* object = ObjectOf(objectName);
    if (!object) return {};
    const auto editor = FindComponentEditor(DesignClassOf(*object));
    if (!editor) return {};
    // The editor is given the object before it is asked for its verbs, in the same order as in
    // ExecuteVerb(), so an index into this list means the same verb there.
    editor->Activate(*object);
    return editor->Verbs();
}

void TFormDesigner::ExecuteVerb(const QString& objectName, int index) {
    TObject* object = ObjectOf(objectName);
    if (!object) return;
    const auto editor = FindComponentEditor(DesignClassOf(*object));
    if (!editor) return;
    editor->Activate(*object);
    // Opened before the verb runs, so whatever the editor changes through the designer belongs to
    // the same step as the properties stored below.
    const TStep step(*this);
    if (!editor->ExecuteVerb(index, *object, this)) return;
    // The editor changed the object: a property already stored, or now unlike a new object's,
    // goes to the stream.
    TFormObject* model = ModelOf(objectName);
    const auto cls = FindDesignClass(DesignClassOf(*object));
    // A fresh object of the class serves as the measure of its defaults. If none can be made, each
    // property that can be stored counts as changed.
    const TDesignInstance fresh = cls && cls->create ? cls->create(nullptr) : TDesignInstance{};
    for (const TDesignMember& m : DesignMembers(DesignClassOf(*object))) {
        if (m.event || m.readOnly) continue;
        try {
            const auto stored = designer::FromVariant(GetDesignProperty(*object, m.name));
            if (!stored) continue;
            const bool differs = !fresh.object || GetDesignProperty(*fresh.object, m.name).ToString() !=
                                                      GetDesignProperty(*object, m.name).ToString();
            // A property already in the form is stored even when it is back at its default, or the
            // old value would return on the next rebuild.
            if (model->Find(m.name) || differs) model->Set(m.name, *stored);
        } catch (const Exception& e) {
            // One property that cannot be read or stored does not keep the others from the form.
            qCWarning(lcDesigner, "%s.%s: %s", qUtf8Printable(objectName), qUtf8Printable(m.name),
                      qUtf8Printable(e.Message()));
        }
    }
    // The fresh object was never entered in m_live, so it is freed here by the same rule as in
    // Destroy().
    if (fresh.widget)
        delete fresh.widget;
    else
        delete fresh.object;
    m_inspector->Inspect(objectName);
    Q_EMIT Changed();
}

void TFormDesigner::RunVerb(const QString& objectName, int index) {
    try {
        ExecuteVerb(objectName, index);
    } catch (const Exception& e) {
        qCWarning(lcDesigner, "%s: %s", qUtf8Printable(objectName), qUtf8Printable(e.Message()));
        // The failure becomes a notification instead of an exception, which must not pass through
        // Qt's event loop.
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
        // In the order of the model; objects that could not be created are left out, because a
        // caller could not obtain them by name.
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
    // Place() would quietly rename a duplicate, and the caller would then look for the object
    // under a name it does not have, so a taken name is refused.
    if (ModelOf(name))
        throw EConvertError(QStringLiteral("Компонент с именем %1 уже есть на форме").arg(name));
    return ObjectOf(Place(className, QString(), at, name));
}

void TFormDesigner::SetDesignedProperty(TObject& object, const QString& property, const Variant& value) {
    const QString name = DesignedNameOf(object);
    if (name.isEmpty()) throw EConvertError(QStringLiteral("Объекта нет на форме"));
    // A reference is stored as the name of the object it points to, so that object must itself be
    // on the form. An empty reference takes the plain path below.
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
    // The page numbers follow the order in which the constructor adds the tabs: 0 is the form, 1
    // the unit.
    m_pages->setCurrentIndex(m_pages->currentIndex() == 0 ? 1 : 0);
}

bool TFormDesigner::ShowsUnit() const {
    return m_pages->currentIndex() == 1;
}

void TFormDesigner::Emit(int code, const QString& detail) {
    Q_EMIT Notification(code, detail);
}

// ---- design steps ---------------------------------------------------------------------------------------

TFormDesigner::TSnapshot TFormDesigner::Current() const {
    // The form is kept as text, not as live objects, so a snapshot survives Rebuild() and two of
    // them can be compared as strings.
    return {WriteFormText(m_form), Source(), m_selection};
}

void TFormDesigner::BeginStep() {
    // Only the outermost step takes a snapshot; inner ones just count, so each call needs its
    // matching EndStep().
    if (m_stepDepth++ == 0) m_stepStart = Current();
}

void TFormDesigner::EndStep() {
    if (m_stepDepth == 0 || --m_stepDepth > 0 || !m_stepStart) return;
    TSnapshot before = std::move(*m_stepStart);
    m_stepStart.reset();
    TSnapshot after = Current();
    // The selection is not compared: it is restored with a step, but changing it alone does not
    // make one.
    if (after.form == before.form && after.source == before.source) return; // nothing changed
    m_undo.push_back({std::move(before), std::move(after)});
    // The oldest step is dropped once the limit is passed.
    if (m_undo.size() > kUndoDepth) m_undo.erase(m_undo.begin());
    // A new change starts from the present state, so the undone steps ahead no longer fit it.
    m_redo.clear();
}

void TFormDesigner::Undo() {
    // While a step is open its starting snapshot is still in use, so going back has to wait for
    // the outermost EndStep().
    if (m_undo.empty() || m_stepDepth > 0) return;
    TStepRecord record = std::move(m_undo.back());
    m_undo.pop_back();
    // The step's other source is passed along so that Restore() can tell whether the unit is still
    // as the step left it.
    Restore(record.before, record.after.source);
    m_redo.push_back(std::move(record));
}

void TFormDesigner::Redo() {
    if (m_redo.empty() || m_stepDepth > 0) return;
    TStepRecord record = std::move(m_redo.back());
    m_redo.pop_back();
    Restore(record.after, record.before.source);
    m_undo.push_back(std::move(record));
}

void TFormDesigner::Restore(const TSnapshot& state, const QString& sourceLeft) {
    m_form = ReadFormText(state.form);
    // The unit goes back only where the step changed it and nobody has typed in it since.
    if (Source() == sourceLeft && state.source != sourceLeft) SetSource(state.source);
    // Rebuild() empties the selection, so it is restored afterwards.
    Rebuild();
    Select(state.selection);
    Q_EMIT Changed();
}

// ---- moving by the keys, the grid, the rubber band and the tab order --------------------------------

void TFormDesigner::NudgeSelection(QPoint delta) {
    const TStep step(*this);
    for (const QString& name : m_selection) {
        if (name.compare(m_form.name, Qt::CaseInsensitive) == 0) continue;
        const QRect r = RectOf(name);
        // No snapping here, unlike MoveSelection(): the object moves by exactly `delta`, even off
        // the grid.
        SetRect(name, r.translated(delta));
    }
    UpdateOverlay();
}

void TFormDesigner::GrowSelection(QPoint delta) {
    const TStep step(*this);
    for (const QString& name : m_selection) {
        if (name.compare(m_form.name, Qt::CaseInsensitive) == 0) continue;
        QRect r = RectOf(name);
        // Never below one pixel: a width of 5 shrunk by 8 becomes 1, so the object can still be
        // seen and grown again.
        r.setWidth(std::max(1, r.width() + delta.x()));
        r.setHeight(std::max(1, r.height() + delta.y()));
        SetRect(name, r);
    }
    UpdateOverlay();
}

void TFormDesigner::AlignSelectionToGrid() {
    const TStep step(*this);
    for (const QString& name : m_selection) {
        if (name.compare(m_form.name, Qt::CaseInsensitive) == 0) continue;
        const QRect r = RectOf(name);
        // Only the corner is brought to the grid; the size stays as it is.
        SetRect(name, QRect(QPoint(Snap(r.left()), Snap(r.top())), r.size()));
    }
    UpdateOverlay();
}

void TFormDesigner::SelectWithin(const QRect& formRect, bool add) {
    QStringList names = add ? m_selection : QStringList();
    // A rectangle dragged up or to the left has a negative size, which normalized() turns round
    // before the tests.
    const QRect area = formRect.normalized();
    // The objects the rectangle touches, of the container it started on.
    const QString container = ObjectAt(area.topLeft());
    for (const auto& [key, live] : m_live) {
        const QWidget* w = live.Shown();
        if (!w || w == m_rootWidget) continue;
        const TFormObject* model = ModelOf(key);
        if (!model || !RectOf(model->name).intersects(area)) continue;
        const bool onContainer = live.parent.compare(container, Qt::CaseInsensitive) == 0 ||
                                 (live.parent.compare(m_form.name, Qt::CaseInsensitive) == 0 &&
                                  container.compare(m_form.name, Qt::CaseInsensitive) == 0);
        if (onContainer && !names.contains(model->name, Qt::CaseInsensitive)) names << model->name;
    }
    // A rectangle that touches nothing selects the form, so that the inspector has something to
    // show.
    if (names.isEmpty()) names << m_form.name;
    Select(names);
}

QStringList TFormDesigner::TabOrder(const QString& parentName) const {
    const TFormObject* parent = parentName.isEmpty() ? &m_form : ModelOf(parentName);
    QStringList names;
    if (!parent) return names;
    // The order of the children in the model is the tab order; there is no separate list. An
    // unknown parent gives an empty one.
    for (const TFormObject& child : parent->children)
        if (qobject_cast<QWidget*>(WidgetOf(child.name))) names << child.name;
    return names;
}

void TFormDesigner::SetTabOrder(const QString& parentName, const QStringList& names) {
    TFormObject* parent = parentName.isEmpty() ? &m_form : ModelOf(parentName);
    if (!parent) throw EConvertError(QStringLiteral("На форме нет объекта %1").arg(parentName));
    const TStep step(*this);
    // The controls are kept, and so made and focused, in the order given; the others stay after.
    std::vector<TFormObject> ordered;
    for (const QString& name : names)
        for (auto it = parent->children.begin(); it != parent->children.end(); ++it)
            if (it->name.compare(name, Qt::CaseInsensitive) == 0) {
                ordered.push_back(std::move(*it));
                // Erased at once, so a moved-from entry is not compared for the next name. The
                // iterator is no longer valid after that, hence the break.
                parent->children.erase(it);
                break;
            }
    for (TFormObject& rest : parent->children)
        ordered.push_back(std::move(rest));
    parent->children = std::move(ordered);
    // A copy, because Rebuild() clears m_selection.
    const QStringList selection = m_selection;
    // Qt's default focus order is the order in which widgets are created, so the controls are made
    // anew in the new order.
    Rebuild();
    // A class that publishes TabOrder keeps it as well.
    int order = 0;
    for (const QString& name : TabOrder(parentName)) {
        // Fetched after Rebuild(), which has replaced the objects.
        const TObject* object = ObjectOf(name);
        const auto members = object ? DesignMembers(DesignClassOf(*object)) : std::vector<TDesignMember>();
        if (std::any_of(members.begin(), members.end(), [](const TDesignMember& m) {
                return !m.event && !m.readOnly &&
                       m.name.compare(QLatin1String("TabOrder"), Qt::CaseInsensitive) == 0;
            }))
            SetProperty(name, QStringLiteral("TabOrder"), Variant(order));
        // Controls that do not publish TabOrder use up a number too, so the numbers of the others
        // match their places in the list.
        ++order;
    }
    Select(selection);
    Q_EMIT Changed();
}
