#pragma once
// Controls that show a dataset through a data source (grids, editors). Form-level code asks the
// control that has the focus for its data source through this interface.

class TDataSource;

class IDataSourceControl {
public:
    virtual ~IDataSourceControl() = default;
    // The data source the control shows; nullptr when it has none.
    virtual TDataSource* DataSource() const = 0;
};
