#pragma once
// The question before every document of a catalog folder is run: "Запуск всех модулей из:" the
// folder's text, with a box that keeps the answer. Kept answers live in the user's registry hive,
// key "OpenPartitions" under the client's settings key, one value per folder text:
//   "0" ask, "1" always run, "2" never run (any other number asks).
// OK is Yes, "Отмена" (the default and cancel button) is No; a kept answer 1 or 2 gives Yes or No
// without asking. Answering Yes or No stores 1 or 2 with the box ticked, else 0; any other way of
// closing stores 0.

#include <coreui/Forms.h>

#include <QString>

class QCheckBox;
class QLabel;

enum TFolderRunAnswer { fraAsk = 0, fraAlwaysRun = 1, fraNeverRun = 2 };

class TfmDropConfirmDialog : public TForm {
    Q_OBJECT
public:
    explicit TfmDropConfirmDialog(const QString& folderText, QWidget* parent = nullptr);

    QLabel* Folder() const { return m_folder; }
    QCheckBox* DontShowAgain() const { return m_dontShowAgain; }

    // The question for `folderText`: mrYes or another result.
    static int Ask(const QString& folderText);

    static TFolderRunAnswer StoredAnswer(const QString& folderText);
    static void StoreAnswer(const QString& folderText, TFolderRunAnswer answer);

private:
    QLabel* m_folder;
    QCheckBox* m_dontShowAgain;
};
