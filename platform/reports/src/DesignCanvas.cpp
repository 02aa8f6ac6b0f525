/*
 * Draws the page chosen in the designer and lets mouse and keyboard create, move, size and reorder
 * what is on it. Positions are worked out from the design on each call: CaptionTop stacks the
 * bands, BandRect, PointAt and ObjectRect turn millimetres into pixels, and MmIn turns them back.
 * A press picks the kind of drag and keeps its starting point and bounds, mouse moves change the
 * object from these, and the release finishes the step. The designer holds the selection and is
 * told of finished changes through its DesignChanged. On a dialog page, band -1 means the page
 * itself and object indexes count its controls.
 */
#include "DesignCanvas.h"

#include "reports/ReportDesigner.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>

namespace {

constexpr int kSheetLeft = 8;          // px from the canvas's left edge to the sheet's
constexpr int kTop = 8;                // px above the first band
constexpr int kCaption = 16;           // px of a band's caption strip
constexpr int kBandGap = 4;            // px between one band and the next caption
constexpr int kHandle = 6;             // px of the resize square
constexpr int kEdge = 3;               // px on either side of a band's lower edge that grab it
constexpr double kMinBandHeight = 1.0; // mm
constexpr int kControlSize = 28;       // px of a control's square on a dialog page

// Rounds to whole millimetres, halves away from zero: 2.5 gives 3 and -2.5 gives -3.
double Snap(double mm) {
    return std::round(mm);
}

// Millimetres for an object that was clicked into place rather than dragged out; the height of 0
// makes such a line horizontal.
QSizeF DefaultSize(TfrDesignTool tool) {
    switch (tool) {
    case TfrDesignTool::dtLine:
        return {40, 0};
    case TfrDesignTool::dtPicture:
        return {30, 30};
    default:
        return {40, 6};
    }
}

std::unique_ptr<TfrView> NewObject(TfrDesignTool tool) {
    switch (tool) {
    case TfrDesignTool::dtLine:
        return std::make_unique<TfrLineView>();
    case TfrDesignTool::dtPicture:
        return std::make_unique<TfrPictureView>();
    default:
        return std::make_unique<TfrMemoView>();
    }
}

} // namespace

TfrDesignCanvas::TfrDesignCanvas(TfrDesigner& designer, QWidget* parent)
    : QWidget(parent), m_designer(designer) {
    setObjectName(QStringLiteral("DesignCanvas"));
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking, move events come only while a button is held, and the sizing cursor over a
    // band's edge would not appear.
    setMouseTracking(true);
    setAutoFillBackground(true);
    QPalette look = palette();
    look.setColor(QPalette::Window, QColor(0xA0, 0xA0, 0xA0));
    setPalette(look);
}

// About 3.78 px per mm, so 10 mm take 38 px. The scale is fixed and does not follow the screen's
// resolution.
double TfrDesignCanvas::PixelsPerMm() {
    return 96.0 / 25.4;
}

// Looked up on each call instead of being kept, so pages replaced between two events leave no
// stale pointer here. An index outside the report gives nullptr.
TfrPage* TfrDesignCanvas::Page() const {
    const int page = m_designer.Selection().Page;
    TfrReport& report = m_designer.Report();
    return page >= 0 && page < report.PageCount() ? &report.Page(page) : nullptr;
}

// Each band above adds its caption, height and gap: after a first band of 10 mm the second caption
// starts at 8 + 16 + 38 + 4 = 66. Passing BandCount() gives the end of the stack, as sizeHint and
// paintEvent need it.
int TfrDesignCanvas::CaptionTop(int band) const {
    const TfrPage* page = Page();
    int y = kTop;
    for (int i = 0; page && i < band && i < page->BandCount(); ++i)
        y += kCaption + int(std::lround(page->Band(i).Height * PixelsPerMm())) + kBandGap;
    return y;
}

// The body of a band, below its caption and between the side margins. The width is kept at 1 px or
// more, so margins wider than the page cannot turn the rectangle inside out.
QRect TfrDesignCanvas::BandRect(int band) const {
    const TfrPage* page = Page();
    if (!page || band < 0 || band >= page->BandCount()) return {};
    const double ppm = PixelsPerMm();
    const int left = kSheetLeft + int(std::lround(page->Margins.left() * ppm));
    const int width = int(std::lround((page->Width - page->Margins.left() - page->Margins.right()) * ppm));
    return QRect(left, CaptionTop(band) + kCaption, std::max(width, 1),
                 int(std::lround(page->Band(band).Height * ppm)));
}

QPoint TfrDesignCanvas::PointAt(int band, const QPointF& mm) const {
    // Band -1: the page itself (dialog pages place their controls on it).
    const QRect rect = band < 0 ? QRect(kSheetLeft, kTop, 1, 1) : BandRect(band);
    const double ppm = PixelsPerMm();
    return QPoint(rect.left() + int(std::lround(mm.x() * ppm)), rect.top() + int(std::lround(mm.y() * ppm)));
}

// The reverse of PointAt, neither snapped nor limited: a point on a band's caption gives a
// negative y, so callers round and clamp the result themselves.
QPointF TfrDesignCanvas::MmIn(int band, const QPoint& point) const {
    const QRect rect = band < 0 ? QRect(kSheetLeft, kTop, 1, 1) : BandRect(band);
    const double ppm = PixelsPerMm();
    return QPointF((point.x() - rect.left()) / ppm, (point.y() - rect.top()) / ppm);
}

QRect TfrDesignCanvas::ObjectRect(int band, int object) const {
    const TfrPage* page = Page();
    if (page && band < 0 && page->Type == TfrPageType::ptDialog) {
        if (object < 0 || object >= int(page->Controls().size())) return {};
        // A control is shown as a square of fixed size; only the position of its Bounds counts.
        return QRect(PointAt(-1, page->Controls()[std::size_t(object)]->Bounds.topLeft()),
                     QSize(kControlSize, kControlSize));
    }
    if (!page || band < 0 || band >= page->BandCount()) return {};
    const auto& objects = page->Band(band).Objects();
    if (object < 0 || object >= int(objects.size())) return {};
    const QRectF& bounds = objects[std::size_t(object)]->Bounds;
    const QPoint topLeft = PointAt(band, bounds.topLeft());
    const QPoint bottomRight = PointAt(band, bounds.bottomRight());
    // The two corners are both inside a QRect, so an object of zero height spans 1 px here and 2
    // after the adjustment. A horizontal line thus remains a non-empty rectangle that can be
    // painted and hit.
    return QRect(topLeft, bottomRight).normalized().adjusted(0, 0, 1, 1);
}

// A band's area takes in its caption, the sheet margin to its left and the grab zone below its
// lower edge. That zone (3 px) is narrower than the gap (4 px), so neighbouring bands do not
// overlap.
int TfrDesignCanvas::BandAt(const QPoint& point) const {
    const TfrPage* page = Page();
    for (int i = 0; page && i < page->BandCount(); ++i) {
        const QRect rect = BandRect(i);
        if (point.y() >= CaptionTop(i) && point.y() <= rect.bottom() + kEdge && point.x() >= kSheetLeft &&
            point.x() <= rect.right() + kSheetLeft)
            return i;
    }
    return -1;
}

// Goes from the last object to the first, because later ones are painted over earlier ones and the
// topmost should be hit. Objects in bands get 2 px of slack on each side, which makes thin lines
// easier to catch.
int TfrDesignCanvas::ObjectAt(int band, const QPoint& point) const {
    const TfrPage* page = Page();
    if (page && band < 0 && page->Type == TfrPageType::ptDialog) {
        for (int i = int(page->Controls().size()) - 1; i >= 0; --i)
            if (ObjectRect(-1, i).contains(point)) return i;
        return -1;
    }
    if (!page || band < 0) return -1;
    const auto& objects = page->Band(band).Objects();
    for (int i = int(objects.size()) - 1; i >= 0; --i)
        if (ObjectRect(band, i).adjusted(-2, -2, 2, 2).contains(point)) return i;
    return -1;
}

// A page 210 mm wide gives 16 + 794 = 810 px. The 60 px at the bottom exceed the 40 px of white
// that paintEvent adds below the bands, so some grey shows under the sheet.
QSize TfrDesignCanvas::sizeHint() const {
    const TfrPage* page = Page();
    if (!page) return {400, 300};
    const int width = kSheetLeft * 2 + int(std::lround(page->Width * PixelsPerMm()));
    return QSize(width, CaptionTop(page->BandCount()) + 60);
}

void TfrDesignCanvas::DesignChanged() {
    // At least the parent's size, so that the grey ground also covers the area around a small
    // sheet. Without a parent the invalid QSize (-1, -1) leaves the hint as it is.
    resize(sizeHint().expandedTo(parentWidget() ? parentWidget()->size() : QSize()));
    updateGeometry();
    update();
}

void TfrDesignCanvas::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const TfrPage* page = Page();
    if (!page) return;
    const double ppm = PixelsPerMm();
    const int sheetWidth = int(std::lround(page->Width * ppm));
    painter.fillRect(QRect(kSheetLeft, 0, sheetWidth, CaptionTop(page->BandCount()) + 40), Qt::white);
    if (page->Type == TfrPageType::ptDialog) {
        const auto& controls = page->Controls();
        for (int i = 0; i < int(controls.size()); ++i) {
            const TfrView& control = *controls[std::size_t(i)];
            const QRect rect = ObjectRect(-1, i);
            const QImage button = frControlInfo(control.ClassName()).PaletteButton;
            painter.setPen(Qt::darkGray);
            painter.drawRect(rect.adjusted(0, 0, -1, -1));
            if (!button.isNull())
                painter.drawImage(QRect(rect.center() - QPoint(8, 8), QSize(16, 16)), button);
            // The point is the text's baseline, so the name stands below the square; ObjectAt does
            // not count it as part of the control.
            painter.drawText(rect.bottomLeft() + QPoint(0, 14), control.Name);
            if (m_designer.Selection().Object == i) {
                painter.setPen(QPen(Qt::blue, 1, Qt::DotLine));
                painter.drawRect(rect.adjusted(-2, -2, 1, 1));
            }
        }
        return;
    }
    for (int i = 0; i < page->BandCount(); ++i)
        PaintBand(painter, i);
}

// Page() is not tested here: paintEvent calls this only for the bands of a page it has found.
void TfrDesignCanvas::PaintBand(QPainter& painter, int index) {
    const TfrBand& band = Page()->Band(index);
    const QRect rect = BandRect(index);
    const QRect caption(rect.left(), rect.top() - kCaption, rect.width(), kCaption);
    // The caption is highlighted only when the band itself is selected, not when one of its
    // objects is.
    const bool selected = m_designer.Selection().Band == index && m_designer.Selection().Object < 0;
    painter.fillRect(caption, selected ? QColor(0x99, 0xC2, 0xFF) : QColor(0xE4, 0xE4, 0xE4));
    QString text = QStringLiteral("%1: %2").arg(frBandTypeCaption(band.Type), band.Name);
    if (band.IsData() && !band.DataSet.isEmpty()) text += QStringLiteral(" (%1)").arg(band.DataSet);
    if (band.Type == TfrBandType::btGroupHeader && !band.Condition.isEmpty())
        text += QStringLiteral(" [%1]").arg(band.Condition);
    painter.setPen(Qt::black);
    painter.drawText(caption.adjusted(4, 0, -4, 0), Qt::AlignLeft | Qt::AlignVCenter, text);
    painter.setPen(QPen(QColor(0x80, 0x80, 0x80), 1, Qt::DashLine));
    painter.drawRect(rect.adjusted(0, 0, -1, -1));
    // The saved state brings back the clip and font after the objects. Without it the next band's
    // caption would be clipped away or drawn in the last memo's font.
    painter.save();
    // Cuts off objects that reach beyond the band but leaves 6 px at the sides and below, so the
    // resize square of an object in the corner still shows.
    painter.setClipRect(rect.adjusted(-kHandle, 0, kHandle, kHandle));
    const auto& objects = band.Objects();
    for (int i = 0; i < int(objects.size()); ++i) {
        const QRect objectRect = ObjectRect(index, i);
        PaintObject(painter, *objects[std::size_t(i)], objectRect);
        if (m_designer.Selection().Band == index && m_designer.Selection().Object == i) {
            painter.setPen(QPen(Qt::blue, 1, Qt::DotLine));
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(objectRect.adjusted(-1, -1, 0, 0));
            painter.fillRect(
                QRect(objectRect.bottomRight() - QPoint(kHandle / 2, kHandle / 2), QSize(kHandle, kHandle)),
                Qt::blue);
        }
    }
    painter.restore();
}

void TfrDesignCanvas::PaintObject(QPainter& painter, const TfrView& view, const QRect& rect) {
    const double ppm = PixelsPerMm();
    if (const auto* memo = dynamic_cast<const TfrMemoView*>(&view)) {
        if (memo->FillColor.alpha() > 0) painter.fillRect(rect, memo->FillColor);
        // The faint outline comes before the frame, so a memo without frame lines can still be
        // seen and real frame lines cover it.
        painter.setPen(QPen(QColor(0xC0, 0xC0, 0xC0), 1, Qt::DotLine));
        painter.drawRect(rect.adjusted(0, 0, -1, -1));
        // A frame of 0.1 mm would be 0.38 px and is raised to 1; one of 1 mm is 3.8 px wide.
        QPen frame(memo->Frame.Color, std::max(1.0, memo->Frame.Width * ppm));
        painter.setPen(frame);
        if (memo->Frame.Lines & frLeft) painter.drawLine(rect.topLeft(), rect.bottomLeft());
        if (memo->Frame.Lines & frTop) painter.drawLine(rect.topLeft(), rect.topRight());
        if (memo->Frame.Lines & frRight) painter.drawLine(rect.topRight(), rect.bottomRight());
        if (memo->Frame.Lines & frBottom) painter.drawLine(rect.bottomLeft(), rect.bottomRight());
        QFont font(memo->Font.Family);
        font.setPointSizeF(memo->Font.Size);
        font.setBold(memo->Font.Bold);
        font.setItalic(memo->Font.Italic);
        painter.setFont(font);
        painter.setPen(memo->Font.Color);
        int align = memo->HAlign == TfrHAlign::haRight    ? Qt::AlignRight
                    : memo->HAlign == TfrHAlign::haCenter ? Qt::AlignHCenter
                                                          : Qt::AlignLeft;
        align |= memo->VAlign == TfrVAlign::vaCenter   ? Qt::AlignVCenter
                 : memo->VAlign == TfrVAlign::vaBottom ? Qt::AlignBottom
                                                       : Qt::AlignTop;
        if (memo->WordWrap) align |= Qt::TextWordWrap;
        // The text appears as written in the design, with its expressions not evaluated.
        painter.drawText(rect.adjusted(1, 0, -1, 0), align, memo->Text);
    } else if (const auto* line = dynamic_cast<const TfrLineView*>(&view)) {
        painter.setPen(QPen(line->Color, std::max(1.0, line->Width * ppm)));
        // Takes off the pixel that ObjectRect added on each axis. For a line of height 0 both ends
        // then have the same y and it is drawn level.
        painter.drawLine(rect.topLeft(), rect.bottomRight() - QPoint(1, 1));
    } else if (const auto* picture = dynamic_cast<const TfrPictureView*>(&view)) {
        // Missing or unreadable picture bytes give a null image, for which a crossed box marks the
        // place.
        const QImage image = QImage::fromData(picture->Picture);
        if (!image.isNull()) {
            painter.drawImage(rect, image);
        } else {
            painter.setPen(QPen(Qt::gray, 1, Qt::DashLine));
            painter.drawRect(rect.adjusted(0, 0, -1, -1));
            painter.drawLine(rect.topLeft(), rect.bottomRight());
            painter.drawLine(rect.topRight(), rect.bottomLeft());
        }
    } else {
        painter.setPen(Qt::darkGray);
        painter.drawRect(rect.adjusted(0, 0, -1, -1));
        painter.drawText(rect, Qt::AlignCenter, view.Name);
    }
}

// The order of the tests decides what a press means: a drawing tool first, then the resize square
// of the selected object, an object, the band's lower edge, and last the band as a whole.
void TfrDesignCanvas::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    setFocus();
    const QPoint point = event->position().toPoint();
    const TfrPage* page = Page();
    m_drag = Drag::None;
    m_changed = false;
    m_start = point;
    if (!page) return;
    if (page->Type == TfrPageType::ptDialog) {
        PressOnDialog(point);
        return;
    }
    const int band = BandAt(point);
    const TfrDesignSelection& selection = m_designer.Selection();
    if (m_designer.Tool() != TfrDesignTool::dtSelect) {
        if (band >= 0) {
            // Only the band is noted here; the object is made in FinishCreate from m_start and the
            // point of release.
            m_drag = Drag::Create;
            m_dragBand = band;
        }
        return;
    }
    if (selection.Band >= 0 && selection.Object >= 0) {
        const QRect rect = ObjectRect(selection.Band, selection.Object);
        // The grab area is 12 px square, twice the painted one. It is tested before the band and
        // its objects because it reaches beyond the selected object, perhaps over a neighbour or
        // past the band's edge.
        const QRect handle(rect.bottomRight() - QPoint(kHandle, kHandle), QSize(kHandle * 2, kHandle * 2));
        if (!rect.isEmpty() && handle.contains(point)) {
            m_drag = Drag::Resize;
            m_dragBand = selection.Band;
            m_dragObject = selection.Object;
            m_startBounds = SelectedBounds();
            return;
        }
    }
    if (band < 0) {
        m_designer.Select({selection.Page, -1, -1});
        return;
    }
    if (const int object = ObjectAt(band, point); object >= 0) {
        m_designer.Select({selection.Page, band, object});
        m_drag = Drag::Move;
        m_dragBand = band;
        m_dragObject = object;
        m_startBounds = SelectedBounds();
        return;
    }
    m_designer.Select({selection.Page, band, -1});
    m_dragBand = band;
    if (std::abs(point.y() - BandRect(band).bottom()) <= kEdge) {
        m_drag = Drag::BandHeight;
        // Only the height of this rectangle is used; it carries the band's millimetres through the
        // drag.
        m_startBounds = QRectF(0, 0, 0, page->Band(band).Height);
    } else {
        m_drag = Drag::BandOrder;
    }
}

// With the control tool the press creates the control at once, since controls have no size to drag
// out. Otherwise it selects the control under the point, or the page when there is none, and
// starts a move.
void TfrDesignCanvas::PressOnDialog(const QPoint& point) {
    TfrPage* page = Page();
    const int pageIndex = m_designer.Selection().Page;
    if (m_designer.Tool() == TfrDesignTool::dtControl) {
        std::unique_ptr<TfrView> control = frCreateObject(m_designer.ControlClass());
        // When no object comes back, the design and the chosen tool stay as they are.
        if (!control) return;
        const QPointF mm = MmIn(-1, point);
        control->Name = frNewObjectName(m_designer.Report(), control->BaseName());
        control->Bounds = QRectF(std::max(0.0, Snap(mm.x())), std::max(0.0, Snap(mm.y())), 0, 0);
        // TfrReport::AttachControls hands out the owner when it is set and at a build; a control
        // added in between gets it here.
        if (auto* nonVisual = dynamic_cast<TfrNonVisualControl*>(control.get()))
            nonVisual->SetDataOwner(m_designer.DataOwner());
        page->AddControl(std::move(control));
        m_designer.SetTool(TfrDesignTool::dtSelect);
        // The page has taken the pointer, so the control is reached by index from here on; the
        // last index relies on AddControl adding at the end.
        m_designer.Select({pageIndex, -1, int(page->Controls().size()) - 1});
        m_designer.DesignChanged();
        return;
    }
    const int control = ObjectAt(-1, point);
    m_designer.Select({pageIndex, -1, control});
    if (control < 0) return;
    m_drag = Drag::Move;
    m_dragBand = -1;
    m_dragObject = control;
    m_startBounds = SelectedBounds();
}

QRectF TfrDesignCanvas::SelectedBounds() const {
    const TfrView* object = m_designer.SelectedObject();
    return object ? object->Bounds : QRectF();
}

void TfrDesignCanvas::mouseMoveEvent(QMouseEvent* event) {
    const QPoint point = event->position().toPoint();
    if (m_drag == Drag::None) {
        const int band = BandAt(point);
        // Follows the tests of mousePressEvent, where an object lying on the band's edge wins over
        // the edge.
        const bool edge = band >= 0 && m_designer.Tool() == TfrDesignTool::dtSelect &&
                          ObjectAt(band, point) < 0 && std::abs(point.y() - BandRect(band).bottom()) <= kEdge;
        setCursor(edge ? Qt::SizeVerCursor : Qt::ArrowCursor);
        return;
    }
    const double ppm = PixelsPerMm();
    // The whole distance since the press, applied to the starting bounds rather than to the last
    // step, so rounding does not add up. From 10 mm, a drag of 7 px gives 10 + 1.85 = 11.85,
    // snapped to 12.
    const QPointF delta((point.x() - m_start.x()) / ppm, (point.y() - m_start.y()) / ppm);
    TfrView* object = m_designer.SelectedObject();
    switch (m_drag) {
    case Drag::Move:
        if (object) {
            object->Bounds.moveTopLeft(
                QPointF(Snap(m_startBounds.left() + delta.x()), Snap(m_startBounds.top() + delta.y())));
            // Compared with the start, so dragging an object back to where it was counts as no
            // change.
            m_changed = object->Bounds != m_startBounds;
        }
        break;
    case Drag::Resize:
        if (object) {
            const bool line = dynamic_cast<TfrLineView*>(object) != nullptr;
            // A line may shrink to 0 on either axis, as level and upright lines need; other
            // objects keep at least 1 mm.
            const double minimum = line ? 0.0 : 1.0;
            object->Bounds.setWidth(std::max(minimum, Snap(m_startBounds.width() + delta.x())));
            object->Bounds.setHeight(std::max(minimum, Snap(m_startBounds.height() + delta.y())));
            m_changed = object->Bounds != m_startBounds;
        }
        break;
    case Drag::BandHeight:
        if (TfrPage* page = Page(); page && m_dragBand < page->BandCount()) {
            TfrBand& band = page->Band(m_dragBand);
            band.Height = std::max(kMinBandHeight, Snap(m_startBounds.height() + delta.y()));
            m_changed = band.Height != m_startBounds.height();
            // The canvas's own DesignChanged, as the bands below shift and the canvas may need
            // another size. The designer is told only on release.
            DesignChanged();
        }
        break;
    default:
        break;
    }
    update();
}

void TfrDesignCanvas::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || m_drag == Drag::None) return;
    // Cleared before the finishing step runs, so an event that arrives during its calls to the
    // designer finds no drag in progress.
    const Drag drag = std::exchange(m_drag, Drag::None);
    const QPoint point = event->position().toPoint();
    switch (drag) {
    case Drag::Create:
        FinishCreate(point);
        return;
    case Drag::Move:
        FinishMove(point);
        return;
    case Drag::BandOrder:
        FinishBandOrder(point);
        return;
    default:
        break;
    }
    // Resizing has already altered the design during the moves; the designer hears of it once, and
    // not at all after a click that changed nothing.
    if (m_changed) m_designer.DesignChanged();
}

void TfrDesignCanvas::FinishCreate(const QPoint& end) {
    TfrPage* page = Page();
    if (!page || m_dragBand < 0 || m_dragBand >= page->BandCount()) return;
    const TfrDesignTool tool = m_designer.Tool();
    const QPointF from = MmIn(m_dragBand, m_start);
    const QPointF to = MmIn(m_dragBand, end);
    // The smaller coordinates and absolute differences allow a drag in any direction: from (30,
    // 10) to (10, 4) gives a corner at (10, 4) and a size of 20 by 6.
    QRectF bounds(QPointF(Snap(std::min(from.x(), to.x())), Snap(std::min(from.y(), to.y()))),
                  QSizeF(Snap(std::abs(to.x() - from.x())), Snap(std::abs(to.y() - from.y()))));
    const QSizeF fallback = DefaultSize(tool);
    if (tool == TfrDesignTool::dtLine) {
        // A line keeps to the axis the drag followed most.
        if (bounds.width() >= bounds.height())
            bounds.setHeight(0);
        else
            bounds.setWidth(0);
        if (bounds.width() == 0 && bounds.height() == 0) bounds.setSize(fallback);
    } else if (bounds.width() < 1 || bounds.height() < 1) {
        // A click, or a drag under 1 mm on either axis after snapping, takes the whole default
        // size: a memo dragged 25 by 0 becomes 40 by 6.
        bounds.setSize(fallback);
    }
    // Moves the rectangle instead of cutting it: a left edge at -3 with a width of 20 becomes 0,
    // still 20 wide.
    bounds.moveTopLeft(QPointF(std::max(0.0, bounds.left()), std::max(0.0, bounds.top())));
    std::unique_ptr<TfrView> object = NewObject(tool);
    object->Name = frNewObjectName(m_designer.Report(), object->BaseName());
    object->Bounds = bounds;
    TfrBand& band = page->Band(m_dragBand);
    band.Add(std::move(object));
    m_designer.SetTool(TfrDesignTool::dtSelect);
    m_designer.Select({m_designer.Selection().Page, m_dragBand, int(band.Objects().size()) - 1});
    m_designer.DesignChanged();
}

// The band under the mouse decides where the object goes, but its top left corner decides the
// position there. Released on its own band or outside all bands, it keeps the bounds set during
// the drag.
void TfrDesignCanvas::FinishMove(const QPoint& end) {
    TfrPage* page = Page();
    const int target = BandAt(end);
    // For a dialog control m_dragBand is -1, which keeps it out of this branch.
    if (page && target >= 0 && target != m_dragBand && m_dragBand >= 0 && m_dragBand < page->BandCount()) {
        // Dropped on another band: the object goes there, where its top left corner lies.
        TfrBand& from = page->Band(m_dragBand);
        if (m_dragObject >= 0 && m_dragObject < int(from.Objects().size())) {
            // The object travels as a clone, made before Delete takes the original out of its
            // band; a pointer to the original must not be used after that.
            std::unique_ptr<TfrView> moved = from.Objects()[std::size_t(m_dragObject)]->Clone();
            const QPoint corner = PointAt(m_dragBand, moved->Bounds.topLeft());
            // The corner passes through canvas pixels, as both bands measure from their own top.
            // They share the left edge, so in effect only y changes; a corner 3 mm above the
            // target's body gives -3 and is set to 0.
            const QPointF mm = MmIn(target, corner);
            moved->Bounds.moveTopLeft(QPointF(Snap(mm.x()), std::max(0.0, Snap(mm.y()))));
            from.Delete(m_dragObject);
            TfrBand& to = page->Band(target);
            to.Add(std::move(moved));
            m_designer.Select({m_designer.Selection().Page, target, int(to.Objects().size()) - 1});
            m_designer.DesignChanged();
            return;
        }
    }
    if (m_changed) m_designer.DesignChanged();
}

void TfrDesignCanvas::FinishBandOrder(const QPoint& end) {
    TfrPage* page = Page();
    const int target = BandAt(end);
    // A release on the band where the press began is a plain click, which has already selected it.
    if (!page || target < 0 || target == m_dragBand || m_dragBand < 0 || m_dragBand >= page->BandCount())
        return;
    TfrBand moved = page->Band(m_dragBand);
    page->DeleteBand(m_dragBand);
    // The index is used after the removal, so the band ends up at the target's old position: in A,
    // B, C, dropping A on C gives B, C, A, and dropping C on A gives C, A, B.
    page->InsertBand(target, std::move(moved));
    m_designer.Select({m_designer.Selection().Page, target, -1});
    m_designer.DesignChanged();
}

void TfrDesignCanvas::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Delete) {
        // Runs the designer's action instead of deleting here, so the action's enabled state also
        // governs the key.
        if (QAction* remove = m_designer.Action(QStringLiteral("actDelete")); remove && remove->isEnabled())
            remove->trigger();
        return;
    }
    // Arrows move the selected object by a millimetre; with Shift they size it.
    QPointF step;
    switch (event->key()) {
    case Qt::Key_Left:
        step = {-1, 0};
        break;
    case Qt::Key_Right:
        step = {1, 0};
        break;
    case Qt::Key_Up:
        step = {0, -1};
        break;
    case Qt::Key_Down:
        step = {0, 1};
        break;
    default:
        // Other keys go to the base class, which ignores them so that a parent widget can handle
        // them.
        QWidget::keyPressEvent(event);
        return;
    }
    TfrView* object = m_designer.SelectedObject();
    if (!object) return;
    QRectF bounds = object->Bounds;
    if (event->modifiers() & Qt::ShiftModifier) {
        const double minimum = dynamic_cast<TfrLineView*>(object) ? 0.0 : 1.0;
        bounds.setWidth(std::max(minimum, bounds.width() + step.x()));
        bounds.setHeight(std::max(minimum, bounds.height() + step.y()));
    } else {
        bounds.translate(step);
        // A step past the top or left is dropped whole, whereas sizing above stops at the minimum.
        if (bounds.left() < 0 || bounds.top() < 0) return;
    }
    // Sizing at the minimum leaves the bounds equal, and the designer is then not told of a
    // change.
    if (bounds == object->Bounds) return;
    object->Bounds = bounds;
    m_designer.DesignChanged();
}
