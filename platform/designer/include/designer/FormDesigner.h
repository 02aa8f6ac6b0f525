#pragma once
// The form designer of script units: the form under design on a surface (selection handles,
// moving and resizing on a grid, several objects selected at once, objects of the class chosen
// on the palette inserted where the user clicks, delete, cut, copy and paste as text stream), the
// property sheet beside it, the component palette above it and the unit's source on a second
// page.
//
// What is designed is the form stream (Form()) with the unit's source (Source()); the objects on
// the surface are live instances of the registered design classes that show it, their events
// unbound (nothing of the unit runs while it is designed). An object of a class nobody
// registered stays in the stream untouched and is listed by Skipped(); it is not shown.
//
// The designer tells what happens with Notification(code, detail), codes below; a host (the
// console's plug-in, the palette) listens to them.

#include "designer/FormStream.h"

#include <script/ScriptDesign.h>

#include <QPointer>
#include <QWidget>
#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QPlainTextEdit;
class QTabWidget;
class TPropertySheet;
class TComponentPalette;

enum TDesignerNotification {
    dnToggleInspector = 2057, // the inspector was shown or hidden
    dnInsertClassChosen,      // detail: the class chosen on the palette (empty: back to selecting)
    dnObjectInserted,         // detail: the name of the object placed
    dnNewObject,              // detail: the name of a new form
    dnObjectAdded,            // detail: the name of the form now designed
    dnVerbFailed              // detail: the error of a component editor's verb (RunVerb)
};

// Chooses the class of the object a form stream makes when the stream's own class is not a
// registered design class (a unit's form names its own class, "TForm1"): `stream` is the form
// file as read (text or binary), `className` is set and `classChosen` made true by a hook that
// decides. Without a decision the designer's default form class is taken.
using TCreateFromStreamHook =
    std::function<void(const QByteArray& stream, QString& className, bool& classChosen)>;
// Answers the hook it replaces; an empty hook removes it.
TCreateFromStreamHook SetCreateFromStreamHook(TCreateFromStreamHook hook);
// The class a stream's root is made of when neither it nor the hook names one ("TForm" unless
// a host sets another).
QString& DefaultFormClass();
// The design class the root of a form stream is made of: its own class when registered, else
// the hook's choice, else DefaultFormClass.
QString StreamRootClass(const QByteArray& stream, const TFormObject& form);

class TFormDesigner : public QWidget, public IScriptDesignHost {
    Q_OBJECT
public:
    explicit TFormDesigner(QWidget* parent = nullptr);
    ~TFormDesigner() override;

    // ---- the form and its unit ----
    // A new form of a registered class with an empty unit.
    void NewForm(const QString& formClass, const QString& name = QStringLiteral("Form1"));
    // The unit file and its form beside it (".dfm", text or binary).
    void Open(const QString& unitFile);
    // Writes the unit and its form (text) beside it.
    void SaveAs(const QString& unitFile);
    const TFormObject& Form() const { return m_form; }
    // The design class the root object is made of (the stream's own class, or the one chosen
    // for it when that is not registered).
    QString RootClass() const { return m_rootClass.isEmpty() ? m_form.className : m_rootClass; }
    QString Source() const;
    void SetSource(const QString& source);
    QStringList Skipped() const { return m_skipped; }
    // What the form text holds that the designer could not show (an object of a class nobody
    // registered, a property the object lacks or refuses, a handler the unit lacks); its
    // messages read "Строка N: ...", in the order of the text.
    const TFormLoadReport& LoadReport() const { return m_report; }
    // The routines the unit declares.
    QStringList Routines() const;

    // ---- the surface ----
    int GridSize() const { return m_grid; }
    void SetGridSize(int size) { m_grid = std::max(1, size); }
    // The class the next click places (empty: clicks select).
    void ChooseInsertClass(const QString& className);
    QString InsertClass() const { return m_insertClass; }
    // While on, a click keeps the chosen class for the next click too; otherwise the designer
    // goes back to selecting after each insertion.
    void SetPermanentInsert(bool value) { m_permanentInsert = value; }
    bool PermanentInsert() const noexcept { return m_permanentInsert; }
    // Places an object of a registered class on `parentName` (a container; empty: the form) with
    // its top-left corner at `at` and, when `size` is valid, that size (a rectangle the user
    // dragged), both on the grid; answers its name. A visual object always gets its place, its
    // class publishing Left and Top or not.
    QString InsertObject(const QString& className, const QString& parentName, QPoint at,
                         QSize size = QSize());
    void Select(const QStringList& names);
    QStringList Selection() const { return m_selection; }
    // Moves the selected objects by `delta`, each corner landing on the grid.
    void MoveSelection(QPoint delta);
    // Moves the edges of the one selected object (`edges`: Qt::LeftEdge | ...) by `delta`.
    void ResizeSelection(Qt::Edges edges, QPoint delta);
    // By exactly `delta` pixels, off the grid (Ctrl and the arrow keys).
    void NudgeSelection(QPoint delta);
    // Widens and heightens the selected objects by `delta` pixels (Shift and the arrow keys).
    void GrowSelection(QPoint delta);
    // The selected objects' top-left corners to the nearest grid points.
    void AlignSelectionToGrid();
    // Selects the objects a rectangle of the form touches on the container where it starts
    // (`add`: to those selected already); the form when it touches none.
    void SelectWithin(const QRect& formRect, bool add = false);
    void DeleteSelection();
    void CopySelection();
    void CutSelection();
    // Pastes objects in text form from the clipboard onto the selected container (or the form);
    // names already taken get a number.
    void Paste();

    // The tab order of a container's controls (empty: the form's): the order the form keeps,
    // makes and so focuses them. SetTabOrder puts the named ones first in the order given (and
    // sets TabOrder where their class publishes it).
    QStringList TabOrder(const QString& parentName) const;
    void SetTabOrder(const QString& parentName, const QStringList& names);

    // ---- undo and redo of design steps ----
    // Every operation above and every property or event set is one step; BeginStep and EndStep
    // make one step of many (a drag of the mouse). A step that changed nothing is not kept.
    void Undo();
    void Redo();
    bool CanUndo() const noexcept { return !m_undo.empty(); }
    bool CanRedo() const noexcept { return !m_redo.empty(); }
    void BeginStep();
    void EndStep();

    // ---- properties and events ----
    // A property by its path ("Font.Size"): the stream and the live object both; the value is
    // checked by the object (an error leaves both as they were). `stored` is how the stream
    // keeps it where the value alone does not say (a set by its members' names).
    void SetProperty(const QString& objectName, const QString& path, const Variant& value,
                     const std::optional<TFormValue>& stored = std::nullopt);
    Variant Property(const QString& objectName, const QString& path) const;
    // Binds an event to a routine of the unit, adding an empty routine with the event's
    // parameters to the source when the unit has none of that name; an empty name unbinds it.
    void SetEvent(const QString& objectName, const QString& event, const QString& routine);
    // The routine an event runs: the one bound, else a new one named after the object and the
    // event ("Button1Click", the form's "FormCreate") bound to it; the unit is shown with the
    // cursor in its body. Answers the routine's name.
    QString EditEventHandler(const QString& objectName, const QString& event);
    // The unit's page with the cursor in the body of a routine; false when the unit lacks it.
    bool ShowRoutine(const QString& routine);
    QStringList ComponentVerbs(const QString& objectName) const;
    // Runs a verb of the object's component editor; its error passes on and the form stays as
    // it was.
    void ExecuteVerb(const QString& objectName, int index);
    // The same as the user runs it: an error is told through Notification(dnVerbFailed).
    void RunVerb(const QString& objectName, int index);

    // ---- IScriptDesignHost: the form as the editors see it ----
    TObject* DesignedRoot() const override;
    QStringList DesignedNames() const override;
    TObject* DesignedObject(const QString& name) const override { return ObjectOf(name); }
    QString DesignedNameOf(const TObject& object) const override;
    TObject* CreateDesignedObject(const QString& className, const QString& name, QPoint at) override;
    void SetDesignedProperty(TObject& object, const QString& property, const Variant& value) override;
    void DesignModified() override;

    TObject* ObjectOf(const QString& name) const;
    QWidget* WidgetOf(const QString& name) const;
    // The object at a point of the form (the form itself where no other is).
    QString ObjectAt(QPoint formPoint) const;

    TPropertySheet* Inspector() const { return m_inspector; }
    TComponentPalette* Palette() const { return m_palette; }
    QPlainTextEdit* SourceEditor() const { return m_source; }
    QWidget* Surface() const { return m_surface; }
    void ToggleInspector();
    // Between the form's page and the unit's source.
    void ToggleFormUnit();
    bool ShowsUnit() const;

Q_SIGNALS:
    void Notification(int code, const QString& detail);
    void SelectionChanged();
    void Changed();

private:
    friend class TDesignOverlay;
    struct Live {
        TDesignInstance instance;
        QString parent;
        QPointer<QWidget> icon; // what shows a component without a widget of its own
        // The widget the surface shows for the object: its own, or its icon.
        QWidget* Shown() const {
            if (auto* w = qobject_cast<QWidget*>(instance.widget)) return w;
            return icon.data();
        }
    };

    QString Place(const QString& className, const QString& parentName, QPoint at, const QString& name,
                  QSize size = QSize());
    struct TSnapshot {
        QString form;
        QString source;
        QStringList selection;
    };
    struct TStepRecord {
        TSnapshot before;
        TSnapshot after;
    };
    class TStep {
    public:
        explicit TStep(TFormDesigner& designer) : m_designer(designer) { m_designer.BeginStep(); }
        ~TStep() { m_designer.EndStep(); }
        TStep(const TStep&) = delete;
        TStep& operator=(const TStep&) = delete;

    private:
        TFormDesigner& m_designer;
    };
    static constexpr size_t kUndoDepth = 100;
    TSnapshot Current() const;
    void Restore(const TSnapshot& state, const QString& sourceLeft);
    void Rebuild();
    void Instantiate(const TFormObject& object, const QString& parentName, QWidget* parentWidget);
    void ApplyProperties(const TFormObject& object, TObject& instance, QObject* widget);
    void Destroy(const QString& name);
    TFormObject* ModelOf(const QString& name);
    const TFormObject* ModelOf(const QString& name) const;
    TFormObject* ModelParentOf(const QString& name);
    QString UniqueName(const QString& base) const;
    void Rename(TFormObject& object);
    int Snap(int value) const;
    QRect RectOf(const QString& name) const; // in form coordinates
    void SetRect(const QString& name, const QRect& rect);
    void Emit(int code, const QString& detail);
    void UpdateOverlay();
    void Note(int line, const QString& text);
    void NoteSkipped(const TFormObject& object, const QString& why);

    TFormObject m_form;
    std::map<QString, Live> m_live; // by name in lower case
    QPointer<QWidget> m_rootWidget;
    TObject* m_rootOwned = nullptr; // a form class without a widget
    QStringList m_skipped;
    TFormLoadReport m_report;
    std::vector<std::pair<int, QString>> m_notes; // what was left out, by line
    QStringList m_selection;
    QString m_insertClass;
    QString m_rootClass;
    bool m_permanentInsert = false;
    int m_grid = 8;
    std::vector<TStepRecord> m_undo;
    std::vector<TStepRecord> m_redo;
    std::optional<TSnapshot> m_stepStart;
    int m_stepDepth = 0;
    bool m_inspectPending = false;

    TComponentPalette* m_palette = nullptr;
    TPropertySheet* m_inspector = nullptr;
    QTabWidget* m_pages = nullptr;
    QWidget* m_surface = nullptr;
    class TDesignOverlay* m_overlay = nullptr;
    QPlainTextEdit* m_source = nullptr;
};
