/*
 * Supplies the windows the script designer works in and the hooks that tie them to the console. A
 * designer window lists itself with the console while it exists and takes its TFormDesigner
 * through SetFormObject; from then on the designer's change signal drives the modified mark and
 * the caption. Closing goes through CloseQuery, which leaves the question of unsaved changes to
 * the OnCloseObject callback. A second kind of window edits unit source as plain text. The stream
 * hook and the default form class are shared by the whole process: InstallFormWrappers replaces
 * both and RemoveFormWrappers puts the former ones back.
 */
#include "scriptdesign/FormWrappers.h"

#include "ConsoleWindow.h"
#include "ScriptDesignLog.h"

#include <catalog/QzContentNodes.h>
#include <catalog/QzContentsRoot.h>
#include <catalogui/QzVirtualTree.h>
#include <corelib/ConsoleIntf.h>
#include <coreui/QzDialogs.h>
#include <designer/FormDesigner.h>
#include <designer/FormStream.h>
#include <designer/ScriptHighlighter.h>
#include <modkit/fmAppBase.h>
#include <widgets/BarManager.h>

#include <QApplication>
#include <QClipboard>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QSaveFile>
#include <QVBoxLayout>
#include <utility>

namespace {

const QString EditFormCaption = QStringLiteral("Редактор модуля");

const QString PaletteBarName = QStringLiteral("DsgnCompsPalette");

void PassCaption(QWidget* form) {
    // The local shared pointer keeps the console alive for the call; with no console the caption
    // simply stays on the window.
    if (const std::shared_ptr<IConsoleIntf> console = ConsoleInterface) console->UpdateWindowCaption(form);
}

// The palette goes with the last designed window: nothing else uses it.
void HidePaletteUnlessDesigning(const QWidget* leaving) {
    for (QWidget* widget : QApplication::allWidgets()) {
        // The caller is the window's own destructor, where the window is still listed and still
        // casts to TDesignerWindow. Without this skip it would count itself and keep the palette
        // shown.
        if (widget == leaving) continue;
        if (qobject_cast<TDesignerWindow*>(widget)) return;
    }
    if (TBarManager* bars = ConsoleBarManager())
        for (int i = 0; i < bars->BarCount(); ++i)
            if (bars->Bars(i)->Name() == PaletteBarName) bars->Bars(i)->SetVisible(false);
}

// A catalog document dragged over a designed form: accepted when the drag comes from a catalog
// tree with a document focused; dropping it puts the text that runs the document on the
// clipboard.
class TDocumentDropFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both cases. A drag
            // from another application has a null source, gives no text and falls through to the
            // base filter.
            auto* drag = static_cast<QDragMoveEvent*>(event);
            if (!DocumentDropText(drag->source())) return QObject::eventFilter(watched, event);
            drag->acceptProposedAction();
            return true;
        }
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            if (!DropDocument(drop->source())) return QObject::eventFilter(watched, event);
            drop->acceptProposedAction();
            return true;
        }
        default:
            return QObject::eventFilter(watched, event);
        }
    }
};

} // namespace

// ---- designed objects ---------------------------------------------------------------------------------

TDesignerWindow::TDesignerWindow(QWidget* parent) : TfrmIniForm(parent) {
    // Deletion on close is left to the caFree action that DoClose sets, so Qt's own attribute is
    // switched off.
    setAttribute(Qt::WA_DeleteOnClose, false);
    resize(720, 520);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    ListFormInConsole(this, true);
}

TDesignerWindow::~TDesignerWindow() {
    ListFormInConsole(this, false);
    HidePaletteUnlessDesigning(this);
}

TFormDesigner* TDesignerWindow::GetFormObject() const {
    return m_designer;
}

void TDesignerWindow::SetFormObject(TFormDesigner* designer) {
    // The guard also keeps a repeated call from connecting Changed twice and from stacking a
    // second drop filter on the surface.
    if (m_designer == designer) return;
    m_designer = designer;
    if (!designer) return;
    designer->setParent(this);
    layout()->addWidget(designer);
    connect(designer, &TFormDesigner::Changed, this, [this] { SetModified(true); });
    designer->Surface()->setAcceptDrops(true);
    // The surface is the filter's parent, so the filter is destroyed with it.
    designer->Surface()->installEventFilter(new TDocumentDropFilter(designer->Surface()));
    UpdateCaption();
}

void TDesignerWindow::SetUnitFile(const QString& file) {
    m_unitFile = file;
    UpdateCaption();
}

void TDesignerWindow::SetModified(bool value) {
    if (m_modified == value) return;
    m_modified = value;
    UpdateCaption();
}

void TDesignerWindow::UpdateCaption() {
    const QString object = m_designer ? m_designer->Form().name : QString();
    // For the form Form1 of Unit1.pas the caption is "Form1 (Unit1.pas)", with " *" added while
    // modified; without a unit file it is just "Form1".
    QString caption = m_unitFile.isEmpty()
                          ? object
                          : QStringLiteral("%1 (%2)").arg(object, QFileInfo(m_unitFile).fileName());
    if (m_modified) caption += QStringLiteral(" *");
    setWindowTitle(caption);
}

void TDesignerWindow::CloseAgreed() {
    // The flag makes CloseQuery skip OnCloseObject, so the caller must have settled the unsaved
    // changes before.
    m_agreed = true;
    close();
}

bool TDesignerWindow::CloseQuery() {
    // The base query comes first and can refuse. After it the close goes ahead if it was agreed,
    // if no designer is attached or if no callback is set; otherwise the callback decides, and
    // false keeps the window open.
    if (!TfrmIniForm::CloseQuery()) return false;
    if (m_agreed || !m_designer) return true;
    return !OnCloseObject || OnCloseObject(this);
}

void TDesignerWindow::DoClose(TCloseAction& action) {
    TfrmIniForm::DoClose(action);
    action = caFree;
}

bool TDesignerWindow::event(QEvent* event) {
    const bool result = TfrmIniForm::event(event);
    // Watching the event rather than calling the console from UpdateCaption means that a title set
    // from elsewhere reaches it too.
    if (event->type() == QEvent::WindowTitleChange) PassCaption(this);
    return result;
}

TForm_::TForm_(QWidget* parent) : TDesignerWindow(parent) {
    PropsStorage().SetActive(false);
}

TQzDataModuleWrapper::TQzDataModuleWrapper(QWidget* parent) : TDesignerWindow(parent) {
    PropsStorage().SetActive(false);
}

// ---- the source editor --------------------------------------------------------------------------------

TQzEditForm::TQzEditForm(QWidget* parent) : TfrmIniForm(parent), m_editor(new QPlainTextEdit(this)) {
    PropsStorage().SetActive(false);
    setWindowIcon(QIcon());
    m_editor->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_editor->setFont(QFont(QStringLiteral("Monospace")));
    new TScriptHighlighter(m_editor->document());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_editor);
    resize(640, 480);
    setWindowTitle(EditFormCaption);
    ListFormInConsole(this, true);
}

TQzEditForm::~TQzEditForm() {
    ListFormInConsole(this, false);
}

void TQzEditForm::Open(const QString& unitFile) {
    // The text, the path and the caption change only once the file has opened, so a failed open
    // leaves the editor on its previous unit. The bytes are read as UTF-8, the encoding SaveAs
    // writes.
    QFile file(unitFile);
    if (!file.open(QIODevice::ReadOnly))
        throw EQzDesignerError(QStringLiteral("Не удалось открыть файл %1: %2")
                                   .arg(QFileInfo(unitFile).fileName(), file.errorString()));
    m_editor->setPlainText(QString::fromUtf8(file.readAll()));
    m_unitFile = unitFile;
    setWindowTitle(EditFormCaption + QStringLiteral(" - ") + QFileInfo(unitFile).fileName());
}

void TQzEditForm::SaveAs(const QString& unitFile) {
    // QSaveFile writes to a temporary file and replaces the target in commit, so a failed write
    // leaves the old unit on disk as it was. The editor moves to the new name only after the
    // commit.
    QSaveFile file(unitFile);
    if (!file.open(QIODevice::WriteOnly) || file.write(m_editor->toPlainText().toUtf8()) < 0 || !file.commit())
        throw EQzDesignerError(QStringLiteral("Не удалось записать файл %1: %2")
                                   .arg(QFileInfo(unitFile).fileName(), file.errorString()));
    m_unitFile = unitFile;
    setWindowTitle(EditFormCaption + QStringLiteral(" - ") + QFileInfo(unitFile).fileName());
}

bool TQzEditForm::event(QEvent* event) {
    const bool result = TfrmIniForm::event(event);
    if (event->type() == QEvent::WindowTitleChange) PassCaption(this);
    return result;
}

// ---- streams ------------------------------------------------------------------------------------------

bool IsDataModuleStream(const QByteArray& stream) {
    QString text;
    try {
        // Binary and text forms both end up as text, in which "Procedures =" anywhere in a line
        // marks a data module, whatever the indentation. A stream that cannot be converted is
        // logged and counts as an ordinary form.
        text = IsFormBinary(stream) ? FormBinaryToText(stream) : QString::fromUtf8(stream);
    } catch (const Exception& e) {
        qCWarning(lcScriptDesign, "Форма не прочитана: %s", qUtf8Printable(e.Message()));
        return false;
    }
    const QStringList lines = text.split(u'\n');
    for (const QString& line : lines)
        if (line.contains(QStringLiteral("Procedures ="))) return true;
    return false;
}

void DataModuleStreamHook(const QByteArray& stream, QString& className, bool& classChosen) {
    // A class chosen earlier wins, and testing the flag first spares the conversion of the stream.
    if (classChosen || !IsDataModuleStream(stream)) return;
    className = QStringLiteral("TQzDataModule");
    classChosen = true;
}

namespace {

// Holds what InstallFormWrappers replaced until RemoveFormWrappers restores it.
struct TWrappersState {
    TCreateFromStreamHook previousHook;
    QString previousFormClass;
    bool installed = false;
};

TWrappersState& WrappersState() {
    static TWrappersState state;
    return state;
}

} // namespace

void InstallFormWrappers() {
    TWrappersState& state = WrappersState();
    // A second install would save this package's own hook as the previous one, and removal would
    // then restore that instead of the original.
    if (state.installed) return;
    state.installed = true;
    state.previousHook = SetCreateFromStreamHook(DataModuleStreamHook);
    state.previousFormClass = std::exchange(DefaultFormClass(), QStringLiteral("TForm"));
}

void RemoveFormWrappers() {
    TWrappersState& state = WrappersState();
    if (!state.installed) return;
    state.installed = false;
    SetCreateFromStreamHook(std::move(state.previousHook));
    DefaultFormClass() = state.previousFormClass;
}

// ---- catalog documents dropped on a form --------------------------------------------------------------

std::optional<QString> DocumentDropText(const QObject* source) {
    // Both casts pass null through, so a null source, another kind of widget, no focused node and
    // a node that is not a document all end as nullopt.
    const auto* tree = qobject_cast<const TQzVirtualTree*>(source);
    if (!tree) return std::nullopt;
    const auto* document = dynamic_cast<const TCustomQzDocumentNode*>(tree->GetFocusedQzNode());
    if (!document) return std::nullopt;
    // The document's GUID goes first and its catalog's second, the order of RunFromNode's
    // parameters. A document without a root gets the text of a default TGUID for the catalog.
    const TQzContentsRootNode* root = document->GetContentsRootNode();
    const QString contentsID = root ? GUIDToString(root->ID()) : GUIDToString(TGUID());
    // The line break is written LF then CR, as the scripts that hold this text expect it.
    return QStringLiteral("RunFromNode('%1',\n\r'%2', nil);").arg(GUIDToString(document->ID()), contentsID);
}

bool DropDocument(const QObject* source) {
    const std::optional<QString> text = DocumentDropText(source);
    if (!text) return false;
    QApplication::clipboard()->setText(*text);
    InfoMsg(DocumentDropMessage);
    return true;
}
