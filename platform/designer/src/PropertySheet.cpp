// The property sheet.

#include "designer/PropertySheet.h"
#include "FormValues.h"
#include "PlacedProperties.h"
#include "PropertyCaptions.h"
#include "designer/FormDesigner.h"

#include <script/ScriptDesign.h>
#include <script/ScriptValues.h>

#include <QComboBox>
#include <QLocale>
#include <QTreeWidgetItemIterator>

#include <QHeaderView>
#include <QLabel>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <climits>
#include <functional>
#include <optional>

namespace {

// Shows one object of the form designer at a time, with its properties in one tree and its events
// in another. Inspect rebuilds both trees, and each row carries the dotted path of its member
// under this role. Edits come back by that path, are converted to the kind of value the property
// holds, and go to the designer, which makes the change. A queued Refresh then rebuilds the rows
// instead of patching them. Errors caught on the way appear in the label below the trees.
constexpr int kPathRole = Qt::UserRole + 1;
// The inspected object is at depth 0 and rows go down to depth 3, so the longest path has four
// names. The limit also ends the recursion when objects refer to each other.
constexpr int kMaxDepth = 3; // objects within objects the inspector opens

QTreeWidget* MakeTree(QWidget* parent) {
    auto* tree = new QTreeWidget(parent);
    tree->setColumnCount(2);
    tree->setHeaderLabels({QStringLiteral("Свойство"), QStringLiteral("Значение")});
    tree->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    tree->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                          QAbstractItemView::SelectedClicked);
    return tree;
}

// The text of a value where no editor of its own shows it.
QString PlainText(const Variant& value) {
    if (value.VarType() == varBoolean)
        return value.ToBool() ? QStringLiteral("True") : QStringLiteral("False");
    // Elements are joined within brackets, so an array of 1 and 3 shows as "[1, 3]".
    if (value.IsArray() && !value.IsByteArray()) {
        QStringList items;
        for (int i = value.LowBound(); i <= value.HighBound(); ++i)
            items << value.GetElement(i).ToString();
        return u'[' + items.join(QStringLiteral(", ")) + u']';
    }
    return value.ToString();
}

// What the user typed, as a value of the kind the property holds now (and, for a set, how the
// stream keeps it: by its members' names).
Variant Typed(const QString& text, const Variant& current, std::optional<TFormValue>& stored) {
    // The trimmed copy serves booleans, sets and numbers; plain text is returned at the end as
    // typed, with its outer blanks.
    const QString t = text.trimmed();
    if (current.VarType() == varBoolean) {
        if (t.compare(QStringLiteral("True"), Qt::CaseInsensitive) == 0) return Variant(true);
        if (t.compare(QStringLiteral("False"), Qt::CaseInsensitive) == 0) return Variant(false);
        throw EConvertError(QStringLiteral("«%1» — не логическое значение (True или False)").arg(text));
    }
    if (current.IsArray() && !current.IsByteArray()) {
        // A set: its members by name (registered constants), within brackets.
        QString inner = t;
        // The brackets are optional: "[a, b]" and "a, b" name the same two members, and "[]" gives
        // the empty set.
        if (inner.startsWith(u'[') && inner.endsWith(u']')) inner = inner.mid(1, inner.size() - 2);
        TFormValue set;
        set.kind = TFormValue::TKind::Set;
        for (const QString& part : inner.split(u',', Qt::SkipEmptyParts))
            set.names << part.trimmed();
        // Set members resolve through registered constants alone, so no object lookup is needed.
        // An unknown name raises here, before `stored` is assigned.
        const Variant value = designer::ToVariant(set, nullptr);
        stored = set;
        return value;
    }
    if (current.IsNumeric() && !current.IsFloatType()) {
        bool ok = false;
        const qlonglong n = t.toLongLong(&ok);
        // A registered constant by its name (a colour, a member of an enumeration): the form text
        // keeps the name.
        Variant named;
        // A number is tried first; only text that is no number is looked up as a constant, and
        // only an ordinal constant is accepted.
        if (!ok && FindScriptConstant(t, named) && named.IsOrdinal()) {
            stored = FormIdent(t);
            return named;
        }
        if (!ok) throw EConvertError(QStringLiteral("«%1» — неверное целое число").arg(text));
        // The same split between int and long long as ToVariant makes.
        return n >= INT_MIN && n <= INT_MAX ? Variant(int(n)) : Variant(n);
    }
    if (current.IsFloatType()) {
        bool ok = false;
        // The C locale reads "1.5" the same way whatever the user's regional settings are.
        const double d = QLocale::c().toDouble(t, &ok);
        if (!ok) throw EConvertError(QStringLiteral("«%1» — неверное число").arg(text));
        return Variant(d);
    }
    return Variant(text);
}

// The object and the property a path names, from the inspected object.
TObject* Holder(TObject* object, const QString& path, QString& last) {
    // "Font.Size" leaves "Font" as the step to walk and "Size" in `last`. A path without a dot has
    // no steps, so the object passed in is returned as it is.
    QStringList steps = path.split(u'.');
    last = steps.takeLast();
    // Stops with nullptr as soon as a step holds no object.
    for (const QString& step : steps)
        if (!object || !(object = GetDesignProperty(*object, step).ToObject())) return nullptr;
    return object;
}

// Finds the editor registered for the property's type and activates it on the holder before
// handing it over. The result is null when the class is not registered, the type is unknown or no
// editor fits; callers then treat the value as plain text.
std::unique_ptr<IScriptPropertyEditor> EditorFor(TObject& holder, const QString& property) {
    const QString cls = DesignClassOf(holder);
    const auto design = FindDesignClass(cls);
    const QString type = design ? design->PropertyType(property) : QString();
    auto editor = type.isEmpty() ? nullptr : FindPropertyEditor(type, cls, property);
    if (editor) editor->Activate(holder);
    return editor;
}

} // namespace

TPropertySheet::TPropertySheet(QWidget* parent) : QWidget(parent) {
    setWindowTitle(QStringLiteral("Инспектор объектов"));
    auto* tabs = new QTabWidget(this);
    m_properties = MakeTree(tabs);
    m_events = MakeTree(tabs);
    tabs->addTab(m_properties, QStringLiteral("Свойства"));
    tabs->addTab(m_events, QStringLiteral("События"));
    m_events->setHeaderLabels({QStringLiteral("Событие"), QStringLiteral("Обработчик")});
    m_error = new QLabel(this);
    m_error->setWordWrap(true);
    m_error->setStyleSheet(QStringLiteral("color: darkred"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(tabs, 1);
    layout->addWidget(m_error);

    // The signal also fires when the code itself changes a row, so m_filling must be set during a
    // rebuild, or filling the tree would write every value back to the object. Only column 1 holds
    // a value.
    connect(m_properties, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int column) {
        if (m_filling || column != 1) return;
        SetPropertyText(item->data(0, kPathRole).toString(), item->text(1));
    });
    // A double click on an event writes (or finds) its handler in the unit and shows it there.
    connect(m_events, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* item, int) { EditEventHandler(item->data(0, kPathRole).toString()); });
    connect(m_properties, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item, int) {
        if (!m_designer) return;
        QString last;
        // The row keeps a path and no pointer, so the holder is looked up at each click and can't
        // be one left over from an earlier fill.
        TObject* holder = Holder(m_designer->ObjectOf(m_object), item->data(0, kPathRole).toString(), last);
        const auto editor = holder ? EditorFor(*holder, last) : nullptr;
        if (!editor || !(editor->Attributes() & IScriptPropertyEditor::paDialog)) return;
        try {
            Variant value = GetDesignProperty(*holder, last);
            // The editor changes `value` in place; only a true result is passed to the designer.
            if (editor->Edit(this, value)) {
                m_designer->SetProperty(m_object, item->data(0, kPathRole).toString(), value);
                Refresh();
            }
        } catch (const Exception& e) {
            Show(e.Message());
        }
    });
}

// An empty name, a missing designer or an unknown object leaves both trees empty.
void TPropertySheet::Inspect(const QString& objectName) {
    // Must be set before the first change to a row and reset after the last one, as the
    // itemChanged handler relies on it.
    m_filling = true;
    // The message stays when the same object is shown again, because a failed edit queues a
    // Refresh that would otherwise wipe out its own error.
    if (objectName != m_object) m_error->clear();
    m_object = objectName;
    m_properties->clear();
    m_events->clear();
    TObject* object = m_designer && !objectName.isEmpty() ? m_designer->ObjectOf(objectName) : nullptr;
    if (object) {
        Fill(nullptr, *object, DesignClassOf(*object), QString(), 0);
        // Sorts by caption, after the whole tree is filled.
        m_properties->sortItems(0, Qt::AscendingOrder);
        const QStringList routines = m_designer->Routines();
        for (const TDesignMember& m : DesignMembers(DesignClassOf(*object))) {
            if (!m.event) continue;
            auto* item = new QTreeWidgetItem(m_events, {DesignMemberCaption(m.name)});
            item->setData(0, kPathRole, m.name);
            auto* box = new QComboBox(m_events);
            // Editable, so a routine name that is not in the list can be typed as well.
            box->setEditable(true);
            box->addItem(QString());
            box->addItems(routines);
            const QString bound = EventRoutine(m.name);
            box->setCurrentText(bound);
            item->setText(1, bound);
            m_events->setItemWidget(item, 1, box);
            // Copied because the lambda outlives the loop variable. textActivated fires on a
            // user's choice only, so setCurrentText above does not trigger it.
            const QString event = m.name;
            connect(box, &QComboBox::textActivated, this,
                    [this, event](const QString& text) { SetEventRoutine(event, text); });
        }
    }
    m_properties->expandAll();
    m_filling = false;
}

// Adds a row for each member that is no event and calls itself for the objects those members hold.
// `prefix` is empty at the top and ends with a dot below it, so that prefix plus name is the path
// SetPropertyText takes.
void TPropertySheet::Fill(QTreeWidgetItem* parent, TObject& object, const QString& className,
                          const QString& prefix, int depth) {
    // The inspected object's own widget keeps its place where its class publishes none.
    const QObject* widget = depth == 0 && m_designer ? m_designer->WidgetOf(m_object) : nullptr;
    for (const TDesignMember& m : designer::PlacedMembers(className, widget)) {
        if (m.event) continue;
        const QString path = prefix + m.name;
        const QString caption = DesignMemberCaption(m.name);
        auto* item =
            parent ? new QTreeWidgetItem(parent, {caption}) : new QTreeWidgetItem(m_properties, {caption});
        item->setData(0, kPathRole, path);
        try {
            const Variant value = designer::GetPlacedProperty(object, widget, m.name);
            // An object is shown by its class name in brackets and gets no editor; its own members
            // follow as child rows.
            if (TObject* sub = value.VarType() == varObject ? value.ToObject() : nullptr) {
                const QString subClass = DesignClassOf(*sub);
                item->setText(1, u'(' + (subClass.isEmpty() ? sub->ClassName() : subClass) + u')');
                // An object whose class is not registered has no members to list, so its row stays
                // closed.
                if (depth < kMaxDepth && !subClass.isEmpty())
                    Fill(item, *sub, subClass, path + u'.', depth + 1);
                continue;
            }
            const auto editor = EditorFor(object, m.name);
            // Without an editor the text comes from the form model where that keeps names,
            // otherwise from the value itself.
            item->setText(1, editor ? editor->GetValue(value) : StoredText(path, value));
            // An editor with a list of values gets a combo box, whose choice takes the same route
            // as typed text.
            if (editor && (editor->Attributes() & IScriptPropertyEditor::paValueList)) {
                auto* box = new QComboBox(m_properties);
                box->addItems(editor->GetValues());
                box->setCurrentText(item->text(1));
                m_properties->setItemWidget(item, 1, box);
                connect(box, &QComboBox::textActivated, this,
                        [this, path](const QString& text) { SetPropertyText(path, text); });
            } else if (!m.readOnly &&
                       !(editor && (editor->Attributes() & IScriptPropertyEditor::paReadOnly))) {
                // Tree items are not editable by default, so the flag has to be added to each row
                // that accepts typing.
                item->setFlags(item->flags() | Qt::ItemIsEditable);
            }
        } catch (const Exception& e) {
            // A property that raises when read spoils only its own row; the loop goes on with the
            // next member.
            item->setText(1, QStringLiteral("(%1)").arg(e.Message()));
        }
    }
}

// A set as the stream names its members, a constant by its name ("clBtnFace", "bsDialog"); any
// other value as plain text.
QString TPropertySheet::StoredText(const QString& path, const Variant& value) const {
    const TFormObject* model = Model();
    const TFormValue* stored = model ? model->Find(path) : nullptr;
    if (stored && stored->kind == TFormValue::TKind::Set)
        return u'[' + stored->names.join(QStringLiteral(", ")) + u']';
    // Booleans are left out, although they are stored as identifiers too; PlainText writes them as
    // True or False.
    if (stored && stored->kind == TFormValue::TKind::Ident && value.IsOrdinal() &&
        value.VarType() != varBoolean)
        return stored->text;
    return PlainText(value);
}

// Looks the inspected object up again on each call, so no pointer into the designer's form is kept
// between changes.
const TFormObject* TPropertySheet::Model() const {
    if (!m_designer) return nullptr;
    // A std::function because the lambda calls itself. The search goes depth first, tests a parent
    // before its children and ignores case.
    const std::function<const TFormObject*(const TFormObject&)> find =
        [&](const TFormObject& o) -> const TFormObject* {
        if (o.name.compare(m_object, Qt::CaseInsensitive) == 0) return &o;
        for (const TFormObject& c : o.children)
            if (const TFormObject* f = find(c)) return f;
        return nullptr;
    };
    return find(m_designer->Form());
}

QTreeWidgetItem* TPropertySheet::Find(QTreeWidget* tree, const QString& path) const {
    // The iterator visits nested rows too, so a dotted path finds the row of a subobject's member.
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        if ((*it)->data(0, kPathRole).toString().compare(path, Qt::CaseInsensitive) == 0) return *it;
    return nullptr;
}

// Reads the row, not the object: after an edit the text may be out of date until the queued
// rebuild has run. A missing row and an empty value both give an empty string.
QString TPropertySheet::PropertyText(const QString& path) const {
    const QTreeWidgetItem* item = Find(m_properties, path);
    return item ? item->text(1) : QString();
}

// Converts the text, applies it through the designer and returns whether that worked. Without a
// designer or an inspected object it returns false and shows no message.
bool TPropertySheet::SetPropertyText(const QString& path, const QString& text) {
    if (!m_designer || m_object.isEmpty()) return false;
    try {
        QString last;
        TObject* holder = Holder(m_designer->ObjectOf(m_object), path, last);
        // Thrown inside the try, so a wrong path is reported in the same way as a value that can't
        // be converted.
        if (!holder) throw EConvertError(QStringLiteral("Нет свойства %1").arg(path));
        const auto editor = EditorFor(*holder, last);
        std::optional<TFormValue> stored;
        // Only a path without a dot belongs to the inspected object, whose widget may keep its
        // place. For a dotted path that widget would give the wrong object's geometry. Fill makes
        // the same distinction by depth.
        const QObject* widget = path.contains(u'.') ? nullptr : m_designer->WidgetOf(m_object);
        // Typed needs the current value because its type decides how the text is read; an editor
        // does its own parsing.
        const Variant value = editor
                                  ? editor->SetValue(text)
                                  : Typed(text, designer::GetPlacedProperty(*holder, widget, last), stored);
        // A value its editor names by a registered constant (clWhite, bsDialog): the form text
        // keeps the name.
        if (editor && value.IsOrdinal() && value.VarType() != varBoolean) {
            const QString shown = editor->GetValue(value);
            Variant named;
            // The name is kept only if the constant has the very value being set. If the editor
            // shows a name whose constant is 6 while the value is 5, `stored` stays empty and the
            // designer gets the value alone.
            if (FindScriptConstant(shown, named) && named.IsOrdinal() && named.ToInt64() == value.ToInt64())
                stored = FormIdent(shown);
        }
        m_designer->SetProperty(m_object, path, value, stored);
    } catch (const Exception& e) {
        Show(e.Message());
        // Rebuilding after a failure puts the property's actual value back in place of the
        // rejected text.
        Refresh();
        return false;
    }
    m_error->clear();
    Refresh();
    return true;
}

// The binding is read from the form model, not from the live object; an event without a stored
// value gives an empty string.
QString TPropertySheet::EventRoutine(const QString& event) const {
    const TFormObject* model = Model();
    const TFormValue* value = model ? model->Find(event) : nullptr;
    return value ? value->text : QString();
}

bool TPropertySheet::SetEventRoutine(const QString& event, const QString& routine) {
    if (!m_designer || m_object.isEmpty()) return false;
    try {
        m_designer->SetEvent(m_object, event, routine);
    } catch (const Exception& e) {
        Show(e.Message());
        // There is no rebuild on this path, so the combo box keeps the rejected text for the user
        // to correct.
        return false;
    }
    m_error->clear();
    Refresh();
    return true;
}

bool TPropertySheet::EditEventHandler(const QString& event) {
    if (!m_designer || m_object.isEmpty()) return false;
    try {
        m_designer->EditEventHandler(m_object, event);
    } catch (const Exception& e) {
        Show(e.Message());
        return false;
    }
    m_error->clear();
    // Rebuilds the event rows, so that their lists and bindings take in any routine or binding the
    // call has added.
    Refresh();
    return true;
}

QString TPropertySheet::ErrorText() const {
    return m_error->text();
}

// m_object is read when the queued call runs, so the object selected by then is the one shown. Qt
// drops the call if the sheet is destroyed first.
void TPropertySheet::Refresh() {
    // Later: the lists are rebuilt after the signal of the item edited has returned.
    QMetaObject::invokeMethod(
        this, [this] { Inspect(m_object); }, Qt::QueuedConnection);
}

// The message stays until an edit succeeds or another object is inspected.
void TPropertySheet::Show(const QString& error) {
    m_error->setText(error);
}
