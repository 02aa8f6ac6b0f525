// A handler module over a form that carries the client components' form event handler: the
// module finds it without a lookup of its own, answers the console from it and hands it the
// console's actions, and the form asks it before closing.

#include "support/FakeConsole.h"
#include "support/ModKitFakes.h"
#include "support/TestForms.h"

#include <clientkit/QzFormEventHandler.h>
#include <coreui/QzDialogAnswers.h>
#include <dataset/ClientDataSet.h>
#include <modkit/FormClasses.h>
#include <modkit/QzHandlerModules.h>

#include <QPointer>
#include <gtest/gtest.h>

namespace {

QString S(const char* text) {
    return QString::fromUtf8(text);
}

class TfmDataForm : public TfmConsoleFormBase {
public:
    explicit TfmDataForm(const std::shared_ptr<IConsoleModule>& module) : TfmConsoleFormBase(module) {
        setObjectName(QStringLiteral("DataForm"));
        data.FieldDefs().Add(S("NAME"), TFieldType::ftString, 20);
        data.CreateDataSet();
        data.AppendRecord({Variant(S("Иванов"))});
        data.MergeChangeLog();
        handler = new TQzFormEventHandler(this);
        handler->DataSetsOrder().AddEx(&data, DefaultDSOItemOptions, DefaultDSOHandledActions, S("Люди"));
        handler->OnGetDataSource = [this](TQzFormEventHandler&, TDataSource*& source) {
            source = handler->GetExistsDataSource(&data);
        };
        handler->Loaded();
    }

    TClientDataSet data;
    TQzFormEventHandler* handler;
};

struct ClientKitHandler : ::testing::Test {
    ClientKitHandler() {
        RegisterFormClass(FormClassOf<TfmDataForm>(S("TfmDataForm")));
        host->onShow = [this](QWidget* form) { shown = form; };
    }
    ~ClientKitHandler() override {
        delete shown.data();
        UnRegisterFormClass(S("TfmDataForm"));
    }
    std::shared_ptr<IConsoleModule> Run(TQzParams* params) {
        TQzRunnerSupportOptions options;
        const QString name = S("TfmDataForm.class");
        return GetConsoleModuleRunner(name, drmMDIChild, params, options)
            ->Run(name, S("Люди"), drmMDIChild, params);
    }

    ConsoleScope console;
    FormsScope forms;
    std::shared_ptr<RecordingFormHost> host = std::make_shared<RecordingFormHost>();
    FormHostScope hostScope{host};
    QPointer<QWidget> shown;
};

TEST_F(ClientKitHandler, TheFormsHandlerAnswersForTheModule) {
    TQzParams run;
    run.CreateParamEx(TFieldType::ftString, S("Отдел"), QString(), QString(), 0, TParamType::ptInput)
        ->SetValue(Variant(S("Склад")));
    const std::shared_ptr<IConsoleModule> module = Run(&run);
    auto* form = dynamic_cast<TfmDataForm*>(module->GetForm());
    ASSERT_NE(form, nullptr);
    auto* object = static_cast<TQzHandlerModule*>(module->GetObjectInstance());
    ASSERT_NE(object->GetHandler(), nullptr);
    EXPECT_EQ(form->handler->Params().ParamByName(S("Отдел"))->AsString(), S("Склад"));
    EXPECT_TRUE(object->GetActive());
    EXPECT_FALSE(object->GetReadOnly());
    EXPECT_TRUE(object->GetNotHandledActions().test(actSaveToFile));

    const int updates = console.console->updates;
    Variant params;
    bool handled = false;
    object->ActionExecute(actNewRecord, params, handled);
    EXPECT_EQ(form->data.State(), TDataSetState::dsInsert);
    EXPECT_GT(console.console->updates, updates);
    form->data.FieldByName(S("NAME"))->SetAsString(S("Петров"));

    // Closing with the new record unsaved asks first; no connection means nothing is saved, so
    // "Да" keeps the form open with an error, and "Нет" lets it close.
    {
        TQzDialogAnswerScope answers({TQzDialogAnswer::Press(S("Да")), TQzDialogAnswer::Press(S("OK"))});
        EXPECT_FALSE(form->close());
        EXPECT_EQ(answers.Requests().at(1).Text, RSDataNotSaved);
    }
    TQzDialogAnswerScope answers({TQzDialogAnswer::Press(S("Нет"))});
    EXPECT_TRUE(form->close());
    EXPECT_EQ(form->data.RecordCount(), 2);
}

} // namespace
