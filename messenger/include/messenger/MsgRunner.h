#pragma once
// Unit MsgRunner: the runner of the messenger's windows, for module names ending ".messenger":
//
//   module name                         window                user shown
//   {GUID}.messenger                    chat                  the user node run (by name: the
//                                                             known user of that GUID)
//   hist_{GUID}.messenger               history               the known user of that GUID
//   {00000000-...-000000000000}.messenger  group send         "Выборочная отправка" (null GUID)
//
// The caption is "display name(login name)" (the login name alone without a display name)
// followed by the form's own caption. A "hist_" name whose GUID does not read raises a clear
// message. The console reuses a running module of the same name, so a peer has one chat window.

#include <modkit/ConsoleModules.h>
#include <modkit/QzRunner.h>

inline const QString HistoryPrefix = QStringLiteral("hist_");
inline const QString SBadHistoryName =
    QStringLiteral("Неверное имя окна истории сообщений \"%1\": после \"hist_\" должен стоять идентификатор "
                   "пользователя.");

class TQzMsgViewModule : public TCustomQzModule {
protected:
    // The form class by the module name.
    void Initialize() override;
    // The form, told its user, and the caption.
    QWidget* CreateModuleForm() override;

private:
    // The module name without folder and extension.
    QString BaseName();
};

class TQzMsgRunner : public TCustomQzRunner {
public:
    TQzMsgRunner();

    using TCustomQzRunner::IsSupports;
    // Exactly the messenger's user nodes.
    bool IsSupports(TCustomQzNode* node, TQzRunnerSupportOptions& options, TQzParams* params) override;
    TModuleClass GetModuleClass() override;
};

// The group-send window, through the console's catalog service.
void ShowGroupSendView();
// The module name of a user's history window.
QString HistoryModuleName(const TGUID& id);

void RegisterMsgRunner();
void UnRegisterMsgRunner();
