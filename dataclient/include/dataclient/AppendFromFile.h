#pragma once
// Unit QzDBClient: merging the records of a saved dataset file into a dataset, matching records
// by the dataset's key field. A client dataset takes a saved client-dataset file (either packet
// form), an ADO dataset a saved ADO recordset; nested datasets are merged recursively.
//
// The file is outside input. It is read whole and checked before the target changes: a file that
// cannot be read, a field whose type does not fit the dataset's field of the same name, or a
// value that does not convert raises EDBClientError with a Russian text and changes nothing.
// Fields of the file the dataset lacks are ignored, fields the file lacks are left alone. A post
// that still fails undoes what this call wrote before it is passed on.

#include <dataset/DataSet.h>

#include <QString>

// What a dataset tells about its system fields: the name of its key field (empty for none).
// The system's client datasets implement it; a dataset without it merges without a key.
class IQzIDFieldDataSet {
public:
    virtual ~IQzIDFieldDataSet() = default;
    virtual QString IDFieldName() const = 0;
};

// Merges the file into `dataSet` (opened first when closed): with a key field, a record whose key
// the dataset holds is overwritten (replace) or skipped; other records are appended, taking the
// file's key only with replace. Answers the number of records written; 0, with nothing done,
// for a dataset that is neither a client dataset nor an ADO dataset of the system.
int AppendFromFile(TDataSet* dataSet, const QString& fileName, bool replace);

// The merge itself, from the records of `source` (opened and read from its first record).
int MergeDataSets(TDataSet& target, TDataSet& source, const QString& keyName, bool replace);
