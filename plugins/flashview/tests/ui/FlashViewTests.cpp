// The Flash viewer with a fake player: what a movie's FSCommand may do, which names the runner
// claims, and the module's form with its movie loaded and played.

#include "flashview/FlashPlayerStart.h"
#include "flashview/QzFlashView.h"

#include "support/InstallRootSettings.h"

#include <clientkit/ClientIni.h>
#include <corelib/ConsoleSettings.h>
#include <coreui/QzDialogAnswers.h>
#include <coreui/QzDialogs.h>
#include <script/ScriptRegistry.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLayout>
#include <QPointer>
#include <gmock/gmock.h>

namespace {

// Records what the form asks of it; the test plays the movie's FSCommand calls.
class FakePlayer : public TFlashPlayer {
public:
    using TFlashPlayer::TFlashPlayer;
    QStringList calls;
    void LoadMovie(int layer, const QString& fileName) override {
        calls << QStringLiteral("load %1 %2").arg(layer).arg(fileName);
    }
    void Play() override { calls << QStringLiteral("play"); }
    // Emits the signal as a playing movie would. The tests look at the outcome on the next line,
    // so they rely on the form handling it before the emit returns.
    void Command(const QString& command, const QString& args) { Q_EMIT FSCommand(command, args); }
};

// The log lines of the viewer while it lives.
class FlashLog {
public:
    // The handler is process-wide. While this object lives it replaces the former one, which the
    // destructor puts back.
    FlashLog() { m_previous = qInstallMessageHandler(&FlashLog::Handle); }
    ~FlashLog() { qInstallMessageHandler(m_previous); }
    // Static because Qt takes a plain function as handler, with no object to carry the list. The
    // lines therefore outlive one test, and SetUp clears them.
    static QStringList& Lines() {
        static QStringList lines;
        return lines;
    }

private:
    static void Handle(QtMsgType, const QMessageLogContext& context, const QString& text) {
        // Messages of other categories are dropped here, not passed on to the previous handler, so
        // they do not appear in the output of these tests. The category may be null, hence the
        // check before the comparison.
        if (context.category && qstrcmp(context.category, "vorna.flashview") == 0) Lines() << text;
    }
    QtMessageHandler m_previous;
};

// Gives each test a movie folder, a folder for the console's ini file and a factory that hands out
// FakePlayer, so that forms run without a web engine.
class FlashView : public InstallRootSettings {
protected:
    void SetUp() override {
        InstallRootSettings::SetUp();
        // Nothing here creates this folder, so a test that removes the fake factory finds no
        // installed player and gets the placeholder.
        SetEnv("VORNA_FLASH_PLAYER_DIR", Path(QStringLiteral("no-player")));
        // Remembers the player made last, so a test with two forms talks to the newer one. The
        // lambda holds this fixture, so it must not stay installed after the test.
        m_previousFactory = SetFlashPlayerFactory([this](QWidget* parent) {
            auto* player = new FakePlayer(parent);
            m_player = player;
            return player;
        });
        FlashLog::Lines().clear();
        ASSERT_TRUE(QDir().mkpath(MovieFolder()));
        ASSERT_TRUE(QDir().mkpath(DeskClientSettings().GetBinPath()));
    }
    // Runs in the reverse order of SetUp: the factory that refers to this fixture goes first, the
    // base's settings last.
    void TearDown() override {
        SetFlashPlayerFactory(m_previousFactory);
        InstallRootSettings::TearDown();
    }

    // Callers append a file name directly, so the result has to end with a separator.
    static QString MovieFolder() { return DeskClientSettings().GetCommonFullPath(15); }
    // Replaces what the file held. A failed ASSERT leaves only this helper, not the calling test,
    // which then goes on with the failure recorded.
    static void WriteFile(const QString& fileName, const QByteArray& bytes) {
        QFile file(fileName);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // A movie's header: uncompressed, version 6, as long as the file.
    static QByteArray MovieBytes() {
        // The length is given because the literal contains zero bytes, at which a plain conversion
        // would stop. The length field is 0x10, that is 16: these 8 bytes and the 8 zeros appended
        // next. Changing one without the other makes the header disagree with the file.
        QByteArray bytes("FWS\x06\x10\x00\x00\x00", 8);
        bytes.append(8, '\0');
        return bytes;
    }
    // A movie of the movie folder, its full name.
    static QString WriteMovie(const QString& name) {
        const QString file = MovieFolder() + name;
        WriteFile(file, MovieBytes());
        return file;
    }
    // Writes the whole ini file anew, so a second call does not add to the first. The tests call
    // it before they make the form that is to follow the setting.
    static void WriteConsoleIni(const QByteArray& flashSection) {
        WriteFile(DeskClientSettings().GetBinPath() + ClientIniFileName, "[FlashView]\n" + flashSection);
    }

    // Becomes null by itself when the player is deleted with its form, so it never dangles between
    // two forms of one test.
    QPointer<FakePlayer> m_player;
    TFlashPlayerFactory m_previousFactory;
    // A member, so the viewer's lines are caught from before SetUp until the fixture is destroyed.
    FlashLog m_log;
};

// A routine of the bindings that a site may allow movies to call.
class CountedRoutine {
public:
    // Registers a routine that only notes its argument as text, so a test can tell which scripts
    // really ran and with what value. The list is static and is emptied here for each test.
    CountedRoutine() {
        ScriptRegistry().RegisterPackage(QStringLiteral("FlashViewTest"), [](TScriptPackage& p) {
            p.RegisterProc(QStringLiteral("NoteFromMovie"), [](TScriptArgs& args) {
                Calls() << args[0].ToString();
                return Variant();
            }, 1, 1);
        });
        Calls().clear();
    }
    // The registry outlives the test, so the package is taken out again and later tests do not see
    // the routine.
    ~CountedRoutine() { ScriptRegistry().UnregisterPackage(QStringLiteral("FlashViewTest")); }
    static QStringList& Calls() {
        static QStringList calls;
        return calls;
    }
};

TEST_F(FlashView, ScriptCommandsRunOnlyWhereTheSiteAllowsAndOnlyWhatItAllows) {
    CountedRoutine routine;
    // Answers every dialog with Enter and keeps its request, so no box waits for a user and the
    // tests can count what was shown.
    TQzDialogAnswerScope answers(
        [](const TQzDialogRequest&) { return TQzDialogAnswer::Enter(); });

    const QString movie = WriteMovie(QStringLiteral("Demo.swf"));
    // No setting: refused with a log line, whatever the case of the command.
    {
        // This form lives in its own block: it is gone before the setting is written and the
        // second form takes over m_player.
        TQzFlashForm form;
        form.LoadMovie(movie);
        m_player->Command(QStringLiteral("delphiscript"), QStringLiteral("NoteFromMovie('a')"));
        EXPECT_TRUE(CountedRoutine::Calls().isEmpty());
        EXPECT_TRUE(answers.Requests().empty());
        // ASSERT, not EXPECT: the next line reads the first entry and must not run on an empty
        // list.
        ASSERT_EQ(FlashLog::Lines().size(), 1);
        EXPECT_TRUE(FlashLog::Lines()[0].contains(QStringLiteral("Refused"))) << FlashLog::Lines()[0].toStdString();
    }

    // Allowed, with one routine of the bindings named by the site.
    WriteConsoleIni("AllowScript=1\nScriptRoutines= NoteFromMovie , Other\n");
    // Made after the ini file is written. The spaces around the names in the list must not matter,
    // as the calls below reach NoteFromMovie.
    TQzFlashForm form;
    form.LoadMovie(movie);
    EXPECT_TRUE(form.ScriptPolicy().allowScript);
    // The argument is computed by the script: 2 * 3 gives 6, joined to "lower 6". IntToStr works
    // although the site did not name it, so the list limits the bindings and not the language's
    // own functions.
    m_player->Command(QStringLiteral("delphiscript"), QStringLiteral("NoteFromMovie('lower ' + IntToStr(2 * 3))"));
    m_player->Command(QStringLiteral("DELPHISCRIPT"), QStringLiteral("NoteFromMovie('upper')"));
    EXPECT_THAT(CountedRoutine::Calls(), ::testing::ElementsAre("lower 6", "upper"));

    // Any other command does nothing, even one whose argument is a script.
    m_player->Command(QStringLiteral("Exec"), QStringLiteral("NoteFromMovie('other')"));
    // Begins with the allowed command's name, so a comparison by prefix would let it through. The
    // name has to match as a whole.
    m_player->Command(QStringLiteral("DelphiScript2"), QStringLiteral("NoteFromMovie('other')"));
    EXPECT_EQ(CountedRoutine::Calls().size(), 2);
    EXPECT_TRUE(answers.Requests().empty());

    // The language's own ShowMessage goes to the console's information box.
    m_player->Command(QStringLiteral("DelphiScript"), QStringLiteral("ShowMessage('Привет')"));
    ASSERT_EQ(answers.Requests().size(), 1u);
    EXPECT_EQ(answers.Requests()[0].Caption, RSInformation);
    EXPECT_EQ(answers.Requests()[0].Text, QStringLiteral("Привет"));
}

TEST_F(FlashView, AScriptErrorIsShownAndTheMovieGoesOn) {
    CountedRoutine routine;
    WriteConsoleIni("AllowScript=1\nScriptRoutines=NoteFromMovie\n");
    TQzDialogAnswerScope answers(
        [](const TQzDialogRequest&) { return TQzDialogAnswer::Enter(); });
    TQzFlashForm form;
    const QString movie = WriteMovie(QStringLiteral("x.swf"));
    form.LoadMovie(movie);

    // Every string contains the empty one, so the rows with "" check only that one error box came.
    // The other two also require the refused name in its text.
    const struct {
        const char* script;
        const char* shown; // a part of the error box's text
    } failing[] = {
        {"1 +", ""},                                         // syntax
        {"StrToInt('сорок')", ""},                           // raised at run time
        {"NotAllowedRoutine(1)", "недоступно имя \"NotAllowedRoutine\""}, // a binding the site did not name
        {"ScriptRegistryProbe", "недоступно имя \"ScriptRegistryProbe\""},
    };
    for (const auto& c : failing) {
        SCOPED_TRACE(c.script);
        // The requests pile up over the loop, so each script is measured against the count before
        // it: exactly one box more, neither silence nor a second box.
        const size_t before = answers.Requests().size();
        m_player->Command(QStringLiteral("DelphiScript"), QString::fromUtf8(c.script));
        ASSERT_EQ(answers.Requests().size(), before + 1);
        EXPECT_EQ(answers.Requests().back().Caption, RSError);
        EXPECT_TRUE(answers.Requests().back().Text.contains(QString::fromUtf8(c.shown)))
            << answers.Requests().back().Text.toStdString();
    }
    // The movie goes on: nothing else was asked of the player, and the next command works.
    EXPECT_THAT(m_player->calls, ::testing::ElementsAre(QStringLiteral("load 0 %1").arg(movie)));
    // Four failed scripts must leave the form able to run a permitted one, and none of them may
    // have reached the routine: the list holds this call alone.
    m_player->Command(QStringLiteral("DelphiScript"), QStringLiteral("NoteFromMovie('still here')"));
    EXPECT_THAT(CountedRoutine::Calls(), ::testing::ElementsAre("still here"));
}

TEST_F(FlashView, TheRunnerClaimsMoviesOfTheMovieFolderOnly) {
    // Three bytes are enough here: the runner claims a file by its place and name, not its
    // content. The same bytes are refused as a movie by MovieFileProblem in the test of files that
    // are not movies.
    WriteFile(MovieFolder() + QStringLiteral("Demo.swf"), "FWS");
    WriteFile(MovieFolder() + QStringLiteral("Notes.txt"), "text");
    ASSERT_TRUE(QDir().mkpath(MovieFolder() + QStringLiteral("Sub")));
    WriteFile(MovieFolder() + QStringLiteral("Sub/Inner.swf"), "FWS");
    WriteFile(Path(QStringLiteral("Outside.swf")), "FWS");
    // The link itself lies in the folder and has the right extension. Only following it to its
    // target shows that the file is outside.
    ASSERT_TRUE(QFile::link(Path(QStringLiteral("Outside.swf")), MovieFolder() + QStringLiteral("Link.swf")));

    TQzFlashModuleRunner runner;
    EXPECT_EQ(runner.GetDefaultPath(), MovieFolder());
    EXPECT_EQ(runner.GetModuleDescription(), QStringLiteral("Macromedia Flash"));
    EXPECT_EQ(runner.GetModuleClass().name, QStringLiteral("TQzFlashModule"));
    // Names may be relative to the movie folder or full, with either slash. What counts is where
    // the resolved path ends, so "Sub/Inner.swf" is claimed and "Sub/../../Outside.swf" is not.
    const struct {
        QString name;
        bool claimed;
    } cases[] = {
        {QStringLiteral("Demo.swf"), true},
        {QStringLiteral("demo.SWF"), false}, // no such file (names keep their case)
        {QStringLiteral("Missing.swf"), false},
        {QStringLiteral("Notes.txt"), false},
        {QStringLiteral("Sub/Inner.swf"), true},
        {QStringLiteral("Sub\\Inner.swf"), true},
        {MovieFolder() + QStringLiteral("Demo.swf"), true},
        {QStringLiteral("../Outside.swf"), false},
        {QStringLiteral("Sub/../../Outside.swf"), false},
        {Path(QStringLiteral("Outside.swf")), false},
        {QStringLiteral("Link.swf"), false}, // a link that leads out of the folder
        {QString(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        // Fresh for each name, so the flag checked below was set by this very call. It is expected
        // for refused names as well.
        TQzRunnerSupportOptions options;
        EXPECT_EQ(runner.IsSupports(c.name, drmMDIChild, nullptr, options), c.claimed);
        EXPECT_TRUE(options.test(soFileMustExists));
    }
}

TEST_F(FlashView, TheModulesFormLoadsTheMovieIntoLayerZeroAndPlaysItWhenShown) {
    WriteMovie(QStringLiteral("Demo.swf"));
    TQzFlashModuleRunner runner;
    std::shared_ptr<IConsoleModule> module =
        runner.Run(QStringLiteral("Demo.swf"), QStringLiteral("Ролик"), drmNormal, nullptr);
    ASSERT_NE(module, nullptr);
    auto* form = qobject_cast<TQzFlashForm*>(module->GetForm());
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Ролик"));
    EXPECT_TRUE(form->PropsStorage().Active());
    EXPECT_EQ(form->FlashPlayer(), m_player.data());
    ASSERT_NE(form->layout(), nullptr);
    EXPECT_EQ(form->layout()->indexOf(m_player), 0);
    // The form passes on the path with links resolved, so the expected name is made canonical too.
    // Otherwise the test would fail where the temporary folder is reached through a link.
    const QString movie = QFileInfo(MovieFolder() + QStringLiteral("Demo.swf")).canonicalFilePath();
    // Exactly one load and then one play, in this order; a play before the load or a second start
    // would fail.
    EXPECT_THAT(m_player->calls, ::testing::ElementsAre(QStringLiteral("load 0 %1").arg(movie), "play"));
    bool handled = false;
    Variant params;
    // The form leaves the refresh action to others: handled must keep the value it came in with.
    dynamic_cast<TQzFlashModule*>(module->GetObjectInstance())->ActionExecute(TConsoleAction(19), params, handled); // refresh
    EXPECT_FALSE(handled);
    delete form;

    // A module named outside the folder opens no form.
    WriteFile(Path(QStringLiteral("Outside.swf")), "FWS");
    // The name the runner refuses to claim is also refused when it is run directly, so Run does
    // not depend on IsSupports having been asked first.
    EXPECT_THROW(runner.Run(Path(QStringLiteral("Outside.swf")), QStringLiteral("Чужой"), drmNormal, nullptr),
                 EQzModuleError);
}

TEST_F(FlashView, WithoutAPlayerTheFormShowsThePlaceholder) {
    // Takes the fake away, leaving the viewer's own choice of player. The returned factory can be
    // dropped, as TearDown restores the one SetUp kept.
    SetFlashPlayerFactory(nullptr);
    TQzFlashForm form;
    form.LoadMovie(WriteMovie(QStringLiteral("Demo.swf")));
    auto* placeholder = qobject_cast<TFlashPlaceholder*>(form.FlashPlayer());
    ASSERT_NE(placeholder, nullptr);
    auto* text = placeholder->findChild<QLabel*>();
    ASSERT_NE(text, nullptr);
    // The text has two lines, the general message and the reason. The tool tip gives the movie's
    // name without its folder.
    EXPECT_EQ(text->text(), FlashPlaceholderText + u'\n' + RSFlashPlayerNotInstalled);
    EXPECT_EQ(text->toolTip(), QStringLiteral("Demo.swf"));
    // Play must be harmless on a placeholder, which still knows the full name of the movie
    // afterwards.
    form.FlashPlayer()->Play();
    EXPECT_EQ(placeholder->MovieFile(), MovieFolder() + QStringLiteral("Demo.swf"));
}

// A file that is not a movie never reaches the player: the placeholder says so by its name.
TEST_F(FlashView, AFileThatIsNotAMovieShowsThePlaceholderWithItsName) {
    // The length field counts only for uncompressed files. "Compressed.swf" states 0x40, 64 bytes,
    // has 11 and is still a movie, while "Truncated.swf" states 0x1000, 4096 bytes, has 16 and is
    // refused.
    const struct {
        const char* name;
        QByteArray bytes;
        bool movie;
    } cases[] = {
        {"Movie.swf", MovieBytes(), true},
        {"Compressed.swf", QByteArray("CWS\x0a\x40\x00\x00\x00xyz", 11), true},
        {"Lzma.swf", QByteArray("ZWS\x0d\x40\x00\x00\x00xyz", 11), true},
        {"Text.swf", "это не ролик", false},
        {"Empty.swf", "", false},
        {"Short.swf", "FWS", false},
        {"NoVersion.swf", QByteArray("FWS\x00\x10\x00\x00\x00", 8) + QByteArray(8, '\0'), false},
        {"Truncated.swf", QByteArray("FWS\x06\x00\x10\x00\x00", 8) + QByteArray(8, '\0'), false},
        {"Page.swf", "<html><body>404</body></html>", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = MovieFolder() + QString::fromLatin1(c.name);
        WriteFile(file, c.bytes);
        // An empty text means the file is a movie; otherwise it is the message for the user, which
        // names the file but not its folder.
        const QString problem = MovieFileProblem(file);
        EXPECT_EQ(problem.isEmpty(), c.movie) << problem.toStdString();
        if (c.movie) continue;
        EXPECT_TRUE(problem.contains(QString::fromLatin1(c.name))) << problem.toStdString();
        EXPECT_FALSE(problem.contains(MovieFolder())) << problem.toStdString();
        // Cleared so that the null check after the load speaks of this form and not of one from an
        // earlier round.
        m_player.clear();
        TQzFlashForm form;
        form.LoadMovie(file);
        EXPECT_TRUE(m_player.isNull()); // the factory was not asked
        auto* placeholder = qobject_cast<TFlashPlaceholder*>(form.FlashPlayer());
        ASSERT_NE(placeholder, nullptr);
        EXPECT_EQ(placeholder->Reasons(), QStringList{problem});
    }
    // A file that cannot be read gets a message of its own, apart from those for wrong content.
    EXPECT_TRUE(MovieFileProblem(MovieFolder() + QStringLiteral("Missing.swf")).contains(u"не читается"));
}

// What keeps the web engine from starting, decided before it is touched; the reasons are the
// placeholder's.
TEST(FlashPlayerStart, TheEngineStartsOnlyWhereItCan) {
    // The values go by position and are all of one type, so a change in the order of the struct's
    // fields would alter this baseline without an error from the compiler.
    const TFlashPlayerConditions ready{true, true, false, false, false, true};
    // Each row changes a copy, so it states only what differs from the machine where everything is
    // in place.
    const auto with = [&](auto change) {
        TFlashPlayerConditions c = ready;
        change(c);
        return c;
    };
    // A missing player hides the other reasons, since nothing else matters then: the first such
    // row also runs as root and reports one reason. Root and missing graphics are independent and
    // are both listed, in that order.
    const struct {
        const char* what;
        TFlashPlayerConditions conditions;
        QStringList reasons;
        bool switchSandboxOff;
    } cases[] = {
        {"a user, all there", ready, {}, false},
        {"no web player built", with([](auto& c) { c.webPlayerBuilt = false; c.runningAsRoot = true; }),
         {RSFlashPlayerNotInstalled}, false},
        {"no player files", with([](auto& c) { c.playerInstalled = false; c.graphics = false; }),
         {RSFlashPlayerNotInstalled}, false},
        {"root, sandbox on", with([](auto& c) { c.runningAsRoot = true; }), {RSFlashPlayerAsRoot}, false},
        {"root, sandbox off already", with([](auto& c) { c.runningAsRoot = true; c.sandboxOff = true; }), {}, false},
        {"root, the site allows it", with([](auto& c) { c.runningAsRoot = true; c.rootWithoutSandbox = true; }), {},
         true},
        {"a user, the setting does nothing", with([](auto& c) { c.rootWithoutSandbox = true; }), {}, false},
        {"no graphics", with([](auto& c) { c.graphics = false; }), {RSFlashPlayerNoGraphics}, false},
        {"root and no graphics", with([](auto& c) { c.runningAsRoot = true; c.graphics = false; }),
         {RSFlashPlayerAsRoot, RSFlashPlayerNoGraphics}, false},
        {"allowed, but no graphics", with([](auto& c) {
             // The site's permission removes the root reason, but the engine still cannot start,
             // so the sandbox is left alone: switchSandboxOff is true only when a start follows.
             c.runningAsRoot = true;
             c.rootWithoutSandbox = true;
             c.graphics = false;
         }),
         {RSFlashPlayerNoGraphics}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const TFlashPlayerStart start = DecideFlashPlayerStart(c.conditions);
        EXPECT_EQ(start.reasons, c.reasons);
        // Being able to start is the same as having no reason against it; the two must not drift
        // apart.
        EXPECT_EQ(start.CanStart(), c.reasons.isEmpty());
        EXPECT_EQ(start.switchSandboxOff, c.switchSandboxOff);
    }
    // The reason names the setting that allows it.
    EXPECT_TRUE(RSFlashPlayerAsRoot.contains(u"[FlashView]"));
    // Built from the key's own constant, so renaming the setting without changing the advice to
    // the user fails here.
    EXPECT_TRUE(RSFlashPlayerAsRoot.contains(FlashRootWithoutSandboxKey + u"=1"));
}

TEST_F(FlashView, TheEnginesSandboxIsOffOnlyWhereItsOwnSwitchesSaySo) {
    // Both variables are emptied first, so the environment the tests are run in cannot decide the
    // result.
    SetEnv("QTWEBENGINE_DISABLE_SANDBOX", QString());
    SetEnv("QTWEBENGINE_CHROMIUM_FLAGS", QString());
    const QString app = QStringLiteral("Cockpit");
    const QString noSandbox = QStringLiteral("--no-sandbox");
    const QString engineArgs = QStringLiteral("--webEngineArgs");
    // Without this entry the system offers no user namespaces, and the answer "sandbox on" is not
    // expected there. The checks for "sandbox off" hold everywhere and stay outside the condition.
    if (QFileInfo::exists(QStringLiteral("/proc/self/ns/user"))) {
        EXPECT_FALSE(FlashEngineSandboxOff({app}));
        // Before "--webEngineArgs" an argument is the program's own.
        EXPECT_FALSE(FlashEngineSandboxOff({app, noSandbox}));
        EXPECT_FALSE(FlashEngineSandboxOff({app, noSandbox, engineArgs}));
    }
    // The switch counts at any place after the marker, not just directly behind it.
    EXPECT_TRUE(FlashEngineSandboxOff({app, engineArgs, QStringLiteral("--x"), noSandbox}));
    SetEnv("QTWEBENGINE_CHROMIUM_FLAGS", QStringLiteral("--disable-gpu --no-sandbox"));
    EXPECT_TRUE(FlashEngineSandboxOff({app}));
    // The flags of the variable replace the arguments.
    SetEnv("QTWEBENGINE_CHROMIUM_FLAGS", QStringLiteral("--disable-gpu"));
    if (QFileInfo::exists(QStringLiteral("/proc/self/ns/user")))
        EXPECT_FALSE(FlashEngineSandboxOff({app, engineArgs, noSandbox}));
    // The flags variable still holds only "--disable-gpu", so this variable alone turns the answer
    // to true.
    SetEnv("QTWEBENGINE_DISABLE_SANDBOX", QStringLiteral("1"));
    EXPECT_TRUE(FlashEngineSandboxOff({app}));
}

} // namespace
