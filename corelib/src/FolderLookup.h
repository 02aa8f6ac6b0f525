#pragma once
// File names are looked up ignoring case: stored settings and package lists spell them as they
// please, while the files keep the spelling they were installed with.

#include <QString>

// The file `name` in `folder` (which ends with "/"): the exact spelling when that file exists,
// else a file whose name differs only in case; empty when there is neither.
QString FindFileIgnoringCase(const QString& folder, const QString& name);
