#pragma once
// The captions an administrator reads for the parameters of the server's status tree (a
// session's client information and numbers, a business module's description): the tree keeps
// the parameters under their names, which the programs look up ("RDMID"); what a window shows
// beside a value is the caption. A name without a caption is shown as it stands.

#include <QString>

QString SvrParamCaption(const QString& name);
