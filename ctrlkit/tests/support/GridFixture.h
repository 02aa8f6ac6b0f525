#pragma once
// A grid over a small in-memory table, shown on the offscreen platform.

#include "ctrlkit/QzDBGrid.h"

#include <dataset/ClientDataSet.h>
#include <dataset/DataSource.h>

#include "support/ClientSite.h" // WhenModal, U

#include <gtest/gtest.h>
#include <memory>

// ID, NAME, DEPT, QTY: Иванов (Склад, 3), Петров (Офис, 7), Сидоров (Склад, 9), Орлов (Офис, 1).
inline std::unique_ptr<TClientDataSet> MakeStaff() {
    auto ds = std::make_unique<TClientDataSet>();
    ds->FieldDefs().Add(U("ID"), TFieldType::ftInteger);
    ds->FieldDefs().Add(U("NAME"), TFieldType::ftString, 30);
    ds->FieldDefs().Add(U("DEPT"), TFieldType::ftString, 20);
    ds->FieldDefs().Add(U("QTY"), TFieldType::ftInteger);
    ds->CreateDataSet();
    const struct {
        int id;
        const char* name;
        const char* dept;
        int qty;
    } rows[] = {{1, "Иванов", "Склад", 3},
                {2, "Петров", "Офис", 7},
                {3, "Сидоров", "Склад", 9},
                {4, "Орлов", "Офис", 1}};
    for (const auto& r : rows)
        ds->AppendRecord({Variant(r.id), Variant(U(r.name)), Variant(U(r.dept)), Variant(r.qty)});
    ds->MergeChangeLog();
    ds->First();
    return ds;
}

struct StaffGrid : ::testing::Test {
    std::unique_ptr<TClientDataSet> ds = MakeStaff();
    TDataSource source{ds.get()};
    TQzDBGrid grid;

    void SetUp() override {
        grid.SetDataSource(&source);
        grid.CreateDefaultColumns();
        for (int c = 0; c < grid.ColumnCount(); ++c) {
            TQzDBGridColumn column = grid.Column(c);
            column.Width = 120;
            grid.SetColumn(c, column);
        }
        grid.resize(560, 260);
        grid.show();
    }
};
