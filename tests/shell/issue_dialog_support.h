#pragma once

#include "modules.h"
#include "shell/issues/shell_issue_center.h"
#include "shell/issues/shell_issues.h"
#include "shell/shell_support.h"
#include "shell/zarnova_shell.h"

#include "core/data/issues/project_issue_repository.h"
#include "core/platform/file_dialog_service.h"
#include "core/platform/titled_file_picker.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QPointer>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <memory>

// A shell state on a fresh database with a known user and the issue center's state, plus the
// widgets of the issue dialogs it opens.
namespace IssueDialogTest {

inline const QString user = QStringLiteral("Vera Keller");

struct Shell {
    Shell()
    {
        appData = ShellTest::freshStart();
        state = std::make_unique<ZarnovaShellState>(ShellModules::standard());
        state->companyUserName = user;
        state->activeProjectId = state->projects.first().id;
        projectId = state->activeProjectId;
        snacks = std::make_unique<QSignalSpy>(state.get(), &ZarnovaShellState::snackMessage);
    }
    ~Shell()
    {
        // Deleting a dialog deletes the windows it owns (a combo box's popup), so each is held weakly.
        QList<QPointer<QDialog>> dialogs;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<QDialog*>(top))
                dialogs << dialog;
        for (const QPointer<QDialog>& dialog : dialogs)
            delete dialog.data();
        ZarnAsync::waitForIdle();
    }

    ShellIssueCenterState& center() { return state->moduleState<ShellIssueCenterState>(); }

    ProjectIssue create(ProjectIssueKind kind, const QString& title)
    {
        NewProjectIssue draft;
        draft.projectId = projectId;
        draft.kind = kind;
        draft.title = title;
        draft.actor = QStringLiteral("Anna");
        return ProjectIssueRepository().create(draft);
    }
    ProjectIssue reload(const ProjectIssue& issue) { return *ProjectIssueRepository().get(projectId, issue.id); }

    // Shows the issues in the issue center and ticks the given ones.
    void showAndTick(const QList<ProjectIssue>& visible, const QList<ProjectIssue>& ticked)
    {
        center().visibleIssues = visible;
        center().selectedIssueKeys.clear();
        for (const ProjectIssue& issue : ticked)
            center().selectedIssueKeys.insert(ShellIssues::issueSelectionKey(issue));
    }

    QStringList snackTexts() const
    {
        QStringList texts;
        for (const QList<QVariant>& args : *snacks)
            texts << args.at(0).toString();
        return texts;
    }

    QString appData;
    QString projectId;
    std::unique_ptr<ZarnovaShellState> state;
    std::unique_ptr<QSignalSpy> snacks;
};

// The visible widget of that name in any open window, or null.
template <typename T = QWidget> T* shown(const QString& name)
{
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (!top->isVisible())
            continue;
        if (top->objectName() == name)
            if (T* found = qobject_cast<T*>(top))
                return found;
        for (T* found : top->findChildren<T*>(name))
            if (found->isVisible())
                return found;
    }
    return nullptr;
}

inline QDialog* openDialog(const QString& name)
{
    return shown<QDialog>(name);
}

// The texts of the visible labels of that name inside the dialog, in layout order.
inline QStringList labelTexts(QWidget* dialog, const QString& name)
{
    QStringList texts;
    for (QLabel* label : dialog->findChildren<QLabel*>(name))
        if (label->isVisibleTo(dialog))
            texts << label->text();
    return texts;
}

inline void click(QWidget* root, const QString& name)
{
    auto* button = root->findChild<QAbstractButton*>(name);
    ASSERT_NE(button, nullptr) << name.toStdString();
    button->click();
}

// Answers every file dialog with the given paths and remembers the titles it was asked with.
struct ScriptedFiles : FileDialogService {
    QStringList answer;
    QStringList titles;
    std::optional<QString> getDirectoryPath(const FileDialogRequest&) override { return std::nullopt; }
    std::optional<QString> saveFile(const FileDialogRequest&) override { return std::nullopt; }
    std::optional<QString> pickFile(const FileDialogRequest&) override { return std::nullopt; }
    std::optional<QStringList> pickFiles(const FileDialogRequest& request) override
    {
        titles << request.title;
        if (answer.isEmpty())
            return std::nullopt;
        return answer;
    }
};

// Installs the scripted dialogs under the program's titled wrapper for the life of the object.
struct ScriptedFileDialogs {
    ScriptedFileDialogs()
    {
        FileDialogService::setInstance(files);
        TitledFilePicker::install();
    }
    ~ScriptedFileDialogs() { FileDialogService::setInstance(previous); }
    std::shared_ptr<ScriptedFiles> files = std::make_shared<ScriptedFiles>();
    std::shared_ptr<FileDialogService> previous = FileDialogService::instance();
};

inline QString writeFile(const QString& folder, const QString& name, const QByteArray& bytes = "inhalt")
{
    QDir().mkpath(folder);
    const QString path = QDir(folder).filePath(name);
    ShellTest::writeFile(path, bytes);
    return path;
}

} // namespace IssueDialogTest
