// The demo site's package lists: its console loads every binding package and the mail package,
// its server the bindings of its script modules. A script form of the console holds one
// component of each package from the palette and its script uses it.

#include "support/DesignTesting.h"

#include <corelib/QzIniFiles.h>
#include <designer/ScriptForm.h>
#include <script/DCScripter.h>
#include <script/ScriptDesign.h>
#include <script/ScriptRegistry.h>

#include <QFile>
#include <gtest/gtest.h>

namespace {

QStringList PackageList(const char* file) {
    QFile ini(QStringLiteral(VORNA_DEMO_SITE "/Bin/") + QString::fromLatin1(file));
    if (!ini.open(QIODevice::ReadOnly)) return {};
    TQzIniFile settings;
    settings.SetStrings(QString::fromUtf8(ini.readAll()).split(u'\n'));
    settings.Initialize(false);
    QStringList names;
    for (const TPackageItem& item : settings.Packages())
        names << item.Name;
    return names;
}

TEST(DemoSitePackages, TheConsoleAndTheServerListTheBindings) {
    EXPECT_EQ(PackageList("Cockpit.ini"),
              (QStringList{"libvorna_corebind.so", "libvorna_databind.so", "libvorna_srvbind.so",
                           "libvorna_clientbind.so", "libvorna_adobind.so", "libvorna_doctempl.so"}));
    EXPECT_EQ(PackageList("ServerHost.ini"),
              (QStringList{"libvorna_corebind.so", "libvorna_srvbind.so", "libvorna_adobind.so"}));
}

// The packages of one list loaded as the program loads them, and withdrawn after.
class LoadedList {
public:
    explicit LoadedList(const char* file) {
        QFile ini(QStringLiteral(VORNA_DEMO_SITE "/Bin/") + QString::fromLatin1(file));
        if (ini.open(QIODevice::ReadOnly)) m_ini.SetStrings(QString::fromUtf8(ini.readAll()).split(u'\n'));
        m_ini.Initialize(false);
        m_ini.LoadPackages();
    }
    ~LoadedList() { m_ini.UnLoadPackages(); }
    bool AllLoaded() const {
        for (const TPackageItem& item : m_ini.Packages())
            if (!item.Handle) return false;
        return !m_ini.Packages().isEmpty();
    }

private:
    TQzIniFile m_ini;
};

struct TFormCase {
    const char* package; // registered with scripts by that name
    const char* component; // "Name: TClass" and its properties, as the form file holds it
    const char* body;      // the routine Use's statements
    const char* result;
};

// Each package's component on a form, used by the form's script.
const TFormCase kConsoleCases[] = {
    {"CoreBind", "Params: TQzVParams", "Params.ParamValues['Name'] := 'Иван'; Result := Params.ClassName", "TQzVParams"},
    {"DataBind", "Goods: TQzClientDataSet", "Result := Goods.ClassName + '/' + VarToStr(Goods.Active)",
     "TQzClientDataSet/False"},
    {"SrvBind", "Provider: TQzProvider", "Result := Provider.ClassName", "TQzProvider"},
    {"ClientBind", "Charts: TQzChartTemplates", "Charts.Templates.Add; Result := IntToStr(Charts.Templates.Count)",
     "1"},
    {"AdoBind", "Shop: TQzADOConnection", "Result := Shop.ClassName", "TQzADOConnection"},
    {"DocTempl", "Mail: TMAPIMail\n    Subject = 'Счет'", "Result := Mail.Subject", "Счет"},
};

TEST(DemoSitePackages, AConsoleScriptFormUsesAComponentOfEachPackage) {
    RegisterDesignTestPackage();
    const LoadedList console("Cockpit.ini");
    ASSERT_TRUE(console.AllLoaded());
    ScriptRegistry().RunInstantRegistrations();
    for (const TFormCase& c : kConsoleCases) {
        SCOPED_TRACE(c.package);
        EXPECT_TRUE(ScriptRegistry().IsPackageRegistered(QString::fromLatin1(c.package)));
        const QString text = QStringLiteral("object Form1: TTestForm\n  object %1\n  end\nend\n")
                                 .arg(QString::fromUtf8(c.component));
        auto unit = std::make_unique<TDCScripter>();
        unit->SetScript(QStringLiteral("function Use: string;\nbegin\n  %1;\nend;\n").arg(QString::fromUtf8(c.body)));
        try {
            TScriptForm form(ReadFormText(text), std::move(unit));
            EXPECT_TRUE(form.Report().Clean())
                << (form.Report().skippedObjects + form.Report().propertyErrors).join(u'\n').toStdString();
            std::vector<Variant> none;
            Variant result;
            ASSERT_TRUE(form.Unit().DispatchMethod(QStringLiteral("Use"), none, result));
            EXPECT_EQ(result.ToString(), QString::fromUtf8(c.result));
        } catch (const Exception& e) {
            ADD_FAILURE() << e.Message().toStdString();
        }
    }
}

// The server's list: its script modules reach the base library, the server library and the ADO
// layer.
TEST(DemoSitePackages, TheServerListGivesItsScriptsTheirClasses) {
    const LoadedList server("ServerHost.ini");
    ASSERT_TRUE(server.AllLoaded());
    TDCScripter script;
    script.SetUseExceptions(true);
    script.SetScript(QStringLiteral("function Use: string;\nvar U, P;\nbegin\n"
                                    "  U := TUserInfo.Create; U.UserName := 'ivanova'; P := TQzParams.Create;\n"
                                    "  Result := U.UserName + '/' + CreateQzADOConnection('Shop').ClassName + '/' +\n"
                                    "    P.ClassName;\n"
                                    "  P.Free;\nend;\n"));
    script.Compile();
    std::vector<Variant> none;
    Variant result;
    ASSERT_TRUE(script.DispatchMethod(QStringLiteral("Use"), none, result));
    EXPECT_EQ(result.ToString(), QStringLiteral("ivanova/TQzADOConnection/TQzParams"));
}

} // namespace
