/*
 * Edits five text settings that name the server's extension modules, one row per TField value with
 * a line edit and a browse button. Value maps a field to its string in the settings, so Initialize
 * and Update are the same loop run in opposite directions. A file can be typed in or picked, and
 * both ways change the edit's text and so report through DoChange.
 */
#include "catalogui/frSvrExtSys.h"

#include "catalogui/FilePrompt.h"

#include <corelib/ConsoleSettings.h>
#include <srvcore/SvrIni.h>

#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>

namespace {

// Indexed by TField, so the captions must stay in the order of that enumeration.
const std::array<QString, TfmSvrExtSystem::efCount> Captions = {
    QStringLiteral("Безопасность:"), QStringLiteral("Контент:"), QStringLiteral("Сообщения:"),
    QStringLiteral("Генераторы:"), QStringLiteral("Провайдеры:")};

// Returns a pointer into the given settings, good for reading and writing as long as they live.
// The providers use the final return; efCount is a count, not a field, and is listed only to
// complete the switch.
QString* Value(TServerHostIni& ini, TfmSvrExtSystem::TField field) {
    switch (field) {
    case TfmSvrExtSystem::efSecurity:
        return &ini.Main.Security;
    case TfmSvrExtSystem::efContents:
        return &ini.Main.Contents;
    case TfmSvrExtSystem::efMessenger:
        return &ini.Main.Messenger;
    case TfmSvrExtSystem::efNumerators:
        return &ini.Main.Numerators;
    case TfmSvrExtSystem::efProviders:
    case TfmSvrExtSystem::efCount:
        break;
    }
    return &ini.Main.DynamicBusinessModules;
}

} // namespace

TfmSvrExtSystem::TfmSvrExtSystem(QWidget* parent, TCustomQzIniFile* settings) : TFrameBaseForm(parent) {
    auto* form = new QFormLayout(this);
    for (int i = 0; i < efCount; ++i) {
        // A copy for each row, which the lambdas capture by value; they run long after the loop
        // has ended.
        const auto field = TField(i);
        auto* row = new QHBoxLayout;
        m_edits[i] = new QLineEdit(this);
        m_buttons[i] = new QToolButton(this);
        m_buttons[i]->setText(QStringLiteral("..."));
        row->addWidget(m_edits[i]);
        row->addWidget(m_buttons[i]);
        form->addRow(Captions[i], row);
        connect(m_edits[i], &QLineEdit::textChanged, this, [this, field] { DoChange(m_edits[field]); });
        connect(m_buttons[i], &QToolButton::clicked, this, [this, field] { ChooseFile(field); });
    }
    Initialize(settings);
}

void TfmSvrExtSystem::ChooseFile(TField field) {
    const QStringList files = PromptOpenFiles(
        this, {QString(), QStringLiteral("Библиотеки (*.so);;Скрипты (*.pas *.bas *.js);;Все файлы (*)"),
               DeskClientSettings().GetBinPath(), false});
    if (files.isEmpty()) return;
    const QString name = QFileInfo(files.first()).fileName();
    QLineEdit* edit = m_edits[field];
    const QString current = edit->text().trimmed();
    // The providers field is a comma-separated list that grows: "a.so" plus a picked "b.so" gives
    // "a.so,b.so". In the other fields the picked name replaces the text.
    edit->setText(field == efProviders && !current.isEmpty() ? current + u',' + name : name);
}

void TfmSvrExtSystem::Initialize(TCustomQzIniFile* settings) {
    auto* ini = dynamic_cast<TServerHostIni*>(settings);
    if (!ini) return;
    // Must precede the loop, since each setText emits the signal that leads to DoChange.
    TFilling filling(*this);
    for (int i = 0; i < efCount; ++i)
        m_edits[i]->setText(*Value(*ini, TField(i)));
}

void TfmSvrExtSystem::Update(TCustomQzIniFile* settings, QStringList*) {
    auto* ini = dynamic_cast<TServerHostIni*>(settings);
    if (!ini) return;
    for (int i = 0; i < efCount; ++i)
        *Value(*ini, TField(i)) = m_edits[i]->text();
}
