#pragma once
// A grid over the people table of the widget tests, shown on the offscreen platform.

#include "ctrlkit/QzDBGrid.h"

#include <dataset/ClientDataSet.h>
#include <dataset/DataSource.h>

#include "support/ModalDriver.h"
#include "support/PeopleTable.h"

#include <coreui/QzButton.h>

#include <gtest/gtest.h>
#include <memory>

// The visible button of a window with that caption.
inline TCustomQzButton* Button(QWidget* window, const QString& caption) {
    for (TCustomQzButton* b : window->findChildren<TCustomQzButton*>())
        if (b->text() == caption && b->isVisible()) return b;
    ADD_FAILURE() << "no button " << caption.toStdString();
    return nullptr;
}

struct StaffGrid : ::testing::Test {
    std::unique_ptr<TClientDataSet> ds = MakePeople();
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
