#pragma once
// The message boxes every client program shows, and the small modal questions: a one-line input
// box and a list picker. Each message box runs GlobalMsgDialogClass (QzModalDialog.h), so that
// replacing that class changes every box at once; tests answer them with TQzDialogAnswerScope
// (QzDialogAnswers.h).

#include "coreui/QzModalDialog.h"
#include "coreui/QzWinControlDlg.h"

#include <variant/Variant.h>

#include <QImage>
#include <QString>
#include <QStringList>
#include <vector>

// Captions of the message boxes.
inline const QString RSConfirm = QStringLiteral("ПОДТВЕРДИТЕ");
inline const QString RSError = QStringLiteral("ОШИБКА");
inline const QString RSInformation = QStringLiteral("ИНФОРМАЦИЯ");
inline const QString RSQuestion = QStringLiteral("ВОПРОС");
inline const QString RSWarning = QStringLiteral("ВНИМАНИЕ");

// HelpCtx is accepted for callers' sake and given to the dialog class. In the *Fmt variants the
// text is Format(fmt, args). defButton names the Enter button; one that names none of the box's
// buttons leaves the box without a default button.
void ErrorMsg(const QString& text, int helpCtx = 0);
void ErrorMsgFmt(const QString& fmt, const std::vector<Variant>& args, int helpCtx = 0);
void InfoMsg(const QString& text, int helpCtx = 0);
void InfoMsgFmt(const QString& fmt, const std::vector<Variant>& args, int helpCtx = 0);
void WarningMsg(const QString& text, int helpCtx = 0);
// Да/Нет boxes: true for Да.
bool WarningYesNoMsg(const QString& text, TQzButtonType defButton = btYes, int helpCtx = 0);
bool ConfirmMsg(const QString& text, TQzButtonType defButton = btYes, int helpCtx = 0);
bool ConfirmMsgFmt(const QString& fmt, const std::vector<Variant>& args, TQzButtonType defButton = btYes,
                   int helpCtx = 0);
bool YesNoMsg(const QString& text, TQzButtonType defButton = btYes, int helpCtx = 0);
bool YesNoMsgFmt(const QString& fmt, const std::vector<Variant>& args, TQzButtonType defButton = btYes,
                 int helpCtx = 0);
// Да, Нет, Отмена: the modal result (mrYes, mrNo or mrCancel).
int YesNoCancelMsg(const QString& text, TQzButtonType defButton = btYes, int helpCtx = 0);
// OK, Отмена: true only for OK.
bool OkCancelMsg(const QString& text, TQzButtonType defButton = btOk, int helpCtx = 0);
// A box about a file the user keeps, whose text names the file but never its folder: beside
// "OK" (the default) stands "Открыть папку", which shows `folder` in the desktop's file manager
// (QzFileDialogs().OpenFolder) and closes the box. The picture and caption are those of
// InfoMsg (diInformation), WarningMsg (diExclamation) or ErrorMsg (diStop).
inline const QString RSOpenFolder = QStringLiteral("Открыть папку");
void FileMsg(TDlgImage image, const QString& text, const QString& folder, int helpCtx = 0);
// ErrorMsg with string `ident` of the string table (ResStrings.h), formatted with args.
void ErrorRes(quint16 ident);
void ErrorResFrm(quint16 ident, const std::vector<Variant>& args);

// A one-line input box (at most 255 characters) preset with value: true and value replaced when
// the user presses OK, else false and value untouched.
bool InputValue(const QString& caption, const QString& prompt, QString& value);
// A list picker over items with an optional picture: the index of the chosen item, or -1.
int SelectFromList(const QString& caption, const QStringList& items, const QImage* bitmap = nullptr);
