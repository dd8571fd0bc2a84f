#pragma once

#include "shell/services/cloud_account.h"

#include "core/ui/app_export.h"
#include "shell/shell_module_registry.h"

#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

class QComboBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QToolButton;
class QVBoxLayout;
class ZarnovaShellState;

// One foldable section of the sidebar; its modules name it in their descriptors.
struct ShellNavigationSection {
    QString key;
    QString title;
    QString icon;
};

// The module switch and the sidebar's sections, shared by the sidebar, the top bar and the
// project question panel.
class ZARN_APP_EXPORT ShellNavigation {
public:
    static const QList<ShellNavigationSection>& sections();
    // Shows the module, unfolds its section, and returns the plans module to the plan manager.
    static void goToModule(ZarnovaShellState& state, int module);
    // Folds the section when it is the unfolded one, else unfolds it (and folds any other).
    static void toggleNavigationSection(ZarnovaShellState& state, const QString& key);
    // The building filter's values for the active project: "Alle Häuser" and the trimmed building names.
    static QStringList headerBuildingValues(ZarnovaShellState& state);
};

// Left column of the main window: top-level entries, foldable sections and the pinned administration entry.
class ZARN_APP_EXPORT ZarnovaSidebar : public QWidget {
    Q_OBJECT
public:
    explicit ZarnovaSidebar(ZarnovaShellState& state, QWidget* parent = nullptr);
    ~ZarnovaSidebar() override;

    // Rebuilds every entry and section from the shell state.
    void refresh();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Section {
        QString key;
        QWidget* header = nullptr;
        QWidget* entries = nullptr;
        bool open = false;
    };
    void applySection(Section& section, bool open, bool animate);

    ZarnovaShellState& _state;
    QList<Section> m_sections;
    QList<QWidget*> m_items;
};

// Row above the module page: project, building filter, module label, search and the actions.
class ZARN_APP_EXPORT ZarnovaTopBar : public QWidget {
    Q_OBJECT
public:
    explicit ZarnovaTopBar(ZarnovaShellState& state, QWidget* parent = nullptr);
    ~ZarnovaTopBar() override;

    // Rebuilds the bar from the shell state in the full or compact form its width allows.
    void refresh();
    bool compact() const { return m_compact; }

    // Below this width of its own the bar drops building filter, module label, chip and user texts.
    static constexpr int compactBelow = 1180;

    // The user menu's subtitle: the firm, else the role, else the cloud company, else the hint.
    static QString userSubtitle(const QString& companyName, const QString& userRole, const QString& cloudCompany);
    static QString refreshTooltip(const ShellCloudStatus& status);

public slots:
    // The cloud status changed: the refresh button follows it.
    void cloudStatusChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    void build();
    void placeShadow();
    void restyle();
    void applyCompact();
    void refreshProjects();
    void refreshBuildings();
    void refreshUser();
    void openUserMenu();
    // The cloud as this shell's services offer it.
    // Null while nobody provides the cloud account.
    CloudAccount* cloud() const;

    ZarnovaShellState& _state;
    bool m_compact = false;
    // The least width of the compact row once it was laid out; 0 before.
    int m_compactMinimum = 0;
    QComboBox* m_project = nullptr;
    QLabel* m_chevron = nullptr;
    QComboBox* m_building = nullptr;
    QLabel* m_module = nullptr;
    QLineEdit* m_search = nullptr;
    QLabel* m_chip = nullptr;
    QToolButton* m_refresh = nullptr;
    QToolButton* m_help = nullptr;
    QToolButton* m_bell = nullptr;
    QToolButton* m_user = nullptr;
    QWidget* m_avatarSlot = nullptr;
    QLabel* m_userName = nullptr;
    QLabel* m_userSubtitle = nullptr;
    QLabel* m_userArrow = nullptr;
    QWidget* m_userTexts = nullptr;
    QString m_avatarKey;
    QStringList m_projectKeys;
    QStringList m_buildingValues;
    QPointer<QWidget> m_shadow;
};
