#pragma once
// The catalogs of the demo site: the shop's reference books and sales as forms-and-queries
// documents over the tables of the connection DEMO, and a sample catalog of warehouse documents.

#include <catalog/QzContents.h>

#include <QString>
#include <memory>

inline const QString DemoCatalogFile = QStringLiteral("Shop.svr");
// The sample catalog "Склад (образец)", kept on the server only, whose documents the catalog
// editor imports into other catalogs.
inline const QString DemoSampleCatalogFile = QStringLiteral("Warehouse.svr");
// The receipts document, kept in journals, and its two posting procedures.
inline constexpr TGUID DemoReceiptsNode = TGUID::Parse("{A3C52E10-7F4B-4D2A-9B61-5E0C8D7F1A20}");
inline constexpr TGUID DemoPostReceiptsNode = TGUID::Parse("{A3C52E10-7F4B-4D2A-9B61-5E0C8D7F1A21}");
inline constexpr TGUID DemoUnpostReceiptsNode = TGUID::Parse("{A3C52E10-7F4B-4D2A-9B61-5E0C8D7F1A22}");

inline constexpr TGUID DemoSampleReceiptsNode = TGUID::Parse("{A3C52E10-7F4B-4D2A-9B61-5E0C8D7F1A31}");
inline constexpr TGUID DemoSamplePostNode = TGUID::Parse("{A3C52E10-7F4B-4D2A-9B61-5E0C8D7F1A32}");
inline constexpr TGUID DemoSampleUnpostNode = TGUID::Parse("{A3C52E10-7F4B-4D2A-9B61-5E0C8D7F1A33}");
// The closing of the day: a scenario (a message, a question, the repricing procedure and a
// script step) and the procedure it runs.
inline constexpr TGUID DemoDayCloseScenario = TGUID::Parse("{A3C52E10-7F4B-4D2A-9B61-5E0C8D7F1A40}");
inline constexpr TGUID DemoRepriceNode = TGUID::Parse("{A3C52E10-7F4B-4D2A-9B61-5E0C8D7F1A41}");

std::unique_ptr<TQzContents> MakeDemoCatalog();
std::unique_ptr<TQzContents> MakeSampleCatalog();
