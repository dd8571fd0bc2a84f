/*
 * Holds a book list behind a shared pointer and caches its JSON text in both styles. push_back
 * builds a new Shelf and swaps only its own pointer, so another holder of the old one keeps its
 * list and texts. written fills the cache on first use.
 */
#include "core/plan/performance_book_shelf.h"

#include <mutex>

struct PerformanceBookShelf::Shelf {
    explicit Shelf(std::vector<PerformanceBook> list) : books(std::move(list)) {}

    // Const, so the cached texts cannot fall out of step with the list.
    const std::vector<PerformanceBook> books;
    mutable std::once_flag once;
    mutable std::string compact;
    mutable std::string indented;
};

PerformanceBookShelf::PerformanceBookShelf() : PerformanceBookShelf(std::vector<PerformanceBook>{}) {}

PerformanceBookShelf::PerformanceBookShelf(std::vector<PerformanceBook> books)
    : m_shelf(std::make_shared<const Shelf>(std::move(books)))
{
}

const std::vector<PerformanceBook>& PerformanceBookShelf::books() const
{
    return m_shelf->books;
}

void PerformanceBookShelf::push_back(PerformanceBook book)
{
    // Copies the whole list on each call; for many books, pass a finished vector to the
    // constructor.
    std::vector<PerformanceBook> next;
    next.reserve(m_shelf->books.size() + 1);
    next.insert(next.end(), m_shelf->books.begin(), m_shelf->books.end());
    next.push_back(std::move(book));
    m_shelf = std::make_shared<const Shelf>(std::move(next));
}

bool PerformanceBookShelf::operator==(const PerformanceBookShelf& other) const
{
    return m_shelf == other.m_shelf || m_shelf->books == other.m_shelf->books;
}

const std::string& PerformanceBookShelf::written(ZarnJson::Style style) const
{
    const Shelf& shelf = *m_shelf;
    // Simultaneous first callers wait for one run that fills both texts. If it throws, the next
    // call tries again.
    std::call_once(shelf.once, [&shelf] {
        ordered_json list = ordered_json::array();
        list.get_ref<ordered_json::array_t&>().reserve(shelf.books.size());
        for (const PerformanceBook& book : shelf.books)
            list.push_back(book.toJson());
        shelf.compact = ZarnJson::writeAt(list, ZarnJson::Style::compact, 1);
        shelf.indented = ZarnJson::writeAt(list, ZarnJson::Style::indented, 1);
    });
    return style == ZarnJson::Style::compact ? shelf.compact : shelf.indented;
}
