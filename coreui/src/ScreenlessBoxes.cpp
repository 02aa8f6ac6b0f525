/*
 * On Qt platforms without a visible screen, prints message boxes to stderr and answers them at
 * once, so that a program does not wait for a click.
 */
#include "coreui/ScreenlessBoxes.h"

#include "coreui/QzDialogAnswers.h"

#include <QGuiApplication>
#include <cstdio>
#include <memory>

void AnswerBoxesWithoutScreen(const QString& program) {
    const QString platform = QGuiApplication::platformName();
    if (platform != u"offscreen" && platform != u"minimal") return;
    SetGlobalMsgDialogClass(std::make_shared<TQzAnsweringDialogClass>([program](const TQzDialogRequest& box) {
        std::fputs(qUtf8Printable(program + QStringLiteral(": ") + box.Text + u'\n'), stderr);
        std::fflush(stderr);
        int button = box.CancelButton();
        // Without a cancel button the last one is pressed, index 2 of three.
        if (button < 0) button = int(box.Buttons.size()) - 1;
        return TQzDialogAnswer::Press(button);
    }));
}
