/*
 * Keeps 56-entry colour palettes and draws them as a grid of clickable cells. TQzColors holds the
 * colours and a selected index; while it is global, its colours are a copy of one process-wide
 * palette, and a change through it is copied to the other enlisted palettes. TQzProColorBox
 * handles the drawing, hit testing and mouse input by index alone, where -1 means the automatic
 * band and -2 means nothing was hit. TQzColorBox joins the two: it owns a palette whose change
 * signal repaints the box and is then passed on to the box's own listener.
 */
#include "pivotlib/QzColorBox.h"

#include "corelib/Filer.h"

#include <QColorDialog>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <qdrawutil.h>
#include <vector>

namespace {

// Packs red into the lowest byte, then green, then blue: RGB(146, 48, 0) gives 0x003092.
constexpr TColor RGB(int r, int g, int b) {
    return TColor(r | (g << 8) | (b << 16));
}

} // namespace

// The order is the order of the cells on screen, eight to a row, the first 40 in the upper block.
// Some colours occur twice, such as pure blue at 13 and 55, so an index can't always be recovered
// from its colour.
const std::array<TColor, QzPaletteSize>& TQzColors::DefaultColors() {
    static const std::array<TColor, QzPaletteSize> colors = {
        RGB(0, 0, 0),       RGB(146, 48, 0),    RGB(48, 48, 0),     RGB(0, 48, 0),      RGB(0, 48, 96),
        RGB(0, 0, 127),     RGB(48, 48, 146),   RGB(48, 48, 48),    RGB(127, 0, 0),     RGB(255, 96, 0),
        RGB(127, 127, 0),   RGB(0, 127, 0),     RGB(0, 127, 127),   RGB(0, 0, 255),     RGB(96, 96, 146),
        RGB(127, 127, 127), RGB(255, 0, 0),     RGB(255, 146, 0),   RGB(146, 200, 0),   RGB(48, 151, 96),
        RGB(48, 200, 200),  RGB(48, 96, 255),   RGB(127, 0, 127),   RGB(146, 146, 146), RGB(255, 0, 255),
        RGB(255, 200, 0),   RGB(255, 255, 0),   RGB(0, 255, 0),     RGB(0, 255, 255),   RGB(0, 200, 255),
        RGB(146, 48, 96),   RGB(191, 191, 191), RGB(255, 151, 200), RGB(255, 200, 146), RGB(255, 255, 146),
        RGB(200, 255, 200), RGB(200, 255, 255), RGB(146, 200, 255), RGB(200, 151, 255), RGB(255, 255, 255),
        RGB(146, 151, 255), RGB(146, 48, 96),   RGB(255, 255, 200), RGB(200, 255, 255), RGB(96, 0, 96),
        RGB(255, 127, 127), RGB(0, 100, 200),   RGB(200, 200, 255), RGB(0, 0, 127),     RGB(255, 0, 255),
        RGB(255, 255, 0),   RGB(0, 255, 255),   RGB(127, 0, 127),   RGB(127, 0, 0),     RGB(0, 127, 127),
        RGB(0, 0, 255)};
    return colors;
}

// The process-wide palette and the palettes that show it. Main thread only, as every widget.
struct TQzGlobalPalette {
    std::array<TColor, QzPaletteSize> Colors = TQzColors::DefaultColors();
    std::vector<TQzColors*> Members;

    // Built on first use, which is at the latest the first TQzColors constructor, so the palette
    // outlives static TQzColors objects too.
    static TQzGlobalPalette& Instance() {
        static TQzGlobalPalette palette;
        return palette;
    }
    // The pointers are not owned. The search keeps a palette from being listed twice and so
    // notified twice for one change.
    void Enlist(TQzColors* colors) {
        if (std::find(Members.begin(), Members.end(), colors) == Members.end()) Members.push_back(colors);
    }
    void Remove(TQzColors* colors) {
        Members.erase(std::remove(Members.begin(), Members.end(), colors), Members.end());
    }
};

const TClassInfo& TQzColors::StaticClass() {
    using T = TQzColors;
    static const TClassInfo info =
        TClassBuilder<T>(QStringLiteral("TQzColors"), &TPersistent::StaticClass())
            .Creatable()
            .Property(QStringLiteral("Index"), TypeInfoOf<int>(), &T::Index, &T::SetIndex)
            .Default(-1)
            .Property(QStringLiteral("Global"), TypeInfoOf<bool>(), &T::Global, &T::SetGlobal)
            .Default(1)
            .Build();
    return info;
}

// Starts from the shared colours as they are now, which may already differ from the defaults.
TQzColors::TQzColors() {
    TQzGlobalPalette& global = TQzGlobalPalette::Instance();
    m_colors = global.Colors;
    global.Enlist(this);
}

TQzColors::~TQzColors() {
    TQzGlobalPalette::Instance().Remove(this);
}

void TQzColors::Changed() {
    if (OnChange) OnChange();
}

// Values below -1 are ignored, while values past the end clear the selection: -5 changes nothing,
// 56 becomes -1. Listeners hear only of a real change.
void TQzColors::SetIndex(int index) {
    if (index < -1) return;
    if (index >= QzPaletteSize) index = -1;
    if (m_index == index) return;
    m_index = index;
    Changed();
}

TColor TQzColors::Color() const {
    return m_index < 0 ? clNone : m_colors[std::size_t(m_index)];
}

// Selects the first cell that shows this colour, so pure blue selects 13 and not 55 in the default
// palette. A colour outside the palette, like clNone, clears the selection.
void TQzColors::SetColor(TColor color) {
    int found = -1;
    if (color != clNone)
        for (int i = 0; i < QzPaletteSize && found < 0; ++i)
            if (ColorToRGB(m_colors[std::size_t(i)]) == ColorToRGB(color)) found = i;
    SetIndex(found);
}

// Joining the shared palette discards this object's own colours. Leaving it keeps the current
// colours as a private copy that later shared changes no longer reach.
void TQzColors::SetGlobal(bool global) {
    if (m_global == global) return;
    m_global = global;
    TQzGlobalPalette& palette = TQzGlobalPalette::Instance();
    if (global) {
        m_colors = palette.Colors;
        palette.Enlist(this);
    } else {
        palette.Remove(this);
    }
    Changed();
}

TColor TQzColors::GetColors(int index) const {
    return index < 0 || index >= QzPaletteSize ? clNone : m_colors[std::size_t(index)];
}

// A private palette changes alone. A global one writes to the shared palette and hands the whole
// of it to each member, this object included, so its own Changed comes from the loop.
void TQzColors::SetColors(int index, TColor color) {
    if (index < 0 || index >= QzPaletteSize || m_colors[std::size_t(index)] == color) return;
    if (!m_global) {
        m_colors[std::size_t(index)] = color;
        Changed();
        return;
    }
    TQzGlobalPalette& palette = TQzGlobalPalette::Instance();
    palette.Colors[std::size_t(index)] = color;
    // The loop walks a copy of the list, because a change handler may enlist or remove palettes
    // and that would invalidate the iterators.
    for (TQzColors* member : std::vector<TQzColors*>(palette.Members)) {
        member->m_colors = palette.Colors;
        member->Changed();
    }
}

void TQzColors::Assign(const TPersistent& source) {
    const auto* other = dynamic_cast<const TQzColors*>(&source);
    if (!other) {
        TPersistent::Assign(source);
        return;
    }
    // Must come before the colours are copied, as turning global replaces m_colors with the shared
    // ones. The index is then set directly, so that the closing Changed reports colours and index
    // together.
    SetGlobal(other->m_global);
    m_colors = other->m_colors;
    m_index = other->m_index;
    Changed();
}

// Expects exactly 224 bytes, four for each of 56 colours with the lowest byte first. The size is
// checked before anything is stored, so a failed read leaves the palette as it was. No change is
// signalled.
void TQzColors::ReadData(const QByteArray& bytes) {
    if (bytes.size() != 4 * QzPaletteSize)
        throw EReadError(QStringLiteral("Недопустимый размер данных палитры (%1 байт вместо %2)")
                             .arg(bytes.size())
                             .arg(4 * QzPaletteSize));
    for (int i = 0; i < QzPaletteSize; ++i) {
        const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData()) + 4 * i;
        m_colors[std::size_t(i)] = TColor(std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) |
                                          (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24));
    }
}

// Writes byte by byte, so the result is the form ReadData expects whatever the machine's byte
// order.
QByteArray TQzColors::WriteData() const {
    QByteArray bytes;
    for (const TColor c : m_colors)
        for (int shift = 0; shift < 32; shift += 8)
            bytes.append(char((std::uint32_t(c) >> shift) & 0xFF));
    return bytes;
}

// The last argument limits writing to private palettes; a global one stores no colours and takes
// the shared ones.
void TQzColors::DefineProperties(TFiler& filer) {
    filer.DefineBinaryProperty(
        QStringLiteral("Data"), [this](QIODevice& device) { ReadData(device.readAll()); },
        [this](QIODevice& device) { device.write(WriteData()); }, !m_global);
}

std::function<bool(QWidget* parent, QColor& color)> TQzProColorBox::ColorDialogHook;

TQzProColorBox::TQzProColorBox(QWidget* parent) : QWidget(parent) {
    // Tells Qt not to erase the background first, which requires paintEvent to fill the whole
    // widget itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_color = palette().color(QPalette::Window);
    ApplyAutoSize();
}

int TQzProColorBox::BandHeight() const {
    return m_autoText.isEmpty() ? 0 : fontMetrics().height() + 16;
}

// At this size a cell is 18 pixels square: 144 / 8 across and, without the band, (136 - 6) / 7
// rounded down.
void TQzProColorBox::ApplyAutoSize() {
    if (m_autoSize) setFixedSize(144, 136 + BandHeight());
}

void TQzProColorBox::SetAutoSize(bool autoSize) {
    m_autoSize = autoSize;
    if (autoSize) {
        ApplyAutoSize();
    } else {
        // setFixedSize has set both the minimum and the maximum, so both must be released before a
        // layout can resize the box.
        setMinimumSize(0, 0);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    }
    update();
}

void TQzProColorBox::SetAutoText(const QString& text) {
    m_autoText = text;
    ApplyAutoSize();
    update();
}

void TQzProColorBox::SetColor(const QColor& color) {
    m_color = color;
    update();
}

QSize TQzProColorBox::sizeHint() const {
    return {144, 136 + BandHeight()};
}

// Returns a cell index from 0 to 55, -1 for the automatic band or -2 for no target. The geometry
// has to match paintEvent. At the automatic size without a band, point (40, 100) lies in column 2;
// 100 - 90 - 10 leaves row 0 of the lower block, so the result is 42.
int TQzProColorBox::HitTest(int x, int y) const {
    const int band = BandHeight();
    if (y < band) return x >= 0 && x < width() && y >= 0 ? -1 : -2;
    y -= band;
    const int colWidth = width() / 8;
    const int rowHeight = (height() - band - 7) / 7;
    // A box too small for one-pixel cells has no targets; this also prevents a division by zero
    // below.
    if (colWidth <= 0 || rowHeight <= 0 || x < 0) return -2;
    const int col = x / colWidth;
    // Rounding leaves a strip at the right: at width 150 the columns are 18 wide and x from 144 on
    // belongs to none.
    if (col >= 8) return -2;
    const int firstBlock = 5 * rowHeight;
    if (y < firstBlock) return y / rowHeight * 8 + col;
    // Skips the ten-pixel gap that holds the separator; points inside it turn negative and hit
    // nothing.
    y -= firstBlock + 10;
    if (y < 0) return -2;
    const int row = y / rowHeight;
    return row < 2 ? 40 + row * 8 + col : -2;
}

void TQzProColorBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), m_color);
    const int band = BandHeight();
    const int selected = SelectedIndex();
    if (band > 0) {
        const QRect r(2, 2, width() - 4, band - 4);
        // The band is drawn sunken when no cell is selected, since that is what the automatic
        // choice means.
        qDrawShadePanel(&painter, r, palette(), selected < 0, 1);
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(r, Qt::AlignCenter, m_autoText);
    }
    const int colWidth = width() / 8;
    const int rowHeight = (height() - band - 6) / 7;
    if (colWidth <= 0 || rowHeight <= 0) return;
    for (int index = 0; index < QzPaletteSize; ++index) {
        const int block = index < 40 ? 0 : 1;
        const int row = block == 0 ? index / 8 : (index - 40) / 8;
        const int col = index % 8;
        // Cell 42 at the automatic size without a band starts at 5 * 18 + 10 = 100, the same y
        // that HitTest maps back to it.
        const int top = band + (block == 0 ? 0 : 5 * rowHeight + 10) + row * rowHeight;
        const QRect cell(col * colWidth, top, colWidth, rowHeight);
        const QRect fill = cell.adjusted(4, 4, -4, -4);
        painter.fillRect(fill, ColorToQColor(PaletteColor(index)));
        qDrawShadePanel(&painter, fill.adjusted(-1, -1, 1, 1), palette(), false, 1);
        if (index == selected) qDrawShadePanel(&painter, cell, palette(), true, 1);
    }
    const int separator = band + 5 * rowHeight + 5;
    painter.setPen(palette().color(QPalette::Dark));
    painter.drawLine(0, separator, width(), separator);
    painter.setPen(palette().color(QPalette::Light));
    painter.drawLine(0, separator + 1, width(), separator + 1);
}

void TQzProColorBox::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const int index = HitTest(event->position().toPoint().x(), event->position().toPoint().y());
    if (index != -2) SelectIndex(index);
}

void TQzProColorBox::mouseMoveEvent(QMouseEvent* event) {
    // Dragging with the left button held keeps selecting. Qt gives no single button for a move
    // event, so the held buttons are tested.
    if (!(event->buttons() & Qt::LeftButton)) return;
    const int index = HitTest(event->position().toPoint().x(), event->position().toPoint().y());
    if (index != -2) SelectIndex(index);
}

void TQzProColorBox::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton && event->modifiers() == Qt::NoModifier &&
        m_dialog == cbdRightClick)
        ColorDialog(HitTest(event->position().toPoint().x(), event->position().toPoint().y()));
}

void TQzProColorBox::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && m_dialog == cbdDblClick)
        ColorDialog(HitTest(event->position().toPoint().x(), event->position().toPoint().y()));
}

// Lets the user replace the colour at an index. The band's -1 is accepted and -2 is dropped here,
// so callers can pass a HitTest result unchecked. The hook, when set, stands in for the Qt dialog
// and edits the colour in place.
void TQzProColorBox::ColorDialog(int index) {
    if (index < -1) return;
    QColor color = ColorToQColor(PaletteColor(index));
    bool ok = false;
    if (ColorDialogHook) {
        ok = ColorDialogHook(this, color);
    } else {
        const QColor chosen = QColorDialog::getColor(color.isValid() ? color : Qt::white, this);
        // QColorDialog returns an invalid colour on cancel, and then nothing is stored.
        ok = chosen.isValid();
        color = chosen;
    }
    if (ok) SetPaletteColor(index, QColorToColor(color));
}

TQzColorBox::TQzColorBox(QWidget* parent) : TQzProColorBox(parent), m_colors(std::make_unique<TQzColors>()) {
    m_colors->OnChange = [this] {
        update();
        if (OnChange) OnChange(this);
    };
}

TQzColorBox::~TQzColorBox() {
    // Cut before the members are destroyed, so that the palette can no longer call back into this
    // box.
    m_colors->OnChange = nullptr;
}

// Copies into the owned palette, so the box's change handler stays attached and runs for the new
// colours.
void TQzColorBox::SetColors(const TQzColors& colors) {
    m_colors->Assign(colors);
}
