#pragma once
// The messenger's package in the real console (offline), its classes over a broker of the test's
// own that knows the own user "ivanova" and three peers (two with display names).

#include "support/InstallRootSettings.h"
#include "support/MessengerFixture.h"

#include "messenger/MessengerPackage.h"

#include <Cockpit.h>

#include <clientkit/ClientIni.h>
#include <coreui/QzDialogAnswers.h>

namespace {

const TGUID OwnID = TGUID::Parse("{11111111-0000-0000-0000-000000000001}");
const TGUID PetrovID = TGUID::Parse("{22222222-0000-0000-0000-000000000002}");
const TGUID SidorovID = TGUID::Parse("{33333333-0000-0000-0000-000000000003}");
const TGUID KozlovID = TGUID::Parse("{44444444-0000-0000-0000-000000000004}");

class MessengerConsole : public InstallRootSettings {
protected:
    void SetUp() override {
        InstallRootSettings::SetUp();
        broker->ownID = OwnID;
        broker->ownName = Q("ivanova");
        broker->users = {{OwnID, Q("ivanova"), QString()},
                         {PetrovID, Q("petrov"), Q("Петров П.")},
                         {SidorovID, Q("sidorov"), Q("Сидоров С.")},
                         {KozlovID, Q("kozlov"), QString()}};
        messenger = std::make_unique<TMessengerScope>(broker);
        cockpit = std::make_unique<TCockpit>(std::make_unique<TDeskClientIni>(),
                                             QStringList{Q("Cockpit"), Q("/server=Нет")});
        cockpit->Start();
        RegisterMessengerPackage();
    }

    void TearDown() override {
        cockpit.reset();
        UnRegisterMessengerPackage();
        messenger.reset();
        InstallRootSettings::TearDown();
    }

    static TMessengerManager& Manager() { return MessengerManagerInstance(); }

    std::shared_ptr<TFakeBroker> broker = std::make_shared<TFakeBroker>();
    std::unique_ptr<TMessengerScope> messenger;
    std::unique_ptr<TCockpit> cockpit;
    TQzDialogAnswerScope noBoxes{std::vector<TQzDialogAnswer>{}};
};

} // namespace
