#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <cstdint>
#include <map>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "core/util/zarn_task.h"

// An IFC file in the STEP physical file form (ISO 10303-21, clear text encoding), indexed in one
// pass: per entity number only its type and the offset of its argument list. Arguments are
// parsed on first request and cached until clearCache. Not thread-safe: each worker parses the
// file itself and keeps its own object.

class IfcValue;
using IfcList = std::vector<IfcValue>;
// Lists are shared and never changed once built: what a caller holds stays valid when the cache
// is emptied.
using IfcListPtr = std::shared_ptr<const IfcList>;

// A reference to another record ("#12").
struct IfcRef {
    qint64 id = 0;
    friend bool operator==(const IfcRef&, const IfcRef&) = default;
    QString text() const;
};

// An enumeration value between two dots, exactly as written (".T.", ".NOTDEFINED.").
struct IfcEnum {
    QString value;
    friend bool operator==(const IfcEnum&, const IfcEnum&) = default;
    QString text() const;
};

// A typed value: a keyword in upper case and the first value inside its parentheses.
struct IfcTyped {
    QString type;
    std::shared_ptr<const IfcValue> value; // null when the parentheses are empty or absent
    const IfcValue& inner() const;
    QString text() const;
};

// The derived-value marker "*".
struct IfcDerived {
    friend bool operator==(const IfcDerived&, const IfcDerived&) = default;
};

// One STEP value as args() gives it.
class IfcValue {
public:
    enum class Kind { null, integer, real, text, list, ref, enumeration, typed, derived };

    IfcValue() = default;
    IfcValue(qint64 v) : m_v(v) {}
    IfcValue(double v) : m_v(v) {}
    IfcValue(QString v) : m_v(std::move(v)) {}
    IfcValue(IfcListPtr v) : m_v(std::move(v)) {}
    IfcValue(IfcRef v) : m_v(v) {}
    IfcValue(IfcEnum v) : m_v(std::move(v)) {}
    IfcValue(IfcTyped v) : m_v(std::move(v)) {}
    IfcValue(IfcDerived v) : m_v(v) {}

    Kind kind() const { return static_cast<Kind>(m_v.index()); }
    bool isNull() const { return kind() == Kind::null; }
    bool isNumber() const { return kind() == Kind::integer || kind() == Kind::real; }

    // The value as that kind, or the default (0, empty text, the shared empty list, reference 0,
    // an empty enumeration, an empty typed value) when it is another kind.
    qint64 integer() const;
    // An integer or a real as a double; 0 otherwise.
    double number() const;
    const QString& text() const;
    const IfcList& list() const;
    const IfcListPtr& listPtr() const;
    IfcRef ref() const;
    const IfcEnum& enumeration() const;
    const IfcTyped& typed() const;

    // The text form: a reference "#12", an enumeration ".T.", a typed value "IFCLABEL(a)", a text
    // as it is, numbers in their shortest digits, a list "(a,b)", "*", and "$" for null.
    QString textForm() const;
    // The JSON form: a text, a number, null, an array, {"ref":n}, {"enum":"T"},
    // {"typed":"IFCLABEL","value":…} and "*" for the derived marker.
    nlohmann::ordered_json toJson() const;

private:
    std::variant<std::monostate, qint64, double, QString, IfcListPtr, IfcRef, IfcEnum, IfcTyped, IfcDerived> m_v;
};

// The entity numbers of one type in ascending order, found by scanning the type index when
// iterated (nothing is allocated per match).
class IfcIdRange {
public:
    class iterator {
    public:
        using value_type = qint64;
        using difference_type = std::ptrdiff_t;
        qint64 operator*() const { return m_id; }
        iterator& operator++();
        iterator operator++(int)
        {
            iterator old = *this;
            ++*this;
            return old;
        }
        friend bool operator==(const iterator& a, const iterator& b) { return a.m_id == b.m_id; }

    private:
        friend class IfcIdRange;
        const IfcIdRange* m_range = nullptr;
        qint64 m_id = -1; // -1 at the end
    };

    iterator begin() const;
    iterator end() const { return iterator(); }
    bool empty() const { return begin() == end(); }

private:
    friend class IfcStepFile;
    const std::vector<int32_t>* m_types = nullptr;
    const std::map<qint64, std::pair<int32_t, int32_t>>* m_far = nullptr;
    qint64 m_count = 0;
    int32_t m_type = -1;
    iterator next(qint64 from) const;
};

class IfcStepFile {
public:
    // The whole file's bytes; fails with ZarnError "Keine IFC-Datei (Abschnitt DATA fehlt)." or
    // "Keine IFC-Datei (ISO-10303-21 fehlt).". The token's progress counts the bytes indexed; a
    // cancelled token ends the pass with a ZarnError.
    static IfcStepFile parse(QByteArray bytes, const ZarnTask::Token& token = {});
    // Reads the file with progress and cancel, then parses it. Callers run it on ZarnTask.
    static IfcStepFile parseFile(const QString& path, const ZarnTask::Token& token = {});

    // The argument list of a record, parsed on first use; the shared empty list for a number
    // without record.
    IfcListPtr args(qint64 id);
    // The record's type name in upper case ("IFCWALL"); empty without record.
    const QString& typeOf(qint64 id) const;
    // The smallest entity number from `from` on that has a record; -1 when there is none. Walks
    // the records in order without visiting the numbers between far ones.
    qint64 nextId(qint64 from) const;
    // Every entity number whose record has exactly this (upper-case) type name, ascending.
    IfcIdRange idsOf(const QString& typeName) const;
    // The first schema name of FILE_SCHEMA ("IFC2X3"); empty when there is none.
    const QString& schema() const { return m_schema; }
    // The program that wrote the file, from FILE_NAME; empty when unknown.
    const QString& application() const { return m_application; }
    void clearCache()
    {
        m_cache.clear();
        m_cachedValues = 0;
    }
    // The number of argument lists the cache holds.
    std::size_t cachedLists() const { return m_cache.size(); }
    // The values in those lists, nested lists' values included: what the cache costs, as a point
    // list of a face set is one record of many values.
    std::size_t cachedValues() const { return m_cachedValues; }

    // What the index holds: records, the highest entity number, the slots of the arrays and the
    // distinct type names in order of first occurrence.
    qint64 entityCount() const { return m_entityCount; }
    qint64 highestId() const { return m_highest; }
    qint64 capacity() const { return static_cast<qint64>(m_typeIndex.size()); }
    const std::vector<QString>& typeNames() const { return m_typeNames; }
    // Records per type name, in order of first occurrence of the type.
    std::vector<std::pair<QString, qint64>> typeCounts() const;
    const QByteArray& bytes() const { return m_bytes; }
    // The bytes before the first "DATA;" as Latin-1 text, made when asked for.
    QString header() const;

    // What a read ended by its cancelled token throws.
    static QString cancelledMessage();

    // Files from this size on are refused: offsets are 32 bits wide.
    static constexpr qint64 maxFileSize = qint64(2) * 1024 * 1024 * 1024;

private:
    struct NameHash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
    };

    IfcStepFile() = default;
    void index(const ZarnTask::Token& token, qint64 from);
    void record(qint64 id, std::string_view typeName, int32_t start);
    int32_t slotType(qint64 id, int32_t* start) const;

    QByteArray m_bytes;
    qint64 m_dataAt = 0;
    QString m_schema;
    QString m_application;
    std::vector<QString> m_typeNames;
    std::unordered_map<std::string, int32_t, NameHash, std::equal_to<>> m_nameIndex;
    std::vector<int32_t> m_typeIndex;
    std::vector<int32_t> m_starts;
    // Entity numbers too high for the arrays: number -> (type index, start).
    std::map<qint64, std::pair<int32_t, int32_t>> m_far;
    qint64 m_slotLimit = 0;
    qint64 m_entityCount = 0;
    qint64 m_highest = 0;
    std::unordered_map<qint64, IfcListPtr> m_cache;
    std::size_t m_cachedValues = 0;
};

// Decodes the bytes of one STEP string (without its enclosing quotes, doubled quotes still
// doubled): '' and \\, the \X2\, \X4\, \X\ and \S\ escapes; plain runs as UTF-8 where valid,
// Latin-1 otherwise.
QString decodeStepString(std::string_view bytes);
