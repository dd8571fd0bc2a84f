#pragma once

#include <QString>
#include <QtGlobal>
#include <optional>

// One key-figure card of the controlling views: a title, the value already formatted, a subtitle,
// an icon (the icon font's symbol name), an accent colour and an optional progress fraction.
struct KpiFigure {
    QString title;
    QString value;
    QString subtitle;
    QString icon;
    quint32 accent = 0;
    std::optional<double> progress;

    // The grey of a card whose value reads as zero money.
    static constexpr quint32 zeroGrey = 0xFF8A97A3;

    // The accent the card is drawn in: grey when the value text equals the money text of 0 with
    // the current currency (also for a value that only rounds to 0), else the given one.
    quint32 shownAccent() const;
    // The progress clamped to 0 … 1; none without progress (or for a fraction that is no number).
    std::optional<double> shownProgress() const;

    friend bool operator==(const KpiFigure&, const KpiFigure&) = default;
};
