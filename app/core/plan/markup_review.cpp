/*
 * Changes a markup's status and thread in place and returns the entry it appended, so a caller can
 * tell a change from a call that did nothing. Both changing methods build their entry through
 * newEntry, which supplies the id and the local time. A status change also stores the new status
 * in the entry, a written reply leaves it unset, and replyCount tells the two apart by that field.
 */
#include "core/plan/markup_review.h"

#include "core/domain/id_factory.h"
#include "core/util/zarn_clock.h"

#include <algorithm>

namespace {

// The id comes from the process-wide stamp source rather than createdAt, so two entries made in one
// microsecond still get two ids.
MarkupReply newEntry(const QString& author, const QString& text, std::optional<MarkupReviewStatus> statusChange)
{
    return MarkupReply{QStringLiteral("r-") + QString::number(ZarnIdFactory::uniqueMicros()), author, text,
                       ZarnClock::nowLocal(), statusChange};
}

} // namespace

QString MarkupReview::label(MarkupReviewStatus status)
{
    switch (status) {
    case MarkupReviewStatus::none:
        return QStringLiteral("Kein Status");
    case MarkupReviewStatus::open:
        return QStringLiteral("Offen");
    case MarkupReviewStatus::accepted:
        return QStringLiteral("Akzeptiert");
    case MarkupReviewStatus::rejected:
        return QStringLiteral("Abgelehnt");
    case MarkupReviewStatus::completed:
        return QStringLiteral("Erledigt");
    case MarkupReviewStatus::cancelled:
        return QStringLiteral("Storniert");
    }
    // Reached only by a value outside the enum. Without a default case, compilers can warn when a
    // new status has no label.
    return {};
}

qint64 MarkupReview::colorValue(MarkupReviewStatus status)
{
    switch (status) {
    case MarkupReviewStatus::none:
        return 0xFF8FA1AF;
    case MarkupReviewStatus::open:
        return 0xFFE5A323;
    case MarkupReviewStatus::accepted:
        return 0xFF2E9D59;
    case MarkupReviewStatus::rejected:
        return 0xFFD94A4A;
    case MarkupReviewStatus::completed:
        return 0xFF1677D2;
    case MarkupReviewStatus::cancelled:
        return 0xFF66727D;
    }
    return 0xFF8FA1AF;
}

std::optional<MarkupReply> MarkupReview::setStatus(PlanMarkup& markup, MarkupReviewStatus status, const QString& author)
{
    if (markup.status == status)
        return std::nullopt;
    // The label goes into the entry as plain text, so a later change to label() does not reach
    // entries already made.
    MarkupReply entry = newEntry(author, QStringLiteral("Status: ") + label(status), status);
    markup.status = status;
    markup.statusChangedBy = author;
    // Taken from the entry instead of a second clock reading, so the markup and its thread show
    // the same time.
    markup.statusChangedAt = entry.createdAt;
    markup.replies.push_back(entry);
    return entry;
}

std::optional<MarkupReply> MarkupReview::addReply(PlanMarkup& markup, const QString& text, const QString& author)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    MarkupReply reply = newEntry(author, trimmed, std::nullopt);
    markup.replies.push_back(reply);
    return reply;
}

int MarkupReview::replyCount(const PlanMarkup& markup)
{
    return int(std::count_if(markup.replies.begin(), markup.replies.end(),
                             [](const MarkupReply& reply) { return !reply.statusChange; }));
}

QString MarkupReview::formatTime(const ZarnDateTime& time)
{
    return time.toQDateTime().toString(QStringLiteral("dd.MM.yyyy HH:mm"));
}
