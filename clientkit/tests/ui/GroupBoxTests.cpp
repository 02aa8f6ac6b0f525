/*
 * Checks how a group box with a caption strip lays itself out and paints. Each test builds a
 * BoxForm, changes caption settings or focus, then compares the reported geometry or the pixels of
 * a grabbed image. The focus test needs the form shown and active before it moves the focus
 * between the edit inside the box and the one outside.
 */
#include "clientkit/QzGroupBox.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// The widgets are children of form, which deletes them, so the raw pointers are good for as long
// as the BoxForm lives.
struct BoxForm {
    BoxForm() {
        form.resize(240, 160);
        auto* layout = new QVBoxLayout(&form);
        box = new TQzGroupBox(&form);
        box->SetCaption("Реквизиты");
        layout->addWidget(box);
        auto* inner = new QVBoxLayout(box);
        inside = new QLineEdit(box);
        inner->addWidget(inside);
        outside = new QLineEdit(&form);
        layout->addWidget(outside);
    }
    // Second pixel from the right in the second row, grabbed anew on each call so that it shows
    // the current focus.
    QColor StripPixel() const { return box->grab().toImage().pixelColor(box->width() - 2, 1); }

    QWidget form;
    TQzGroupBox* box;
    QLineEdit* inside;
    QLineEdit* outside;
};

TEST(GroupBox, LargerCaptionFontMovesStripAndClientAreaTogether) {
    BoxForm f;
    f.form.show();
    const int small = f.box->GetCaptionHeight();
    EXPECT_EQ(f.box->contentsRect().top(), small);
    EXPECT_GE(f.inside->y(), small);

    f.box->CaptionFont().SetSize(24);
    // The font change leads to a posted layout request; until that is handled the inner edit may
    // still sit at its old y.
    QApplication::processEvents();
    const int large = f.box->GetCaptionHeight();
    EXPECT_GT(large, small);
    EXPECT_EQ(f.box->contentsRect().top(), large);
    EXPECT_GE(f.inside->y(), large);
    f.box->setFont(QFont(f.box->font().family(), 20)); // the box's own font leaves the strip as it is
    EXPECT_EQ(f.box->contentsRect().top(), large);
}

TEST(GroupBox, FocusInsideHighlightsTheStrip) {
    BoxForm f;
    f.box->SetCaptionColor(clRed);
    f.box->HighlightOptions().SetCaptionColor(clBlue);
    f.form.show();
    QApplication::setActiveWindow(&f.form);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f.form));
    EXPECT_TRUE(f.box->HighlightOptions().CaptionFont().HasStyle(fsBold));
    EXPECT_FALSE(f.box->CaptionFont().HasStyle(fsBold));
    EXPECT_EQ(f.box->CaptionFont().Color(), clWhite);

    f.outside->setFocus();
    EXPECT_FALSE(f.box->Focused());
    EXPECT_EQ(f.StripPixel(), QColor(Qt::red));
    f.inside->setFocus();
    EXPECT_TRUE(f.box->Focused());
    EXPECT_EQ(f.StripPixel(), QColor(Qt::blue));
    f.outside->setFocus();
    EXPECT_FALSE(f.box->Focused());
    EXPECT_EQ(f.StripPixel(), QColor(Qt::red));
}

TEST(GroupBox, EmptyCaptionDrawsAPlainStrip) {
    BoxForm f;
    f.box->SetCaptionColor(clRed);
    f.form.show();
    const auto stripColours = [&f] {
        const QImage image = f.box->grab().toImage();
        QSet<QRgb> colours;
        // Only the caption rows are scanned, so the edit and the body of the box add no colours.
        for (int y = 0; y < f.box->GetCaptionHeight(); ++y)
            for (int x = 0; x < image.width(); ++x)
                colours.insert(image.pixel(x, y));
        return colours.size();
    };
    EXPECT_GT(stripColours(), 1); // the text
    f.box->SetCaption(QString());
    EXPECT_EQ(stripColours(), 1);
}

} // namespace
