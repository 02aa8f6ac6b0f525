#pragma once
// The marker dialog "Выделение цветом": ranges of a data field's numbers and the colour each
// is drawn in. It works on its own copy of the markers; the caller takes them on OK.

#include "pivotlib/QzDCubeMarkers.h"

#include <coreui/Forms.h>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

class TfrmDataMarker : public TForm {
    Q_OBJECT
public:
    explicit TfrmDataMarker(QWidget* parent = nullptr);
    ~TfrmDataMarker() override;

    TMarkerCollection& Markers() { return *m_markers; }
    // The data field the markers added here belong to.
    const QString& FieldName() const { return m_fieldName; }
    void SetFieldName(const QString& name) { m_fieldName = name; }
    void SetEndText(const QString& text);

    // One line "start - end" per marker.
    void FillListBox();
    // "Добавить": a marker of the two edits' range in the chosen colour; raises
    // "Направильно задан диапазон!" when either edit holds no number.
    void Add();
    // "Удалить": the marker of the selected line.
    void Delete();

    QLineEdit* edtStart = nullptr;
    QLineEdit* edtEnd = nullptr;
    TQzColorBox* QzColorBox = nullptr;
    QListWidget* lsbDataMarkers = nullptr;
    QPushButton* actAdd = nullptr;
    QPushButton* actDelete = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

private:
    void UpdateActions();

    std::unique_ptr<TMarkerCollection> m_markers;
    QString m_fieldName;
};
