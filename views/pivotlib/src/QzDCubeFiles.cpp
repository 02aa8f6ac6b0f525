/*
 * Saves and loads the pivot's layout, and loads a whole cube file through LoadEx. A layout pairs
 * each item by position with an engine field index and a number format, and adds the items and
 * markers themselves. Saving builds all bytes in memory before it writes; loading reads and checks
 * them before it touches the pivot, then applies links, items and markers and refreshes the data.
 * The file methods wrap the stream methods, and the Do methods put a file prompt in front.
 */
#include "coreui/QzFileDialogs.h"
#include "pivotlib/QzDCube.h"

#include <corelib/Filer.h>

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <variant/SaveFileCommit.h>

namespace {

// Layouts are a few kilobytes; anything far larger is no layout.
constexpr qint64 MaxLayoutSize = 16 * 1024 * 1024;

const QString LayoutSaveFilter = QStringLiteral("Настройки сводных таблиц (*.lay)|*.lay");
const QString LayoutOpenFilter = QStringLiteral("Настройки сводных таблиц  (*.lay)|*.lay");
const QString LayoutExt = QStringLiteral("lay");

} // namespace

void TQzDcube::SaveLayoutToStream(QIODevice& stream) {
    // Has to come first: Fields and Items below are both recorded in the items' order, and this
    // call may change it.
    m_fieldItems->Reorder();
    TQzDCubeLayout layout;
    layout.FieldCount = Cube().FieldCount();
    for (int i = 0; i < m_fieldItems->Count(); ++i) {
        const TPivotField* field = m_fieldItems->GetItem(i)->ControlField();
        // An item without a field of this cube gets the index FieldCount, one past the last real
        // one. With 5 fields, 0 to 4 are links and 5 means none.
        if (OwnsField(field))
            layout.Fields.emplace_back(field->Index(), field->NumberFormat());
        else
            layout.Fields.emplace_back(Cube().FieldCount(), QString());
    }
    layout.Items->Assign(*m_fieldItems);
    layout.Markers->Assign(*m_markers);
    const QByteArray bytes = WriteQzDCubeLayout(layout);
    if (stream.write(bytes) != bytes.size()) throw EWriteError(QStringLiteral("Ошибка записи потока"));
}

void TQzDcube::SaveLayoutToFile(const QString& fileName) {
    // The user reads the file's name; the folder is hers and she chose it.
    const QString shown = QFileInfo(fileName).fileName();
    // QSaveFile collects the data apart from the target, so an exception while writing leaves an
    // existing layout file as it was.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        throw EFCreateError(QStringLiteral("Невозможно создать файл %1: %2").arg(shown, file.errorString()));
    SaveLayoutToStream(file);
    if (!CommitSaveFile(file))
        throw EFCreateError(QStringLiteral("Невозможно создать файл %1: %2").arg(shown, file.errorString()));
}

void TQzDcube::LoadLayoutFromStream(QIODevice& stream) {
    const qint64 start = stream.pos();
    if (!stream.isSequential() && stream.size() - start > MaxLayoutSize)
        throw EQzLayoutError(QzLayoutLoadError);
    // One byte over the limit is enough to tell that a sequential stream, whose size is not known
    // beforehand, holds too much.
    const QByteArray bytes = stream.read(MaxLayoutSize + 1);
    if (bytes.size() > MaxLayoutSize) throw EQzLayoutError(QzLayoutLoadError);
    qint64 used = 0;
    const TQzDCubeLayout layout = ReadQzDCubeLayout(bytes, &used);
    // Leaves the stream just behind the layout, so that the caller can read what follows: start
    // 100 with 3000 bytes used gives 3100.
    if (!stream.isSequential()) stream.seek(start + used);
    // Everything is checked before anything changes: a layout that does not fit leaves the
    // pivot as it was.
    const int fieldCount = Cube().FieldCount();
    if (layout.FieldCount != fieldCount || int(layout.Fields.size()) > m_fieldItems->Count())
        throw EQzLayoutError(QzLayoutLoadError);
    for (const auto& [index, format] : layout.Fields)
        if (index < 0 || index > fieldCount) throw EQzLayoutError(QzLayoutLoadError);
    try {
        for (std::size_t i = 0; i < layout.Fields.size(); ++i) {
            TPivotField* field = Cube().Field(layout.Fields[i].first);
            m_fieldItems->GetItem(int(i))->SetControlField(field);
            if (field) field->SetNumberFormat(layout.Fields[i].second);
        }
        m_fieldItems->BeginUpdate();
        try {
            // A layout without items or without markers leaves the pivot's present ones in place.
            if (layout.HasItems) m_fieldItems->Assign(*layout.Items);
            Unprepare();
            if (layout.HasMarkers) m_markers->Assign(*layout.Markers);
        } catch (...) {
            // Balances BeginUpdate on the failing path too; otherwise the collection would stay in
            // its update state.
            m_fieldItems->EndUpdate();
            throw;
        }
        m_fieldItems->EndUpdate();
        Unprepare();
        RefreshData();
    } catch (const Exception&) {
        // Callers get one error type for the failures derived from Exception; others pass through
        // unchanged.
        throw EQzLayoutError(QzLayoutLoadError);
    }
}

void TQzDcube::LoadLayoutFromFile(const QString& fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EFOpenError(QStringLiteral("Невозможно открыть файл %1: %2")
                              .arg(QFileInfo(fileName).fileName(), file.errorString()));
    LoadLayoutFromStream(file);
}

void TQzDcube::DoSaveLayout() {
    TQzFilePrompt prompt{QString(), LayoutSaveFilter, LayoutExt, QString()};
    if (QzFileDialogs().PromptSave(prompt, this)) SaveLayoutToFile(prompt.FileName);
}

void TQzDcube::DoLoadLayout() {
    TQzFilePrompt prompt{QString(), LayoutOpenFilter, LayoutExt, QString()};
    if (QzFileDialogs().PromptOpen(prompt, this)) LoadLayoutFromFile(prompt.FileName);
}

void TQzDcube::LoadEx(const QString& fileName) {
    // The file replaces the control's fields: no item may keep pointing at one of the old ones.
    for (int i = 0; i < m_fieldItems->Count(); ++i)
        m_fieldItems->GetItem(i)->SetControlField(nullptr);
    // Cleared before Load for the same reason as the items' links.
    m_currentDataField = nullptr;
    Load(fileName);
    for (int i = 0; i < Cube().FieldCount(); ++i) {
        TPivotField* field = Cube().Field(i);
        TQzDCubeFieldItem* item = m_fieldItems->Add();
        item->SetControlField(field);
        item->SetNumberFormat(field->NumberFormat());
        // Named after the field, so that a later Prepare can build it again from the data.
        item->SetFieldName(field->SourceName());
        item->SetCaption(field->Caption());
    }
    // Runs after all fields have their items, since it finds the items by their links and gives
    // them the engine's order and orientation.
    m_fieldItems->Reorder();
}
