#pragma once
// Writers of custom catalog properties that packages register. The list is kept for them and
// freed when the catalog library shuts down; the catalog itself reads nothing from it.

#include <corelib/Filer.h>

#include <memory>

class TCustomQzContents;

class TCustomContentsPropsWriter {
public:
    virtual ~TCustomContentsPropsWriter() = default;

    virtual void WriteProperties(const TCustomQzContents& contents, TWriter& writer) = 0;
    virtual void ReadProperties(TCustomQzContents& contents, TReader& reader, quint32 version) = 0;
};

// Adds the writer unless it is listed already.
void RegisterCustomPropsWriter(const std::shared_ptr<TCustomContentsPropsWriter>& writer);
void UnRegisterCustomPropsWriter(const std::shared_ptr<TCustomContentsPropsWriter>& writer);
// How many writers are listed.
int CustomPropsWriterCount();
