/*
 * Gives a field a stream over a copy of its value in memory. The constructor loads the bytes,
 * reads and writes work on that buffer, and Store puts it back into the field as one value when
 * the stream is closed or destroyed, if it was modified. The field must outlive the stream.
 */
#include "dataclient/VirtDataSet.h"

#include <dataset/DBErrors.h>

#include <cstring>

TQzBlobStream::TQzBlobStream(TField* field, TBlobStreamMode mode)
    : m_field(field), m_dataSet(field->DataSet()),
      m_memo(IsTextFieldType(field->DataType()) && !IsStringFieldType(field->DataType())) {
    const QString prefix = m_dataSet->Name().isEmpty() ? QString() : m_dataSet->Name() + QStringLiteral(": ");
    if (mode != TBlobStreamMode::bmRead) {
        if (field->ReadOnly())
            throw EDatabaseError(
                prefix + QStringLiteral("Поле '%1' доступно только для чтения").arg(field->DisplayName()));
        const TDataSetState state = m_dataSet->State();
        if (state != TDataSetState::dsEdit && state != TDataSetState::dsInsert)
            throw EDatabaseError(prefix +
                                 QStringLiteral("Набор данных не в режиме редактирования или вставки"));
    }
    if (mode == TBlobStreamMode::bmWrite) {
        // Writing starts from nothing, without loading the old value, and counts as a change at
        // once: a stream closed with no byte written sets the field to Null.
        m_modified = true;
    } else {
        const Variant value = field->Value();
        if (value.IsByteArray())
            m_data = value.Bytes();
        else if (!value.IsEmptyOrNull())
            m_data = value.ToString().toUtf8();
    }
    QIODevice::open(mode == TBlobStreamMode::bmRead ? QIODevice::ReadOnly : QIODevice::ReadWrite);
}

TQzBlobStream::~TQzBlobStream() {
    // An exception must not leave a destructor, so a failing store is shown to the user here; call
    // close() first to receive it as an exception.
    try {
        Store();
    } catch (const std::exception& e) {
        HandleVirtualDatasetException(e);
    }
}

void TQzBlobStream::close() {
    Store();
    QIODevice::close();
}

void TQzBlobStream::Store() {
    if (!m_modified) return;
    // Cleared before SetValue, so that a store that fails in close() is not tried again by the
    // destructor.
    m_modified = false;
    Variant value = Variant::Null();
    if (!m_data.isEmpty()) value = m_memo ? Variant(QString::fromUtf8(m_data)) : Variant::FromBytes(m_data);
    m_field->SetValue(value);
}

void TQzBlobStream::SetSize(qint64 size) {
    m_data.resize(qsizetype(std::max<qint64>(size, 0)), '\0');
    if (pos() > size) seek(size);
    m_modified = true;
}

qint64 TQzBlobStream::readData(char* data, qint64 maxSize) {
    const qint64 n = std::min<qint64>(maxSize, m_data.size() - pos());
    if (n <= 0) return 0;
    std::memcpy(data, m_data.constData() + pos(), std::size_t(n));
    return n;
}

qint64 TQzBlobStream::writeData(const char* data, qint64 maxSize) {
    const qint64 end = pos() + maxSize;
    // Writing 5 bytes at position 2 of 4 grows the buffer to 7; a write that ends inside it keeps
    // the length.
    if (end > m_data.size()) m_data.resize(qsizetype(end), '\0');
    std::memcpy(m_data.data() + pos(), data, std::size_t(maxSize));
    m_modified = true;
    return maxSize;
}

std::unique_ptr<TQzBlobStream> CreateBlobStream(TField* field, TBlobStreamMode mode) {
    return std::make_unique<TQzBlobStream>(field, mode);
}
