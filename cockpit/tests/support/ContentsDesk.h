#pragma once
// The console desk with its catalog services: a catalog pane widget, the contents services
// published as ContentsInterface, the user's registry hive in a folder of the test's own, and a
// catalog "Склад" shown as a tree page of the group "Приложения", which a producer adds whenever
// the services rebuild. Runners that only record what they are asked to run stand beside the
// handler-module runner of the stock forms.

#include "support/ConsoleDesk.h"
#include "support/ModKitFakes.h"

#include <ContentsServices.h>

#include <catalog/QzContentNodes.h>
#include <catalog/QzContents.h>
#include <catalog/QzContentsRoot.h>
#include <catalogui/ContentsClasses.h>

#include <QStringList>
#include <QTemporaryDir>
#include <memory>

// Records every node it runs ("<runner>: <node text>") and opens no window.
class RecordingRunner : public TestRunner {
public:
    RecordingRunner(const QString& name, QStringList& log, const QString& extensions)
        : TestRunner(extensions), m_name(name), m_log(log) {}

    std::shared_ptr<IConsoleModule> Run(TCustomQzNode* node, TQzParams*, TQzRunModuleFormStyle,
                                        TQzRunParamsMode) override;

private:
    QString m_name;
    QStringList& m_log;
};

// Adds a tree page per catalog to the group "Приложения" of a single-group producer.
class CatalogProducer : public TCustomSingleGroupProducer {
public:
    CatalogProducer();
    std::vector<std::pair<TCustomQzContents*, QString>> catalogs; // catalog, page caption
    void InitPages(const std::shared_ptr<IContentsGroup>& group) override;
};

class ContentsDesk {
public:
    ContentsDesk();
    ~ContentsDesk();
    ContentsDesk(const ContentsDesk&) = delete;
    ContentsDesk& operator=(const ContentsDesk&) = delete;

    // A document of the catalog "Склад" under `parent` (nullptr: the top).
    TCustomQzDocumentNode* AddDocument(TCustomQzContentNode* parent, const QString& text,
                                       const QString& module, bool multiInstance = false);
    TCustomQzContentNode* AddFolder(TCustomQzContentNode* parent, const QString& text);
    // The first page of the first group.
    std::shared_ptr<IContentsPage> FirstPage() const;

    QTemporaryDir dir;
    QByteArray savedHive;
    bool hadHive;
    ConsoleDesk desk;
    QWidget pane;
    std::shared_ptr<TContentsServices> contents;
    TQzContents catalog;
    QStringList runs;
    RecordingRunner recorder;
    std::unique_ptr<CatalogProducer> producer;
};
