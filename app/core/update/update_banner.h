#pragma once

#include "core/update/app_update.h"

#include <QPointer>
#include <QWidget>
#include <exception>
#include <functional>
#include <optional>

class QDialog;
class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;
class InstallerLauncher;

// The bar above the module pages that offers a newer program version and installs it.
// It has zero height while it has nothing to offer.
class UpdateBanner : public QWidget {
    Q_OBJECT
public:
    using Done = std::function<void(std::exception_ptr error)>;
    // Runs after the user confirmed and before the download; calls `done` once (with the error
    // when it failed, which stops the update).
    using BeforeUpdate = std::function<void(Done done)>;

    struct Options {
        // Empty: only the database backup "before_update" (the shell adds the workspace save).
        BeforeUpdate beforeUpdate;
        int initialDelay = 8000;
        int period = 10800 * 1000;
        // The download server; empty disables the check. Unset: the app setting "update.server".
        std::function<QString()> server;
        AppUpdateChecker::Limits limits;
        InstallerLauncher* launcher = nullptr;
    };

    explicit UpdateBanner(Options options, QWidget* parent = nullptr);
    ~UpdateBanner() override;

    // The database backup with the reason "before_update", on the database worker.
    static BeforeUpdate backupBeforeUpdate();

    const std::optional<UpdateInfo>& offered() const { return m_offered; }
    bool running() const { return m_running; }

signals:
    // A snack bar message for the shell's page.
    void snackMessage(const QString& text);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void check();
    void checkServer(const QString& server);
    void confirm();
    void startUpdate();
    void download();
    void install(const QByteArray& bytes);
    void fail(std::exception_ptr error);
    void setStatus(const QString& text);
    void rebuild();
    void applyColours();

    Options m_options;
    QPointer<AppUpdateChecker> m_checker;
    QTimer* m_firstTimer = nullptr;
    QTimer* m_periodicTimer = nullptr;
    std::optional<UpdateInfo> m_offered;
    std::optional<qint64> m_putOffBuild;
    bool m_running = false;
    std::optional<double> m_progress;
    QString m_status;
    bool m_started = false;

    QWidget* m_bar = nullptr;
    QLabel* m_icon = nullptr;
    QLabel* m_text = nullptr;
    QLabel* m_statusLabel = nullptr;
    QProgressBar* m_progressBar = nullptr;
    QPushButton* m_later = nullptr;
    QPushButton* m_now = nullptr;
};
