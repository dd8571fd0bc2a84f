#pragma once

#include "core/data/unified_core/core_links_repository.h"

#include <QString>
#include <QWidget>
#include <optional>

class QLabel;
class QToolButton;
class QVBoxLayout;

// "VERBINDUNGEN": what a measurement or a plan room is tied to in the project core (plan and
// revision, room, room book, other plans, quantities with their LV and AVA positions, and for a
// room its defects and tasks), read on the database worker. It loads when made and again only for
// another item, project or item kind; the head button loads again.
class CoreLinksPanel : public QWidget {
    Q_OBJECT
public:
    CoreLinksPanel(QString projectId, QString itemId, bool isRoom, QWidget* parent = nullptr);

    // The panel of another configuration: loads again when the item, the project or the kind differ.
    void configure(const QString& projectId, const QString& itemId, bool isRoom);
    // Without a project the links are empty at once, without a query. The previous links stay shown
    // while they are in the core; a failure is shown in place of the content.
    void load();

    QString projectId() const { return m_projectId; }
    QString itemId() const { return m_itemId; }
    bool isRoom() const { return m_isRoom; }
    bool loading() const { return m_loading; }
    const std::optional<CoreLinks>& links() const { return m_links; }
    const std::optional<QString>& error() const { return m_error; }
    QToolButton* refreshButton() const { return m_refresh; }

    // A quantity: "–" for none, a whole number without decimals, any other with two, a decimal
    // comma and no thousands separators.
    static QString format(std::optional<double> value);

signals:
    // A load has delivered its links or its failure.
    void loadFinished();

private:
    void showState();
    void restyle();
    QWidget* content(const CoreLinks& links, QWidget* parent) const;
    QWidget* row(const QString& icon, const QString& label, const QString& value, QWidget* parent, bool muted = false,
                 QWidget* trailing = nullptr) const;
    QWidget* quantityRow(const CoreQuantityLink& quantity, QWidget* parent) const;
    QWidget* issueRow(const CoreIssueLink& issue, QWidget* parent) const;
    static QWidget* chip(const QString& text, const QColor& fill, QWidget* parent);
    QLabel* mutedText(const QString& text, QWidget* parent) const;

    QString m_projectId;
    QString m_itemId;
    bool m_isRoom = false;
    std::optional<CoreLinks> m_links;
    bool m_loading = false;
    std::optional<QString> m_error;
    // A load's result counts only while no later load began.
    int m_generation = 0;

    QWidget* m_card = nullptr;
    QWidget* m_head = nullptr;
    QLabel* m_hubIcon = nullptr;
    QLabel* m_title = nullptr;
    QToolButton* m_refresh = nullptr;
    QWidget* m_body = nullptr;
    QVBoxLayout* m_bodyLayout = nullptr;
};
