#pragma once
// The key that enciphers a catalog stream when the catalog has no crypt GUID of its own.
//
// Qz_INTERNAL_GUID is the built-in key. It is public: every copy of the program carries it, so it
// keeps nothing secret. It stays only so that catalog files written by any installation remain
// readable by any other. A site that wants its catalogs unreadable elsewhere sets its own key:
// the machine setting "ContentsKey" (a braced GUID text) under "\SOFTWARE\VORNA\4.0", or a key the
// program sets from its own settings file (SetContentsSiteKey). Catalogs written before the site
// key was set still load: a reader whose site key fails falls back to the built-in key.

#include <variant/Guid.h>

#include <QString>

inline constexpr TGUID Qz_INTERNAL_GUID = TGUID::Parse("{5B0E7C42-9D13-4F8A-B261-0C7E3A94D15F}");

// The name of the machine setting that holds the site key.
inline const QString ContentsKeyValueName = QStringLiteral("ContentsKey");

// The site key: the one set by SetContentsSiteKey, else the machine setting (read on first use
// and kept), else Qz_INTERNAL_GUID. A setting that is not a braced GUID (or is the null GUID)
// raises EQzTreeError "Недопустимый ключ шифрования содержания в настройках: ...", so that no
// catalog is written with a key the administrator did not mean.
TGUID ContentsSiteKey();
// Sets the site key of the process; GUID_NULL forgets it, and the next use reads the setting.
void SetContentsSiteKey(const TGUID& key);
