#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>

class QLabel;
class QMenu;
class QWidgetAction;

// One entry of the shell's drop-down menus: icons, a title and an optional muted subtitle line.
// Picking it closes the menu first and then triggers its action.
class ShellMenuRow : public QWidget {
    Q_OBJECT
public:
    ShellMenuRow(const QStringList& icons, const QString& title, const QString& subtitle, bool selectable,
                 QWidget* parent = nullptr);

    void setSubtitle(const QString& subtitle);
    QString subtitle() const { return m_fullSubtitle; }
    QString title() const;
    bool selectable() const { return m_selectable; }

    // Adds a row as an entry of `menu` with `key` as the object name of the action and the row.
    static QWidgetAction* add(QMenu* menu, const QString& key, const QStringList& icons, const QString& title,
                              const QString& subtitle, std::function<void()> choose, bool selectable = true);

signals:
    void picked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QLabel* m_title = nullptr;
    QLabel* m_subtitle = nullptr;
    QString m_fullSubtitle;
    bool m_selectable = true;
};
