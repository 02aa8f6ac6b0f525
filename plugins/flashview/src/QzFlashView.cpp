/*
 * Takes a movie from its document name to a playing form. The runner claims the name if it
 * resolves to a file in the movie folder, the module resolves it again and makes the form, and the
 * form checks the file's header before choosing a player. Commands the movie sends come back to
 * the form as a signal, where the policy read at construction decides whether a script runs.
 */
#include "flashview/QzFlashView.h"

#include "FlashViewLog.h"

#include <corelib/ConsoleSettings.h>
#include <coreui/QzDialogs.h>
#include <script/DCScripter.h>
#include <variant/ExceptionText.h>

#include <QDir>
#include <QFile>
#include <QtEndian>
#include <QFileInfo>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {

// The movie folder without its trailing "/".
QString MovieFolder() {
    return DeskClientSettings().GetCommonFullPath(15);
}

} // namespace

QString ResolveMovieFile(const QString& movieFolder, const QString& moduleName) {
    const QString name = QString(moduleName.trimmed()).replace(u'\\', u'/');
    // Empty when the folder does not exist, in which case no name resolves.
    const QString folder = QFileInfo(movieFolder).canonicalFilePath();
    if (name.isEmpty() || folder.isEmpty()) return QString();
    // An absolute name is taken as it stands and has to pass the same folder check below.
    const QFileInfo file(QDir::isRelativePath(name) ? QDir(folder).filePath(name) : name);
    if (!file.isFile()) return QString();
    // Links and ".." are resolved first: what counts is where the file really is.
    const QString path = file.canonicalFilePath();
    // The added slash keeps a sibling out: with the folder "/m/movies", "/m/movies2/a.swf" would
    // otherwise match.
    return path.startsWith(folder + u'/') ? path : QString();
}

QString MovieFileProblem(const QString& fileName) {
    const QString name = QFileInfo(fileName).fileName();
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcFlashView, "The movie %s cannot be read: %s", qUtf8Printable(fileName),
                  qUtf8Printable(file.errorString()));
        return QStringLiteral("Файл ролика «%1» не читается.").arg(name);
    }
    const QByteArray header = file.read(8);
    const QByteArray signature = header.left(3);
    const bool known = signature == "FWS" || signature == "CWS" || signature == "ZWS";
    // Bytes 4 to 7 hold the length, lowest byte first: 2C 01 00 00 is 300. A file shorter than 8
    // bytes gets 0 and fails the check below, since the length counts the header's own 8 bytes.
    const quint32 length = header.size() == 8 ? qFromLittleEndian<quint32>(header.constData() + 4) : 0;
    bool movie = known && header.size() == 8 && quint8(header[3]) > 0 && length >= 8;
    // Only "FWS" can be compared with the size on disk; the other two are compressed and state
    // their unpacked length. With a stated 300, a file of 299 bytes is refused, while a longer one
    // passes.
    if (movie && signature == "FWS" && file.size() < qint64(length)) movie = false;
    if (movie) return QString();
    qCWarning(lcFlashView, "%s is not a movie (header %s, %lld bytes)", qUtf8Printable(fileName),
              header.toHex().constData(), static_cast<long long>(file.size()));
    return QStringLiteral("Файл «%1» не является роликом Flash или поврежден.").arg(name);
}

// --- TQzFlashModuleRunner ---

bool TQzFlashModuleRunner::IsSupports(const QString& moduleName, TDocumentRunMode mode, TQzParams* params,
                                      TQzRunnerSupportOptions& options) {
    // The base class's check comes first, so the disk is not searched for names it turns down.
    if (!TCustomQzRunner::IsSupports(moduleName, mode, params, options)) return false;
    if (!ResolveMovieFile(GetDefaultPath(), moduleName).isEmpty()) return true;
    qCInfo(lcFlashView, "Not a movie of the movie folder: %s", qUtf8Printable(moduleName));
    return false;
}

QString TQzFlashModuleRunner::GetDefaultPath() {
    return MovieFolder();
}

TModuleClass TQzFlashModuleRunner::GetModuleClass() {
    return ModuleClassOf<TQzFlashModule>(QStringLiteral("TQzFlashModule"));
}

TQzRunnerSupportOptions TQzFlashModuleRunner::GetSupportOptions() {
    TQzRunnerSupportOptions options;
    options.set(soFileMustExists);
    return options;
}

// --- TQzFlashModule ---

void TQzFlashModule::ActionExecute(TConsoleAction, Variant&, bool&) {}

void TQzFlashModule::Initialize() {
    TCustomQzModule::Initialize();
    SetFormStorageActive(true);
    SetFormClass(FormClassOf<TQzFlashForm>(QStringLiteral("TQzFlashForm")));
}

QWidget* TQzFlashModule::CreateModuleForm() {
    const QString movie = ResolveMovieFile(MovieFolder(), GetModuleName());
    if (movie.isEmpty()) {
        qCWarning(lcFlashView, "The movie %s is not in the movie folder %s", qUtf8Printable(GetModuleName()),
                  qUtf8Printable(MovieFolder()));
        throw EQzModuleError(QStringLiteral("Ролик «%1» не найден в папке роликов.").arg(GetModuleCaption()));
    }
    QWidget* form = TCustomQzModule::CreateModuleForm();
    if (!form) return nullptr;
    form->setWindowTitle(GetModuleCaption());
    // A form of another class still gets the caption but no movie.
    if (auto* flashForm = qobject_cast<TQzFlashForm*>(form)) {
        flashForm->PropsStorage().SetActive(FormStorageActive());
        flashForm->LoadMovie(movie);
    }
    return form;
}

// --- TQzFlashForm ---

TQzFlashForm::TQzFlashForm(const std::shared_ptr<IConsoleModule>& module)
    : TfmConsoleFormBase(module), m_policy(TFlashScriptPolicy::FromConsoleIni()),
      m_scripter(std::make_unique<TDCScripter>()) {
    setObjectName(QStringLiteral("QzFlashForm"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    resize(640, 480);
    m_scripter->SetLanguage(QStringLiteral("DelphiScript"));
    // The movie's expressions reach no binding of the system but the routines the site allows.
    m_scripter->SetHost(std::make_shared<TFlashScriptHost>(m_policy));
}

// Defined here because the header only declares TDCScripter, and unique_ptr needs the full type to
// delete it.
TQzFlashForm::~TQzFlashForm() = default;

void TQzFlashForm::LoadMovie(const QString& fileName) {
    // A file that is not a movie never reaches the player: the web engine is not started for it.
    const QString problem = MovieFileProblem(fileName);
    TFlashPlayer* player = problem.isEmpty() ? CreateFlashPlayer(this) : new TFlashPlaceholder(this, {problem});
    // On a reload the old player leaves the layout at once but is deleted later, from the event
    // loop, so a reload begun inside one of its signals does not destroy the sender.
    if (m_player) {
        layout()->removeWidget(m_player);
        m_player->deleteLater();
    }
    m_player = player;
    layout()->addWidget(m_player);
    // Connected before loading, so a command sent during the load is not lost.
    connect(m_player, &TFlashPlayer::FSCommand, this, &TQzFlashForm::FlashFSCommand);
    m_player->LoadMovie(0, fileName);
    // A form already on screen gets no new show event, so a movie loaded then is started here; one
    // loaded earlier is started by showEvent.
    if (isVisible()) m_player->Play();
}

void TQzFlashForm::showEvent(QShowEvent* event) {
    TfmConsoleFormBase::showEvent(event);
    // Spontaneous events come from the window system, as when a minimized window is restored, and
    // do not call Play again.
    if (!event->spontaneous() && m_player) m_player->Play();
}

void TQzFlashForm::FlashFSCommand(const QString& command, const QString& args) {
    if (command.compare(u"DelphiScript", Qt::CaseInsensitive) != 0) return;
    if (!m_policy.allowScript) {
        qCWarning(lcFlashView, "Refused a script of the movie \"%s\": the site does not let movies run scripts",
                  qUtf8Printable(windowTitle()));
        return;
    }
    // The value is dropped: the expression runs for its effects. Errors are caught here because an
    // exception must not pass from a slot into Qt's event loop.
    try {
        (void)m_scripter->Evaluate(args);
    } catch (const Exception& e) {
        qCWarning(lcFlashView, "A script of the movie \"%s\" failed: %s", qUtf8Printable(windowTitle()),
                  qUtf8Printable(e.Message()));
        ErrorMsg(e.Message());
    } catch (const std::exception& e) {
        qCWarning(lcFlashView, "A script of the movie \"%s\" failed: %s", qUtf8Printable(windowTitle()), e.what());
        ErrorMsg(ExceptionText(e));
    }
}
