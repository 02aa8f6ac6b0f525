#pragma once
// Password hashes of the security store: salted PBKDF2-HMAC-SHA256, kept as one text
//
//   "$pbkdf2-sha256$<iterations>$<salt, base64>$<hash, base64>"
//
// so that the iteration count can grow without breaking stored values. A stored text that does
// not begin with the prefix is an old reversible value (the scrambled form older stores kept); the
// store accepts it once at login and replaces it with a hash.

#include <QString>

inline constexpr char PasswordHashPrefix[] = "$pbkdf2-sha256$";
inline constexpr int PasswordHashIterations = 600000;

// The iteration count of new hashes, PasswordHashIterations unless set (never below 1000). Stored
// hashes keep the count they were made with.
int PasswordHashRounds();
void SetPasswordHashRounds(int iterations);
// A new hash of `password` (its UTF-8 bytes) with a fresh random salt.
QString HashPassword(const QString& password);
QString HashPassword(const QString& password, int iterations);
// Whether `stored` is a hash of this form (well formed or not).
bool IsPasswordHash(const QString& stored);
// True when `stored` is a well-formed hash of `password`; compared in constant time. A malformed
// hash never matches.
bool VerifyPassword(const QString& password, const QString& stored);
// A hash of a random password that nobody knows, with PasswordHashRounds() iterations, made once
// per count: checked in place of a missing one so that both cost the same.
QString DecoyPasswordHash();
// Constant-time equality of two texts (their UTF-8 bytes); the length is not hidden.
bool SameSecret(const QString& a, const QString& b);
// A random password of `length` letters and digits, for the administrator of a new site.
QString GeneratePassword(int length = 16);
