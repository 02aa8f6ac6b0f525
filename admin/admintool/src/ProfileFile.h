#pragma once
// A profile written to a file: the enterprise of the chosen node with, under it, the chosen role
// and its members, or every role (with members) of a chosen enterprise. The file holds the
// profile tree's own stream, the form the server sends a console, so it reads back as a
// TQzProfilesTree; it is replaced as a whole or left as it was.

#include <corelib/QzTreeProfiles.h>
#include <variant/Guid.h>

#include <QString>
#include <memory>

inline const QString ProfileFileFilter = QStringLiteral("Профили (*.prf)|*.prf");
inline const QString ProfileFileExt = QStringLiteral("prf");

// The part of `tree` written for the enterprise or role `id`; nullptr when the tree has neither.
std::unique_ptr<TQzProfilesTree> ProfileExtract(const TQzProfilesTree& tree, const TGUID& id);
// Raises what writing the file raises; nothing is written when `id` is not in the tree.
bool WriteProfileFile(const TQzProfilesTree& tree, const TGUID& id, const QString& fileName);
// A name proposed for the file of a profile: its name, with what a file name cannot hold replaced.
QString ProfileFileName(const QString& profileName);
