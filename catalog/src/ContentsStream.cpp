// The catalog stream: header, enciphered properties record, enciphered packed body (QzContents.h).

#include "catalog/QzContents.h"

#include "RecordedIdentities.h"

#include <corelib/BlockCiphers.h>
#include <corelib/LZH.h>
#include <corelib/StringLists.h>

#include <QBuffer>
#include <QtEndian>
#include <algorithm>
#include <array>
#include <typeinfo>

namespace {

// LoadFromStream peeks at these six bytes to tell a stream with a plain header from the old
// format, which is enciphered from its first byte.
const QByteArray HeaderProbe = QByteArrayLiteral("\x06\x04QFTC");
// Tells a packed body from a plain one once it is deciphered.
const QByteArray LzhMark = QByteArrayLiteral("LZH");
// Catalog bodies pack to a fifth of their size or so; room for more than that is reserved for
// the unpacked bytes, up to a bound (a body that unpacks to more grows as it is written).
constexpr qsizetype ExpectedPackRatio = 6;
constexpr qsizetype MaxPlainReserve = qsizetype(64) << 20;

[[noreturn]] void Corrupt(const QString& what) {
    throw EQzTreeError(QStringLiteral("Поток содержания повреждён: %1").arg(what));
}

// A new cipher for each call, so the properties and the body are enciphered independently and
// either can be deciphered alone.
TDESCipher CipherOf(const TGUID& key) {
    return TDESCipher(key.ToBytes());
}

// The bytes are taken by value because QBuffer wants an array it may modify.
QByteArray Encipher(const TGUID& key, QByteArray plain) {
    QBuffer source(&plain), dest;
    source.open(QIODevice::ReadOnly);
    dest.open(QIODevice::WriteOnly);
    CipherOf(key).EncryptStream(source, dest);
    return dest.data();
}

QByteArray Decipher(const TGUID& key, QByteArray enciphered) {
    QBuffer source(&enciphered), dest;
    source.open(QIODevice::ReadOnly);
    dest.open(QIODevice::WriteOnly);
    CipherOf(key).DecryptStream(source, dest);
    return dest.data();
}

// Stores a list as one string, which TextLines splits again; an entry holding a line break would
// come back as two.
QString LinesText(const QStringList& lines) {
    return TStringList(lines).Text();
}

QStringList TextLines(const QString& text) {
    TStringList lines;
    lines.SetText(text);
    return lines.ToStringList();
}

// The bytes the reader left unread.
qint64 Left(const QByteArray& bytes, const TReader& reader) {
    return bytes.size() - reader.Position();
}

// The body, each content node taking its identity from its record (RecordedIdentities.h).
void ReadRecordedBody(TCustomQzContents& contents, TReader& reader, quint32 version) {
    // The identities object lives only as long as ReadBody runs; it is already destroyed when the
    // handler gives the last node a new GUID.
    try {
        TRecordedIdentities recorded;
        contents.ReadBody(reader, version);
    } catch (...) {
        // The node whose record broke off may not have come to its identity: what was read stays
        // in the catalog, each node with an identity of its own.
        TCustomQzContentNode* last = contents.GetLast();
        if (last && last->ID() == GUID_NULL) last->SetID(NewGUID());
        throw;
    }
}

} // namespace

// ---------------------------------------------------------------- keys and signatures

bool TCustomQzContents::IsValidSignature(const QString& signature) const {
    // Several signatures are accepted for reading, but CheckSaveToStream sets ContentsSignature
    // before a catalog is written.
    return signature == u"QzContents" || signature == u"QzUserReport" || signature == u"QzDBModel" ||
           signature == ContentsSignature;
}

bool TCustomQzContents::IsValidInternalSignature(const QString& signature) const {
    return signature == ContentsInternalSignature;
}

// The catalog's own key comes before the site key, and the handler is called last with the key
// chosen so far. The site setting is not read here when the catalog has its own key, so a
// malformed setting does not matter then.
TGUID TCustomQzContents::DoGetCryptGUID() {
    TGUID key = m_cryptGUID != GUID_NULL ? m_cryptGUID : ContentsSiteKey();
    if (OnGetCryptGUID) OnGetCryptGUID(this, key);
    return key;
}

// The built-in key is a second try only when the site key is in use and differs from it. A catalog
// with its own key, or a handler that put another key in place, gives a single key. The list is
// never empty, which the loading loops rely on.
std::vector<TGUID> TCustomQzContents::ReadingKeys() {
    const TGUID key = DoGetCryptGUID();
    if (m_cryptGUID == GUID_NULL && key != Qz_INTERNAL_GUID && key == ContentsSiteKey())
        return {key, Qz_INTERNAL_GUID};
    return {key};
}

// ---------------------------------------------------------------- properties record

void TCustomQzContents::WriteIcon(TWriter& writer, const QByteArray& icon) {
    writer.WriteInteger(icon.size());
    writer.Write(icon);
}

QByteArray TCustomQzContents::ReadIcon(TReader& reader) {
    const int size = reader.ReadInteger();
    // The length is a signed integer, so a damaged record can yield a negative one; it is refused
    // before it is used as a byte count.
    if (size < 0) Corrupt(QStringLiteral("недопустимый размер значка %1").arg(size));
    return reader.ReadBytes(size);
}

// The order of these writes is the format: ReadContentsProperties takes the values back in the
// same sequence. The values after the icons are the ones it reads depending on the version, so an
// addition needs a version of its own there.
void TCustomQzContents::WriteContentsProperties(TWriter& writer) const {
    const TQzContentsRootNode* root = GetRootNode();
    const TQzFileList& files = *root->FileList();
    writer.WriteString(m_internalSignature);
    // Unsigned values go as the bits of a 32-bit integer, which every reader takes back.
    writer.WriteInteger(qint32(m_internalVersion));
    writer.Write(root->ID().ToBytes());
    writer.WriteString(root->GetText());
    writer.WriteString(root->Hint());
    writer.WriteString(root->GetHelpFile());
    writer.WriteString(LinesText(m_iniFiles));
    writer.WriteInteger(m_reserved);
    writer.WriteInteger(qint32(m_appVersion));
    writer.WriteString(LinesText(root->GetParamStrings()));
    writer.WriteString(files.Text());
    // No count is written for the packed sizes; the reader takes as many as the file list text
    // gave it names.
    for (int i = 0; i < files.Count(); ++i)
        writer.WriteInteger(qint32(files.GetPacked(i)));
    WriteIcon(writer, root->GetIcon(0));
    WriteIcon(writer, root->GetIcon(1));
    writer.WriteParams(*root->Params());
    writer.WriteRootComponent(*root->GetImages());
    writer.WriteParams(*root->UserParams());
    writer.WriteBoolean(root->Visible());
    // Only zero or not is kept: a flag of 5 comes back as 1.
    writer.WriteBoolean(root->GetFlag() != 0);
}

void TCustomQzContents::ReadContentsProperties(TReader& reader, quint32 version) {
    TQzContentsRootNode* root = GetRootNode();
    m_internalSignature = reader.ReadString();
    m_internalVersion = reader.ReadUInt32();
    // Checked before the root node is touched. Deciphering with the wrong key normally fails here,
    // which lets LoadFromStream go on to the next key.
    if (!IsValidInternalSignature(m_internalSignature))
        throw EQzTreeError(QStringLiteral("Invalid Signature!"));
    // Older streams hold one more integer here; it is read and dropped to stay in step with the
    // fields after it.
    if (version < ContentsVersion::SkippedInteger) reader.ReadInteger();
    char id[16];
    reader.Read(id, 16);
    root->SetID(TGUID::FromBytes(id));
    root->SetText(reader.ReadString());
    root->SetHint(reader.ReadString());
    root->SetHelpFile(reader.ReadString());
    m_iniFiles = TextLines(reader.ReadString());
    m_reserved = reader.ReadInteger();
    m_appVersion = reader.ReadUInt32();
    root->SetParamStrings(TextLines(reader.ReadString()));
    TQzFileList& files = *root->FileList();
    files.SetText(reader.ReadString());
    // The sign is undone by the cast: a size of 3000000000 is stored as -1294967296 and becomes
    // 3000000000 again.
    for (int i = 0; i < files.Count(); ++i)
        files.SetPacked(i, quint32(reader.ReadInteger()));
    root->SetIcon(0, ReadIcon(reader));
    root->SetIcon(1, ReadIcon(reader));

    // What an older stream lacks keeps its default, not a value of the catalog read before.
    root->Params()->Clear();
    root->GetImages()->Clear();
    root->UserParams()->Clear();
    root->SetVisible(true);
    root->SetFlag(0);
    // The comparison is strict, so a stream whose version equals ContentsVersion::Params does not
    // have the parameters yet; the same goes for the four checks below.
    if (version > ContentsVersion::Params) reader.ReadParams(*root->Params());
    if (version > ContentsVersion::ImageList) reader.ReadRootComponent(*root->GetImages());
    if (version > ContentsVersion::UserParams) reader.ReadParams(*root->UserParams());
    if (version > ContentsVersion::RootVisible) root->SetVisible(reader.ReadBoolean());
    if (version > ContentsVersion::RootFlag) root->SetFlag(reader.ReadBoolean() ? 1 : 0);
}

// ---------------------------------------------------------------- saving

void TCustomQzContents::CheckSaveToStream() {
    // Whatever version was loaded, the catalog is saved as the current one. This has to come
    // before the header and the properties are written, since both are to carry these values.
    SetSignature(ContentsSignature);
    SetVersion(ContentsVersion::Current);
    m_internalSignature = ContentsInternalSignature;
    m_internalVersion = ContentsInternalVersion;
    const TQzFileList& files = GetFileList();
    // The names are saved as lines of one text. A break inside a name would make two entries of
    // it, and the reader would then expect one packed size too many and lose its place in the
    // record.
    for (int i = 0; i < files.Count(); ++i)
        if (files[i].contains(u'\r') || files[i].contains(u'\n'))
            throw EWriteError(
                QStringLiteral("Имя файла \"%1\" в списке файлов содержания содержит перевод строки")
                    .arg(files[i]));
}

// Both parts are built in memory and the stream is written last, so an error while checking,
// packing or enciphering leaves the stream untouched.
void TCustomQzContents::SaveToStream(QIODevice& stream) {
    CheckSaveToStream();
    const TGUID key = DoGetCryptGUID();

    TWriter plainProperties;
    WriteContentsProperties(plainProperties);
    const QByteArray properties = Encipher(key, plainProperties.Data());

    TWriter plainBody;
    WriteBody(plainBody);
    QBuffer unpacked;
    unpacked.setData(plainBody.Data());
    unpacked.open(QIODevice::ReadOnly);
    QBuffer packed;
    packed.open(QIODevice::WriteOnly);
    // Packed before it is enciphered, because enciphered bytes hardly compress.
    PackStream(unpacked, packed);
    const QByteArray body = Encipher(key, packed.data());

    TWriter writer(stream);
    WriteHeader(writer);
    // Only the properties get a length; the body is whatever follows up to the end of the stream.
    const quint32 length = qToLittleEndian(quint32(properties.size()));
    writer.Write(&length, 4);
    writer.Write(properties);
    writer.Write(body);
}

// ---------------------------------------------------------------- loading

void TCustomQzContents::ReadProperties(const QByteArray& enciphered, const TGUID& key, quint32 version) {
    const QByteArray bytes = Decipher(key, enciphered);
    TReader reader(bytes);
    ReadContentsProperties(reader, version);
    // A later version may carry more properties; in the versions known here every byte is read.
    if (version <= ContentsVersion::Current && Left(bytes, reader) != 0)
        Corrupt(QStringLiteral("после свойств остались лишние данные (%1 байт)").arg(Left(bytes, reader)));
}

void TCustomQzContents::ReadBodyPart(const QByteArray& enciphered, const TGUID& key, quint32 version) {
    QByteArray bytes = Decipher(key, enciphered);
    if (bytes.startsWith(LzhMark)) {
        // Room for the plain bytes ahead: a buffer grown as the unpacker writes copies them again
        // and again, and frees the blocks it outgrows in the middle of the heap.
        QByteArray plain;
        // A packed body of 1 MiB reserves 6 MiB; one of 20 MiB would ask for 120 MiB and gets the
        // bound of 64 MiB.
        plain.reserve(qMin(bytes.size() * ExpectedPackRatio, MaxPlainReserve));
        QBuffer packed(&bytes), unpacked(&plain);
        packed.open(QIODevice::ReadOnly);
        unpacked.open(QIODevice::WriteOnly);
        UnPackStream(packed, unpacked);
        bytes = plain;
    }
    TReader reader(bytes);
    ReadRecordedBody(*this, reader, version);
    // Unlike the properties, the body may not have bytes left over in any version.
    if (Left(bytes, reader) != 0)
        Corrupt(QStringLiteral("после узлов остались лишние данные (%1 байт)").arg(Left(bytes, reader)));
    CheckContentNodes();
}

void TCustomQzContents::CheckContentNodes() const {
    // A class is checked once: across libraries a dynamic_cast compares type names, node after node.
    std::array<const std::type_info*, 4> checked{};
    // Used as a ring: a fifth class overwrites slot 4 % 4 = 0. A class forgotten that way is
    // merely cast again, so the result does not depend on the size of the array.
    size_t next = 0;
    for (const TCustomQzNode* node = TCustomQzTree::GetFirst(); node; node = TCustomQzTree::GetNext(node)) {
        const std::type_info* type = &typeid(*node);
        if (std::find(checked.begin(), checked.end(), type) != checked.end()) continue;
        if (!dynamic_cast<const TCustomQzContentNode*>(node))
            Corrupt(QStringLiteral("узел класса %1 не является узлом содержания").arg(node->ClassName()));
        checked[next++ % checked.size()] = type;
    }
}

void TCustomQzContents::LoadOldFormat(QIODevice& stream, const std::vector<TGUID>& keys) {
    // Read once and kept, as the stream is used up by then and each key has to decipher the same
    // bytes from the start.
    const QByteArray enciphered = stream.readAll();
    for (size_t i = 0; i < keys.size(); ++i) {
        try {
            const QByteArray bytes = Decipher(keys[i], enciphered);
            TReader reader(bytes);
            quint32 version = 0;
            ReadHeader(reader, version);
            ReadRecordedBody(*this, reader, version);
            if (Left(bytes, reader) != 0)
                Corrupt(
                    QStringLiteral("после узлов остались лишние данные (%1 байт)").arg(Left(bytes, reader)));
            CheckContentNodes();
            return;
        } catch (const Exception&) {
            // A wrong key may fail only after some nodes were read, so they are cleared before the
            // next try. After the last key its error goes to the caller and the catalog stays
            // empty.
            Clear();
            if (i + 1 == keys.size()) throw;
        }
    }
}

void TCustomQzContents::LoadFromStream(QIODevice& stream) {
    Clear();
    const std::vector<TGUID> keys = ReadingKeys();
    // Peeking leaves the bytes in the stream, so ReadHeader or LoadOldFormat still starts at the
    // beginning.
    if (stream.peek(HeaderProbe.size()) != HeaderProbe) return LoadOldFormat(stream, keys);

    quint32 version = 0;
    QByteArray properties;
    {
        TReader reader(stream);
        ReadHeader(reader, version);
        char length[4];
        reader.Read(length, 4);
        properties = reader.ReadBytes(qFromLittleEndian<quint32>(length));
    }
    const QByteArray body = stream.readAll();
    // The properties decide which key fits: an error there moves on to the next key, and the last
    // key's error is thrown.
    for (size_t i = 0; i < keys.size(); ++i) {
        try {
            ReadProperties(properties, keys[i], version);
        } catch (const Exception&) {
            if (i + 1 == keys.size()) throw;
            continue;
        }
        // Outside the try on purpose: once the properties were readable the key is settled, and an
        // error in the body is reported instead of being retried with another key.
        return ReadBodyPart(body, keys[i], version);
    }
}
