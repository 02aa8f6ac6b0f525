/*
 * Lets the user edit the catalog's parameter lines as one text: they are joined with line feeds
 * for the memo and split again once the dialog is accepted. The catalog and the settings file are
 * written only after that, so Cancel has nothing to undo. The settings are opened first because
 * the size stored there decides how large the dialog opens.
 */
#include "DictionariesDialog.h"

#include <catalog/QzContents.h>
#include <corelib/IniFiles.h>
#include <coreui/Forms.h>
#include <coreui/ModalResults.h>
#include <coreui/QzBtnsPnl.h>

#include <QGuiApplication>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QScreen>
#include <QVBoxLayout>

namespace {

const QString SettingsSection = QStringLiteral("CatalogEdit");
const QString WidthKey = QStringLiteral("EditDictDialog_Width");
const QString HeightKey = QStringLiteral("EditDictDialog_Height");

QSize HalfTheScreen() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    // With no primary screen 1024 x 768 is assumed, so the dialog opens at 512 x 384.
    const QSize size = screen ? screen->size() : QSize(1024, 768);
    return {size.width() / 2, size.height() / 2};
}

} // namespace

bool EditDictionaries(TCustomQzContents& catalog, const QString& iniFile, const QImage& icon) {
    TMemIniFile settings(iniFile);
    const QSize half = HalfTheScreen();
    TForm dialog;
    dialog.setObjectName(QStringLiteral("frmEditDictionaries"));
    dialog.SetCaption(DictionariesCaption);
    dialog.SetBorderWidth(3);
    dialog.SetCenterOnScreen(true);
    dialog.setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    if (!icon.isNull()) dialog.setWindowIcon(QIcon(QPixmap::fromImage(icon)));
    auto* memo = new QPlainTextEdit(&dialog);
    memo->setObjectName(QStringLiteral("mmDictionaries"));
    memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memo->setPlainText(catalog.GetParamStrings().join(u'\n'));
    auto* buttons = new TQzButtonsPanel(&dialog);
    buttons->CreateButtons({btOk, btCancel}, btOk);
    buttons->SetButtonWidth(75);
    buttons->SetButtonHeight(23);
    buttons->setFixedHeight(36);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(memo, 1);
    layout->addWidget(buttons);
    dialog.resize(settings.ReadInteger(SettingsSection, WidthKey, half.width()),
                  settings.ReadInteger(SettingsSection, HeightKey, half.height()));
    if (dialog.ShowModal() != mrOk) return false;
    // Blank lines survive the split: "a", a blank line and "b" give three entries. A cleared memo
    // gives one empty entry, not an empty list.
    catalog.SetParamStrings(memo->toPlainText().split(u'\n'));
    settings.WriteInteger(SettingsSection, WidthKey, dialog.width());
    settings.WriteInteger(SettingsSection, HeightKey, dialog.height());
    // The two numbers reach the file only here; TMemIniFile keeps what is written in memory until
    // then.
    settings.UpdateFile();
    return true;
}
