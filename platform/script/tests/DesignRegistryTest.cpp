// The design-time registrations: deferred until a designer asks, run once and in order, found by
// the most specific match, and withdrawn with their package.

#include <script/ScriptDesign.h>
#include <script/ScriptRegistry.h>

#include <gtest/gtest.h>

namespace {

class TControl : public TObject {};
class TButton : public TControl {};

// Carries its registration's name and offers it as its only value, so a test can tell which
// registration a search picked.
class NamedEditor : public IScriptPropertyEditor {
public:
    explicit NamedEditor(QString name) : m_name(std::move(name)) {}
    unsigned Attributes() const override { return paValueList; }
    QString GetValue(const Variant& value) const override { return m_name + u':' + value.ToString(); }
    Variant SetValue(const QString& text) const override { return Variant(text); }
    QStringList GetValues() const override { return {m_name}; }

private:
    QString m_name;
};

// The name is captured by value, since the factory is called long after the registering function
// has returned.
TPropertyEditorFactory Editor(const QString& name) {
    return [name] { return std::make_unique<NamedEditor>(name); };
}

class VerbsEditor : public IScriptComponentEditor {
public:
    explicit VerbsEditor(QString verb) : m_verb(std::move(verb)) {}
    QStringList Verbs() const override { return {m_verb}; }
    bool ExecuteVerb(int, TObject&, QObject*) override { return true; }

private:
    QString m_verb;
};

// Gives "-" when no editor is found, so that a miss can be compared like any other answer.
QString EditorName(const QString& type, const QString& cls, const QString& property) {
    const auto editor = FindPropertyEditor(type, cls, property);
    return editor ? editor->GetValues().value(0) : QStringLiteral("-");
}

class DesignRegistry : public ::testing::Test {
protected:
    // The registry outlives each test, so whatever was registered must be taken back. Packages are
    // withdrawn before the deferred registrations run: some of those hold references to a test's
    // local log, which is gone by now. Names the test never registered are passed as well, and the
    // result is ignored.
    void TearDown() override {
        for (const char* name : {"DesignControls", "DesignEditors", "DesignLater"})
            ScriptRegistry().UnregisterPackage(QString::fromLatin1(name));
        ScriptRegistry().RunInstantRegistrations(); // nothing of this test stays deferred
    }

    // TButton's parent is declared here by name, and the searches for editors by ancestor depend
    // on it. TControl is registered with an empty creator and on no page, while TButton goes to
    // the palette page "designdesk".
    static void RegisterControls() {
        ScriptRegistry().RegisterPackage("DesignControls", [](TScriptPackage& p) {
            p.RegisterClass<TControl>("TControl");
            p.RegisterClass<TButton>("TButton", "TControl");
            RegisterClasses({{"TControl", {}, false}});
            RegisterComponents("designdesk", {{"TButton", [](QObject*) { return TDesignInstance{new TButton, nullptr}; }}});
        });
    }
};

TEST_F(DesignRegistry, PropertyEditorIsUsedForItsPropertyAndGoneAfterUnload) {
    RegisterControls();
    ScriptRegistry().RegisterPackage("DesignEditors", [](TScriptPackage& p) {
        p.RegisterForInstant([] {
            RegisterPropertyEditor("TCaption", "", "", Editor("any caption"));
            RegisterPropertyEditor("TCaption", "TControl", "", Editor("control caption"));
            RegisterPropertyEditor("TCaption", "TButton", "Hint", Editor("button hint"));
            RegisterPropertyEditor("TCaption", "TControl", "Hint", Editor("control hint"));
            RegisterComponentEditor("TControl", [] { return std::make_unique<VerbsEditor>("Изменить..."); });
        });
    });
    EXPECT_EQ(EditorName("TCaption", "TButton", "Hint"), "-") << "deferred until a designer asks";

    // Stands for the designer asking: from here on the same search that gave "-" finds an editor.
    ScriptRegistry().RunInstantRegistrations();
    const struct {
        const char* cls;
        const char* property;
        const char* editor;
    } cases[] = {
        {"TButton", "Hint", "button hint"},      // a named property before a whole type
        {"TControl", "Hint", "control hint"},    // TButton's registration is not its ancestor's
        {"TButton", "Caption", "control caption"}, // the nearer owner class
        {"TUnknown", "Caption", "any caption"},  // any class
    };
    // The type is asked for as "tcaption" though registered as "TCaption", so each case also shows
    // that letter case is ignored.
    for (const auto& c : cases)
        EXPECT_EQ(EditorName("tcaption", c.cls, c.property), c.editor) << c.cls << "." << c.property;
    // No editor was registered for TColor, and those of the same class for another type must not
    // be offered.
    EXPECT_EQ(EditorName("TColor", "TButton", "Color"), "-");
    // Registered for TControl only, so it is found through TButton's parent.
    const auto verbs = FindComponentEditor("TButton");
    ASSERT_TRUE(verbs);
    EXPECT_EQ(verbs->Verbs(), QStringList{QStringLiteral("Изменить...")});

    // The editors were registered inside a deferred callback, after RegisterPackage had returned,
    // yet they must still belong to this package and go with it.
    ASSERT_TRUE(ScriptRegistry().UnregisterPackage("DesignEditors"));
    EXPECT_EQ(EditorName("TCaption", "TButton", "Hint"), "-");
    EXPECT_FALSE(FindComponentEditor("TButton"));
}

TEST_F(DesignRegistry, InstantRegistrationsRunOnceInOrder) {
    std::vector<QString> log;
    ScriptRegistry().RegisterPackage("DesignEditors", [&log](TScriptPackage& p) {
        p.RegisterForInstant([&log] { log.push_back("editors 1"); });
        p.RegisterForInstant([&log] { log.push_back("editors 2"); });
    });
    ScriptRegistry().RegisterPackage("DesignLater", [&log](TScriptPackage& p) {
        p.RegisterForInstant([&log] { log.push_back("later"); });
    });
    ScriptRegistry().RunInstantRegistrations();
    // The second run must add nothing to the log.
    ScriptRegistry().RunInstantRegistrations();
    // The order holds within a package and between packages, in the order they were registered.
    EXPECT_EQ(log, (std::vector<QString>{"editors 1", "editors 2", "later"}));

    // A package withdrawn before a designer asked runs nothing.
    ScriptRegistry().UnregisterPackage("DesignLater");
    ScriptRegistry().RegisterPackage("DesignLater", [&log](TScriptPackage& p) {
        p.RegisterForInstant([&log] { log.push_back("withdrawn"); });
    });
    ScriptRegistry().UnregisterPackage("DesignLater");
    ScriptRegistry().RunInstantRegistrations();
    // Still the three entries from before, so the withdrawn callback never ran.
    EXPECT_EQ(log.size(), 3u);
}

TEST_F(DesignRegistry, PaletteAndStreamedClassesBelongToTheirPackage) {
    RegisterControls();
    const auto palette = DesignPalette();
    // Fatal on purpose, because palette[0] is read next. The count also requires that nothing else
    // in the process has a palette page.
    ASSERT_EQ(palette.size(), 1u);
    EXPECT_EQ(palette[0].page, "designdesk");
    EXPECT_EQ(palette[0].classes, QStringList{"TButton"});
    ASSERT_TRUE(FindDesignClass("tbutton"));
    const TDesignInstance made = FindDesignClass("TButton")->create(nullptr);
    EXPECT_NE(dynamic_cast<TButton*>(made.object), nullptr);
    // The creator returns a plain `new` object, so the caller has to delete it.
    delete made.object;
    // A class on no palette page can still be found by name.
    EXPECT_TRUE(FindDesignClass("TControl"));
    EXPECT_FALSE(FindDesignClass("TGuessed"));

    ScriptRegistry().UnregisterPackage("DesignControls");
    EXPECT_TRUE(DesignPalette().empty());
    EXPECT_FALSE(FindDesignClass("TButton"));
}

// Both calls are made outside a RegisterPackage callback, so there is no package the registrations
// could be withdrawn with.
TEST_F(DesignRegistry, RegistrationOutsideAPackageIsRefused) {
    EXPECT_THROW(RegisterPropertyEditor("TCaption", "", "", Editor("x")), EScriptError);
    EXPECT_THROW(RegisterComponents("designdesk", {{"TButton", {}, false}}), EScriptError);
}

} // namespace
