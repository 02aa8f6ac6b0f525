#pragma once
// Packet protection: the two switchable steps that data packets and files may pass through on
// the wire between client and application server. The payload is a one-dimensional variant byte
// array; nothing in the result says which steps were applied, so both ends must use the same
// switches and the same key GUID. The key is the session's random key, handed to both ends when
// the session opens, never an identifier anyone can read (a catalog's or a server's GUID): the
// fixed initial vector leaves the cipher only as strong as its key, and the transport's TLS is
// what keeps a network out.
//
//   cipher      triple-DES of the payload, same length as the payload (see QzCiphers.cpp for the
//               exact construction);
//   compression the 4-byte little-endian signed length of the (enciphered) payload, then its zlib
//               stream (RFC 1950). Level 1 is zlib's fastest, 2 its default, 3 and above its best.
//
// Enciphering comes first, so with both switches the ciphertext is compressed. Null and Empty
// pass through as themselves, and with both switches 0 any value comes back unchanged. A switch
// on with another value than a byte array raises EVariantError. Any number of threads may call
// both functions at once: each thread keeps the keyed cipher of the last key it used.

#include "corelib/SysErrors.h"

#include <variant/Guid.h>
#include <variant/Variant.h>

#include <cstdint>

// A protected payload that cannot be what the other end sent: too short, a negative or
// impossible length, or a zlib stream that does not inflate to exactly the announced length.
VORNA_EXCEPTION(EQzPacketError, ESystemError)

Variant QzEncryptVarData(const Variant& Data, const TGUID& Key, std::uint8_t Cipher, std::uint8_t Compression);
// Raises EQzPacketError for a corrupt compressed payload; a wrong key is not detected (it gives
// other bytes of the same length).
Variant QzDecryptVarData(const Variant& Data, const TGUID& Key, std::uint8_t Cipher, std::uint8_t Compression);
