/*
 * Makes TMAPIMail available to scripts and to the form designer. RegisterMailDesign gives the
 * script registry a callback that describes the class, with its properties, its Send method and a
 * function for error texts, and that puts the component on a palette page. List properties are
 * passed to scripts as text and accepted back as text or arrays, through TextOf and LinesOf.
 */
#include "doctempl/MailDesign.h"

#include "doctempl/SendMail.h"

#include <script/ScriptDesign.h>
#include <script/ScriptRegistry.h>
#include <script/ScriptValues.h>

namespace {

const QString MAPIMailClass = QStringLiteral("TMAPIMail");

// Lines as scripts write them: one text with a line each, or an array of texts.
QStringList LinesOf(const Variant& value) {
    // The array's own bounds are used, since a script array need not start at 0. Empty elements
    // are kept here, while the text form below drops empty lines.
    if (value.IsArray()) {
        QStringList lines;
        for (int i = value.LowBound(); i <= value.HighBound(); ++i)
            lines << value.GetElement(i).ToString();
        return lines;
    }
    QString text = value.ToString();
    // CR LF is folded to LF first, or each line would keep a trailing CR. "a\r\n\r\nb" gives the
    // two lines "a" and "b".
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text.split(u'\n', Qt::SkipEmptyParts);
}

// Joins with CR LF, which LinesOf accepts, so a script can read a list property, add a line and
// assign it back.
Variant TextOf(const QStringList& lines) {
    return Variant(lines.join(QStringLiteral("\r\n")));
}

void RegisterMAPIMailClass(TScriptPackage& p) {
    using T = TMAPIMail;
    // Create ignores any argument it is given. ResultCode has no setter: it reports the code of
    // the last Send, and Send itself gives the script only true or false.
    p.RegisterClass<T>(MAPIMailClass, QStringLiteral("TComponent"))
        .Constructor(QStringLiteral("Create"), [](TScriptArgs&) { return ScriptObject(new T); }, 0, 1)
        .PropertyOf<T>(
            QStringLiteral("Subject"), [](T& m) { return m.Subject(); },
            [](T& m, const Variant& v) { m.SetSubject(v.ToString()); })
        .PropertyOf<T>(
            QStringLiteral("Body"), [](T& m) { return m.Body(); }, [](T& m, const Variant& v) { m.SetBody(v.ToString()); })
        .PropertyOf<T>(
            QStringLiteral("Recipients"), [](T& m) { return TextOf(m.Recipients()); },
            [](T& m, const Variant& v) { m.SetRecipients(LinesOf(v)); })
        .PropertyOf<T>(
            QStringLiteral("Attachments"), [](T& m) { return TextOf(m.Attachments()); },
            [](T& m, const Variant& v) { m.SetAttachments(LinesOf(v)); })
        .PropertyOf<T>(
            QStringLiteral("AttachmentNames"), [](T& m) { return TextOf(m.AttachmentNames()); },
            [](T& m, const Variant& v) { m.SetAttachmentNames(LinesOf(v)); })
        .PropertyOf<T>(
            QStringLiteral("EditDialog"), [](T& m) { return m.EditDialog(); },
            [](T& m, const Variant& v) { m.SetEditDialog(v.ToBool()); })
        .PropertyOf<T>(
            QStringLiteral("ResolveNames"), [](T& m) { return m.ResolveNames(); },
            [](T& m, const Variant& v) { m.SetResolveNames(v.ToBool()); })
        .PropertyOf<T>(
            QStringLiteral("RequestReceipt"), [](T& m) { return m.RequestReceipt(); },
            [](T& m, const Variant& v) { m.SetRequestReceipt(v.ToBool()); })
        .PropertyOf<T>(
            QStringLiteral("SenderName"), [](T& m) { return m.SenderName(); },
            [](T& m, const Variant& v) { m.SetSenderName(v.ToString()); })
        .PropertyOf<T>(
            QStringLiteral("SenderAddress"), [](T& m) { return m.SenderAddress(); },
            [](T& m, const Variant& v) { m.SetSenderAddress(v.ToString()); })
        .PropertyOf<T>(QStringLiteral("ResultCode"), [](T& m) { return m.LastResult(); })
        .MethodOf<T>(QStringLiteral("Send"), [](T& m, TScriptArgs&) { return m.Send(); }, 0, 0);
    // Lets a script turn a ResultCode into text without an exception being raised.
    p.RegisterProc(
        QStringLiteral("MAPIErrorDescription"),
        [](TScriptArgs& a) { return Variant(MAPIErrorDescription(a[0].ToInt())); }, 1, 1);
}

} // namespace

void RegisterMailDesign() {
    // Neither this callback nor the one inside it captures anything from this call, so both stay
    // valid whenever they are run.
    ScriptRegistry().RegisterPackage(MailScriptPackage, [](TScriptPackage& p) {
        RegisterMAPIMailClass(p);
        p.RegisterForInstant([] {
            // A component without a window: the form that holds it frees it.
            RegisterComponents(MailPalettePage, {TDesignClass(MAPIMailClass, [](QObject*) {
                                   return TDesignInstance{new TMAPIMail, nullptr};
                               })});
        });
    });
}

// Has to use the same package name as the registration, as the name is the only link between the
// two.
void UnregisterMailDesign() {
    ScriptRegistry().UnregisterPackage(MailScriptPackage);
}
