#pragma once
// Answering the folder picker without a window, as QzDialogAnswers.h answers message boxes: a
// picker class that records every picker BrowseForFolder runs and plays the user from a list of
// answers. A run takes the steps of the real picker: the first folder, OnInitialized, then the
// answer's choice through OnAcceptChange and OnChange; OK on a folder OnAcceptChange refused is
// an error of the answers.
//
//     TQzBrowseFolderAnswerScope answers({TQzBrowseFolderAnswer::Choose(dir.path())});
//     QString folder;
//     EXPECT_TRUE(BrowseForFolder(QStringLiteral("Папка архива"), true, folder));

#include "coreui/QzBrowseFolder.h"

#include <memory>
#include <vector>

// A picker as the user sees it.
struct TQzBrowseFolderRequest {
    QString Title;
    QString Directory; // the folder chosen first
    TOptionsDir Options;
    TFromDirectory RootDirectory = fdRootFolder;
    TQzFolderPos Position = fpDefault;
};

struct TQzBrowseFolderAnswer {
    enum TKind { akChoose, akCancel };
    TKind Kind = akCancel;
    QString Folder;

    // Chooses `folder` and presses OK.
    static TQzBrowseFolderAnswer Choose(const QString& folder) { return {akChoose, folder}; }
    static TQzBrowseFolderAnswer Cancel() { return {akCancel, {}}; }
};

class TQzAnsweringBrowseFolderClass : public TQzBrowseFolderDialogClass {
public:
    explicit TQzAnsweringBrowseFolderClass(std::vector<TQzBrowseFolderAnswer> answers);
    std::unique_ptr<TQzBrowseFolderDialog> Create(QObject* owner) const override;
    const std::vector<TQzBrowseFolderRequest>& Requests() const;

    struct TState;

private:
    std::shared_ptr<TState> m_state;
};

// Puts an answering class in place of GlobalBrowseFolderDialogClass while it lives, and the
// previous class back afterwards. A picker beyond the answers raises an exception.
class TQzBrowseFolderAnswerScope {
public:
    explicit TQzBrowseFolderAnswerScope(std::vector<TQzBrowseFolderAnswer> answers);
    ~TQzBrowseFolderAnswerScope();
    TQzBrowseFolderAnswerScope(const TQzBrowseFolderAnswerScope&) = delete;
    TQzBrowseFolderAnswerScope& operator=(const TQzBrowseFolderAnswerScope&) = delete;

    const std::vector<TQzBrowseFolderRequest>& Requests() const { return m_class->Requests(); }

private:
    std::shared_ptr<TQzAnsweringBrowseFolderClass> m_class;
    std::shared_ptr<const TQzBrowseFolderDialogClass> m_previous;
};
