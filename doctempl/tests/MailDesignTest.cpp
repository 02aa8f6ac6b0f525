// The mail program's sender as the package gives it to scripts and the form designer: on the
// palette page "SMComponents", placed on a script form by its form file, sending through its
// properties, and a refusal read as the Russian text of its result.

#include "support/FakeMailProgram.h"

#include "doctempl/MailDesign.h"

#include <corelib/PackageEntry.h>
#include <designer/ScriptForm.h>
#include <script/ScriptRegistry.h>
#include <variant/Exceptions.h>

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class TTestFormRoot : public TObject {};

class MailDesign : public TFakeMailProgram {
protected:
    void SetUp() override {
        TFakeMailProgram::SetUp();
        VornaPackageRegister();
        ScriptRegistry().RegisterPackage(QStringLiteral("MailDesignTestForm"), [](TScriptPackage& p) {
            p.RegisterClass<TTestFormRoot>(QStringLiteral("TTestForm"));
            p.RegisterForInstant([] {
                RegisterClasses({TDesignClass(QStringLiteral("TTestForm"), [](QObject*) {
                    return TDesignInstance{new TTestFormRoot, nullptr};
                })});
            });
        });
        ScriptRegistry().RunInstantRegistrations();
    }
    void TearDown() override {
        ScriptRegistry().UnregisterPackage(QStringLiteral("MailDesignTestForm"));
        VornaPackageUnregister();
        TFakeMailProgram::TearDown();
    }
    // A script form holding a TMAPIMail named Mail, whose routine SendIt answers '' when the mail
    // went and the Russian text of the refusal when it did not.
    std::unique_ptr<TScriptForm> MailForm() {
        const TFormObject form = ReadFormText(QStringLiteral("object Form1: TTestForm\n"
                                                             "  object Mail: TMAPIMail\n"
                                                             "    Subject = 'Счет'\n"
                                                             "    Recipients = 'ivan@site.test'\n"
                                                             "  end\n"
                                                             "end\n"));
        auto unit = std::make_unique<TDCScripter>();
        unit->SetScript(QStringLiteral("function SendIt: string;\n"
                                       "begin\n"
                                       "  Mail.Body := 'Добрый день';\n"
                                       "  if Mail.Send then Result := ''\n"
                                       "  else Result := MAPIErrorDescription(Mail.ResultCode);\n"
                                       "end;\n"));
        return std::make_unique<TScriptForm>(form, std::move(unit));
    }
    static QString SendIt(TScriptForm& form) {
        std::vector<Variant> none;
        Variant result;
        EXPECT_TRUE(form.Unit().DispatchMethod(QStringLiteral("SendIt"), none, result));
        return result.ToString();
    }
};

TEST_F(MailDesign, ThePalettePageHoldsTheSenderAndOnlyIt) {
    bool found = false;
    for (const TPalettePage& page : DesignPalette()) {
        if (page.page != MailPalettePage) continue;
        found = true;
        EXPECT_EQ(page.classes, QStringList{QStringLiteral("TMAPIMail")});
    }
    EXPECT_TRUE(found);
    EXPECT_EQ(FindDesignClass(QStringLiteral("TDBMailSender")), nullptr);
    EXPECT_EQ(FindDesignClass(QStringLiteral("TRTFDocTemplate")), nullptr);
}

TEST_F(MailDesign, AScriptFormSendsThroughItsSender) {
    std::unique_ptr<TScriptForm> form = MailForm();
    EXPECT_TRUE(form->Report().Clean()) << form->Report().propertyErrors.join(u'\n').toStdString();
    EXPECT_EQ(SendIt(*form), QString());
    const QStringList args = Arguments();
    EXPECT_TRUE(args.contains(QStringLiteral("Счет")));
    EXPECT_TRUE(args.contains(QStringLiteral("Добрый день")));
    EXPECT_EQ(args.last(), QStringLiteral("ivan@site.test"));
}

TEST_F(MailDesign, ARefusalIsToldInRussian) {
    std::unique_ptr<TScriptForm> form = MailForm();
    const struct {
        const char* exitCode;
        const char* told;
    } cases[] = {{"3", "Ошибка MAPI"}, {"5", "Доступ запрещен"}, {"2", "Вложение не найдено"}};
    for (const auto& c : cases) {
        qputenv("FAKE_MAIL_EXIT", c.exitCode);
        EXPECT_EQ(SendIt(*form), QString::fromUtf8(c.told)) << c.exitCode;
    }
    // No mail program at all: the script meets the error with its text.
    qputenv("PATH", dir.filePath(QStringLiteral("none")).toUtf8());
    std::vector<Variant> none;
    Variant result;
    try {
        form->Unit().DispatchMethod(QStringLiteral("SendIt"), none, result);
        FAIL() << "no error";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("MAPI Error 2: Ошибка MAPI"))) << e.Message().toStdString();
    }
}

} // namespace
