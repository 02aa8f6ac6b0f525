#pragma once
// Byte strings through a block cipher's stream form (its padding, not the string form's).

#include <corelib/BlockCiphers.h>

#include <QBuffer>

inline QByteArray EncryptBytes(const TBlockCipher& cipher, const QByteArray& plain) {
    QBuffer source, dest;
    source.setData(plain);
    source.open(QIODevice::ReadOnly);
    dest.open(QIODevice::WriteOnly);
    cipher.EncryptStream(source, dest);
    return dest.data();
}

inline QByteArray DecryptBytes(const TBlockCipher& cipher, const QByteArray& cipherText) {
    QBuffer source, dest;
    source.setData(cipherText);
    source.open(QIODevice::ReadOnly);
    dest.open(QIODevice::WriteOnly);
    cipher.DecryptStream(source, dest);
    return dest.data();
}
