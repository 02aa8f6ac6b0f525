// The published properties and events of the package's classes, which scripts of the original
// engine reached through the classes' type information without a registration of their own:
// the handler's settings, datasets order and events, the order's items, the templates of a chart
// with their parts, a scheme's settings, the group box's and the highlight options' published
// properties, and the speed form's window settings.

#include "ImportUnits.h"
#include <bindings/ScriptLines.h>

#include <clientkit/QzChartEx.h>
#include <clientkit/QzGroupBox.h>
#include <clientkit/QzScheme.h>
#include <clientkit/SpeedForm.h>
#include <clientkit/WidgetProperties.h>
#include <corelib/QzParams.h>
#include <srvcore/ClassTableSource.h>
#include <dataset/DataSet.h>
#include <dataset/DataSource.h>

#include <QMenu>
#include <mutex>

namespace {

// ---- event hooks -----------------------------------------------------------------------------

std::mutex& HooksLock() {
    // The lock is built on the first call, and the language makes that first construction itself
    // thread-safe, so a hook may be kept at any time without a separate setup step.
    static std::mutex lock;
    return lock;
}
// Each entry pairs an object with the function that takes a script routine off it again. The
// QPointer turns null when the object is destroyed, which is how dead entries are recognised. Take
// HooksLock before touching the list, as KeepEventHook and ReleaseEventHooks do.
std::vector<std::pair<QPointer<QObject>, std::function<void()>>>& Hooks() {
    static std::vector<std::pair<QPointer<QObject>, std::function<void()>>> hooks;
    return hooks;
}

// The cast is unchecked. It holds because HandlerEvent, its one user here, is called on the class
// registered for TQzFormEventHandler, so self is a handler.
TQzFormEventHandler& Handler(TObject& self) {
    return static_cast<TQzFormEventHandler&>(self);
}

// A script routine bound to an event of the handler: the handler calls it with the event's
// arguments and takes back those of its var parameters.
struct BeforeActionHook {
    // The routine is a member of a named type, not a lambda's capture, so that the property's
    // getter can find the hook by its type and give the same routine back to the script.
    TScriptEvent event;
    void operator()(TQzFormEventHandler& sender, TConsoleAction action, Variant& params, bool& allow) const {
        // The positions follow the event type's declaration: 0 sender, 1 action, 2 params, 3
        // allow. Only position 3 is read back, because AllowDefaultExecute is the one var
        // parameter there; params goes in as a copy and the caller's value stays as it was.
        std::vector<Variant> args{ScriptObject(&sender), Variant(int(action)), params, Variant(allow)};
        // When Call gives false, allow keeps the value the handler came with, so an event that did
        // not run cannot change the decision.
        if (event.Call(args)) allow = args[3].ToBool();
    }
};
struct AfterActionHook {
    TScriptEvent event;
    void operator()(TQzFormEventHandler& sender, TConsoleAction action, Variant& params) const {
        std::vector<Variant> args{ScriptObject(&sender), Variant(int(action)), params};
        // The result of the call is not needed, since this event type has no var parameter to take
        // back.
        event.Call(args);
    }
};
struct AddToFavoritiesHook {
    TScriptEvent event;
    void operator()(TQzFormEventHandler& sender, QString& caption) const {
        std::vector<Variant> args{ScriptObject(&sender), Variant(caption)};
        // The caption sits at position 1, after the sender. It is replaced only when the call
        // succeeded; otherwise the caller's text stands.
        if (event.Call(args)) caption = args[1].ToString();
    }
};
struct GetDataSourceHook {
    TScriptEvent event;
    void operator()(TQzFormEventHandler& sender, TDataSource*& source) const {
        // The current source goes in at position 1 and is read from the same place after the call.
        // A script may leave nil there, which then becomes the handler's answer. The vector can be
        // moved into TScriptArgs because nothing reads it afterwards.
        std::vector<Variant> args{ScriptObject(&sender), ScriptObject(source)};
        if (event.Call(args))
            source = ArgObjectOrNil<TDataSource>(TScriptArgs(std::move(args)), 1, QStringLiteral("TDataSource"));
    }
};

// Publishes one std::function member of the handler as a script event. Hook is the callable type
// that wraps the routine, and its call operator must match the signature of Fn. Hook also serves
// as a marker: a member holding a callable of another type was not set by a script through this
// property.
template <class Hook, class Fn>
void HandlerEvent(TScriptClass& c, const QString& name, const QString& eventType, Fn TQzFormEventHandler::*member) {
    c.Event(
        name, eventType,
        [member](TObject& self) {
            // target gives null unless the member holds exactly a Hook, so an empty member and one
            // set from C++ code both read as an unassigned event.
            const Hook* hook = (Handler(self).*member).template target<Hook>();
            return hook ? hook->event : TScriptEvent();
        },
        [member](TObject& self, const TScriptEvent& event) {
            TQzFormEventHandler& handler = Handler(self);
            // Assigning nil from a script empties the member, whatever callable it held. The entry
            // kept by an earlier assignment may stay in the list, since its function checks the
            // member before it acts.
            if (!event.Assigned()) {
                handler.*member = Fn();
                return;
            }
            // The new hook replaces the old one, so a member holds one routine at a time and does
            // not chain them.
            handler.*member = Fn(Hook{event});
            // The release function clears the member only while the handler lives and still holds
            // a Hook of this type, so a C++ callable installed later survives. After two
            // assignments there are two entries: the first to run empties the member, the second
            // finds no Hook and does nothing.
            KeepEventHook(&handler, [guarded = QPointer<TQzFormEventHandler>(&handler), member] {
                if (guarded && (guarded.data()->*member).template target<Hook>()) guarded.data()->*member = Fn();
            });
        });
}

// ---- published property tables -------------------------------------------------------------

// The published properties of a class: the script object's own, or those of the widget a handle
// stands for, carried by its property adapter for the time of one access.
std::shared_ptr<TClassTableSource> OwnTable(const TClassInfo& info) {
    // For classes whose script object is itself the holder of the properties: no accessor is
    // given, in contrast to WidgetTable.
    return std::make_shared<TClassTableSource>(info);
}

// Here self is only a handle, so the table gets a function that finds the widget behind it, wraps
// it in an adapter and passes that to the table's own callback.
std::shared_ptr<TClassTableSource> WidgetTable(const TClassInfo& info) {
    return std::make_shared<TClassTableSource>(info, [](TObject& self, const TClassTableSource::TUse& use) {
        // The adapter is a local that ends when the lambda returns, so the callback must finish
        // its read or write inside the call and keep no reference to it.
        const TPublishedProps props(HandleSelf<QObject>(self));
        use(*props);
    });
}

// Turns a script number into an enumeration value and refuses those outside 0 to last. It relies
// on E counting up from 0 without gaps, with last as its highest enumerator: if last is 2, then 0,
// 1 and 2 pass while -1 and 3 throw. When E gains a value at the end, the callers' last must
// follow.
template <class E> E EnumArg(const Variant& v, int last, const char* what) {
    const int n = v.ToInt();
    if (n < 0 || n > last) throw EConvertError(QStringLiteral("%1: %2").arg(QString::fromUtf8(what)).arg(n));
    return E(n);
}

// ---- the classes ----------------------------------------------------------------------------

void RegisterHandler(TScriptPackage& p) {
    using H = TQzFormEventHandler;
    // The class is kept in a variable because HandlerEvent takes it by reference for the events
    // added after the properties. Params, DataSetsOrder and UserEvents have a getter only: a
    // script changes the object it is given and does not replace it.
    auto c = p.RegisterClass<H>(QStringLiteral("TQzFormEventHandler"), QStringLiteral("TComponent"));
    c.PropertyOf<H>(
         QStringLiteral("AllowDisableControls"), [](H& h) { return h.AllowDisableControls(); },
         [](H& h, const Variant& v) { h.SetAllowDisableControls(v.ToBool()); })
        .PropertyOf<H>(
            QStringLiteral("CloseOnDisconnect"), [](H& h) { return h.CloseOnDisconnect(); },
            [](H& h, const Variant& v) { h.SetCloseOnDisconnect(v.ToBool()); })
        .PropertyOf<H>(
            QStringLiteral("MasterDataSet"), [](H& h) { return h.MasterDataSet(); },
            [](H& h, const Variant& v) { h.SetMasterDataSet(DataSetArg(TScriptArgs({v}), 0)); })
        .PropertyOf<H>(QStringLiteral("Params"), [](H& h) { return static_cast<TObject*>(&h.Params()); })
        .PropertyOf<H>(QStringLiteral("DataSetsOrder"), [](H& h) { return &h.DataSetsOrder(); })
        .PropertyOf<H>(
            QStringLiteral("LocalMode"), [](H& h) { return h.LocalMode(); },
            [](H& h, const Variant& v) { h.SetLocalMode(v.ToBool()); })
        .PropertyOf<H>(
            QStringLiteral("AllowStayOnTop"), [](H& h) { return h.AllowStayOnTop(); },
            [](H& h, const Variant& v) { h.SetAllowStayOnTop(v.ToBool()); })
        .PropertyOf<H>(
            QStringLiteral("FileLoadMode"), [](H& h) { return int(h.FileLoadMode()); },
            [](H& h, const Variant& v) {
                // The check comes before the setter, so a refused number leaves the handler's mode
                // as it was.
                h.SetFileLoadMode(EnumArg<TFileLoadMode>(v, flmAppendOrReplace, "Неверный режим загрузки"));
            })
        .PropertyOf<H>(
            QStringLiteral("StatusText"), [](H& h) { return OwnedText(h.StatusText()); },
            [](H& h, const Variant& v) { h.SetStatusText(v.ToString()); })
        .PropertyOf<H>(QStringLiteral("UserEvents"), [](H& h) { return static_cast<TObject*>(&h.UserEvents()); });
    // The hook type, the event type's name and the member belong together: the parameters declared
    // for that name in RegisterEventTypes must have the order in which the hook fills its argument
    // list.
    HandlerEvent<GetDataSourceHook>(c, QStringLiteral("OnGetDataSource"), QStringLiteral("TQzGetDataSourceEvent"),
                                    &H::OnGetDataSource);
    HandlerEvent<BeforeActionHook>(c, QStringLiteral("OnBeforeActionExecute"),
                                   QStringLiteral("TQzBeforeActionExecuteEvent"), &H::OnBeforeActionExecute);
    HandlerEvent<AfterActionHook>(c, QStringLiteral("OnAfterActionExecute"),
                                  QStringLiteral("TQzAfterActionExecuteEvent"), &H::OnAfterActionExecute);
    HandlerEvent<AddToFavoritiesHook>(c, QStringLiteral("OnAddToFavorities"),
                                      QStringLiteral("TQzAddToFavoritiesEvent"), &H::OnAddToFavorities);

    using C = TQzDataSetsOrderCollection;
    // Adds Count to the class of the same name whose methods and Items property come from the
    // handler's import unit; the two names have to stay equal.
    p.RegisterClass<C>(QStringLiteral("TQzDataSetsOrderCollection"), QStringLiteral("TOwnedCollection"))
        .PropertyOf<C>(QStringLiteral("Count"), [](C& c) { return c.Count(); });

    using I = TQzDataSetsOrderItem;
    // Options and HandledActions are sets, so they use the plain Property form with their own pair
    // of converters, one for each direction.
    p.RegisterClass<I>(QStringLiteral("TQzDataSetsOrderItem"), QStringLiteral("TCollectionItem"))
        .PropertyOf<I>(
            QStringLiteral("DataSet"), [](I& i) { return i.DataSet(); },
            [](I& i, const Variant& v) { i.SetDataSet(DataSetArg(TScriptArgs({v}), 0)); })
        .PropertyOf<I>(
            QStringLiteral("DisplayName"), [](I& i) { return OwnedText(i.DisplayName()); },
            [](I& i, const Variant& v) { i.SetDisplayName(v.ToString()); })
        .Property(
            QStringLiteral("Options"),
            [](TObject& self, const TScriptArgs&) { return DSOOptionsValue(static_cast<I&>(self).Options()); },
            [](TObject& self, const TScriptArgs&, const Variant& v) {
                // DSOOptionsArg reads from an argument list by position, so the single value is
                // wrapped as a list of one and read at 0. The dataset and title setters do the
                // same.
                static_cast<I&>(self).SetOptions(DSOOptionsArg(TScriptArgs({v}), 0));
            })
        .Property(
            QStringLiteral("HandledActions"),
            [](TObject& self, const TScriptArgs&) {
                return HandledActionsValue(static_cast<I&>(self).HandledActions());
            },
            [](TObject& self, const TScriptArgs&, const Variant& v) {
                static_cast<I&>(self).SetHandledActions(HandledActionsArg(TScriptArgs({v}), 0));
            })
        .PropertyOf<I>(QStringLiteral("Index"), [](I& i) { return i.Index(); });
}

// A script goes from the component to Templates, from there to a template, and from that to its
// DataFields, Marks and Legend. Each of these steps gives the address of the object the owner
// holds, so a change made through it reaches the template itself and needs no writing back.
void RegisterCharts(TScriptPackage& p) {
    using T = TQzChartTemplates;
    p.RegisterClass<T>(QStringLiteral("TQzChartTemplates"), QStringLiteral("TComponent"))
        .PropertyOf<T>(QStringLiteral("Templates"), [](T& t) { return &t.Templates(); })
        .PropertyOf<T>(
            QStringLiteral("ClearBeforeActivate"), [](T& t) { return t.ClearBeforeActivate(); },
            [](T& t, const Variant& v) { t.SetClearBeforeActivate(v.ToBool()); });

    using L = TQzChartTemplatesItems;
    p.RegisterClass<L>(QStringLiteral("TQzChartTemplatesItems"), QStringLiteral("TOwnedCollection"))
        .PropertyOf<L>(QStringLiteral("Count"), [](L& l) { return l.Count(); });

    using I = TQzChartTemplatesItem;
    // Style, MultiArea and MultiBar leave as plain numbers and come back through EnumArg, each
    // with the last enumerator it accepts; a number beyond that throws before the template is
    // touched.
    p.RegisterClass<I>(QStringLiteral("TQzChartTemplatesItem"), QStringLiteral("TCollectionItem"))
        .PropertyOf<I>(
            QStringLiteral("Active"), [](I& i) { return i.Active(); },
            [](I& i, const Variant& v) { i.SetActive(v.ToBool()); })
        .PropertyOf<I>(
            QStringLiteral("DataSet"), [](I& i) { return i.Dataset(); },
            [](I& i, const Variant& v) { i.SetDataset(DataSetArg(TScriptArgs({v}), 0)); })
        // The title's lines: a list object, an array of texts or a text of lines.
        .Property(
            QStringLiteral("Title"),
            [](TObject& self, const TScriptArgs&) { return Text(static_cast<I&>(self).Title().join(u'\n')); },
            [](TObject& self, const TScriptArgs&, const Variant& v) {
                // Reading joins the lines with line feeds, so a title of "A" and "B" reads as one
                // text of two lines. That text is among the forms accepted here, so a title read
                // from one template can be assigned to another.
                static_cast<I&>(self).SetTitle(LinesArg(TScriptArgs({v}), 0));
            })
        .PropertyOf<I>(
            QStringLiteral("Style"), [](I& i) { return int(i.Style()); },
            [](I& i, const Variant& v) { i.SetStyle(EnumArg<TQzChartStyle>(v, styHorBar, "Неверный вид диаграммы")); })
        .PropertyOf<I>(
            QStringLiteral("MultiArea"), [](I& i) { return int(i.MultiArea()); },
            [](I& i, const Variant& v) { i.SetMultiArea(EnumArg<TQzMultiArea>(v, maStacked100, "Неверный вид областей")); })
        .PropertyOf<I>(
            QStringLiteral("MultiBar"), [](I& i) { return int(i.MultiBar()); },
            [](I& i, const Variant& v) { i.SetMultiBar(EnumArg<TQzMultiBar>(v, mbSideAll, "Неверный вид столбцов")); })
        .PropertyOf<I>(QStringLiteral("DataFields"), [](I& i) { return &i.DataFields(); })
        .PropertyOf<I>(
            QStringLiteral("GanttPeriod"), [](I& i) { return i.GanttPeriod(); },
            [](I& i, const Variant& v) { i.SetGanttPeriod(v.ToDouble()); })
        .PropertyOf<I>(QStringLiteral("Marks"), [](I& i) { return &i.Marks(); })
        .PropertyOf<I>(QStringLiteral("Legend"), [](I& i) { return &i.Legend(); })
        .PropertyOf<I>(
            QStringLiteral("View3D"), [](I& i) { return i.View3D(); },
            [](I& i, const Variant& v) { i.SetView3D(v.ToBool()); })
        .PropertyOf<I>(
            QStringLiteral("LineWidth"), [](I& i) { return i.LineWidth(); },
            [](I& i, const Variant& v) { i.SetLineWidth(v.ToInt()); });

    using F = TQzChartDataFields;
    auto fields = p.RegisterClass<F>(QStringLiteral("TQzChartDataFields"), QStringLiteral("TPersistent"));
    // Each script name is tied to the index under which the class keeps that source, so one pair
    // of accessors serves the whole table. A new source needs only a new row.
    const std::pair<const char*, int> names[] = {
        {"Labels", F::Labels},   {"EndValues", F::EndValues},     {"NextTask", F::NextTask},
        {"XValues", F::XValues}, {"YValues", F::YValues},         {"Series", F::Series},
        {"ColorValues", F::ColorValues}, {"SeriesIdent", F::SeriesIdent},
    };
    for (const auto& entry : names) {
        // The index is copied out so that the lambdas capture a number of their own: they are
        // called long after the loop and its table are gone.
        const int index = entry.second;
        fields.PropertyOf<F>(
            QString::fromLatin1(entry.first), [index](F& f) { return OwnedText(f.GetSourceProp(index)); },
            [index](F& f, const Variant& v) { f.SetSourceProp(index, v.ToString()); });
    }

    using M = TQzChartMarks;
    p.RegisterClass<M>(QStringLiteral("TQzChartMarks"), QStringLiteral("TPersistent"))
        .PropertyOf<M>(
            QStringLiteral("Style"), [](M& m) { return int(m.Style()); },
            [](M& m, const Variant& v) { m.SetStyle(EnumArg<TQzMarksStyle>(v, smsLegend, "Неверный вид подписей")); })
        .PropertyOf<M>(
            QStringLiteral("Visible"), [](M& m) { return m.Visible(); },
            [](M& m, const Variant& v) { m.SetVisible(v.ToBool()); });

    using G = TQzChartLegend;
    p.RegisterClass<G>(QStringLiteral("TQzChartLegend"), QStringLiteral("TPersistent"))
        .PropertyOf<G>(
            QStringLiteral("Visible"), [](G& g) { return g.Visible(); },
            [](G& g, const Variant& v) { g.SetVisible(v.ToBool()); })
        .PropertyOf<G>(
            QStringLiteral("CheckBoxes"), [](G& g) { return g.CheckBoxes(); },
            [](G& g, const Variant& v) { g.SetCheckBoxes(v.ToBool()); });
}

void RegisterScheme(TScriptPackage& p) {
    using S = TQzScheme;
    p.RegisterClass<S>(QStringLiteral("TQzScheme"), QStringLiteral("TComponent"))
        .PropertyOf<S>(
            QStringLiteral("Active"), [](S& s) { return s.Active(); },
            [](S& s, const Variant& v) { s.SetActive(v.ToBool()); })
        .PropertyOf<S>(
            QStringLiteral("SchemeFile"), [](S& s) { return OwnedText(s.SchemeFile()); },
            [](S& s, const Variant& v) { s.SetSchemeFile(v.ToString()); })
        .PropertyOf<S>(
            QStringLiteral("RecursiveExecute"), [](S& s) { return s.RecursiveExecute(); },
            [](S& s, const Variant& v) { s.SetRecursiveExecute(v.ToBool()); })
        .PropertyOf<S>(
            QStringLiteral("LoadPreviews"), [](S& s) { return s.LoadPreviews(); },
            [](S& s, const Variant& v) { s.SetLoadPreviews(v.ToBool()); });
}

// Three kinds of access meet here: the highlight options carry their own property table, the group
// box is reached through a handle and a property adapter, and the speed form is a handle too but
// has its accessors written out one by one.
void RegisterWidgets(TScriptPackage& p) {
    p.RegisterClass<THighlightOptions>(QStringLiteral("THighlightOptions"), QStringLiteral("TPersistent"))
        .Published(OwnTable(THighlightOptions::StaticClass()));
    p.RegisterClass(QStringLiteral("TQzCustomGroupBox"), QStringLiteral("TCustomControl"), {})
        .Published(WidgetTable(TQzCustomGroupBox::ClassProperties()));

    auto speed = p.RegisterClass(QStringLiteral("TSpeedForm"), QStringLiteral("TCustomControl"), {});
    // Finds the form behind the handle anew at each access. The lambda captures nothing, so every
    // accessor can hold its own copy after this function has returned.
    auto form = [](TObject& self) -> TSpeedForm& { return HandleSelf<TSpeedForm>(self); };
    speed
        .Property(
            QStringLiteral("Caption"),
            [form](TObject& self, const TScriptArgs&) { return Text(form(self).Caption()); },
            [form](TObject& self, const TScriptArgs&, const Variant& v) {
                form(self).SetCaption(v.ToString());
            })
        .Property(
            QStringLiteral("ClientWidth"),
            [form](TObject& self, const TScriptArgs&) { return Variant(form(self).ClientWidth()); },
            [form](TObject& self, const TScriptArgs&, const Variant& v) {
                form(self).SetClientWidth(v.ToInt());
            })
        .Property(
            QStringLiteral("ClientHeight"),
            [form](TObject& self, const TScriptArgs&) { return Variant(form(self).ClientHeight()); },
            [form](TObject& self, const TScriptArgs&, const Variant& v) {
                form(self).SetClientHeight(v.ToInt());
            })
        .Property(
            QStringLiteral("StayOnTop"),
            [form](TObject& self, const TScriptArgs&) { return Variant(form(self).StayOnTop()); },
            [form](TObject& self, const TScriptArgs&, const Variant& v) {
                form(self).SetStayOnTop(v.ToBool());
            })
        .Property(
            QStringLiteral("KeyPreview"),
            [form](TObject& self, const TScriptArgs&) { return Variant(form(self).KeyPreview()); },
            [form](TObject& self, const TScriptArgs&, const Variant& v) {
                form(self).SetKeyPreview(v.ToBool());
            })
        // Kept as set; the window has no task-bar button of its own here.
        .Property(
            QStringLiteral("ShowOnTaskBar"),
            [form](TObject& self, const TScriptArgs&) { return Variant(form(self).ShowOnTaskBar()); },
            [form](TObject& self, const TScriptArgs&, const Variant& v) {
                form(self).SetShowOnTaskBar(v.ToBool());
            })
        // How it shows on a form under design (dsIcon, dsWindow); shown, it is always a window.
        .Property(
            QStringLiteral("Style"),
            [form](TObject& self, const TScriptArgs&) { return Variant(int(form(self).Style())); },
            [form](TObject& self, const TScriptArgs&, const Variant& v) {
                // The design styles are checked like the other enumerations: a number above
                // dsWindow or below 0 throws and the form keeps its style.
                form(self).SetStyle(
                    EnumArg<TSpeedForm::TStyle>(v, TSpeedForm::dsWindow, "Неверный вид формы"));
            });
}

} // namespace

// Remembers how to take a script routine off an object. Entries are added for each assignment
// without a search for earlier ones, so the unhook function must bear being run when its routine
// is already gone.
void KeepEventHook(QObject* object, std::function<void()> unhook) {
    std::lock_guard guard(HooksLock());
    auto& hooks = Hooks();
    // Entries of destroyed objects are dropped on each new registration, which keeps the list from
    // growing with every form that is opened and closed.
    std::erase_if(hooks, [](const auto& hook) { return hook.first.isNull(); });
    hooks.emplace_back(object, std::move(unhook));
}

// Takes the kept script routines off the objects that still live and leaves the list empty, so a
// second call does nothing until new hooks are kept.
void ReleaseEventHooks() {
    std::vector<std::pair<QPointer<QObject>, std::function<void()>>> hooks;
    {
        std::lock_guard guard(HooksLock());
        // The list is swapped out under the lock and run after it is released. The mutex is not
        // recursive, so an unhook function that led back to KeepEventHook would otherwise block on
        // it.
        hooks.swap(Hooks());
    }
    // The pointer is tested just before each call because an earlier unhook in the same loop may
    // have brought about the object's destruction.
    for (auto& [object, unhook] : hooks)
        if (object) unhook();
}

void RegisterPublishedMembers(TScriptPackage& p) {
    RegisterHandler(p);
    RegisterCharts(p);
    RegisterScheme(p);
    RegisterWidgets(p);
}
