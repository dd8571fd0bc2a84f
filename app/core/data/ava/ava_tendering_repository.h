#pragma once

#include "core/data/zarn_executor.h"
#include "core/data/zarn_row.h"

#include <QString>
#include <functional>
#include <optional>

class ZarnDatabase;

// Tender dates and the invitations of bidders to a tender. Synchronous: screens call it on the
// database worker.
class AvaTenderingRepository {
public:
    // The values setSchedule writes; a missing one stays as stored.
    struct Schedule {
        std::optional<QString> procedure;
        std::optional<QString> offerDeadline;
        std::optional<QString> openingAt;
        std::optional<QString> bindingUntil;
    };

    explicit AvaTenderingRepository(ZarnDatabase& database);

    // Adds the four date columns of the tender table and creates the invitation table;
    // does nothing while the tender table is missing.
    static void upgradeSchema(ZarnExecutor& tx);

    // The tender row; an empty row when there is none.
    ZarnRow tender(const QString& tenderId);
    // The tender's invitations with "bidder_name", "email", "phone" and "offer_id" (null without
    // offer), by bidder name in any case.
    ZarnRows invitations(const QString& tenderId);
    // The project's bidders by name in any case.
    ZarnRows projectBidders(const QString& projectId);
    // Finds the project's bidder by its trimmed name in any case (else makes it), stores the typed
    // e-mail and phone (an empty one clears nothing) and invites it once; the bidder's id.
    QString invite(const QString& projectId, const QString& tenderId, const QString& name, const QString& email,
                   const QString& phone);
    // The new status of the loaded invitation row: "sent" records the first send day, "received"
    // the receipt day and makes the bidder's empty offer when it has none; one transaction.
    // `Costs` is the cost controlling store (its createAvaOfferFromLv makes the offer, without
    // calculation prices), a template so this room does not include that one.
    template <class Costs>
    void setStatus(const ZarnRow& invitation, const QString& status, Costs& costs, const QString& projectId)
    {
        setStatusWith(invitation, status, [&](const QString& bidderName, const QString& tenderId) {
            costs.createAvaOfferFromLv(bidderName, projectId, tenderId, false);
        });
    }
    // setStatus with the offer made by `makeOffer(bidder name, tender id)`, in the same transaction.
    void setStatusWith(const ZarnRow& invitation, const QString& status,
                       const std::function<void(const QString& bidderName, const QString& tenderId)>& makeOffer);
    // Every "invited" invitation of the tender becomes "sent" today; how many changed.
    int markAllSent(const QString& tenderId);
    // Writes only the given values into the tender row.
    void setSchedule(const QString& tenderId, const Schedule& schedule);
    // Deletes the invitation; the bidder stays.
    void remove(const QString& invitationId);

private:
    ZarnDatabase& m_database;
};
