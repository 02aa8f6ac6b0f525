/*
 * Keeps the program's list of module runners and starts console modules through them. A lookup
 * first has the runner packages loaded, then asks the runners in list order; the first to support
 * the name or node wins, so the order of registration is the order of priority. The chosen runner
 * creates a module of its module class and executes it in the form mode that belongs to the run
 * mode. Registering, unregistering and freeing work on the same list but load no packages.
 */
#include "modkit/QzRunner.h"

#include "ModuleNames.h"
#include "modkit/FormClasses.h"
#include "modkit/QzHandlerModules.h"

#include <catalog/QzContentNodes.h>
#include <variant/PackageDemand.h>

namespace {

// The list, made on first use with the handler-module runner of this library in front. It is
// never freed: runners of unloaded packages have left it by then, and what is left belongs to
// FreeModuleRunners.
std::vector<TRunnerEntry>& Entries() {
    static auto* entries = [] {
        auto* list = new std::vector<TRunnerEntry>;
        list->push_back({QStringLiteral(".class"), new TQzHandlerModuleRunner});
        return list;
    }();
    return *entries;
}

// The list as the runners' users see it: the runner packages the program has not loaded yet
// load first, so that a document asks the runners it would have found at start.
std::vector<TRunnerEntry>& AskedEntries() {
    EnsurePackagesLoaded(plkRunners);
    return Entries();
}

// Searches the list as it stands, so a package that registers its runner while it loads does not
// set off another load.
std::vector<TRunnerEntry>::iterator FindEntry(TObject* runner) {
    std::vector<TRunnerEntry>& entries = Entries();
    return std::find_if(entries.begin(), entries.end(),
                        [runner](const TRunnerEntry& entry) { return entry.runner == runner; });
}

// The pointer returned is built on an empty owner: its copies neither delete the runner nor keep
// it alive, so it must not be used once the runner is deleted. An object without the interface
// gives null.
std::shared_ptr<IConsoleModuleRunner> RunnerIntf(TObject* runner) {
    auto* intf = dynamic_cast<IConsoleModuleRunner*>(runner);
    return intf ? std::shared_ptr<IConsoleModuleRunner>(std::shared_ptr<void>(), intf) : nullptr;
}

// A runner may write its options while it refuses, so after a null result the caller's options can
// hold what a refusing runner left there.
template <class Supports> std::shared_ptr<IConsoleModuleRunner> FirstSupporting(Supports supports) {
    // Walks a copy, so that a runner that registers or frees another while asked does no harm.
    const std::vector<TRunnerEntry> entries = AskedEntries();
    for (const TRunnerEntry& entry : entries)
        if (std::shared_ptr<IConsoleModuleRunner> runner = RunnerIntf(entry.runner);
            runner && supports(*runner))
            return runner;
    return nullptr;
}

} // namespace

TCustomQzRunner::TCustomQzRunner(const QString& extensions) : m_extensions(extensions) {}

// Takes a runner that is deleted on its own off the list. When FreeModuleRunners deletes it, the
// entry is gone already and nothing is found.
TCustomQzRunner::~TCustomQzRunner() {
    UnRegisterModuleRunner(this);
}

bool TCustomQzRunner::IsSupports(const QString& moduleName, TDocumentRunMode, TQzParams*,
                                 TQzRunnerSupportOptions& options) {
    // Set before the test, so the options are filled in even when the answer is false.
    options = GetSupportOptions();
    return !m_extensions.isEmpty() && !moduleName.isEmpty() &&
           IsValidExt(m_extensions, ExtractFileExt(moduleName).trimmed());
}

// Only a document node can be supported; for another node, or null, the options stay untouched.
// The decision itself is left to the overload by name.
bool TCustomQzRunner::IsSupports(TCustomQzNode* node, TQzRunnerSupportOptions& options, TQzParams* params) {
    auto* document = dynamic_cast<TCustomQzDocumentNode*>(node);
    if (!document) return false;
    return IsSupports(document->GetModuleName(), document->GetRunMode(), ExtractRunParams(node, params),
                      options);
}

TModuleClass TCustomQzRunner::GetModuleClass() {
    return ModuleClassOf<TCustomQzModule>(QStringLiteral("TCustomQzModule"));
}

// The default path goes in front as it is, with no separator added, so for a folder GetDefaultPath
// has to end in one.
QString TCustomQzRunner::GetFullModuleName(const QString& moduleName) {
    return HasFolderPart(moduleName) ? moduleName : GetDefaultPath() + moduleName;
}

std::shared_ptr<IConsoleModule> TCustomQzRunner::Run(const QString& moduleName, const QString& caption,
                                                     TDocumentRunMode mode, TQzParams* params) {
    return RunByName(GetFullModuleName(moduleName), caption, mode, params);
}

// Executes the module in the mode given. The caller gets a reference only when a form exists after
// Execute; a modal run returns null because its form has closed by then.
std::shared_ptr<IConsoleModule> TCustomQzRunner::RunByName(const QString& fullName, const QString& caption,
                                                           TDocumentRunMode mode, TQzParams* params) {
    const std::shared_ptr<TCustomQzModule> module =
        TCustomQzModule::Create(GetModuleClass(), fullName, caption, mode, params);
    std::shared_ptr<IConsoleModule> result = module;
    switch (mode) {
    case drmModal:
        module->Execute(femModal, nullptr, true);
        return nullptr;
    case drmMDIChild:
    case drmStayOnTop:
        module->Execute(femCombine, nullptr, true);
        break;
    case drmNormal:
        module->Execute(femDefault, nullptr, true);
        break;
    }
    return module->GetForm() ? result : nullptr;
}

std::shared_ptr<IConsoleModule> TCustomQzRunner::Run(TCustomQzNode* node, TQzParams* params,
                                                     TQzRunModuleFormStyle formStyle,
                                                     TQzRunParamsMode paramsMode) {
    auto* document = dynamic_cast<TCustomQzDocumentNode*>(node);
    // A null node is allowed and creates the module without a document; a node of another kind is
    // an error.
    if (node && !document) throw EQzModuleError(QStringLiteral("Invalid class typecast"));
    TDocumentRunMode mode = drmMDIChild;
    switch (formStyle) {
    // Only the default style asks the document for its run mode; the other styles override it.
    // With no document the default is drmMDIChild, which executes as femCombine.
    case mfsDefault:
        mode = document ? document->GetRunMode() : drmMDIChild;
        break;
    case mfsMDIChild:
        mode = drmMDIChild;
        break;
    case mfsModal:
        mode = drmModal;
        break;
    case mfsStayOnTop:
        mode = drmStayOnTop;
        break;
    case mfsNormal:
        mode = drmNormal;
        break;
    }
    const std::shared_ptr<TCustomQzModule> module =
        TCustomQzModule::Create(GetModuleClass(), document, GetDefaultPath(), mode, params, paramsMode);
    TFormExecuteMode executeMode = femDefault;
    switch (mode) {
    case drmMDIChild:
        executeMode = femCombine;
        break;
    case drmModal:
        executeMode = femModal;
        break;
    case drmStayOnTop:
        // An MDI child executes as femCombine too, so this flag is what sets the stay-on-top mode
        // apart.
        module->SetStayOnTop(true);
        executeMode = femCombine;
        break;
    case drmNormal:
        executeMode = femDefault;
        break;
    }
    const bool executed = module->Execute(executeMode, nullptr, true);
    // A modal form has closed again; an embedded form belongs to its parent.
    if (executeMode == femModal || (params && params->FindParam(QString::fromUtf16(ModuleFormParentParam))))
        return nullptr;
    // Null here means that Execute failed, whereas the null above is the normal result of a modal
    // or embedded run. Callers can't take null alone for a failure.
    return executed ? std::shared_ptr<IConsoleModule>(module) : nullptr;
}

// Drops one trailing semicolon, so ".a;.b;" is kept as ".a;.b". A null runner is ignored, and so
// is one already listed, whose first extensions stay. The lookups in this file don't read the
// stored extensions but ask the runner itself. What is still listed at the end is deleted by
// FreeModuleRunners.
void RegisterModuleRunner(TObject* runner, const QString& extensions) {
    QString list = extensions;
    if (list.endsWith(u';')) list.chop(1);
    if (!runner || FindEntry(runner) != Entries().end()) return;
    Entries().push_back({list, runner});
}

// Removes the entry without deleting the runner, which is then its holder's to free.
void UnRegisterModuleRunner(TObject* runner) {
    if (!runner) return;
    const auto found = FindEntry(runner);
    if (found != Entries().end()) Entries().erase(found);
}

void FreeModuleRunners() {
    std::vector<TRunnerEntry>& entries = Entries();
    while (!entries.empty()) {
        TObject* runner = entries.back().runner;
        // The entry goes before the runner is deleted, because the destructor of a TCustomQzRunner
        // unregisters itself and would otherwise erase from the list in the middle of this step.
        entries.pop_back();
        delete runner;
    }
}

std::shared_ptr<IConsoleModuleRunner> GetConsoleModuleRunner(const QString& moduleName, TDocumentRunMode mode,
                                                             TQzParams* params,
                                                             TQzRunnerSupportOptions& options) {
    return FirstSupporting(
        [&](IConsoleModuleRunner& runner) { return runner.IsSupports(moduleName, mode, params, options); });
}

std::shared_ptr<IConsoleModuleRunner> GetConsoleModuleRunner(TCustomQzNode* node, TQzParams* params,
                                                             TQzRunnerSupportOptions& options) {
    return FirstSupporting(
        [&](IConsoleModuleRunner& runner) { return runner.IsSupports(node, options, params); });
}

// Builds a file dialog filter of description and mask pairs, all joined by "|". Runners that are
// not TCustomQzRunner or have no description are left out, since a pair needs both halves.
QString GetFilesFilterStr() {
    QStringList items;
    for (const TRunnerEntry& entry : AskedEntries()) {
        auto* runner = dynamic_cast<TCustomQzRunner*>(entry.runner);
        if (!runner || runner->GetModuleDescription().isEmpty()) continue;
        QString masks = runner->Extensions();
        // Turns the extensions into masks: ".a;.b" becomes "*.a;*.b".
        masks.replace(u'.', QStringLiteral("*."));
        items.append(runner->GetModuleDescription() + u'|' + masks);
    }
    return items.join(u'|');
}

QString ModuleKindCaption(const QString& moduleName) {
    const QString name = moduleName.trimmed();
    const qsizetype dot = name.lastIndexOf(u'.');
    // Rejects a name without a dot and one that consists of an extension alone, such as ".class".
    if (dot <= 0) return QString();
    const QString ext = name.mid(dot);
    // A handler module is named after its form class, so the caption comes from the class
    // registered under the part before the dot, not from a runner.
    if (ext.compare(u".class", Qt::CaseInsensitive) == 0) return GetFormClass(name.left(dot)).caption;
    for (const TRunnerEntry& entry : AskedEntries()) {
        auto* runner = dynamic_cast<TCustomQzRunner*>(entry.runner);
        if (runner && IsValidExt(runner->Extensions(), ext) && !runner->GetModuleDescription().isEmpty())
            return runner->GetModuleDescription();
    }
    return QString();
}

// Compares whole extensions, ignoring case, by searching for the extension with its semicolon. In
// ".rep;.frm", made ".REP;.FRM;", the extension ".frm" is found as ".FRM;", while ".re" is not, as
// ".RE;" does not occur. The extension must bring its dot.
bool IsValidExt(const QString& extList, const QString& ext) {
    // Without this an empty extension would become ";" and match any list.
    if (ext.isEmpty()) return false;
    QString list = extList.toUpper();
    if (!list.endsWith(u';')) list += u';';
    return list.contains(ext.toUpper() + u';');
}

bool IsValidPrefix(const QString& prefixList, const QString& text) {
    QString list = prefixList.toUpper();
    if (!list.endsWith(u';')) list += u';';
    const QString upper = text.toUpper();
    for (const QString& item : list.split(u';'))
        if (!item.isEmpty() && upper.startsWith(item)) return true;
    return false;
}

// Hands out the live list without loading packages first, so it can be shorter than what the
// lookups see.
const std::vector<TRunnerEntry>& RunnersList() {
    return Entries();
}
