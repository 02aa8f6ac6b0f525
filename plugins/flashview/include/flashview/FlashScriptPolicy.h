#pragma once
// What a movie may do with the console's script engine. A movie is outside content: its
// "DelphiScript" FSCommand is evaluated only when the site allows it, and then by an engine that
// reaches none of the system's script bindings but the few routines the site names.
//
// The site says so in the console ini ("Bin/Cockpit.ini"):
//   [FlashView]
//   AllowScript=1                    (0 or absent: every such command is refused)
//   ScriptRoutines=ShowMessage,Beep  (routines of the bindings a movie may call; none by default)
// The language's own functions (text, number and date functions) are always there.

#include <script/ScriptHost.h>

#include <QSet>
#include <QString>
#include <QStringList>

struct TFlashScriptPolicy {
    bool allowScript = false;
    QStringList routines;

    // The policy of the console ini of the Bin folder; the defaults without one.
    static TFlashScriptPolicy FromConsoleIni();
    // Whether `name` is one of the routines, ignoring case.
    bool AllowsRoutine(const QString& name) const;
};

inline const QString FlashViewSection = QStringLiteral("FlashView");

// The host of a movie's engine: every name the expression does not declare and that is not an
// allowed routine is refused with an error (so the process-wide bindings behind the host are
// never reached for it); allowed routines go on to the bindings. Object members are reached only
// on values an allowed routine returned. ShowMessage of the language goes to the console's
// information box.
class TFlashScriptHost : public TScriptHost {
public:
    explicit TFlashScriptHost(TFlashScriptPolicy policy) : m_policy(std::move(policy)) {}

    bool GetName(const QString& name, TScriptAccess access, TScriptArgs& args, Variant& result) override;
    bool SetName(const QString& name, const Variant& value) override;
    void ShowMessage(const QString& text) override;

private:
    TFlashScriptPolicy m_policy;
};
