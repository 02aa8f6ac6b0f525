#pragma once
// The picture of an icon in a dialog: the bytes of the icon file it shows (kept as they are, also
// when the picture cannot be read) and the icon with its true size. Clicks are reported.

#include "catalogui/IconTools.h"

#include <QByteArray>
#include <QLabel>

class TIconView : public QLabel {
    Q_OBJECT
public:
    // `side`: the size the picture is shown in.
    TIconView(int side, QWidget* parent = nullptr);

    const QByteArray& Bytes() const noexcept { return m_bytes; }
    // Shows the icon file; bytes that hold no readable icon are kept and show nothing (the reason
    // goes to the log).
    void SetBytes(const QByteArray& bytes);
    // Shows a loaded icon and keeps the bytes of its file.
    void LoadFromIcon(const THiResIcon& icon);
    bool Empty() const { return m_bytes.isEmpty(); }

Q_SIGNALS:
    void Clicked();
    void DoubleClicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void ShowPicture(const QImage& picture);

    int m_side;
    QByteArray m_bytes;
};
