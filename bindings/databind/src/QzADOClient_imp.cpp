// Import unit of the ADO client dataset: a provider's recordset held here, its changes sent back
// as rows (never as statements: the statement templates and the script of the pending changes
// are the provider's and only shown), its cached copies and persisted forms.

#include "ImportUnits.h"
#include "PartRefs.h"

#include <corelib/StringLists.h>
#include <dataclient/QzADOClient.h>

#include <QBuffer>

namespace {

// The cast is unchecked: `self` must already be a TQzADOClientDataSet or a descendant. The lambdas
// below rely on it for the object a script calls them on.
TQzADOClientDataSet& Self(TObject& self) {
    return static_cast<TQzADOClientDataSet&>(self);
}

// Wraps a callable that takes the dataset and has no script arguments or result. It suits both the
// plain lambdas below and the static functions of TADOClientAccess.
template <class F> TScriptMethod Action(F f) {
    return ProcedureOf<TQzADOClientDataSet>(f);
}

// The dataset's protected operations that scripts may call.
struct TADOClientAccess : TQzADOClientDataSet {
    // Naming the protected member through the derived class is what the access rules allow. The
    // resulting pointer belongs to the class that declares the member, so it applies to `d`
    // although `d` is not a TADOClientAccess. If the member is virtual, the call still reaches the
    // override of the object's real class. The other wrappers in this struct work the same way.
    static void AfterGetParams(TQzADOClientDataSet& d, Variant& ownerData) {
        (d.*&TADOClientAccess::DoAfterGetParams)(ownerData);
    }
    static void BeforeGetParams(TQzADOClientDataSet& d, Variant& ownerData) {
        (d.*&TADOClientAccess::DoBeforeGetParams)(ownerData);
    }
    // Unlike the owner-data pair above, this takes its argument as const and returns the result,
    // so the script's own variable stays as it was.
    static Variant Encrypt(TQzADOClientDataSet& d, const Variant& data) {
        return (d.*&TADOClientAccess::DoEncryptData)(data);
    }
    static Variant Decrypt(TQzADOClientDataSet& d, const Variant& data) {
        return (d.*&TADOClientAccess::DoDecryptData)(data);
    }
    static void UpdateScript(TQzADOClientDataSet& d) { (d.*&TADOClientAccess::UpdateSQLScript)(); }
};

// A var owner-data argument at index 0 through `call`.
TScriptMethod OwnerDataCall(void (*call)(TQzADOClientDataSet&, Variant&)) {
    // `call` is captured by value, since the returned method is run long after this function has
    // returned.
    return [call](TObject& self, TScriptArgs& a) {
        // The call works on a local copy that is written back afterwards. If the dataset's method
        // throws, the write is not reached and the script variable keeps its old value.
        Variant ownerData = a[0];
        call(Self(self), ownerData);
        a.Set(0, ownerData);
        return Variant();
    };
}

// A persistence format: 0 the dataset's binary form, 1 XML.
TPersistFormat FormatArg(const TScriptArgs& a, int index) {
    // An argument left out counts as 0, the binary form. The range is checked on the integer
    // before the cast, so 0 and 1 pass while -1 and 2 raise the error, and the dataset is handed
    // one of the enumerators.
    const int format = ArgInt(a, index, 0);
    if (format < int(TPersistFormat::pfADTG) || format > int(TPersistFormat::pfXML))
        throw EConvertError(QStringLiteral("Неверный формат сохранения: %1").arg(format));
    return TPersistFormat(format);
}

// Same pattern as FormatArg: a missing argument counts as 0, and a number outside the range from
// ltUnspecified to ltBatchOptimistic raises an error instead of being cast.
TADOLockType LockTypeArg(const TScriptArgs& a, int index) {
    const int type = ArgInt(a, index, 0);
    if (type < int(TADOLockType::ltUnspecified) || type > int(TADOLockType::ltBatchOptimistic))
        throw EConvertError(QStringLiteral("Неверный вид блокировки: %1").arg(type));
    return TADOLockType(type);
}

// Makes a property getter from a const member function that returns a string list. The list is
// read again at each access, and the script gets a value built from its lines, not the dataset's
// TStringList itself. The pointer to member is captured by value.
TScriptGetter Lines(const TStringList& (TQzADOClientDataSet::*lines)() const) {
    return [lines](TObject& self, const TScriptArgs&) {
        return TextsValue((Self(self).*lines)().ToStringList());
    };
}

// The counterpart of Lines for getters that return a single string by reference.
TScriptGetter Texts(const QString& (TQzADOClientDataSet::*text)() const) {
    return [text](TObject& self, const TScriptArgs&) { return Text((Self(self).*text)()); };
}

// The two numbers that close each registration are the least and the greatest count of arguments:
// 1, 2 means that the second may be left out. Lambdas read an optional argument through a helper
// with a default, and index `a` directly just for the required ones. A method without a result
// returns an empty Variant.
void RegisterMethods(TBindingClass& c) {
    // Virtual methods, in their fixed order.
    c.Method(QStringLiteral("DoAfterGetParams"), OwnerDataCall(TADOClientAccess::AfterGetParams), 1, 1)
        .Method(QStringLiteral("DoBeforeGetParams"), OwnerDataCall(TADOClientAccess::BeforeGetParams), 1, 1)
        .Method(
            QStringLiteral("DoEncryptData"),
            [](TObject& self, TScriptArgs& a) { return TADOClientAccess::Encrypt(Self(self), a[0]); }, 1, 1)
        .Method(
            QStringLiteral("DoDecryptData"),
            [](TObject& self, TScriptArgs& a) { return TADOClientAccess::Decrypt(Self(self), a[0]); }, 1, 1)
        .Method(QStringLiteral("UpdateSQLScript"), Action(TADOClientAccess::UpdateScript), 0, 0);

    // ParseSQL (source lines, destination list or nil): nil appends to the dataset's script.
    c.Method(
         QStringLiteral("ParseSQL"),
         [](TObject& self, TScriptArgs& a) {
             // The source is copied into a list of its own before the destination is looked at, so
             // passing one list as both arguments does not change the lines while they are parsed.
             const TStringList source(LinesArg(a, 0));
             // Nil can arrive as Empty or Null, or as an object value with a null pointer. A
             // reference to a destroyed object also has no object to give, so it is excluded here:
             // it goes on to LinesArg as a destination and is not taken for a request to append to
             // the dataset's script.
             if (a[1].IsEmptyOrNull() ||
                 (a[1].IsObject() && !a[1].ToObject() && !ScriptObjectDestroyed(a[1]))) {
                 Self(self).ParseSQL(source, nullptr);
                 return Variant();
             }
             // The destination starts with the lines the argument already holds, so ParseSQL sees
             // them. The whole list is then stored back, because the parser worked on this local
             // copy.
             TStringList dest(LinesArg(a, 1));
             Self(self).ParseSQL(source, &dest);
             SetLinesArg(a, 1, dest.ToStringList());
             return Variant();
         },
         2, 2)
        // ParseSQLStr (text, var list): the text with the values in; the list takes its lines.
        .Method(
            QStringLiteral("ParseSQLStr"),
            [](TObject& self, TScriptArgs& a) {
                // The list goes in with its present lines and comes back through argument 1, while
                // the text is the method's result. Both are handed over after parsing, so an
                // exception leaves the script's list unchanged.
                TStringList dest(LinesArg(a, 1));
                const QString text = Self(self).ParseSQLStr(a[0].ToString(), &dest);
                SetLinesArg(a, 1, dest.ToStringList());
                return Text(text);
            },
            2, 2)
        .Method(QStringLiteral("GetProviderList"),
                ListMethodOf<TQzADOClientDataSet>(
                    0, [](TQzADOClientDataSet& d, TScriptArgs&, QStringList& l) { d.GetProviderList(&l); }),
                1, 1)
        .Method(QStringLiteral("CancelUpdates"), Action([](TQzADOClientDataSet& d) { d.CancelUpdates(); }), 0,
                0)
        .Method(
            QStringLiteral("FN"),
            [](TObject& self, TScriptArgs& a) { return ScriptObject(Self(self).FN(a[0].ToString())); }, 1, 1)
        // UpdateKinds: the kinds of the pending changes as a set (ukModify, ukInsert, ukDelete).
        .Method(
            QStringLiteral("UpdateKinds"),
            [](TObject& self, TScriptArgs&) { return ScriptSetFromBits(Self(self).UpdateKinds()); }, 0, 0)
        .Method(QStringLiteral("MakeEmptyBriefcase"),
                Action([](TQzADOClientDataSet& d) { d.MakeEmptyBriefcase(); }), 0, 0)
        .Method(QStringLiteral("OpenEmptyBriefcase"),
                Action([](TQzADOClientDataSet& d) { d.OpenEmptyBriefcase(); }), 0, 0)
        .Method(QStringLiteral("OpenDefaultBriefcase"),
                Action([](TQzADOClientDataSet& d) { d.OpenDefaultBriefcase(); }), 0, 0)
        .Method(QStringLiteral("SaveDefaultBriefcase"),
                Action([](TQzADOClientDataSet& d) { d.SaveDefaultBriefcase(); }), 0, 0)
        .Method(
            QStringLiteral("LoadRecordsetFromOleVariant"),
            [](TObject& self, TScriptArgs& a) {
                // The variant is passed on as the script gave it, with no conversion here. Its
                // counterpart is SaveRecordsetToOleVariant, which fills a variant through its
                // first argument.
                Self(self).LoadRecordsetFromOleVariant(a[0]);
                return Variant();
            },
            1, 1)
        .Method(
            QStringLiteral("LoadRecordsetFromFile"),
            [](TObject& self, TScriptArgs& a) {
                Self(self).LoadRecordsetFromFile(a[0].ToString());
                return Variant();
            },
            1, 1)
        // LoadRecordsetFromStream (stream): the bytes a variable holds; nothing for Empty.
        .Method(
            QStringLiteral("LoadRecordsetFromStream"),
            [](TObject& self, TScriptArgs& a) {
                // Empty and Null become a null stream, which is not the same as a stream of zero
                // length: an empty byte value takes the path below and gives a buffer with nothing
                // in it.
                if (a[0].IsEmptyOrNull()) {
                    Self(self).LoadRecordsetFromStream(nullptr);
                    return Variant();
                }
                // QBuffer reads from this array in place and does not own it, so the array is
                // declared first and outlives the buffer. Both end with this call, so the stream
                // pointer is valid for the dataset just while LoadRecordsetFromStream runs.
                QByteArray bytes = BytesArg(a[0]);
                QBuffer buffer(&bytes);
                // A QBuffer must be opened before it can be read. Read-only mode is enough for
                // loading.
                buffer.open(QIODevice::ReadOnly);
                Self(self).LoadRecordsetFromStream(&buffer);
                return Variant();
            },
            1, 1)
        .Method(QStringLiteral("RefreshFromServer"),
                Action([](TQzADOClientDataSet& d) { d.RefreshFromServer(); }), 0, 0)
        .Method(QStringLiteral("RemoveBriefcaseFiles"),
                Action([](TQzADOClientDataSet& d) { d.RemoveBriefcaseFiles(); }), 0, 0)
        .Method(QStringLiteral("FetchParams"), Action([](TQzADOClientDataSet& d) { d.FetchParams(); }), 0, 0);

    // Callbacks: the trailing arguments a script leaves out take the declared defaults.
    c.Method(
         QStringLiteral("ApplyUpdates"),
         [](TObject& self, TScriptArgs& a) {
             // A script that gives no argument passes -1 here. Any other number is handed on
             // without a range check.
             Self(self).ApplyUpdates(ArgInt(a, 0, -1));
             return Variant();
         },
         0, 1)
        .Method(
            QStringLiteral("SaveRecordsetToOleVariant"),
            [](TObject& self, TScriptArgs& a) {
                // Argument 0 is output: its old value is not read. FormatArg is evaluated before
                // the save begins, so a wrong format raises its error with the script variable
                // still unchanged.
                Variant data;
                Self(self).SaveRecordsetToOleVariant(data, FormatArg(a, 1));
                a.Set(0, data);
                return Variant();
            },
            1, 2)
        .Method(
            QStringLiteral("SaveRecordsetToFile"),
            [](TObject& self, TScriptArgs& a) {
                // The format is checked while the arguments are evaluated, before the dataset is
                // called. SaveRecordsetToFile(name, 2) therefore fails before the file is touched.
                Self(self).SaveRecordsetToFile(a[0].ToString(), FormatArg(a, 1));
                return Variant();
            },
            1, 2)
        .Method(
            QStringLiteral("SaveRecordsetToStream"),
            [](TObject& self, TScriptArgs& a) {
                // The stream form collects the data in memory and returns it as a byte value in
                // argument 0, the kind of value LoadRecordsetFromStream accepts.
                QByteArray bytes;
                QBuffer buffer(&bytes);
                buffer.open(QIODevice::WriteOnly);
                Self(self).SaveRecordsetToStream(buffer, FormatArg(a, 1));
                // QBuffer writes straight into `bytes`, so the array is complete here although the
                // buffer is still open.
                a.Set(0, BytesValue(bytes));
                return Variant();
            },
            1, 2)
        .Method(
            QStringLiteral("CloneCursor"),
            [](TObject& self, TScriptArgs& a) {
                // The source may be any TCustomADODataSet, not just a client dataset. It is taken
                // as a reference, so CloneCursor has no null source to deal with.
                auto& source = ScriptObjectArg<TCustomADODataSet>(a[0], QStringLiteral("TCustomADODataSet"));
                Self(self).CloneCursor(source, LockTypeArg(a, 1));
                return Variant();
            },
            1, 2)
        .Method(
            QStringLiteral("AppendFromFile"),
            [](TObject& self, TScriptArgs& a) {
                // The second argument is optional, and the dataset's own result is returned to the
                // script. The routine of the same name in the client library takes the dataset as
                // an extra first argument.
                return Variant(Self(self).AppendFromFile(a[0].ToString(), ArgBool(a, 1)));
            },
            1, 2);
}

// Of these properties just Hint is given a setter. The SQL lists, the server formats and the state
// values are registered with a getter alone, so a script reads them but has no way here to assign
// them.
void RegisterProperties(TBindingClass& c) {
    // The values are computed when the script reads them, since each getter calls the dataset. A
    // script that needs one steady ChangeCount while it edits must keep it in a variable.
    c.Property(QStringLiteral("HasAppServer"),
               [](TObject& self, const TScriptArgs&) { return Variant(Self(self).GetHasAppServer()); })
        .Property(QStringLiteral("ChangeCount"),
                  [](TObject& self, const TScriptArgs&) { return Variant(Self(self).GetChangeCount()); })
        .Property(QStringLiteral("BriefcaseFileName"),
                  [](TObject& self, const TScriptArgs&) { return Text(Self(self).GetBriefcaseFileName()); })
        .Property(QStringLiteral("SQLScript"), Lines(&TQzADOClientDataSet::SQLScript))
        .Property(QStringLiteral("InsertSQL"), Lines(&TQzADOClientDataSet::InsertSQL))
        .Property(QStringLiteral("UpdateSQL"), Lines(&TQzADOClientDataSet::UpdateSQL))
        .Property(QStringLiteral("DeleteSQL"), Lines(&TQzADOClientDataSet::DeleteSQL))
        .Property(QStringLiteral("ServerShortDateFormat"), Texts(&TQzADOClientDataSet::ShortDateFormat))
        .Property(QStringLiteral("ServerShortTimeFormat"), Texts(&TQzADOClientDataSet::ShortTimeFormat))
        .Property(QStringLiteral("ServerLongDateFormat"), Texts(&TQzADOClientDataSet::LongDateFormat))
        .Property(QStringLiteral("ServerLongTimeFormat"), Texts(&TQzADOClientDataSet::LongTimeFormat))
        .Property(
            QStringLiteral("ServerDecimalSeparator"),
            [](TObject& self, const TScriptArgs&) { return Text(QString(Self(self).DecimalSeparator())); })
        .Property(
            QStringLiteral("Hint"), Texts(&TQzADOClientDataSet::Hint),
            [](TObject& self, const TScriptArgs&, const Variant& v) { Self(self).SetHint(v.ToString()); });
}

// The published side: its broker, provider, mode, parameters, cached copies and system fields.
void RegisterPublished(TScriptClass& c) {
    // This takes the inherent script class and not the TBindingClass used by the two functions
    // above, so these members are registered on the other side of the same dataset class.
    c.Constructor(
         QStringLiteral("Create"),
         [](TScriptArgs& a) {
             // The result is not used: the new dataset is constructed without an owner even when
             // the script names one. TQzProviderManager differs, as its constructor receives the
             // owner.
             ArgObjectOrNil<TObject>(a, 0, QStringLiteral("TComponent"));
             return ScriptObject(new TQzADOClientDataSet);
         },
         0, 1)
        .Property(
            QStringLiteral("RemoteServer"),
            [](TObject& self, const TScriptArgs&) { return ScriptObject(Self(self).RemoteServer()); },
            [](TObject& self, const TScriptArgs&, const Variant& v) {
                // BrokerArg turns the script value into what SetRemoteServer expects, so the
                // property accepts the values that helper accepts.
                Self(self).SetRemoteServer(BrokerArg(v));
            })
        .Property(QStringLiteral("ProviderName"), Texts(&TQzADOClientDataSet::ProviderName),
                  [](TObject& self, const TScriptArgs&, const Variant& v) {
                      Self(self).SetProviderName(v.ToString());
                  })
        .Property(
            QStringLiteral("AppServerMode"),
            [](TObject& self, const TScriptArgs&) { return Variant(Self(self).AppServerMode()); },
            [](TObject& self, const TScriptArgs&, const Variant& v) {
                Self(self).SetAppServerMode(v.ToBool());
            })
        .Property(
            QStringLiteral("AllowBriefcase"),
            [](TObject& self, const TScriptArgs&) { return Variant(Self(self).AllowBriefcase()); },
            [](TObject& self, const TScriptArgs&, const Variant& v) {
                Self(self).SetAllowBriefcase(v.ToBool());
            })
        .Property(QStringLiteral("Params"),
                  [](TObject& self, const TScriptArgs&) { return ScriptObject(&Self(self).Params()); })
        .Property(
            QStringLiteral("SysFields"),
            [](TObject& self, const TScriptArgs&) {
                // SysFields is a part of the dataset, so the reference is made from the part
                // together with `self`, the object it belongs to. Params, just above, is returned
                // as a plain object.
                return PartRefOf(&Self(self).SysFields(), self, QStringLiteral("TQzCDSFields"));
            },
            [](TObject& self, const TScriptArgs&, const Variant& v) {
                // The class name given here must match the one in the getter, so that a value read
                // from one dataset's SysFields can be assigned to another's.
                Self(self).SetSysFields(PartArg<TQzCDSFields>(v, QStringLiteral("TQzCDSFields")));
            });
}

} // namespace

void Register_QzADOClient_imp(TBindingUnit& u) {
    // The names are plain ASCII, so Latin-1 decoding gives them exactly.
    const auto s = [](const char* name) { return QString::fromLatin1(name); };
    u.Enum(s("TInspectProviderOption"), {s("ioNone"), s("ioUpdate"), s("ioDelta")});
    u.Enum(s("TRefreshFlag"), {s("rfLocal"), s("rfServer")});

    // The parent is given by name, so the string must match the name under which that class is
    // registered.
    auto c = u.Class<TQzADOClientDataSet>(QStringLiteral("TQzADOClientDataSet"),
                                          QStringLiteral("TCustomQzADODataSet"));
    // The three functions add to one class: the first two through the binding object, the last
    // through its inherent class. They take references, so `c` has to live until the last of them
    // returns.
    RegisterMethods(c);
    RegisterProperties(c);
    RegisterPublished(c.Inherent());
}
