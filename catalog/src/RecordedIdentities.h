#pragma once

// While a catalog reads its body, the content nodes it makes take their identity from their
// records: drawing a random GUID for each first, only to overwrite it, would be wasted work
// (drawing is the slowest part of making a node).
class TRecordedIdentities {
public:
    TRecordedIdentities();
    ~TRecordedIdentities();
    TRecordedIdentities(const TRecordedIdentities&) = delete;
    TRecordedIdentities& operator=(const TRecordedIdentities&) = delete;

    // Whether content nodes made now on this thread are read from records.
    static bool Active();
};
