#pragma once
// Unit QzRunner: the module runners of the console. A runner opens the catalog nodes or module
// names that it claims: plug-in packages create their runners and register them when they are
// loaded, the console asks the registered runners in registration order which one supports a
// node or a name, and lets the first that does create and execute the module (ConsoleModules.h).
//
// RunnersList is made on first use, and then holds first the handler-module runner of this
// library (the ".class" runner of QzHandlerModules.h), so that runner is always asked first. A
// runner belongs to the package that created it: it unregisters itself when freed, and
// FreeModuleRunners frees those still listed at shut-down. Interface references to a runner never
// keep it alive. Main thread only.

#include "modkit/ConsoleModules.h"

#include <corelib/ConsoleIntf.h>

#include <QString>
#include <vector>

class TCustomQzNode;
class TQzParams;

class TCustomQzRunner : public TNoRefCountInterfacedObject, public virtual IConsoleModuleRunner {
public:
    // `extensions`: ";"-separated file extensions with their dots (".class"); empty for a runner
    // that decides by node class.
    explicit TCustomQzRunner(const QString& extensions = QString());
    ~TCustomQzRunner() override;
    TCustomQzRunner(const TCustomQzRunner&) = delete;
    TCustomQzRunner& operator=(const TCustomQzRunner&) = delete;

    const QString& Extensions() const noexcept { return m_extensions; }

    // True when the runner has extensions, the name is not empty and its trimmed extension is
    // one of them (IsValidExt); `options` becomes GetSupportOptions whatever the answer.
    bool IsSupports(const QString& moduleName, TDocumentRunMode mode, TQzParams* params,
                    TQzRunnerSupportOptions& options) override;
    // Creates the module of GetModuleClass for the full module name and executes it: the module
    // of a window that stays open, nullptr for a modal run or a module without a form.
    std::shared_ptr<IConsoleModule> Run(const QString& moduleName, const QString& caption,
                                        TDocumentRunMode mode, TQzParams* params) override;
    // The same for a catalog document node: the run mode is the node's (mfsDefault) or the one
    // of the form style; the result is the module of an independent open window only (nullptr
    // for a modal run, a form embedded in a parent, or an Execute that answered false).
    std::shared_ptr<IConsoleModule> Run(TCustomQzNode* node, TQzParams* params,
                                        TQzRunModuleFormStyle formStyle,
                                        TQzRunParamsMode paramsMode) override;
    QString GetDefaultPath() override { return QString(); }
    // False for a node that is not a catalog document (options untouched); else IsSupports by
    // name with the node's module name, run mode and run parameters (ExtractRunParams).
    bool IsSupports(TCustomQzNode* node, TQzRunnerSupportOptions& options, TQzParams* params) override;
    virtual TModuleClass GetModuleClass();
    virtual TQzRunnerSupportOptions GetSupportOptions() { return {}; }
    QString GetModuleDescription() override { return QString(); }
    // The name itself when it holds a folder, else GetDefaultPath followed by it.
    QString GetFullModuleName(const QString& moduleName) final;

protected:
    // Run by name with the full module name already made.
    std::shared_ptr<IConsoleModule> RunByName(const QString& fullName, const QString& caption,
                                              TDocumentRunMode mode, TQzParams* params);

private:
    QString m_extensions;
};

// Adds the runner at the end of the list unless it is null or listed already; its extension
// list is kept without one trailing ";".
void RegisterModuleRunner(TObject* runner, const QString& extensions);
void UnRegisterModuleRunner(TObject* runner);
// Frees every listed runner, the last registered first, then empties the list.
void FreeModuleRunners();

// The first registered runner that supports the name or node; nullptr when none does (the
// options then hold what the last runner asked set).
std::shared_ptr<IConsoleModuleRunner> GetConsoleModuleRunner(const QString& moduleName, TDocumentRunMode mode,
                                                             TQzParams* params,
                                                             TQzRunnerSupportOptions& options);
std::shared_ptr<IConsoleModuleRunner> GetConsoleModuleRunner(TCustomQzNode* node, TQzParams* params,
                                                             TQzRunnerSupportOptions& options);

// The filter of a file-open dialog over the described runners, in list order: per runner its
// description, "|" and its extensions as masks ("*.class", two extensions "*.a;*.b"), items
// joined by "|"; empty when no runner has a description.
QString GetFilesFilterStr();

// What the user calls the kind of module a module name runs: for "<class>.class" the caption
// of the registered form class, else the description of the first runner whose extensions take
// the name; empty when neither names it.
QString ModuleKindCaption(const QString& moduleName);

// Whether `ext` (with its dot) is one of the ";"-separated `extList`, ignoring case; false for
// an empty extension.
bool IsValidExt(const QString& extList, const QString& ext);
// Whether `text` begins with one of the ";"-separated prefixes of `prefixList`, ignoring case;
// an empty item never matches.
bool IsValidPrefix(const QString& prefixList, const QString& text);

// An entry of the runner list: the runner and the extension list it was registered with.
struct TRunnerEntry {
    QString extensions;
    TObject* runner = nullptr;
};

// The registered runners in registration order (see the top of this file).
const std::vector<TRunnerEntry>& RunnersList();
