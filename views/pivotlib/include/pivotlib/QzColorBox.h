#pragma once
// Colours as the system stores them, the 56-colour palette the colour box picks from (one
// process-wide palette shared by every global palette), and the colour box itself.
//
// Colours are TColor values (coreui/Colors.h); clNone is no colour.

#include "corelib/Persistent.h"
#include "coreui/Colors.h"

#include <QColor>
#include <QWidget>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>

inline constexpr int QzPaletteSize = 56;

// The RGB part of a colour (what palette look-ups compare).
inline std::uint32_t ColorToRGB(TColor color) {
    return std::uint32_t(color) & 0x00FFFFFFu;
}

class TQzColors : public TPersistent {
    VORNA_PERSISTENT(TQzColors)

    TQzColors();
    ~TQzColors() override;

    // The selected entry, -1 for none: below -1 is ignored, above 55 becomes -1.
    int Index() const noexcept { return m_index; }
    void SetIndex(int index);
    // The selected entry's colour, clNone without one; setting selects the first entry of the
    // same RGB value (none for clNone or a colour not in the palette).
    TColor Color() const;
    void SetColor(TColor color);
    // A global palette shows the process-wide colours; a changed entry changes them for all.
    bool Global() const noexcept { return m_global; }
    void SetGlobal(bool global);

    TColor GetColors(int index) const; // clNone outside 0..55
    void SetColors(int index, TColor color);

    void Assign(const TPersistent& source) override;
    // Assigning no palette makes this one global.
    void Assign(std::nullptr_t) { SetGlobal(true); }
    // "Data": the 56 colours as little-endian 32-bit values, written only when not global; other
    // than 224 bytes is a corrupt stream (EReadError).
    void DefineProperties(TFiler& filer) override;

    // Called on every change announcement (the colour box repaints).
    std::function<void()> OnChange;

    // The process-wide palette's start values.
    static const std::array<TColor, QzPaletteSize>& DefaultColors();

private:
    friend struct TQzGlobalPalette;
    void Changed();
    void ReadData(const QByteArray& bytes);
    QByteArray WriteData() const;

    std::array<TColor, QzPaletteSize> m_colors{};
    int m_index = -1;
    bool m_global = true;
};

// How the system colour dialog opens from a colour box.
enum TQzColorDialog { cbdNone, cbdRightClick, cbdDblClick };

// A palette drawn as two blocks of 8 columns (entries 0..39, then 40..55 ten pixels lower) with
// an optional "no colour" band on top; clicking picks an entry.
class TQzProColorBox : public QWidget {
    Q_OBJECT
public:
    explicit TQzProColorBox(QWidget* parent = nullptr);

    bool AutoSize() const noexcept { return m_autoSize; }
    void SetAutoSize(bool autoSize);
    // The text of the no-colour band; no band when empty.
    QString AutoText() const { return m_autoText; }
    void SetAutoText(const QString& text);
    TQzColorDialog Dialog() const noexcept { return m_dialog; }
    void SetDialog(TQzColorDialog dialog) { m_dialog = dialog; }
    // The fill of the box around the cells.
    QColor Color() const { return m_color; }
    void SetColor(const QColor& color);

    // The palette index under a point, -1 for the no-colour band, -2 for nothing.
    int HitTest(int x, int y) const;
    // The system colour dialog for one entry (index -1 or above); on OK the entry takes it.
    void ColorDialog(int index);
    // What a colour dialog answers; replaced by tests.
    static std::function<bool(QWidget* parent, QColor& color)> ColorDialogHook;

    std::function<void(QObject* sender)> OnChange;

    QSize sizeHint() const override;

protected:
    // The palette shown and picked from.
    virtual TColor PaletteColor(int index) const = 0;
    virtual void SetPaletteColor(int index, TColor color) = 0;
    virtual int SelectedIndex() const = 0;
    virtual void SelectIndex(int index) = 0;
    int BandHeight() const; // T: the font height plus 16 with AutoText, else 0

    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void ApplyAutoSize();

    bool m_autoSize = true;
    QString m_autoText;
    TQzColorDialog m_dialog = cbdNone;
    QColor m_color;
};

class TQzColorBox : public TQzProColorBox {
    Q_OBJECT
public:
    explicit TQzColorBox(QWidget* parent = nullptr);
    ~TQzColorBox() override;

    TQzColors& Colors() { return *m_colors; }
    // Copies the palette.
    void SetColors(const TQzColors& colors);

protected:
    TColor PaletteColor(int index) const override { return m_colors->GetColors(index); }
    void SetPaletteColor(int index, TColor color) override { m_colors->SetColors(index, color); }
    int SelectedIndex() const override { return m_colors->Index(); }
    void SelectIndex(int index) override { m_colors->SetIndex(index); }

private:
    std::unique_ptr<TQzColors> m_colors;
};
