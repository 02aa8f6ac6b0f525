/*
 * Stands in for the folder picker's window with answers prepared beforehand, and records what each
 * dialog was asked. TQzBrowseFolderAnswerScope makes its class object the global one while it
 * lives, and the dialogs created from it share one queue and one list of requests. Each Execute
 * takes one answer and drives Changed, Initialized and Chosen as the window would, so event
 * handlers run too.
 */
#include "coreui/QzBrowseFolderAnswers.h"

#include <variant/Exceptions.h>

#include <QDir>
#include <QFileInfo>
#include <deque>

// Held through shared pointers by the class object and its dialogs, so a dialog may outlive the
// class object.
struct TQzAnsweringBrowseFolderClass::TState {
    std::deque<TQzBrowseFolderAnswer> answers;
    std::vector<TQzBrowseFolderRequest> requests;
};

namespace {

class TQzAnsweringBrowseFolder : public TQzBrowseFolderDialog {
public:
    TQzAnsweringBrowseFolder(QObject* owner, std::shared_ptr<TQzAnsweringBrowseFolderClass::TState> state)
        : TQzBrowseFolderDialog(owner), m_state(std::move(state)) {}

protected:
    bool DoExecute(QWidget*) override {
        // Recorded before the queue is checked, so a request that finds no answer is listed as
        // well.
        m_state->requests.push_back({Title(), Directory(), Options(), RootDirectory(), Position()});
        if (m_state->answers.empty())
            throw Exception(QStringLiteral("No answer left for the folder picker \"%1\"").arg(Title()));
        const TQzBrowseFolderAnswer answer = m_state->answers.front();
        m_state->answers.pop_front();

        const QString first = Directory().isEmpty() ? QString() : FolderOf(Directory());
        // The same order as in the window, where selecting the start folder sends Changed before
        // Initialized.
        if (!first.isEmpty()) Changed(first);
        Initialized(nullptr, first);
        if (answer.Kind == TQzBrowseFolderAnswer::akCancel) return false;

        const QString path = FolderOf(answer.Folder);
        Changed(path);
        // A user could not press a disabled OK, so a folder refused by a handler raises instead of
        // counting as cancelled.
        if (!OkEnabled())
            throw Exception(QStringLiteral("OK of the folder picker \"%1\" is disabled for %2")
                                .arg(Title(), answer.Folder));
        // An empty path gets the root's name, but Chosen still returns false for it. For "/" the
        // file name is empty and the path itself serves as the name.
        const QString name = path.isEmpty() ? RootDisplayName(RootDirectory()) : QFileInfo(path).fileName();
        return Chosen(path, name.isEmpty() ? path : name);
    }

private:
    // The folder the picker would show for `folder`: empty when the root does not hold it.
    QString FolderOf(const QString& folder) const {
        const QFileInfo info(folder);
        if (!info.isAbsolute() || !info.exists() || (!info.isDir() && !Options().test(odIncludeFiles)))
            return {};
        const QString path = info.absoluteFilePath();
        if (IsNameSpaceRoot(RootDirectory())) return path;
        const QString root = RootPath(RootDirectory());
        if (root.isEmpty()) return {};
        // With the root /data/docs, /data/music gives "../music" and is refused, while
        // /data/docs/..old gives "..old" and passes, as would the root itself, which gives ".".
        const QString relative = QDir(root).relativeFilePath(path);
        return relative == QLatin1String("..") || relative.startsWith(QLatin1String("../")) ? QString()
                                                                                            : path;
    }

    std::shared_ptr<TQzAnsweringBrowseFolderClass::TState> m_state;
};

} // namespace

TQzAnsweringBrowseFolderClass::TQzAnsweringBrowseFolderClass(std::vector<TQzBrowseFolderAnswer> answers)
    : m_state(std::make_shared<TState>()) {
    m_state->answers.assign(answers.begin(), answers.end());
}

std::unique_ptr<TQzBrowseFolderDialog> TQzAnsweringBrowseFolderClass::Create(QObject* owner) const {
    return std::make_unique<TQzAnsweringBrowseFolder>(owner, m_state);
}

const std::vector<TQzBrowseFolderRequest>& TQzAnsweringBrowseFolderClass::Requests() const {
    return m_state->requests;
}

TQzBrowseFolderAnswerScope::TQzBrowseFolderAnswerScope(std::vector<TQzBrowseFolderAnswer> answers)
    : m_class(std::make_shared<TQzAnsweringBrowseFolderClass>(std::move(answers))),
      m_previous(GlobalBrowseFolderDialogClass()) {
    // The initialisers have already saved the former class, which must happen before this call
    // replaces it.
    SetGlobalBrowseFolderDialogClass(m_class);
}

TQzBrowseFolderAnswerScope::~TQzBrowseFolderAnswerScope() {
    // Nested scopes must end in reverse order, or an inner class object would stay installed.
    SetGlobalBrowseFolderDialogClass(m_previous);
}
