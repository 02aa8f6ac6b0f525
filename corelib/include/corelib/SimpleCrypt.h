#pragma once
// A byte-wise XOR scrambler whose key stream is a running CRC-32 of the plain text. It hides short
// texts from casual readers and nothing more: it is no cipher.
//
// The key is the scrambler's state: every routine returns it updated, so a long buffer may be
// processed in pieces by passing the returned key to the next call. Each byte p is masked with
// bits 8..15 of the key, then the key moves on with the plain byte: Key = Update(Key xor p), by
// default the CRC-32 step of Crc.h. A Count of 0 touches nothing and returns the key unchanged.

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>

using TScrambleKeyUpdate = std::function<std::uint32_t(std::uint32_t)>;

std::uint32_t EncryptBuffer(std::uint32_t Key, void* Buffer, std::uint32_t Count);
std::uint32_t DecryptBuffer(std::uint32_t Key, void* Buffer, std::uint32_t Count);
// The same with the key step delegated to Update; with Update(x) = UpdateCrc32(x, 0) they equal
// the plain routines.
std::uint32_t EncryptBufferEx(std::uint32_t Key, void* Buffer, std::uint32_t Count,
                              const TScrambleKeyUpdate& Update);
std::uint32_t DecryptBufferEx(std::uint32_t Key, void* Buffer, std::uint32_t Count,
                              const TScrambleKeyUpdate& Update);

// A scrambled (restored) copy of S, of the same length; S itself is not changed.
QByteArray EncryptString(std::uint32_t Key, const QByteArray& S);
QByteArray DecryptString(std::uint32_t Key, const QByteArray& S);
// Texts are scrambled as their code page 1251 bytes. The result has one character per scrambled
// byte (CodePages.h maps every byte to a character and back), so it may be kept as text and
// restores exactly.
QString EncryptString(std::uint32_t Key, const QString& S);
QString DecryptString(std::uint32_t Key, const QString& S);
