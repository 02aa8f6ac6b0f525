#pragma once
// The catalog of the demo site: the shop's reference books and sales as forms-and-queries
// documents over the tables of the connection DEMO.

#include <catalog/QzContents.h>

#include <QString>
#include <memory>

inline const QString DemoCatalogFile = QStringLiteral("Shop.svr");

std::unique_ptr<TQzContents> MakeDemoCatalog();
