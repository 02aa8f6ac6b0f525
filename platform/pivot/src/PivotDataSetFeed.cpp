/*
 * Refills a cube from a dataset: looks up one dataset field per non-calculated cube field, then
 * passes each row's values to AddRow in that same order.
 */
#include "pivot/PivotDataSetFeed.h"

#include "pivot/PivotCube.h"

#include <dataset/DataSet.h>

void FeedPivotFromDataSet(TPivotCube& cube, TDataSet& dataSet) {
    cube.ClearData();
    std::vector<TField*> fields;
    for (int i = 0; i < cube.FieldCount(); ++i)
        if (!cube.Field(i)->Calculated()) fields.push_back(dataSet.FieldByName(cube.Field(i)->SourceName()));
    // Taken after the field lookups, so a lookup that throws leaves the controls and the current
    // row alone.
    const TBookmark bookmark = dataSet.Bookmark();
    dataSet.DisableControls();
    try {
        std::vector<Variant> values(fields.size());
        for (dataSet.First(); !dataSet.Eof(); dataSet.Next()) {
            for (std::size_t i = 0; i < fields.size(); ++i)
                values[i] = fields[i]->Value();
            cube.AddRow(values);
        }
    } catch (...) {
        // Rows added before the failure stay in the cube.
        if (dataSet.BookmarkValid(bookmark)) dataSet.GotoBookmark(bookmark);
        dataSet.EnableControls();
        throw;
    }
    if (dataSet.BookmarkValid(bookmark)) dataSet.GotoBookmark(bookmark);
    dataSet.EnableControls();
}
