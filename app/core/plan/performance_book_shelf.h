#pragma once

#include "core/format/zarn_json.h"
#include "core/standards/performance_book.h"

#include <memory>
#include <string>
#include <vector>

// The project's performance books as the plan viewer keeps them: one list that never changes once
// made, shared by every copy of the state and every save, and replaced as a whole when a book is
// added. Its JSON text is written once and kept beside it, so a save with unchanged books (a book
// may hold 100,000 positions) neither copies nor writes them again.
class PerformanceBookShelf {
public:
    PerformanceBookShelf();
    PerformanceBookShelf(std::vector<PerformanceBook> books);

    const std::vector<PerformanceBook>& books() const;
    operator const std::vector<PerformanceBook>&() const { return books(); }

    size_t size() const { return books().size(); }
    bool empty() const { return books().empty(); }
    const PerformanceBook& at(size_t index) const { return books().at(index); }
    const PerformanceBook& operator[](size_t index) const { return books()[index]; }
    const PerformanceBook& front() const { return books().front(); }
    auto begin() const { return books().begin(); }
    auto end() const { return books().end(); }

    // A new list with the book added; copies of the shelf keep the list they had.
    void push_back(PerformanceBook book);

    bool operator==(const PerformanceBookShelf& other) const;

    // The list's JSON array as the state document holds it (one level deep), written on the first
    // call for each style; safe to call from any thread.
    const std::string& written(ZarnJson::Style style) const;

private:
    struct Shelf;
    std::shared_ptr<const Shelf> m_shelf;
};
