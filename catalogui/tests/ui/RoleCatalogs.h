#pragma once
// An application catalog of forms-and-queries tables, and the files its role catalogs travel in.
//
//   Склад         folder
//     Заказы      table: columns CLIENT (lookup Клиенты), DATE, SUM; parameter pFirm; a linked
//                 page Товары
//     Товары      table
//   Справочники   folder
//     Клиенты     table: column CITY (lookup Города)
//     Города      table
//
// So Заказы uses Товары and Клиенты, and Клиенты uses Города.

#include <catalog/MDColumns.h>
#include <catalog/MDLinkedItems.h>
#include <catalog/MDTrees.h>
#include <catalog/QzContents.h>
#include <catalog/QzContentsRoot.h>

#include <QString>
#include <memory>

inline TMDTableNode* AddTable(TQzContentsRootNode* root, TCustomQzContentNode* parent,
                              const QString& caption) {
    return static_cast<TMDTableNode*>(
        root->AddDocumentNode(parent, &TMDTableNode::StaticClass(), caption, QString()));
}

inline TMDColumnItem* AddColumn(TMDTableNode* table, const QString& name) {
    auto* column = static_cast<TMDColumnItem*>(table->Columns()->Add());
    column->SetName(name);
    return column;
}

inline TMDLinkedItem* AddLink(TMDTableNode* table, const TCustomQzContentNode* target) {
    auto* item = static_cast<TMDLinkedItem*>(table->LinkedItems()->Add());
    item->SetID(target->ID());
    item->SetCaption(target->GetText());
    return item;
}

// The first node of that caption, nullptr when none.
inline TCustomQzContentNode* FindNode(const TCustomQzContents& contents, const QString& caption) {
    for (TCustomQzContentNode* node = contents.GetFirst(); node; node = contents.GetNext(node))
        if (node->GetText() == caption) return node;
    return nullptr;
}

inline TMDTableNode* FindTable(const TCustomQzContents& contents, const QString& caption) {
    return dynamic_cast<TMDTableNode*>(FindNode(contents, caption));
}

inline int CountNodes(const TCustomQzContents& contents, const TGUID& id) {
    int count = 0;
    for (TCustomQzContentNode* node = contents.GetFirst(); node; node = contents.GetNext(node))
        count += node->ID() == id;
    return count;
}

// The catalog written to `fileName` and read back into a new one.
inline std::unique_ptr<TQzContents> ThroughFile(TCustomQzContents& contents, const QString& fileName) {
    contents.SaveToFile(fileName);
    auto read = std::make_unique<TQzContents>();
    read->LoadFromFile(fileName);
    return read;
}

struct AppCatalog {
    AppCatalog() {
        contents.SetCaption(QStringLiteral("Торговля"));
        TQzContentsRootNode* root = contents.GetRootNode();
        store = root->AddFolder(nullptr, QStringLiteral("Склад"), QString());
        orders = AddTable(root, store, QStringLiteral("Заказы"));
        goods = AddTable(root, store, QStringLiteral("Товары"));
        dicts = root->AddFolder(nullptr, QStringLiteral("Справочники"), QString());
        clients = AddTable(root, dicts, QStringLiteral("Клиенты"));
        cities = AddTable(root, dicts, QStringLiteral("Города"));

        orders->SetStrProp(tsDBTable, QStringLiteral("ORDERS"));
        AddColumn(orders, QStringLiteral("CLIENT"))->SetLookupNodeID(clients->ID());
        AddColumn(orders, QStringLiteral("DATE"));
        AddColumn(orders, QStringLiteral("SUM"));
        orders->Params()
            ->CreateParam(TFieldType::ftString, "pFirm", TParamType::ptInput)
            ->SetValue(Variant(QStringLiteral("Прил")));
        AddLink(orders, goods);
        AddColumn(clients, QStringLiteral("CITY"))->SetLookupNodeID(cities->ID());
    }

    TQzContents contents;
    TCustomQzContentNode* store;
    TMDTableNode* orders;
    TMDTableNode* goods;
    TCustomQzContentNode* dicts;
    TMDTableNode* clients;
    TMDTableNode* cities;
};
