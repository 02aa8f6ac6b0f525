#pragma once
// Records read straight from where a dataset gets them, without the dataset keeping them.
//
// A provider that sends every record of a closed dataset only walks the records once and closes
// the dataset again; a dataset that reads its records from a statement may then hand them over
// row by row as the statement yields them instead of storing them all first. A dataset offers
// this by deriving from IDirectRecordSource as well; the provider finds it by dynamic_cast.
//
// The dataset agrees only when nothing could tell the difference: no event that sees the
// dataset opened, scrolled or closed, no filter, no data source, no field but stored data
// fields, no order or master range, no rows kept from before. Otherwise it says no and the
// caller opens and walks it as usual.

#include "variant/Variant.h"

#include <functional>
#include <span>
#include <string_view>
#include <vector>

class TField;

class IDirectRecordSource {
public:
    // One record: the values of the fields asked for, in their order (Empty stands for Null),
    // and a text per field. A text with data is the field's value as the UTF-8 bytes the
    // dataset read (not checked, held only during the call), in place of the field's entry in
    // `values`, which is then not to be read: the value is the string QString::fromUtf8 makes
    // of them. A text without data leaves the value to `values`.
    using TRecordSink = std::function<void(std::span<const Variant* const> values,
                                           std::span<const std::string_view* const> texts)>;

    // Opens the closed dataset with its records left unread (it shows none) and answers true;
    // answers false, the dataset still closed, when it cannot read them straight. Errors of the
    // open are raised as Open raises them.
    virtual bool OpenForDirectRead() = 0;
    // After OpenForDirectRead: hands each record to `sink` as it is read, `fields` being fields
    // of the open dataset. Errors of the reading are raised; the caller then closes the dataset.
    virtual void ReadDirect(const std::vector<TField*>& fields, const TRecordSink& sink) = 0;

protected:
    ~IDirectRecordSource() = default;
};
