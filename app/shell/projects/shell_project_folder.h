#pragma once

#include "core/projects/project_from_folder.h"
#include "core/ui/app_export.h"
#include "shell/shell_context.h"

#include <QDialog>
#include <QPointer>
#include <QString>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLayout;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QWidget;

// "Projekt aus Ordner anlegen": reads a project folder with its sub-folders, proposes number,
// name, place and country from its models and, once confirmed, hands the values to the run.
// Nothing is stored before the run; a reading that ends after the dialog closed is dropped.
class ZARN_APP_EXPORT ProjectFromFolderDialog : public QDialog {
    Q_OBJECT
public:
    ProjectFromFolderDialog(ShellContext& context, QWidget* parent);

    // (code, label) of the countries, in the order offered.
    static const QList<std::pair<QString, QString>>& countries();
    static const QStringList& phases();

    // What the dialog hands to the run; valid once a folder has been read.
    ProjectFromFolderRequest request() const;
    bool reading() const { return m_reading; }
    // Reads the folder named in the field ("Lesen").
    void readFolder();

private:
    QWidget* buildForm();
    void chooseFolder();
    void showReading(const ProjectFolderReading& reading);
    void setCountry(const QString& code);
    void setError(const QString& text);
    void refresh();
    void submit();

    ShellGuard m_context;
    QLayout* m_head = nullptr;
    QLayout* m_buttons = nullptr;
    QScrollArea* m_scroll = nullptr;
    std::optional<ProjectFolderContent> m_content;
    bool m_reading = false;
    QString m_country = QStringLiteral("LI");

    QLineEdit* m_path = nullptr;
    QPushButton* m_choose = nullptr;
    QPushButton* m_scan = nullptr;
    QProgressBar* m_progress = nullptr;
    QWidget* m_fields = nullptr;
    QLabel* m_summary = nullptr;
    QLineEdit* m_number = nullptr;
    QLineEdit* m_name = nullptr;
    QLineEdit* m_location = nullptr;
    QComboBox* m_countryBox = nullptr;
    QLineEdit* m_client = nullptr;
    QLineEdit* m_manager = nullptr;
    QComboBox* m_phase = nullptr;
    QCheckBox* m_plans = nullptr;
    QCheckBox* m_models = nullptr;
    QLabel* m_modelNames = nullptr;
    QLabel* m_error = nullptr;
    QPushButton* m_create = nullptr;
};

// The run's log as it grows: the newest line in view, a busy ring until the run is done, then
// "Fertig". It cannot be closed before.
class ZARN_APP_EXPORT ProjectFromFolderProgress : public QDialog {
    Q_OBJECT
public:
    ProjectFromFolderProgress(ProjectFromFolderRun* run, QWidget* parent);
    void reject() override;

private:
    void follow();

    QPointer<ProjectFromFolderRun> m_run;
    QScrollArea* m_scroll = nullptr;
    QLabel* m_log = nullptr;
    QProgressBar* m_busy = nullptr;
    QPushButton* m_done = nullptr;
};

// The project from a folder in the shell.
class ZARN_APP_EXPORT ShellProjectFolder {
public:
    // Opens the dialog; once it is confirmed, runs createProjectFromFolder while the shell is shown.
    static void showProjectFromFolderDialog(ShellContext& context, QWidget* parent = nullptr);
    // The run with its progress dialog; the run lives until the dialog is closed.
    static ProjectFromFolderRun* createProjectFromFolder(ShellContext& context,
                                                         const ProjectFromFolderRequest& request);
    // The run alone, started, owned by `parent` (the shell's lifetime when none is given).
    static ProjectFromFolderRun* startRun(ShellContext& context, const ProjectFromFolderRequest& request,
                                          QObject* parent = nullptr);
};
