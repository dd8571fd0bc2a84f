#pragma once

#include "core/platform/file_dialog_service.h"

#include <QList>
#include <QString>
#include <memory>
#include <optional>

namespace ShellTest {

// Installed while it lives: every file pick is answered with the next of the given answers (none
// once they are used up, as a cancelled dialog); the requests are kept for the test to read.
class AnsweredFilePicks : public FileDialogService {
public:
    explicit AnsweredFilePicks(QList<std::optional<QString>> answers) : m_answers(std::move(answers)) {}

    static std::shared_ptr<AnsweredFilePicks> install(QList<std::optional<QString>> answers)
    {
        auto picks = std::make_shared<AnsweredFilePicks>(std::move(answers));
        picks->m_previous = instance();
        setInstance(picks);
        return picks;
    }
    void uninstall() const { setInstance(m_previous); }

    std::optional<QString> pickFile(const FileDialogRequest& request) override
    {
        requests.append(request);
        return m_answers.isEmpty() ? std::nullopt : m_answers.takeFirst();
    }
    std::optional<QString> getDirectoryPath(const FileDialogRequest&) override { return std::nullopt; }
    std::optional<QString> saveFile(const FileDialogRequest&) override { return std::nullopt; }
    std::optional<QStringList> pickFiles(const FileDialogRequest&) override { return std::nullopt; }

    QList<FileDialogRequest> requests;

private:
    QList<std::optional<QString>> m_answers;
    std::shared_ptr<FileDialogService> m_previous;
};

} // namespace ShellTest
