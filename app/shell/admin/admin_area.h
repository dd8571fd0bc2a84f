#pragma once

#include "core/ui/app_export.h"
#include "shell/admin/shell_performance.h"
#include "shell/shell_module_registry.h"

#include <QAbstractButton>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

class QScrollArea;
class ShellContext;

// The administration's own state: the section chosen, for the life of the main window.
struct ShellAdminState : ShellModuleState {
    static constexpr int moduleIndex = 16;
    static inline const QString firstSection = QStringLiteral("firma");
    QString adminSection = firstSection;
    // The test page's fields, flags and results.
    ShellPerformanceState performance;
};

// One entry of the area's rail: a section to choose, or an action.
struct AdminRailEntry {
    enum class Kind { section, demoProject, trainingProject, companies, divider };
    Kind kind = Kind::section;
    QString key; // the section key; empty for the actions
    QString objectName;
    QString label;
    QString subtitle;
    QString icon;
};

// The rail's rules without widgets.
namespace AdminRail {
inline const QString performanceSection = QStringLiteral("leistungstest");
inline const QString notReady = QStringLiteral("Dieser Bereich ist in Vorbereitung.");
// The entries from top to bottom.
const QList<AdminRailEntry>& entries();
// True when the key names one of the rail's sections.
bool knownSection(const QString& key);
// The section whose page shows for the key: an unknown key shows the company page.
QString pageSection(const QString& key);
} // namespace AdminRail

// A dense row of the rail: symbol, title and (optional) subtitle; checked means highlighted.
class ZARN_APP_EXPORT AdminRailRow : public QAbstractButton {
    Q_OBJECT
public:
    AdminRailRow(const QString& icon, const QString& title, const QString& subtitle, QWidget* parent = nullptr);
    QString subtitle() const { return m_subtitle; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QString m_icon;
    QString m_subtitle;
};

// Module 16: the rail of entries, a divider and the page of the chosen section, which is built
// again whenever another section is chosen.
class ZARN_APP_EXPORT AdminArea : public QWidget {
    Q_OBJECT
public:
    explicit AdminArea(ShellContext& context, QWidget* parent = nullptr);

    static constexpr int railWidth = 220;

    // The section whose page stands beside the rail.
    QString shownSection() const { return m_shown; }
    QWidget* sectionPage() const;

private:
    QWidget* buildRail();
    void tap(const AdminRailEntry& entry);
    bool hasPage(const QString& key) const;
    void follow();
    void showSection(const QString& key);
    QWidget* placeholderFor(const QString& key) const;

    ShellContext& m_context;
    QScrollArea* m_content = nullptr;
    QList<QPair<QString, AdminRailRow*>> m_sectionRows;
    QString m_shown;
    bool m_built = false;
};
