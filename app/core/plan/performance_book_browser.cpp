/*
 * Looks up and filters positions in the books the caller passes in, and turns a chosen position
 * into an LV position. selectedBook resolves the stored id, and passes applies the chapter and the
 * search text. filteredPositions and shownPosition both rely on passes, so a position hidden from
 * the list cannot be taken over through shownPosition. Returned pointers lead into the caller's
 * vectors and must not be used after those change or are destroyed.
 */
#include "core/plan/performance_book_browser.h"

#include "core/standards/zarnova_construction_catalog.h"

#include <map>

PerformanceBookBrowser PerformanceBookBrowser::opened(const std::vector<PerformanceBook>& books)
{
    PerformanceBookBrowser b;
    // With no books the id stays unset, and selectedBook then returns null.
    if (!books.empty())
        b.selectedBookId = books.front().id;
    return b;
}

const PerformanceBook* PerformanceBookBrowser::selectedBook(const std::vector<PerformanceBook>& books) const
{
    if (!selectedBookId)
        return nullptr;
    for (const PerformanceBook& book : books)
        if (book.id == *selectedBookId)
            return &book;
    // The stored id may name a book that is not in this list, so callers must check for null even
    // after a selection.
    return nullptr;
}

bool PerformanceBookBrowser::passes(const PerformanceBookPosition& p) const
{
    // The filter is compared with chapterName, not the raw code, so "Ohne Kapitel" selects the
    // positions without a chapter code.
    if (chapterFilter != QLatin1String(allChapters) && chapterFilter != chapterName(p))
        return false;
    // Upper and lower case and outer spaces do not matter, and a query of spaces alone counts as
    // no search. Inner spaces do count: the whole query must occur within a single field.
    const QString query = searchText.trimmed().toLower();
    if (query.isEmpty())
        return true;
    return p.code.toLower().contains(query) || p.shortText.toLower().contains(query) ||
           p.longText.toLower().contains(query) || p.chapterTitle.toLower().contains(query);
}

std::vector<const PerformanceBookPosition*> PerformanceBookBrowser::filteredPositions(const PerformanceBook& book) const
{
    std::vector<const PerformanceBookPosition*> shown;
    for (const PerformanceBookPosition& p : book.positions)
        if (passes(p))
            shown.push_back(&p);
    return shown;
}

const PerformanceBookPosition* PerformanceBookBrowser::shownPosition(const std::vector<PerformanceBook>& books) const
{
    const PerformanceBook* book = selectedBook(books);
    if (!book || !selectedPositionId)
        return nullptr;
    // The id is kept while the filter hides its position, so the selection shows again once the
    // search text lets it through.
    for (const PerformanceBookPosition& p : book->positions)
        if (p.id == *selectedPositionId && passes(p))
            return &p;
    return nullptr;
}

// Chapter and position belong to the previous book, so both are reset. The search text stays and
// applies to the new book.
void PerformanceBookBrowser::selectBook(const QString& bookId)
{
    selectedBookId = bookId;
    chapterFilter = QString::fromLatin1(allChapters);
    selectedPositionId.reset();
}

void PerformanceBookBrowser::selectChapter(const QString& name)
{
    chapterFilter = name;
    // Cleared even when the position lies in the newly chosen chapter.
    selectedPositionId.reset();
}

QString PerformanceBookBrowser::chapterName(const PerformanceBookPosition& position)
{
    return position.chapterCode.isEmpty() ? QStringLiteral("Ohne Kapitel") : position.chapterCode;
}

std::vector<PerformanceBookBrowser::ChapterRow> PerformanceBookBrowser::chapters(const PerformanceBook& book)
{
    // QString's operator< compares UTF-16 code units: digits come before "Ohne Kapitel".
    std::map<QString, ChapterRow> byName;
    for (const PerformanceBookPosition& p : book.positions) {
        const QString name = chapterName(p);
        // Inserts a row only for the first position of a chapter, so later titles are ignored. The
        // count starts at 0 because the next line counts that first position too.
        auto [it, added] = byName.try_emplace(name, ChapterRow{name, p.chapterTitle, 0});
        ++it->second.count;
    }
    std::vector<ChapterRow> rows;
    rows.reserve(byName.size());
    for (auto& [name, row] : byName)
        rows.push_back(std::move(row));
    return rows;
}

QString PerformanceBookBrowser::bookSubtitle(const PerformanceBook& book)
{
    QString line = book.version.isEmpty() ? QStringLiteral("ohne Version") : book.version;
    if (book.exchangePhase)
        line += QStringLiteral(" · ") + *book.exchangePhase;
    return line + QStringLiteral(" · ") + QString::number(book.positions.size()) + QStringLiteral(" Pos.");
}

QStringList PerformanceBookBrowser::detailLines(const PerformanceBook& book, const PerformanceBookPosition& p)
{
    QStringList lines{p.code + QStringLiteral(" · ") + p.shortText};
    QString source = QStringLiteral("Einheit: ") + p.unit + QStringLiteral("  ·  Quelle: ") + book.title;
    if (!book.version.isEmpty())
        source += QStringLiteral(" · ") + book.version;
    if (book.exchangePhase)
        source += QStringLiteral(" · ") + *book.exchangePhase;
    lines << source;
    // One known figure is enough to show the line; with only a quantity, EP and GP each show a
    // dash.
    if (p.sourceQuantity || p.sourceUnitPrice || p.sourceTotalPrice) {
        const auto figure = [](const char* label, const std::optional<double>& value) {
            return QString::fromLatin1(label) + QLatin1Char(' ') +
                   (value ? QString::fromStdString(ZarnJson::formatReal(*value)) : QStringLiteral("—"));
        };
        lines << QStringLiteral("Quelldaten: ") + figure("Menge", p.sourceQuantity) + QStringLiteral("  ·  ") +
                     figure("EP", p.sourceUnitPrice) + QStringLiteral("  ·  ") + figure("GP", p.sourceTotalPrice);
    }
    if (!p.longText.isEmpty())
        lines << p.longText;
    return lines;
}

std::optional<QString> PerformanceBookTakeOver::measurementRuleForImportedUnit(const QString& unit)
{
    // Brings the spellings to one form before comparing: " M² " becomes "m2" and gets the area
    // rule.
    const QString u =
        unit.trimmed().toLower().replace(QChar(0x00B2), QLatin1Char('2')).replace(QChar(0x00B3), QLatin1Char('3'));
    if (u == u"m2")
        return QStringLiteral("mr_area_m2");
    if (u == u"m")
        return QStringLiteral("mr_length_m");
    if (u == u"stk" || u == u"st" || u == u"stück")
        return QStringLiteral("mr_count_pc");
    if (u == u"m3")
        return QStringLiteral("mr_volume_m3");
    // A unit such as "kg" gets no rule instead of a guessed one.
    return std::nullopt;
}

LvPosition PerformanceBookTakeOver::lvPosition(const PerformanceBook& book, const PerformanceBookPosition& p,
                                               const QString& id)
{
    // The catalogue may not know the trade. The name is then empty, while tradeId still takes the
    // value from the book.
    const ConstructionTrade* trade = ZarnovaConstructionCatalog::tradeById(p.tradeId);
    LvPosition lv(id, p.code, p.shortText.isEmpty() ? p.longText : p.shortText, trade ? trade->name : QString(),
                  p.unit);
    lv.tradeId = p.tradeId;
    lv.serviceDefinitionId = p.serviceDefinitionId;
    // A rule given by the position wins; the unit is consulted only when there is none.
    lv.measurementRuleId = p.measurementRuleId ? p.measurementRuleId : measurementRuleForImportedUnit(p.unit);
    // The source fields are copied values, so changing or removing the book later does not alter
    // this LV position.
    lv.sourceBookId = book.id;
    lv.sourceBookTitle = book.title;
    lv.sourceBookVersion = book.version;
    lv.sourcePositionCode = p.code;
    lv.sourceCountry = ProjectCountryX::shortCode(book.country);
    lv.sourceFormat = PerformanceBookFormatX::name(book.format);
    lv.sourceExchangePhase = book.exchangePhase;
    lv.sourceLongText = p.longText;
    lv.sourceQuantity = p.sourceQuantity;
    lv.sourceUnitPrice = p.sourceUnitPrice;
    lv.sourceTotalPrice = p.sourceTotalPrice;
    return lv;
}
