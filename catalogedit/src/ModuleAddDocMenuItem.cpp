/*
 * Menu entry for external modules: adding and editing both go through TfrmEditModule, which gets
 * the file list that m_files returns at that moment, or an empty list without a callback.
 */
#include "catalogedit/ModuleAddDocMenuItem.h"

#include <catalog/QzContentNodes.h>
#include <catalogui/frmEditModule.h>

TModuleAddDocMenuItem::TModuleAddDocMenuItem(const QImage& glyph, std::function<QStringList()> files)
    : TCustomAddDocMenuItem(QStringLiteral("Модуль"), QStringLiteral("Внешний модуль"), glyph),
      m_files(std::move(files)) {}

bool TModuleAddDocMenuItem::AddDocument(TCustomQzNode* parent, TCustomQzNode*& node) {
    auto* container = dynamic_cast<TCustomQzContentNode*>(parent);
    // A parent that is not a content node, null included, gives no node and the result false.
    node = container ? TfrmEditModule::Add(container, m_files ? m_files() : QStringList()) : nullptr;
    return node != nullptr;
}

bool TModuleAddDocMenuItem::EditNode(TCustomQzNode* node) {
    return TfrmEditModule::Edit(dynamic_cast<TCustomQzContentNode*>(node), m_files ? m_files() : QStringList());
}

bool TModuleAddDocMenuItem::CanEditNode(TCustomQzNode* node) {
    return dynamic_cast<TQzModuleNode*>(node) != nullptr;
}
