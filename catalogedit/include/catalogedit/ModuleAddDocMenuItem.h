#pragma once
// The add-document item "Модуль" of the catalog editor: external module nodes, made and edited
// with the console framework's module dialog over the edited catalog's file list.

#include <corelib/ContentsIntf.h>

#include <QStringList>
#include <functional>

class TModuleAddDocMenuItem : public TCustomAddDocMenuItem {
public:
    // `files` answers the names of the edited catalog's file list when the dialog opens.
    TModuleAddDocMenuItem(const QImage& glyph, std::function<QStringList()> files);

    // A new module node under `parent` through the module dialog; true when confirmed.
    bool AddDocument(TCustomQzNode* parent, TCustomQzNode*& node) override;
    bool EditNode(TCustomQzNode* node) override;
    // Module nodes only.
    bool CanEditNode(TCustomQzNode* node) override;

private:
    std::function<QStringList()> m_files;
};
