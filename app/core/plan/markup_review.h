#pragma once

#include "core/plan/plan_markup.h"

#include <QString>
#include <array>
#include <optional>

// Review status and reply thread of a markup. Every status change is also recorded as an entry
// of the thread, so the thread reads as the markup's history.
class MarkupReview {
public:
    // All statuses in their order of choice.
    static constexpr std::array<MarkupReviewStatus, 6> statuses = {
        MarkupReviewStatus::none,     MarkupReviewStatus::open,      MarkupReviewStatus::accepted,
        MarkupReviewStatus::rejected, MarkupReviewStatus::completed, MarkupReviewStatus::cancelled};

    static QString label(MarkupReviewStatus status);
    // ARGB.
    static qint64 colorValue(MarkupReviewStatus status);

    // The new status entry, or nothing when the markup already has that status.
    static std::optional<MarkupReply> setStatus(PlanMarkup& markup, MarkupReviewStatus status, const QString& author);
    // The new reply with the trimmed text, or nothing for a blank text.
    static std::optional<MarkupReply> addReply(PlanMarkup& markup, const QString& text, const QString& author);
    // Written replies only; status entries do not count.
    static int replyCount(const PlanMarkup& markup);

    // "dd.MM.yyyy HH:mm" in the time's own zone.
    static QString formatTime(const ZarnDateTime& time);
};
