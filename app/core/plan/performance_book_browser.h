#pragma once

#include "core/plan/lv_position.h"
#include "core/standards/performance_book.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

// What the performance book manager shows and keeps while it is open: the chosen book, chapter,
// search text and position. Holds ids only; the book list is passed in on every call.
struct PerformanceBookBrowser {
    static constexpr const char* allChapters = "ALL";

    std::optional<QString> selectedBookId;
    QString chapterFilter = QString::fromLatin1(allChapters);
    QString searchText;
    std::optional<QString> selectedPositionId;

    struct ChapterRow {
        QString name;
        QString title; // the chapter title of its first position; may be empty
        int count = 0;
    };

    // The state at opening: the first book chosen.
    static PerformanceBookBrowser opened(const std::vector<PerformanceBook>& books);

    const PerformanceBook* selectedBook(const std::vector<PerformanceBook>& books) const;
    // The selected position when the filter shows it; a hidden selection counts as none.
    const PerformanceBookPosition* shownPosition(const std::vector<PerformanceBook>& books) const;
    std::vector<const PerformanceBookPosition*> filteredPositions(const PerformanceBook& book) const;
    bool passes(const PerformanceBookPosition& position) const;
    bool canTakeOver(const std::vector<PerformanceBook>& books) const { return shownPosition(books) != nullptr; }

    void selectBook(const QString& bookId);
    // "Alle Kapitel" keeps the selected position; a chapter clears it.
    void showAllChapters() { chapterFilter = QString::fromLatin1(allChapters); }
    void selectChapter(const QString& name);

    // The chapter code, or "Ohne Kapitel".
    static QString chapterName(const PerformanceBookPosition& position);
    // Distinct chapter names in ascending character order, each with its first title and count.
    static std::vector<ChapterRow> chapters(const PerformanceBook& book);
    // "<version or 'ohne Version'>[ · <phase>] · <n> Pos."
    static QString bookSubtitle(const PerformanceBook& book);
    // The detail box: heading, unit and source, source figures when there are any, the long text.
    static QStringList detailLines(const PerformanceBook& book, const PerformanceBookPosition& position);
};

// Taking a book position over into the plan's LV list.
namespace PerformanceBookTakeOver {
// The catalogue rule of an imported unit: m2, m, stk/st/stück and m3 after trimming, lower-casing
// and writing ² and ³ as digits; none for every other unit.
std::optional<QString> measurementRuleForImportedUnit(const QString& unit);
// The new LV position of the mapping, with the given id.
LvPosition lvPosition(const PerformanceBook& book, const PerformanceBookPosition& position, const QString& id);
} // namespace PerformanceBookTakeOver
