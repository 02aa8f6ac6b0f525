// The connection broker as scripts see it: the session's state and settings, the services of the
// server (each a call on the session's server object, so the server decides every right by the
// session's user), and the connection settings of each kind. Nothing here hands a script the
// session's packet key or a password: the session information a script reads leaves the key out,
// and the HTTP password is written only.

#include "ImportUnits.h"
#include "ScriptEvents.h"

#include <bindings/PublishedProperties.h>

#include <corelib/QzParams.h>
#include <corelib/StringLists.h>
#include <dataclient/ServerConnections.h>
#include <rpc/Dispatch.h>

#include <QBuffer>
#include <map>
#include <mutex>

namespace {

// The cast is unchecked, so it holds only because every function using it is registered on the
// TQzConnectionBroker class in RegisterConnectionBroker. A function registered on another class
// needs its own accessor, as ConnectionSelf below.
TQzConnectionBroker& Self(TObject& self) {
    return static_cast<TQzConnectionBroker&>(self);
}

// Fixes the class for ProcedureOf, so that a registration below names only the call on the broker.
// Meant for calls that take no script arguments and answer nothing.
template <class F> TScriptMethod Action(F f) {
    return ProcedureOf<TQzConnectionBroker>(f);
}

// The three overloads let Answer pick the conversion from the return type of the broker's method.
// The bool one must stay beside the int one, or a Boolean answer would be widened to a number. A
// method answering another type, say double, would be ambiguous between int and bool and not
// compile until it gets an overload.
Variant ValueOf(int value) {
    return Variant(value);
}
Variant ValueOf(bool value) {
    return Variant(value);
}
Variant ValueOf(const QString& value) {
    return Text(value);
}

// A method without arguments that answers the broker's value.
template <class M> TScriptMethod Answer(M member) {
    // The member pointer is captured by value and called on the object of the moment. For a
    // virtual method the call still reaches a descendant's override.
    return [member](TObject& self, TScriptArgs&) { return ValueOf((Self(self).*member)()); };
}

// `index` is the position of the list among the script's arguments. `fill` also receives the
// arguments themselves, so it can read the options that follow the list, as GetLockedList does
// with argument 1 while its list is argument 0.
template <class F> TScriptMethod ListInto(int index, F fill) {
    return ListMethodOf<TQzConnectionBroker>(index, fill);
}

// The information of the session as scripts read it: the broker's parameters but the session's
// packet key, which protects every packet and file of the session and never reaches a script.
const QString kSessionKey = QStringLiteral("SessionKey");

// One copy per broker and kind, kept by the package and refreshed at every read, so that a script
// reads a parameter list as the broker's own without a copy piling up per read.
struct TInfoCopies {
    // An entry ties a parameter copy to the life of its broker through the broker's guard, not
    // through a pointer to the broker itself.
    struct TCopy {
        // Holding the guard does two things: its `object` turns null once the broker is gone,
        // which InfoOf tests, and its address stays taken while the entry exists. As that address
        // is the map key, a new broker's guard cannot land on the key of a dead one.
        std::shared_ptr<TObjectGuard> broker;
        // Scripts receive the bare address of this object, so it must stay the same from read to
        // read. Refresh its contents and do not replace it while the broker lives.
        std::unique_ptr<TParams> params;
    };
    // Guards the map and the refreshing of the copies in it. InfoOf and ReleaseBrokerState both
    // take it before touching `copies`.
    std::mutex lock;
    // The key is the broker's guard and the kind: true for the session information, false for the
    // server information. A broker thus has two entries at most.
    std::map<std::pair<const TObjectGuard*, bool>, TCopy> copies;
};

// Built at the first call, which the language makes thread-safe for a local static. It lives until
// the program ends, so ReleaseBrokerState is what empties it earlier.
TInfoCopies& InfoCopies() {
    static TInfoCopies copies;
    return copies;
}

// Answers the broker's server or session information as a script object owned by InfoCopies. Two
// reads of SessionInfo from one broker give the same TParams: the second read refreshes it, so a
// script still holding the first result sees the new values too.
Variant InfoOf(TQzConnectionBroker& broker, bool session) {
    auto& c = InfoCopies();
    std::lock_guard guard(c.lock);
    // Entries of destroyed brokers are dropped here, at the next read by any broker, and their
    // parameter copies go with them. Doing it before the lookup keeps the reference taken below
    // out of reach of the erasing.
    std::erase_if(c.copies, [](const auto& item) { return item.second.broker->object.load() == nullptr; });
    // The index operator inserts an empty entry for a key it does not know, and the null `params`
    // then marks that entry as new.
    auto& copy = c.copies[{broker.Guard().get(), session}];
    if (!copy.params) copy = {broker.Guard(), std::make_unique<TParams>()};
    // Assign brings in the full current list, the session key included, even if the key was
    // removed from this copy at the last read. The removal must therefore follow every Assign and
    // precede the return.
    copy.params->Assign(session ? broker.GetSessionInfo() : broker.GetServerInfo());
    // Done for both kinds, so it does not matter which of the two lists carries the key. A list
    // without it is left as it is.
    if (TParam* key = copy.params->FindParam(kSessionKey)) copy.params->RemoveParam(key);
    return ScriptObject(copy.params.get());
}

// The connection of one kind as scripts see it (the connection itself is no script object).
class TDispatchConnectionRef : public TObject {
public:
    // Holds just the number of the kind. It must be one that ServerConnection accepts, and it
    // stays the same for the life of the object.
    explicit TDispatchConnectionRef(int kind) : m_kind(kind) {}
    // The same name that RegisterDispatchConnectionClass registers, so the two must be changed
    // together.
    QString ClassName() const override { return QStringLiteral("TDispatchConnection"); }
    // Looked up anew at every call and not stored, so the object keeps no pointer to a connection.
    TQzChannelConnection& Connection() const { return ServerConnection(m_kind); }

private:
    int m_kind;
};

// One script object per connection kind, shared by all brokers of that kind. Unlike the parameter
// copies these do not depend on a broker, so they need no guard and stay until ReleaseBrokerState.
struct TConnectionRefs {
    std::mutex lock;
    // Indexed by the connection kind, with null for a kind that no script has asked for yet.
    std::unique_ptr<TDispatchConnectionRef> refs[ServerConnectionTypeCount];
};

TConnectionRefs& ConnectionRefs() {
    static TConnectionRefs refs;
    return refs;
}

// Gives the shared object of a kind, made at the first request. The kind indexes the array
// directly, so it has to lie from 0 to ServerConnectionTypeCount - 1. The lock keeps two threads
// from both making the object of one kind.
Variant ConnectionRefOf(int kind) {
    auto& c = ConnectionRefs();
    std::lock_guard guard(c.lock);
    auto& ref = c.refs[kind];
    if (!ref) ref = std::make_unique<TDispatchConnectionRef>(kind);
    // The script gets a pointer while the array keeps the ownership, so the value is good only
    // until ReleaseBrokerState.
    return ScriptObject(ref.get());
}

// A stream argument written by the broker: its bytes go back into the script's variable.
template <class F> bool IntoStream(TScriptArgs& a, int index, F read) {
    // The stream starts empty: what the variable held before is not passed to the broker. `bytes`
    // is declared ahead of the buffer because the buffer writes straight into it and must be
    // destroyed first.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadWrite);
    const bool done = read(&buffer);
    // Set whether or not `read` succeeded, so after a False answer the variable holds whatever was
    // written up to then, possibly nothing. If `read` throws, this line is not reached and the
    // variable keeps its old value.
    a.Set(index, BytesValue(bytes));
    return done;
}

// The two numbers closing each registration are the least and the greatest count of arguments: 1,
// 1 asks for exactly one, 2, 4 allows two to four. A function may index the arguments below the
// least count freely; those beyond it need a check of Count or a helper with a default.
void RegisterMethods(TBindingClass& c) {
    // Virtual methods, in their fixed order.
    c.Method(
         QStringLiteral("SetProfileChanged"),
         [](TObject& self, TScriptArgs& a) {
             // A procedure has no answer of its own, so it returns an empty Variant. The other
             // procedures below do the same.
             Self(self).SetProfileChanged(a[0].ToBool());
             return Variant();
         },
         1, 1)
        .Method(QStringLiteral("StoreOldIniSection"),
                Action([](TQzConnectionBroker& b) { b.StoreOldIniSection(); }), 0, 0)
        .Method(QStringLiteral("GetCipherDataPackets"), Answer(&TQzConnectionBroker::GetCipherDataPackets), 0,
                0)
        .Method(QStringLiteral("GetCompressionDataPackets"),
                Answer(&TQzConnectionBroker::GetCompressionDataPackets), 0, 0)
        .Method(QStringLiteral("GetCipherFiles"), Answer(&TQzConnectionBroker::GetCipherFiles), 0, 0)
        .Method(QStringLiteral("GetCompressionFiles"), Answer(&TQzConnectionBroker::GetCompressionFiles), 0,
                0)
        .Method(
            QStringLiteral("GetClientInfo"),
            [](TObject& self, TScriptArgs&) { return OwnedValue(Self(self).GetClientInfo()); }, 0, 0)
        .Method(
            QStringLiteral("GetAliases"),
            [](TObject& self, TScriptArgs&) { return TextsValue(Self(self).GetAliases()); }, 0, 0)
        .Method(QStringLiteral("GetConnected"), Answer(&TQzConnectionBroker::GetConnected), 0, 0)
        .Method(
            QStringLiteral("SetConnected"),
            [](TObject& self, TScriptArgs& a) {
                Self(self).SetConnected(a[0].ToBool());
                return Variant();
            },
            1, 1)
        .Method(QStringLiteral("GetLastServerError"), Answer(&TQzConnectionBroker::GetLastServerError), 0, 0)
        .Method(QStringLiteral("GetConnectionType"), Answer(&TQzConnectionBroker::GetConnectionType), 0, 0)
        .Method(
            QStringLiteral("SetConnectionType"),
            [](TObject& self, TScriptArgs& a) {
                // DispatchConnection asks GetConnectionType at each read, so a script that already
                // holds such an object keeps the one of the former kind and has to read the
                // property again.
                Self(self).SetConnectionType(a[0].ToInt());
                return Variant();
            },
            1, 1)
        .Method(QStringLiteral("GetConnectName"), Answer(&TQzConnectionBroker::GetConnectName), 0, 0)
        .Method(
            QStringLiteral("SetConnectName"),
            [](TObject& self, TScriptArgs& a) {
                Self(self).SetConnectName(a[0].ToString());
                return Variant();
            },
            1, 1)
        .Method(
            QStringLiteral("GetServerInfo"),
            [](TObject& self, TScriptArgs&) { return InfoOf(Self(self), false); }, 0, 0)
        .Method(
            QStringLiteral("GetSessionInfo"),
            [](TObject& self, TScriptArgs&) { return InfoOf(Self(self), true); }, 0, 0)
        .Method(QStringLiteral("DoAddToConnectionHooker"),
                Action([](TQzConnectionBroker& b) { b.DoAddToConnectionHooker(); }), 0, 0)
        .Method(QStringLiteral("DoRemoveFromConnectionHooker"),
                Action([](TQzConnectionBroker& b) { b.DoRemoveFromConnectionHooker(); }), 0, 0)
        .Method(QStringLiteral("DoAfterConnect"), Action([](TQzConnectionBroker& b) { b.DoAfterConnect(); }),
                0, 0)
        .Method(QStringLiteral("DoAfterDisconnect"),
                Action([](TQzConnectionBroker& b) { b.DoAfterDisconnect(); }), 0, 0)
        .Method(QStringLiteral("DoBeforeConnect"), Answer(&TQzConnectionBroker::DoBeforeConnect), 0, 0)
        .Method(QStringLiteral("DoBeforeDisconnect"),
                Action([](TQzConnectionBroker& b) { b.DoBeforeDisconnect(); }), 0, 0)
        .Method(QStringLiteral("DoLoginDialog"), Answer(&TQzConnectionBroker::DoLoginDialog), 0, 0);

    // Modules, users, messages and hints.
    c.Method(
         QStringLiteral("GetIniSectionList"),
         ListInto(0, [](TQzConnectionBroker& b, TScriptArgs&, QStringList& l) { b.GetIniSectionList(&l); }),
         1, 1)
        .Method(QStringLiteral("GetBusinessModuleList"),
                ListInto(0, [](TQzConnectionBroker& b, TScriptArgs&,
                               QStringList& l) { b.GetBusinessModuleList(&l); }),
                1, 1)
        .Method(
            QStringLiteral("GetOnlineUsers"),
            ListInto(0, [](TQzConnectionBroker& b, TScriptArgs&, QStringList& l) { b.GetOnlineUsers(&l); }),
            1, 1)
        .Method(QStringLiteral("GetSubjects"),
                ListInto(0, [](TQzConnectionBroker& b, TScriptArgs&, QStringList& l) { b.GetSubjects(&l); }),
                1, 1)
        .Method(QStringLiteral("GetUsers"),
                ListInto(0, [](TQzConnectionBroker& b, TScriptArgs&, QStringList& l) { b.GetUsers(&l); }), 1,
                1)
        .Method(
            QStringLiteral("CreateSubject"),
            [](TObject& self, TScriptArgs& a) { return Variant(Self(self).CreateSubject(a[0].ToString())); },
            1, 1)
        .Method(
            QStringLiteral("DeleteSubject"),
            [](TObject& self, TScriptArgs& a) { return Variant(Self(self).DeleteSubject(a[0].ToString())); },
            1, 1)
        // SendData, SendText (subject, recipient, flags, data or lines): the sender is the
        // session's user, as the server knows it.
        .Method(
            QStringLiteral("SendData"),
            [](TObject& self, TScriptArgs& a) {
                // The fourth argument goes on as the Variant it is, with no conversion. SendText
                // differs just there: it turns that argument into lines first.
                Self(self).SendData(a[0].ToString(), a[1].ToString(), a[2].ToInt(), a[3]);
                return Variant();
            },
            4, 4)
        .Method(
            QStringLiteral("SendText"),
            [](TObject& self, TScriptArgs& a) {
                Self(self).SendText(a[0].ToString(), a[1].ToString(), a[2].ToInt(), LinesArg(a, 3));
                return Variant();
            },
            4, 4)
        // The user changes the password in the login service's dialog; a script names none.
        .Method(QStringLiteral("ChangePassword"), Answer(&TQzConnectionBroker::ChangePassword), 0, 0)
        // RegisterDataModule (name, file) or (name, file, unit lines, form lines).
        .Method(
            QStringLiteral("RegisterDataModule"),
            [](TObject& self, TScriptArgs& a) {
                // The registered range 2 to 4 also lets three arguments through, though only the
                // forms with two and with four exist. Two are taken here, three fall to the error
                // below, and four go on to the last call.
                if (a.Count() == 2)
                    return Variant(Self(self).RegisterDataModule(a[0].ToString(), a[1].ToString()));
                if (a.Count() != 4)
                    throw EConvertError(
                        QString::fromUtf8("Неверное число параметров при вызове RegisterDataModule"));
                return Variant(Self(self).RegisterDataModule(a[0].ToString(), a[1].ToString(), LinesArg(a, 2),
                                                             LinesArg(a, 3)));
            },
            2, 4)
        .Method(
            QStringLiteral("RegisterDLLModule"),
            [](TObject& self, TScriptArgs& a) {
                return Variant(Self(self).RegisterDLLModule(a[0].ToString(), a[1].ToString()));
            },
            2, 2)
        .Method(
            QStringLiteral("IsUnitRunning"),
            [](TObject& self, TScriptArgs& a) { return Variant(Self(self).IsUnitRunning(a[0].ToString())); },
            1, 1)
        .Method(
            QStringLiteral("GetProviderHints"),
            [](TObject& self, TScriptArgs& a) {
                // Both lists are filled locally and handed over after the call has returned, so an
                // exception from the broker leaves both of the script's variables as they were.
                QStringList names, hints;
                Self(self).GetProviderHints(&names, &hints);
                SetLinesArg(a, 0, names);
                SetLinesArg(a, 1, hints);
                return Variant();
            },
            2, 2);

    // Files and streams; a stream is the bytes a variable holds. The server confines the names of
    // its files; a file of the client's folders that a script names is a plain name in its folder.
    c.Method(
         QStringLiteral("SavePublicFile"),
         [](TObject& self, TScriptArgs& a) {
             return Variant(Self(self).SavePublicFile(a[0].ToString(), a[1].ToString()));
         },
         2, 2)
        .Method(
            QStringLiteral("LoadPublicFile"),
            [](TObject& self, TScriptArgs& a) {
                return Variant(Self(self).LoadPublicFile(a[0].ToString(), a[1].ToString()));
            },
            2, 2)
        // GetStream (folder kind, file name, var stream, var age).
        .Method(
            QStringLiteral("GetStream"),
            [](TObject& self, TScriptArgs& a) {
                // The starting 0 is what the script receives when the broker does not set the age.
                int age = 0;
                const bool done = IntoStream(a, 2, [&](QIODevice* s) {
                    return Self(self).GetStream(FileDirArg(a, 0), a[1].ToString(), s, age);
                });
                // Must come after IntoStream, since the age is known only once the broker has been
                // called. It is set for a False answer as well.
                a.Set(3, Variant(age));
                return Variant(done);
            },
            4, 4)
        .Method(
            QStringLiteral("GetURLStream"),
            [](TObject& self, TScriptArgs& a) {
                // The address is read from argument 0 inside the callback. That works because
                // IntoStream changes only the stream argument, and only after the callback has
                // returned.
                return Variant(IntoStream(
                    a, 1, [&](QIODevice* s) { return Self(self).GetURLStream(a[0].ToString(), s); }));
            },
            2, 2)
        .Method(
            QStringLiteral("PutStream"),
            [](TObject& self, TScriptArgs& a) {
                // The bytes are kept in a local because the buffer refers to them for the whole
                // call. The buffer is opened for reading only and nothing is written back, so the
                // script's variable stays as it was.
                QByteArray bytes = BytesArg(a[2]);
                QBuffer buffer(&bytes);
                buffer.open(QIODevice::ReadOnly);
                return Variant(Self(self).PutStream(FileDirArg(a, 0), a[1].ToString(), &buffer));
            },
            3, 3)
        .Method(
            QStringLiteral("PutFile"),
            [](TObject& self, TScriptArgs& a) {
                // Here the name also stands for a file of the client, hence PlainFileNameArg.
                // PutStream takes its contents from a variable and passes its name on as text.
                return Variant(Self(self).PutFile(FileDirArg(a, 0), PlainFileNameArg(a, 1)));
            },
            2, 2)
        .Method(
            QStringLiteral("IsFileExists"),
            [](TObject& self, TScriptArgs& a) {
                return Variant(Self(self).IsFileExists(FileDirArg(a, 0), a[1].ToString()));
            },
            2, 2);

    // Security, procedures, locks and numerators: the server checks each against the session's
    // user; a script names no owner, user or right of its own.
    c.Method(
         QStringLiteral("EditSecurityObject"),
         [](TObject& self, TScriptArgs& a) {
             // The parameters are a required fourth argument here, whereas CheckSecurityObject
             // lets the script leave them out.
             return Variant(Self(self).EditSecurityObject(SecurityObjectTypeArg(a, 0), a[1].ToString(),
                                                          a[2].ToString(), ParamsArg(a, 3)));
         },
         4, 4)
        .Method(
            QStringLiteral("DeleteSecurityObject"),
            [](TObject& self, TScriptArgs& a) {
                return Variant(Self(self).DeleteSecurityObject(SecurityObjectTypeArg(a, 0), a[1].ToString()));
            },
            2, 2)
        // ExecAppServerProc (procedure, parameters, var owner data): the parameters come back.
        .Method(
            QStringLiteral("ExecAppServerProc"),
            [](TObject& self, TScriptArgs& a) {
                // The broker takes the owner data by reference and may change it, so it works on a
                // local copy that is put back afterwards. The copy goes back for a False answer
                // too; an exception leaves the variable unchanged.
                Variant ownerData = a[2];
                const bool done = Self(self).ExecAppServerProc(a[0].ToString(), ParamsArg(a, 1), ownerData);
                a.Set(2, ownerData);
                return Variant(done);
            },
            3, 3)
        .Method(
            QStringLiteral("ConfirmAction"),
            [](TObject& self, TScriptArgs& a) {
                return Variant(Self(self).ConfirmAction(a[0].ToInt(), a[1].ToString()));
            },
            2, 2)
        .Method(
            QStringLiteral("GetProcHints"),
            [](TObject& self, TScriptArgs& a) {
                // Handled as in GetProviderHints: names into argument 0 and hints into argument 1,
                // both only after the call has returned.
                QStringList names, hints;
                Self(self).GetProcHints(&names, &hints);
                SetLinesArg(a, 0, names);
                SetLinesArg(a, 1, hints);
                return Variant();
            },
            2, 2)
        // LockObject (object ID, lock state, var message).
        .Method(
            QStringLiteral("LockObject"),
            [](TObject& self, TScriptArgs& a) {
                // Read as a number first, so that the range can be tested before the cast to the
                // enumeration. The cast itself would accept any number.
                const int state = a[1].ToInt();
                // Both ends are valid states: lsUnlock and lsCheck pass, one below the first or
                // one above the last raises the error, and the broker is not called.
                if (state < QzDBClient::lsUnlock || state > QzDBClient::lsCheck)
                    throw EConvertError(QStringLiteral("Неверное состояние блокировки: %1").arg(state));
                // A variable the script has not assigned yet arrives as Empty or Null and is taken
                // as an empty message, so the script need not prepare it.
                QString message = a[2].IsEmptyOrNull() ? QString() : a[2].ToString();
                const bool done =
                    Self(self).LockObject(a[0].ToString(), QzDBClient::TLockObjectState(state), message);
                // Written back whatever the answer, so a script can read the message when
                // LockObject gives False.
                a.Set(2, Text(message));
                return Variant(done);
            },
            3, 3)
        .Method(
            QStringLiteral("NextNumerator"),
            [](TObject& self, TScriptArgs& a) { return Text(Self(self).NextNumerator(a[0].ToString())); }, 1,
            1)
        .Method(
            QStringLiteral("GetNumeratorList"),
            ListInto(0, [](TQzConnectionBroker& b, TScriptArgs&, QStringList& l) { b.GetNumeratorList(&l); }),
            1, 1)
        .Method(
            QStringLiteral("GetBusinessTree"),
            [](TObject& self, TScriptArgs&) { return OwnedValue(Self(self).GetBusinessTree()); }, 0, 0);
}

// Callbacks: the trailing arguments a script leaves out take the declared defaults.
void RegisterCallbacks(TBindingClass& c) {
    // RunUnit (unit, parameters, several instances = True, priority = -1, pause = 0).
    c.Method(
         QStringLiteral("RunUnit"),
         [](TObject& self, TScriptArgs& a) {
             // Arguments are matched by position, so a later one can be given only with all those
             // before it. RunUnit(unit, params) runs with True, -1 and 0; to set the pause a
             // script must also pass the instance flag and the priority.
             Self(self).RunUnit(a[0].ToString(), ParamsArg(a, 1), ArgBool(a, 2, true), ArgInt(a, 3, -1),
                                ArgInt(a, 4, 0));
             return Variant();
         },
         2, 5)
        // GetFile (folder kind, file name, take the server's date = True): the server's file saved
        // as the client's file of that folder kind and (plain) name.
        .Method(
            QStringLiteral("GetFile"),
            [](TObject& self, TScriptArgs& a) {
                // With two arguments index 2 lies past the end, and ArgBool supplies True. The
                // plain name is required because the same name is used for the client's file.
                return Variant(
                    Self(self).GetFile(FileDirArg(a, 0), PlainFileNameArg(a, 1), ArgBool(a, 2, true)));
            },
            2, 3)
        // CheckSecurityObject (object type, object ID, parameters = nil).
        .Method(
            QStringLiteral("CheckSecurityObject"),
            [](TObject& self, TScriptArgs& a) {
                // ParamsArg is also asked for index 2 when the script gave only two arguments, and
                // its answer then stands for the declared nil. Do not index `a[2]` directly here.
                return Variant(Self(self).CheckSecurityObject(SecurityObjectTypeArg(a, 0), a[1].ToString(),
                                                              ParamsArg(a, 2)));
            },
            2, 3)
        // IsSVRAvailable, IsSVRDesignAvailable (catalog, kind = ctDefault).
        .Method(
            QStringLiteral("IsSVRAvailable"),
            [](TObject& self, TScriptArgs& a) {
                return Variant(Self(self).IsSVRAvailable(a[0].ToString(), ContentsTypeArg(a, 1, ctDefault)));
            },
            1, 2)
        .Method(
            QStringLiteral("IsSVRDesignAvailable"),
            [](TObject& self, TScriptArgs& a) {
                return Variant(
                    Self(self).IsSVRDesignAvailable(a[0].ToString(), ContentsTypeArg(a, 1, ctDefault)));
            },
            1, 2)
        // GetLockedList (list, only the session user's = True).
        .Method(QStringLiteral("GetLockedList"),
                ListInto(0, [](TQzConnectionBroker& b, TScriptArgs& a,
                               QStringList& l) { b.GetLockedList(&l, ArgBool(a, 1, true)); }),
                1, 2)
        // GetContentsList (list, kind = ctDefault, design mode = False).
        .Method(QStringLiteral("GetContentsList"),
                ListInto(0,
                         [](TQzConnectionBroker& b, TScriptArgs& a, QStringList& l) {
                             // The options start at index 1 because the list is argument 0.
                             // ArgBool without a third argument gives its own default, the False
                             // declared above.
                             b.GetContentsList(&l, ContentsTypeArg(a, 1, ctDefault), ArgBool(a, 2));
                         }),
                1, 3)
        // GetContents (catalog, var stream, kind = ctDefault, design mode = False): a new TGUID
        // record with the catalog's key, the stream's bytes back into the variable (Empty when the
        // server sent none).
        .Method(
            QStringLiteral("GetContents"),
            [](TObject& self, TScriptArgs& a) {
                // Declared outside the callback because IntoStream hands back only a bool; the key
                // leaves the callback through the capture by reference.
                TGUID key;
                IntoStream(a, 1, [&](QIODevice* s) {
                    key = Self(self).GetContents(a[0].ToString(), s, ContentsTypeArg(a, 2, ctDefault),
                                                 ArgBool(a, 3));
                    // IntoStream wants a bool, but GetContents reports none and the result is
                    // dropped. True is just a filler here and does not say that contents arrived.
                    return true;
                });
                // Made after the stream has gone back into the variable, so the script has both
                // the key and the bytes when the call returns.
                return NewGuidRecord(key);
            },
            2, 4)
        // GetBusinessObjectParams (object type, name, parameter list, clear it first = True).
        .Method(
            QStringLiteral("GetBusinessObjectParams"),
            [](TObject& self, TScriptArgs& a) {
                // Nothing is set back afterwards: the broker works on the list object that the
                // script passed. With the last argument left out the list is cleared first; False
                // keeps what it already holds.
                Self(self).GetBusinessObjectParams(BusinessObjectTypeArg(a, 0), a[1].ToString(),
                                                   QzParamsArg(a, 2), ArgBool(a, 3, true));
                return Variant();
            },
            3, 4);
}

// Turns a plain function into a property getter. The parameter is a function pointer, so only
// lambdas without captures can be passed; whatever they need must come from the broker.
TScriptGetter Session(Variant (*read)(TQzConnectionBroker&)) {
    return [read](TObject& self, const TScriptArgs&) { return read(Self(self)); };
}

// Every property here is registered with a getter alone, and each read asks the broker again, so
// no value is cached at this level. Several repeat a Get method of RegisterMethods under a
// property name; a change to how such a value is converted belongs in both places. The IDs and the
// names share one numbering: 0 user, 1 role, 2 enterprise, so GetGUIDs(1) and GetNames(1) speak of
// the same role.
void RegisterProperties(TBindingClass& c) {
    c.Property(QStringLiteral("DispatchConnection"),
               Session([](TQzConnectionBroker& b) { return ConnectionRefOf(b.GetConnectionType()); }))
        .Property(QStringLiteral("BrokerEntry"),
                  Session([](TQzConnectionBroker&) { return ScriptObject(GetBrokerEntry()); }))
        // The session's server object, Null offline: scripts call its members by name.
        .Property(QStringLiteral("AppServer"),
                  Session([](TQzConnectionBroker& b) { return b.GetAppServer(); }))
        .Property(QStringLiteral("LastServerError"),
                  Session([](TQzConnectionBroker& b) { return Text(b.GetLastServerError()); }))
        .Property(QStringLiteral("ClientInfo"),
                  Session([](TQzConnectionBroker& b) { return OwnedValue(b.GetClientInfo()); }))
        .Property(QStringLiteral("CipherDataPackets"),
                  Session([](TQzConnectionBroker& b) { return Variant(b.GetCipherDataPackets()); }))
        .Property(QStringLiteral("CompressionDataPackets"),
                  Session([](TQzConnectionBroker& b) { return Variant(b.GetCompressionDataPackets()); }))
        .Property(QStringLiteral("CipherFiles"),
                  Session([](TQzConnectionBroker& b) { return Variant(b.GetCipherFiles()); }))
        .Property(QStringLiteral("CompressionFiles"),
                  Session([](TQzConnectionBroker& b) { return Variant(b.GetCompressionFiles()); }))
        .Property(QStringLiteral("ServerInfo"),
                  Session([](TQzConnectionBroker& b) { return InfoOf(b, false); }))
        .Property(QStringLiteral("SessionInfo"),
                  Session([](TQzConnectionBroker& b) { return InfoOf(b, true); }))
        .Property(QStringLiteral("SimpleLogin"),
                  Session([](TQzConnectionBroker& b) { return Variant(b.GetSimpleLogin()); }))
        .Property(QStringLiteral("IsAdmin"),
                  Session([](TQzConnectionBroker& b) { return Variant(b.GetIsAdmin()); }))
        .Property(QStringLiteral("Weight"),
                  Session([](TQzConnectionBroker& b) { return Variant(b.GetWeight()); }))
        .Property(QStringLiteral("UserID"),
                  Session([](TQzConnectionBroker& b) { return NewGuidRecord(b.GetGUIDs(0)); }))
        .Property(QStringLiteral("RoleID"),
                  Session([](TQzConnectionBroker& b) { return NewGuidRecord(b.GetGUIDs(1)); }))
        .Property(QStringLiteral("EnterpriseID"),
                  Session([](TQzConnectionBroker& b) { return NewGuidRecord(b.GetGUIDs(2)); }))
        .Property(QStringLiteral("UserName"),
                  Session([](TQzConnectionBroker& b) { return Text(b.GetNames(0)); }))
        .Property(QStringLiteral("RoleName"),
                  Session([](TQzConnectionBroker& b) { return Text(b.GetNames(1)); }))
        .Property(QStringLiteral("EnterpriseName"),
                  Session([](TQzConnectionBroker& b) { return Text(b.GetNames(2)); }))
        .Property(QStringLiteral("ProfileSubDir"),
                  Session([](TQzConnectionBroker& b) { return Text(b.GetProfileSubDir()); }))
        .Property(QStringLiteral("UniqueProfileSubDir"),
                  Session([](TQzConnectionBroker& b) { return Text(b.GetUniqueProfileSubDir()); }));
}

// The counterpart of Self for the connection objects: unchecked, and right only for functions
// registered on TDispatchConnection.
TDispatchConnectionRef& ConnectionSelf(TObject& self) {
    return static_cast<TDispatchConnectionRef&>(self);
}

} // namespace

// Describes the settings classes and the broker to the script unit. The settings classes get no
// constructor here, while the broker does. The derived settings classes refer to their parent by
// its registered name, so renaming TConnectProperties means changing all three.
void RegisterConnectionBroker(TBindingUnit& u) {
    // The connection settings of a broker: published properties only (the HTTP password reads
    // empty).
    u.Class<TConnectProperties>(QStringLiteral("TConnectProperties"), QStringLiteral("TPersistent"))
        .Inherent()
        .Published(PublishedProperties(TConnectProperties::StaticClass()));
    u.Class<TDCOMProperties>(QStringLiteral("TDCOMProperties"), QStringLiteral("TConnectProperties"))
        .Inherent()
        .Published(PublishedProperties(TDCOMProperties::StaticClass()));
    u.Class<TSocketProperties>(QStringLiteral("TSocketProperties"), QStringLiteral("TConnectProperties"))
        .Inherent()
        .Published(PublishedProperties(TSocketProperties::StaticClass()));
    u.Class<TWebProperties>(QStringLiteral("TWebProperties"), QStringLiteral("TConnectProperties"))
        .Inherent()
        .Published(PublishedProperties(TWebProperties::StaticClass()));

    // Kept in a variable because the class is described in several steps: the constructor and
    // published properties here, then the three functions below add to the same binding by
    // reference.
    auto broker =
        u.Class<TQzConnectionBroker>(QStringLiteral("TQzConnectionBroker"), QStringLiteral("TComponent"));
    // The component's constructor and published properties (Connected, BusinessModule ...).
    broker.Inherent()
        .Constructor(
            QStringLiteral("Create"),
            [](TScriptArgs& a) {
                // The owner may be left out, as the range 0 to 1 allows; the helper then yields
                // the nil case and the broker is made without an owner.
                return ScriptObject(
                    new TQzConnectionBroker(ArgObjectOrNil<TComponent>(a, 0, QStringLiteral("TComponent"))));
            },
            0, 1)
        .Published(PublishedProperties(TQzConnectionBroker::StaticClass()));
    RegisterMethods(broker);
    RegisterCallbacks(broker);
    RegisterProperties(broker);
}

// Registers the class behind the broker's DispatchConnection property. Each getter goes through
// Connection(), so it shows the connection of that kind as it is at the moment of reading. No
// constructor or setter is registered: scripts obtain these objects from a broker.
void RegisterDispatchConnectionClass(TScriptPackage& p) {
    p.RegisterClass<TDispatchConnectionRef>(QStringLiteral("TDispatchConnection"))
        .Property(QStringLiteral("Connected"),
                  [](TObject& self, const TScriptArgs&) {
                      return Variant(ConnectionSelf(self).Connection().Connected());
                  })
        .Property(QStringLiteral("ServerName"),
                  [](TObject& self, const TScriptArgs&) {
                      return Text(ConnectionSelf(self).Connection().ServerName());
                  })
        .Property(QStringLiteral("ServerGUID"),
                  [](TObject& self, const TScriptArgs&) {
                      // Given as text, unlike the broker's UserID, RoleID and EnterpriseID, which
                      // are TGUID records. A script comparing the two kinds has to convert one of
                      // them.
                      return Text(GUIDToString(ConnectionSelf(self).Connection().ServerGUID()));
                  })
        .Property(QStringLiteral("AppServer"), [](TObject& self, const TScriptArgs&) {
            return ConnectionSelf(self).Connection().AppServer();
        });
}

// Frees the parameter copies and connection objects that scripts were given by address. Call it
// only when no script can use such a value any more. Reading again later is possible, as both
// stores fill themselves on demand.
void ReleaseBrokerState() {
    {
        // The block ends the first lock before the second is taken, so the two are not held
        // together and no locking order arises between them.
        auto& c = InfoCopies();
        std::lock_guard guard(c.lock);
        c.copies.clear();
    }
    auto& refs = ConnectionRefs();
    std::lock_guard guard(refs.lock);
    // The slots are emptied and the array stays, so ConnectionRefOf finds null and makes a new
    // object if it is asked again.
    for (auto& ref : refs.refs)
        ref.reset();
}
