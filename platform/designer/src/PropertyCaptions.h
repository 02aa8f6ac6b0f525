#pragma once
// What the object inspector calls a property or an event: its Russian caption with, in brackets,
// the name scripts and the form text know it by ("Заголовок (Caption)"); the bare name for a
// member without a caption of its own.

#include <QString>

QString DesignMemberCaption(const QString& name);
