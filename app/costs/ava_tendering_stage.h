#pragma once

#include "core/data/ava/ava_tendering_repository.h"
#include "core/data/zarn_row.h"

#include <QString>
#include <QWidget>
#include <exception>
#include <functional>
#include <optional>

class AvaPageState;
class QVBoxLayout;

// The tendering stage's body for one tender: the panel "Verfahren und Fristen" with the deadline
// badge, the procedure and the three dates, and the bidder list with the invitations' statuses.
// Loads on start; every action runs on the database worker and ends with a reload that replaces
// the shown rows (the old ones stay until then). Built anew for another tender or a page reload.
class AvaTenderingView : public QWidget {
    Q_OBJECT
public:
    AvaTenderingView(AvaPageState& state, const QString& tenderId, QWidget* header, std::function<void()> toOffers,
                     QWidget* parent = nullptr);

    bool loading() const { return m_loading; }
    const std::optional<QString>& error() const { return m_error; }
    const ZarnRow& tender() const { return m_tender; }
    const ZarnRows& invitations() const { return m_rows; }

    // The actions of the screen, also for tests and the probe.
    void reload();
    void invite(const QString& name, const QString& email, const QString& phone);
    void setStatus(const ZarnRow& invitation, const QString& status);
    void markAllSent();
    void setProcedure(const QString& procedure);
    void pickDate(const QString& column, bool withTime);
    void removeInvitation(const QString& invitationId);
    // The invite dialog over the project's bidders.
    void openInviteDialog();

private:
    void load();
    void rebuild();
    QWidget* schedule();
    QWidget* bidders();
    // The end of an action: a reload, then `after`.
    std::function<void()> reloaded(std::function<void()> after = {});
    // A failed action, reported under its name.
    std::function<void(std::exception_ptr)> failed(const QString& action);
    void saveSchedule(const AvaTenderingRepository::Schedule& values);

    AvaPageState& m_state;
    QString m_tenderId;
    std::function<void()> m_toOffers;
    QVBoxLayout* m_column = nullptr;
    QWidget* m_content = nullptr;
    ZarnRow m_tender;
    ZarnRows m_rows;
    bool m_loading = true;
    std::optional<QString> m_error;
};
