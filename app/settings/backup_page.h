#pragma once

#include "core/settings/backup_page_rules.h"
#include "core/ui/app_export.h"

#include <QFrame>
#include <QList>
#include <QWidget>
#include <functional>
#include <optional>

class QStackedLayout;
class QVBoxLayout;

struct BackupPageInputs {
    // The shell's snack bar, plain (with its time) and red.
    std::function<void(const QString&, int)> notice;
    std::function<void(const QString&)> failure;
};

// A card of the backup page: as wide as it asks for, narrower when the page is.
class ZARN_APP_EXPORT BackupCard : public QFrame {
    Q_OBJECT
public:
    BackupCard(const QString& name, int preferredWidth, QWidget* parent = nullptr);
    void setRoom(int width);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    int m_preferred;
    int m_room = 0;
};

// The settings page "Sicherung": the state of the database backups, a backup now, a restore
// staged for the next start, the second backup location with its mirror, the drive encryption
// and today's log. Backups, the mirror and the first mirror of a new location run on workers and
// go on when the page closes; the page itself never restores.
class ZARN_APP_EXPORT BackupPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int margin = 24;

    explicit BackupPage(BackupPageInputs inputs, QWidget* parent = nullptr);

    bool loading() const { return m_loading; }
    bool busy() const { return m_busy; }
    QString busyText() const { return m_busyText; }
    const BackupPageSnapshot& snapshot() const { return m_snapshot; }
    std::optional<DriveEncryptionState> encryption() const { return m_encryption; }

    void backupNow();
    void mirror();
    void chooseSecond();
    // Asks first; a yes stages the backup for the next start.
    void restore(const BackupEntry& entry);
    void withdraw();

signals:
    // A load has shown its values.
    void loaded();
    // An action has ended (also when it failed or was cancelled).
    void settled();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void load();
    void present(const BackupPageSnapshot& snapshot);
    void run(const QString& busyText, std::function<QString()> action);
    void failed(const QString& message);
    void rebuild();
    QWidget* buildBody();
    QWidget* buildPending();
    QWidget* buildLastBackup();
    QWidget* buildSecondLocation();
    QWidget* buildEncryption();
    QWidget* buildList();
    QWidget* buildLog();
    void fitCards();

    BackupPageInputs m_inputs;
    QStackedLayout* m_stack = nullptr;
    QVBoxLayout* m_holder = nullptr;
    QWidget* m_body = nullptr;
    QList<BackupCard*> m_cards;
    BackupPageSnapshot m_snapshot;
    std::optional<DriveEncryptionState> m_encryption;
    QString m_busyText;
    bool m_loading = true;
    bool m_busy = false;
    bool m_choosing = false;
};
