#pragma once
// Unit QzGroupBox: a group box whose caption is a coloured strip across its top instead of a
// frame with inset text. While the focus is inside the box (on the box or any control in it) the
// strip takes the colour and font of HighlightOptions.
//
// The client area (where a layout places the box's controls) starts below the strip, whose
// height is that of a line of text (the text "0") in CaptionFont plus 2 pixels.

#include "clientkit/Fonts.h"

#include <corelib/Persistent.h>

#include <QGroupBox>

class TQzCustomGroupBox;

// The caption's look while the box has the focus: by default the button-shadow colour and the
// caption font made bold. Its setters copy without repainting: the box shows them at its next
// paint.
class THighlightOptions : public TPersistent {
    VORNA_PERSISTENT(THighlightOptions)

    THighlightOptions() = default;

    TColor CaptionColor() const { return m_captionColor; }
    void SetCaptionColor(TColor color) { m_captionColor = color; }
    TFont& CaptionFont() { return m_captionFont; }
    const TFont& CaptionFont() const { return m_captionFont; }
    void SetCaptionFont(const TFont& font) { m_captionFont.Assign(font); }

    void Assign(const TPersistent& source) override;

private:
    TColor m_captionColor = clBtnShadow;
    TFont m_captionFont;
};

class TQzCustomGroupBox : public QGroupBox {
    Q_OBJECT
public:
    explicit TQzCustomGroupBox(QWidget* parent = nullptr);
    ~TQzCustomGroupBox() override;

    QString Caption() const { return m_caption; }
    void SetCaption(const QString& caption);
    TColor CaptionColor() const { return m_captionColor; }
    void SetCaptionColor(TColor color);
    // The caption's font; white by default.
    TFont& CaptionFont() { return m_captionFont; }
    const TFont& CaptionFont() const { return m_captionFont; }
    void SetCaptionFont(const TFont& font) { m_captionFont.Assign(font); }
    THighlightOptions& HighlightOptions() { return m_highlightOptions; }
    const THighlightOptions& HighlightOptions() const { return m_highlightOptions; }
    void SetHighlightOptions(const THighlightOptions& options);

    int GetCaptionHeight() const;
    // True while the focus is on the box or a control in it.
    bool Focused() const { return m_focused; }

    // The box's published properties: those of every widget (WidgetProperties.h) and Caption,
    // CaptionColor, CaptionFont and HighlightOptions.
    static const TClassInfo& ClassProperties();

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // The box's own margins put back, the top one below the caption strip.
    void AdjustClientRect();
    void FocusChanged(QWidget* now);

    QString m_caption;
    TColor m_captionColor = clBtnShadow;
    TFont m_captionFont;
    THighlightOptions m_highlightOptions;
    bool m_focused = false;
};

class TQzGroupBox : public TQzCustomGroupBox {
    Q_OBJECT
public:
    using TQzCustomGroupBox::TQzCustomGroupBox;
};
