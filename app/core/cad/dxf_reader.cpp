// The DXF reader: one pass over the bytes with memchr, group codes parsed in place and values
// kept as byte ranges of the file until an accessor decodes them.
#include "core/cad/dxf_reader.h"

#include "core/cad/dxf_geometry.h"
#include "core/cad/dxf_records.h"
#include "core/util/zarn_error.h"
#include "core/util/zarn_text.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string_view>

using DxfRaw::Block;
using DxfRaw::Pair;
using DxfRaw::Record;

namespace {

// Takes an unsigned char so that bytes above 0x7F compare as written. Where plain char is signed,
// 0xA0 and 0x85 would arrive as negative numbers and match nothing here, which is why the caller
// casts first.
bool isSpace(unsigned char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f' || c == 0xA0 || c == 0x85 ||
           (c >= 0x1C && c <= 0x1F);
}

// The version named in the first 4000 bytes: "$ACADVER", blanks holding a line end, "1", blanks
// holding a line end, then "AC" and digits.
QString headVersion(std::string_view head)
{
    size_t from = 0;
    const std::string_view key = "$ACADVER";
    while ((from = head.find(key, from)) != std::string_view::npos) {
        size_t i = from + key.size();
        // Advanced before the checks, so that a `continue` below resumes the search behind this
        // occurrence of the key instead of finding it again forever.
        from += 1;
        auto blanksWithLineEnd = [&](size_t& at) {
            bool lineEnd = false;
            while (at < head.size() && isSpace(static_cast<unsigned char>(head[at]))) {
                lineEnd = lineEnd || head[at] == '\n';
                ++at;
            }
            return lineEnd;
        };
        // The last line end of the blank run must be followed by blanks only, which holds.
        if (!blanksWithLineEnd(i) || i >= head.size() || head[i] != '1')
            continue;
        ++i;
        // i is at most head.size() here, which substr still accepts; it then gives an empty view
        // that differs from "AC". A larger i would throw.
        if (!blanksWithLineEnd(i) || head.substr(i, 2) != "AC")
            continue;
        size_t j = i + 2;
        while (j < head.size() && head[j] >= '0' && head[j] <= '9')
            ++j;
        // "AC" without a digit is no version; the search goes on with the next occurrence of the
        // key.
        if (j == i + 2)
            continue;
        return QString::fromLatin1(head.substr(i, j - i).data(), qsizetype(j - i));
    }
    return {};
}

// Decides how the text of the whole file is decoded. The version is compared as a string: "AC1015"
// sorts below "AC1021" at the fifth character, and a missing version is empty and sorts below it
// too. In both cases the && stops early and the file counts as Latin-1 without being validated. A
// newer version still needs bytes that are valid UTF-8 throughout.
bool decodesAsUtf8(const QByteArray& bytes)
{
    const qsizetype headSize = std::min<qsizetype>(bytes.size(), 4000);
    const QString version = headVersion(std::string_view(bytes.constData(), size_t(headSize)));
    return version >= QLatin1String("AC1021") &&
           ZarnText::isStrictUtf8(std::string_view(bytes.constData(), size_t(bytes.size())));
}

// `none` holds outside the sections and between a SECTION record and its name pair; only then can
// a code 2 pair name a section. `other` is a named section the reader passes over, kept apart from
// `none` so that its own code 2 pairs are not taken for names.
enum class Section { none, header, tables, blocks, entities, other };

Section sectionOf(std::string_view name)
{
    if (name == "HEADER")
        return Section::header;
    if (name == "TABLES")
        return Section::tables;
    if (name == "BLOCKS")
        return Section::blocks;
    if (name == "ENTITIES")
        return Section::entities;
    return Section::other;
}

// Holds the state of one scan and the drawing it builds. The bytes are kept by reference and the
// stored pairs are offsets into them, so they must outlive the reader. The result is moved out at
// the end, which makes a Reader good for a single run, outline or version call; run itself makes a
// second Reader when it has to start over.
class Reader {
public:
    Reader(const QByteArray& bytes, const ZarnTask::Token& token)
        : m_bytes(bytes), m_token(token), m_store(bytes.constData(), size_t(bytes.size()), decodesAsUtf8(bytes))
    {
    }

    // With `stream`, each model-space record is emitted as soon as the scan has it and its pairs
    // are dropped again; the records are kept and emitted after the scan only when a BLOCKS
    // section follows the first model-space record (its blocks may be inserted by them).
    DxfDrawing run(bool stream = true);
    DxfDrawing outline(QStringList* recordLayers);
    // The version alone: the scan ends with the HEADER section.
    QString version()
    {
        // The scan stops at the first SECTION or ENDSEC after the header. A file without a HEADER
        // section is walked to its end and gives an empty version.
        m_headerOnly = true;
        scan();
        return m_out.version;
    }

private:
    void scan();
    void onCode0(std::string_view value, qint64 line);
    void finishLayer();
    void finishEntity(qint64 endLine);
    void rederiveBlock();
    void addPair(int32_t code, std::string_view value);
    void group();
    // One model-space record into the entity groups: its layer and group index.
    void groupRecord(Record& r);
    void closeGroup();
    // One record through the polyline merge: written at list[w] (w at most its own place) or
    // appended; a POLYLINE becomes an LWPOLYLINE that takes the following VERTEX records.
    void mergeRecord(Record r, std::vector<Record>& list, size_t& w);
    void takeModelRecord(Record& r);
    void startStreaming();
    void emitPending();
    void prepareBlocks();
    void setLayer(Record& r)
    {
        // A record without a code 8 pair keeps the pointer it has; closeGroup reads a null pointer
        // as layer "0".
        if (const Pair* p = m_store.find(r, 8))
            r.layer = &m_store.intern(m_store.view(*p));
    }
    // In place: the merged list is never longer than the list it comes from.
    void merge(std::vector<Record>& list)
    {
        // Reset before and after the list, because m_mergeTarget is an index into the list being
        // merged: a VERTEX of the next list must not join a polyline at that index of another one.
        m_merging = false;
        size_t w = 0;
        for (size_t k = 0; k < list.size(); ++k)
            mergeRecord(list[k], list, w);
        list.resize(w);
        m_merging = false;
    }
    void markTextBlocks();
    void sortCounts()
    {
        // The stable sort leaves types with equal counts in the order in which they first appeared
        // in the file. m_counts is moved away, so this belongs at the end of a read.
        std::stable_sort(m_counts.begin(), m_counts.end(),
                         [](const auto& a, const auto& b) { return a.second > b.second; });
        m_out.entityCounts = std::move(m_counts);
    }
    void assemble(const DxfBounds& box);
    void checkCancel(size_t done)
    {
        // Leaves the scan by exception; a half-built drawing is not returned.
        if (m_token.cancelled())
            throw ZarnError(DxfReader::cancelledMessage());
        m_token.progress(qint64(done), qint64(m_bytes.size()), QStringLiteral("DXF-Datei lesen …"));
    }

    const QByteArray& m_bytes;
    ZarnTask::Token m_token;
    DxfRaw::Store m_store;
    DxfDrawing m_out;

    Section m_section = Section::none;
    bool m_headerOnly = false;
    bool m_hasRecord = false;
    bool m_recordIsBlockHeader = false;
    Record m_record;
    bool m_hasLayer = false;
    bool m_layerFlag = false;
    Record m_layer;
    // Points at m_pendingBlock until the header gives a name, then at the value inside m_blocks.
    // Null outside BLOCK … ENDBLK, where records of the section are dropped.
    Block* m_block = nullptr;
    Block m_pendingBlock;
    QString m_variable;

    QHash<QString, Block> m_blocks;
    std::vector<Record> m_model;

    // The open entity group: its first record's kind, type and layer, and its lines.
    bool m_groupOpen = false;
    DxfRaw::Kind m_groupKind = DxfRaw::Kind::other;
    uint32_t m_groupType = 0;
    const QString* m_groupLayer = nullptr;
    qint64 m_groupStart = 0;
    qint64 m_groupEnd = 0;
    const QString m_layerZero = QStringLiteral("0");

    // The polyline merge: whether VERTEX records still join the LWPOLYLINE at m_mergeTarget.
    bool m_merging = false;
    size_t m_mergeTarget = 0;

    bool m_stream = false;
    // Streamed for the outline: records are grouped and dropped, nothing is emitted.
    bool m_outlineOnly = false;
    // Set when the streamed read met a BLOCKS record after the first model-space record.
    bool m_streamBroken = false;
    std::unique_ptr<DxfEmitter> m_emitter;
    // Merged records not yet emitted: a merge may still take VERTEX records.
    std::vector<Record> m_pending;
    // The pairs of the blocks; a streamed record's pairs above it are dropped once emitted.
    size_t m_blockPairs = 0;
    std::vector<std::pair<QString, qint64>> m_counts;
    // Per type id the position in m_counts, −1 before the first record of that type.
    std::vector<qint64> m_countIndex;
};

// `value` must be a view into m_bytes, since its offset is taken by subtracting the start of the
// buffer. The 32-bit casts hold because the public entry points cut the input below 0xFFFFFF00
// bytes.
void Reader::addPair(int32_t code, std::string_view value)
{
    m_store.pairs.push_back(Pair{code, uint32_t(value.data() - m_bytes.constData()), uint32_t(value.size())});
}

// Closes the LAYER table record: its pairs are those stored since m_layer.first. They are dropped
// again at the end, as only the values taken from them are kept.
void Reader::finishLayer()
{
    m_hasLayer = false;
    m_layer.count = uint32_t(m_store.pairs.size() - m_layer.first);
    const QString name = m_store.str(m_layer, 2);
    if (!name.isEmpty()) {
        const qint64 c = m_store.integer(m_layer, 62, 7);
        const qint64 flags = m_store.integer(m_layer, 70, 0);
        // A negative colour marks a layer that is switched off, and its absolute value is the
        // colour: 62 = -3 gives colour 3 and false for the second field. Bit 1 of code 70 is the
        // frozen flag.
        const DxfLayer layer{c < 0 ? -c : c, c >= 0, (flags & 1) != 0};
        auto it = std::find_if(m_out.layers.begin(), m_out.layers.end(),
                               [&](const auto& entry) { return entry.first == name; });
        // A repeated name overwrites the earlier entry where it stands, so names stay unique and
        // keep the order of their first appearance.
        if (it != m_out.layers.end())
            it->second = layer;
        else
            m_out.layers.emplace_back(name, layer);
    }
    m_store.pairs.resize(m_layer.first);
}

// Decides what becomes of the record just read. Its pairs are the last ones stored, so a record
// that is not wanted is removed by cutting the list back to its first pair. `endLine` is the line
// of the next code 0, one past the record's last line.
void Reader::finishEntity(qint64 endLine)
{
    m_hasRecord = false;
    m_record.endLine = endLine;
    m_record.count = uint32_t(m_store.pairs.size() - m_record.first);
    // rederiveBlock has already taken the name and base point from the header while its pairs came
    // in, so nothing in it is needed any more.
    if (m_recordIsBlockHeader) {
        m_recordIsBlockHeader = false;
        m_store.pairs.resize(m_record.first);
        return;
    }
    if (m_section == Section::entities) {
        // Code 67 = 1 marks a paper-space record. It is dropped before the counting, so it appears
        // neither in the entity counts nor in the groups.
        if (m_store.integer(m_record, 67) == 1) {
            m_store.pairs.resize(m_record.first);
            return;
        }
        // Type ids index this list directly. With ids 0 to 2 seen, a record of id 5 grows it to
        // six places, the new ones at −1 until their type is counted.
        if (m_countIndex.size() <= m_record.typeId)
            m_countIndex.resize(m_record.typeId + 1, -1);
        qint64& slot = m_countIndex[m_record.typeId];
        if (slot < 0) {
            slot = qint64(m_counts.size());
            m_counts.emplace_back(m_store.typeName(m_record.typeId), 1);
        } else {
            ++m_counts[size_t(slot)].second;
        }
        if (m_stream)
            takeModelRecord(m_record);
        else
            m_model.push_back(m_record);
        return;
    }
    if (m_section == Section::blocks && m_block) {
        m_block->entities.push_back(m_record);
        return;
    }
    m_store.pairs.resize(m_record.first);
}

// Runs after each code 2, 10 or 20 pair of a block header and works out the block again from all
// header pairs so far, so that these may come in any order. Until there is a name, the base point
// goes to the pending block.
void Reader::rederiveBlock()
{
    Record header = m_record;
    header.count = uint32_t(m_store.pairs.size() - header.first);
    const QString name = m_store.str(header, 2);
    const double bx = m_store.num(header, 10);
    const double by = m_store.num(header, 20);
    if (name.isEmpty()) {
        if (m_block) {
            m_block->baseX = bx;
            m_block->baseY = by;
        }
        return;
    }
    Block taken;
    taken.baseX = bx;
    taken.baseY = by;
    // The entities are moved out before the insert, which may overwrite the very block m_block
    // points at.
    if (m_block)
        taken.entities = std::move(m_block->entities);
    // insert replaces a block already stored under this name, so a later definition wins. The
    // pointer is looked up again afterwards because inserting can move the values of a QHash.
    m_blocks.insert(name, std::move(taken));
    m_block = &m_blocks[name];
}

// A code 0 pair ends whatever is open and starts the next record. The open layer or record is
// finished first, while m_section and m_block still describe where it stands; switching the
// section earlier would file the last record of a section under the wrong one.
void Reader::onCode0(std::string_view raw, qint64 line)
{
    const std::string_view value = DxfRaw::trimmed(raw);
    if (m_section == Section::tables && m_layerFlag && m_hasLayer)
        finishLayer();
    if (m_hasRecord)
        finishEntity(line);
    // Both words lead to `none`. After SECTION, the code 2 pair that follows sets the new section
    // in scan.
    if (value == "SECTION" || value == "ENDSEC") {
        m_section = Section::none;
        return;
    }
    switch (m_section) {
    case Section::tables:
        if (value == "ENDTAB") {
            m_layerFlag = false;
        } else if (value == "LAYER") {
            m_hasLayer = true;
            m_layerFlag = true;
            m_layer = Record{};
            m_layer.first = uint32_t(m_store.pairs.size());
        }
        break;
    case Section::blocks:
        // Blocks after streamed records could change what those records insert.
        if (m_emitter) {
            m_streamBroken = true;
            return;
        }
        if (value == "BLOCK") {
            // A block stays nameless (and is never stored) until its header names it.
            m_pendingBlock = Block{};
            m_block = &m_pendingBlock;
            m_hasRecord = true;
            m_recordIsBlockHeader = true;
            m_record = Record{};
            m_store.setType(m_record, value);
            m_record.first = uint32_t(m_store.pairs.size());
        } else if (value == "ENDBLK") {
            // The last record of the block was already added by finishEntity above, so the pointer
            // can go. Records up to the next BLOCK then find no block and are not stored.
            m_block = nullptr;
        } else if (m_block) {
            m_hasRecord = true;
            m_record = Record{};
            m_store.setType(m_record, value);
            m_record.first = uint32_t(m_store.pairs.size());
        }
        break;
    case Section::entities:
        m_hasRecord = true;
        m_record = Record{};
        m_store.setType(m_record, value);
        // Counted from 0. It equals the endLine given to the record before it, so line ranges are
        // half-open and neighbours share the boundary number.
        m_record.startLine = line;
        m_record.first = uint32_t(m_store.pairs.size());
        break;
    default:
        break;
    }
}

// Walks the file as pairs of lines, a group code and its value, and hands each pair to the section
// or record that is open. It can return early for a version request or a broken stream; the record
// still open is then left unfinished, which is fine because neither caller uses the rest of the
// state.
void Reader::scan()
{
    // Room for the usual density of a drawing (a pair per six bytes), capped so that a huge file
    // does not reserve beyond what it will use; growth takes over past that.
    const size_t expected = std::min<size_t>(size_t(m_bytes.size()) / 6 + 16, size_t(1) << 26);
    m_store.pairs.reserve(expected);
    if (!m_stream) {
        m_model.reserve(expected / 8);
    } else {
        // The groups and lines of a usual drawing (a record per 48 bytes or more), so that the
        // lists do not grow by copies; pages never written cost no memory.
        const size_t records = std::min<size_t>(size_t(m_bytes.size()) / 48 + 16, size_t(1) << 22);
        m_out.entities.reserve(records);
        if (!m_outlineOnly)
            m_out.polylines.reserve(std::min<size_t>(records, size_t(DxfReader::maxPoints / 2 + 2)));
    }
    DxfRaw::LineScanner lines(m_bytes.constData(), size_t(m_bytes.size()));
    std::string_view prev;
    std::string_view cur;
    std::string_view nextLine;
    bool haveCur = lines.next(cur);
    qint64 i = 0;
    size_t nextReport = size_t(1) << 22;
    std::string_view before;
    while (haveCur) {
        int32_t code = 0;
        // Moving by a single line lets the reader fall back into step: after one stray line the
        // next one is tried as a code, whereas a step of two would keep codes and values swapped.
        if (!DxfRaw::codeOf(cur, code)) {
            // A stray line: move on by one line and try again.
            before = cur;
            haveCur = lines.next(cur);
            ++i;
            continue;
        }
        // A code without a value line ends the walk. `cur` then still counts as one line, which
        // the total below adds.
        if (!lines.next(nextLine))
            break;
        prev = before;
        const std::string_view value = nextLine;
        // Cancelling and progress are looked at about once per 4 MiB (4,194,304 bytes) of input,
        // which keeps their cost out of the loop over the lines.
        if (lines.consumed() >= nextReport) {
            checkCancel(lines.consumed());
            nextReport = lines.consumed() + (size_t(1) << 22);
        }
        if (code == 0) {
            // Read before onCode0, which may change the section; the test below needs to know
            // whether this pair has just left the header.
            const bool inHeader = m_section == Section::header;
            onCode0(value, i);
            if ((m_headerOnly && inHeader && m_section == Section::none) || m_streamBroken)
                return;
        } else if (code == 2 && m_section == Section::none && i >= 2 && DxfRaw::trimmed(prev) == "SECTION") {
            m_section = sectionOf(DxfRaw::trimmed(value));
            // The section's name pair itself is not part of any record.
        } else if (m_section == Section::header) {
            // A header variable is a code 9 pair with its name, followed by pairs with its value.
            // The name is remembered until the next code 9, so the value is matched by name and
            // code together.
            if (code == 9) {
                m_variable = m_store.decode(DxfRaw::trimmed(value));
            } else if (code == 1 && m_variable == u"$ACADVER") {
                m_out.version = m_store.decode(value).trimmed();
            } else if (code == 70 && m_variable == u"$INSUNITS") {
                qint64 units = 0;
                // Units that do not parse count as 0, for which metersPerUnit gives 1.
                m_out.units = DxfRaw::parseInteger(value, units) ? units : 0;
            }
        } else if (m_section == Section::tables && m_hasLayer) {
            addPair(code, value);
        } else if (m_hasRecord) {
            // Stored before rederiveBlock runs, since that reads the header back from the store,
            // the new pair included.
            addPair(code, value);
            if (m_recordIsBlockHeader && (code == 2 || code == 10 || code == 20))
                rederiveBlock();
        }
        // The value line becomes the line before the next code.
        before = value;
        i += 2;
        haveCur = lines.next(cur);
    }
    // The number of lines: those walked plus any left over.
    qint64 total = i + (haveCur ? 1 : 0);
    std::string_view rest;
    while (lines.next(rest))
        ++total;
    // No code 0 follows the last record when the file ends without ENDSEC or EOF, so it is closed
    // here with the line count as its end.
    if (m_hasRecord)
        finishEntity(total);
}

// Writes the open group to the drawing's entity list; without one it does nothing, so it may be
// called at the end of any read.
void Reader::closeGroup()
{
    if (!m_groupOpen)
        return;
    m_groupOpen = false;
    DxfEntityRef ref;
    ref.type = m_store.typeName(m_groupType);
    ref.layer = m_groupLayer ? *m_groupLayer : m_layerZero;
    ref.startLine = m_groupStart;
    ref.endLine = m_groupEnd;
    m_out.entities.push_back(std::move(ref));
}

// Joins the records that form one entity for the user: a POLYLINE with its VERTEX records, or an
// INSERT with its ATTRIB records, each up to and including the SEQEND. Any other record closes the
// open group and starts its own. Must run before mergeRecord, which replaces the POLYLINE and
// drops the SEQEND, while the group needs their types and lines.
void Reader::groupRecord(Record& r)
{
    using DxfRaw::Kind;
    setLayer(r);
    const bool continues =
        m_groupOpen && ((m_groupKind == Kind::polyline && (r.kind == Kind::vertex || r.kind == Kind::seqend)) ||
                        (m_groupKind == Kind::insert && (r.kind == Kind::attrib || r.kind == Kind::seqend)));
    if (!continues) {
        closeGroup();
        m_groupOpen = true;
        m_groupKind = r.kind;
        m_groupType = r.typeId;
        m_groupLayer = r.layer;
        m_groupStart = r.startLine;
        m_groupEnd = r.endLine;
    } else {
        m_groupStart = std::min(m_groupStart, r.startLine);
        m_groupEnd = std::max(m_groupEnd, r.endLine);
    }
    // The open group is not in the list yet, so the current size is the index it will get: with
    // three groups closed, its records carry 3. This holds because closeGroup is the only place
    // that appends.
    r.entity = qint64(m_out.entities.size());
    // The SEQEND still belongs to the group and has extended its end line above; closing now keeps
    // a stray VERTEX or ATTRIB after it from joining.
    if (continues && r.kind == Kind::seqend)
        closeGroup();
}

void Reader::group()
{
    m_out.entities.reserve(m_model.size());
    for (Record& r : m_model)
        groupRecord(r);
    closeGroup();
}

// `r` is taken by value because `list` may be the list it comes from, and writing list[w] or
// growing the list would change it underway. Each record adds at most one entry, so w cannot
// overtake the reading position in merge.
void Reader::mergeRecord(Record r, std::vector<Record>& list, size_t& w)
{
    auto put = [&](const Record& kept) {
        if (w < list.size())
            list[w] = kept;
        else
            list.push_back(kept);
        ++w;
    };
    // The pairs taken over from r; r's own pairs go first when they are the last ones stored, so
    // the merged record stays the last run (a streamed read keeps only the open records' pairs).
    auto take = [&](std::initializer_list<std::pair<int32_t, bool>> codes) {
        // Copied out before the store is cut, as the pointers from find refer to the pairs about
        // to be removed. There is room for three codes, the number each caller passes.
        Pair taken[3];
        size_t n = 0;
        for (const auto& [code, is256] : codes) {
            const Pair* p = m_store.find(r, code);
            // A missing pair is replaced by a literal, so each vertex adds exactly one 10, 20 and
            // 42. The n-th bulge thus belongs to the n-th point even when earlier vertices have
            // none. A polyline with 4 vertices ends up with 3 + 4 · 3 = 15 pairs. A missing colour
            // becomes 256, by layer.
            taken[n++] = p ? *p : m_store.literal(code, is256);
        }
        if (r.first + r.count == m_store.pairs.size())
            m_store.pairs.resize(r.first);
        return std::vector<Pair>(taken, taken + n);
    };
    if (r.kind == DxfRaw::Kind::polyline) {
        const std::vector<Pair> head = take({{8, false}, {62, true}, {70, false}});
        Record merged;
        merged.typeId = m_store.lwpolylineId();
        merged.kind = DxfRaw::Kind::lwpolyline;
        merged.entity = r.entity;
        merged.layer = r.layer;
        merged.first = uint32_t(m_store.pairs.size());
        m_store.pairs.insert(m_store.pairs.end(), head.begin(), head.end());
        merged.count = 3;
        // An index rather than a pointer, since the list may grow while vertices are still
        // joining.
        m_mergeTarget = w;
        put(merged);
        m_merging = true;
    } else if (r.kind == DxfRaw::Kind::vertex && m_merging) {
        const qint64 flags = m_store.integer(r, 70);
        // In a polyface mesh a vertex with 128 but not 64 describes a face and has no position of
        // its own. Flags 192 (128 + 64) mark a real corner, which is kept.
        if ((flags & 128) && !(flags & 64))
            return;
        const std::vector<Pair> point = take({{10, false}, {20, false}, {42, false}});
        // The merged record's pairs must stay one run: only appended while it is the last.
        Record& merged = list[m_mergeTarget];
        // Something else was stored behind the merged record, for instance another record between
        // two vertices, as only a SEQEND ends the merge. The run is then copied to the end and
        // `first` moved with it; appending in place would mix foreign pairs into the record. The
        // source is read by index because the store may reallocate while it grows.
        if (merged.first + merged.count != m_store.pairs.size()) {
            const uint32_t from = merged.first;
            merged.first = uint32_t(m_store.pairs.size());
            for (uint32_t k = 0; k < merged.count; ++k)
                m_store.pairs.push_back(m_store.pairs[from + k]);
        }
        m_store.pairs.insert(m_store.pairs.end(), point.begin(), point.end());
        merged.count += 3;
    } else if (r.kind == DxfRaw::Kind::seqend) {
        // The SEQEND itself is not kept; it has done its work for the groups and for the merge.
        m_merging = false;
    } else {
        put(r);
    }
}

// Layers are set before the merge because the LWPOLYLINE takes over the layer of its POLYLINE.
// Merging may append pairs to the store, so pointers to pairs do not survive this call.
void Reader::prepareBlocks()
{
    for (auto it = m_blocks.begin(); it != m_blocks.end(); ++it) {
        for (Record& r : it->entities)
            setLayer(r);
        merge(it->entities);
    }
    markTextBlocks();
}

void Reader::startStreaming()
{
    prepareBlocks();
    // Measured after prepareBlocks, whose merges store pairs that inserts will read again later; a
    // lower mark would let emitPending cut them off.
    m_blockPairs = m_store.pairs.size();
    m_emitter = std::make_unique<DxfEmitter>(m_store, m_blocks, m_out);
    // A read that starts again without streaming logs its bounds itself.
    m_emitter->quiet = true;
}

// The pairs are dropped only after the records are emitted, since a record holds nothing but a
// range in the store. Must not run while a merge is open, except after the scan, when no further
// VERTEX can come.
void Reader::emitPending()
{
    for (const Record& r : m_pending)
        m_emitter->emitTop(r);
    m_pending.clear();
    m_store.pairs.resize(m_blockPairs);
}

// Handles one model-space record of a streamed read: group it, merge it, and emit what is
// complete. The first record starts the emitter, so the blocks must be complete by then. While a
// polyline waits for its SEQEND, records gather in m_pending and their pairs stay in the store.
void Reader::takeModelRecord(Record& r)
{
    if (m_outlineOnly) {
        groupRecord(r);
        // The layer was interned by groupRecord, so nothing refers to the pairs any longer.
        m_store.pairs.resize(r.first);
        return;
    }
    if (!m_emitter)
        startStreaming();
    groupRecord(r);
    size_t w = m_pending.size();
    mergeRecord(r, m_pending, w);
    if (!m_merging)
        emitPending();
}

void Reader::markTextBlocks()
{
    // A block can give texts when it holds one or inserts a block that can: walk the inserts
    // backwards from the blocks holding texts.
    QHash<QString, QStringList> insertedBy;
    QStringList queue;
    for (auto it = m_blocks.begin(); it != m_blocks.end(); ++it) {
        for (const Record& r : it->entities) {
            if (r.kind == DxfRaw::Kind::text || r.kind == DxfRaw::Kind::attrib || r.kind == DxfRaw::Kind::mtext)
                it->mayHoldTexts = true;
            else if (r.kind == DxfRaw::Kind::insert || r.kind == DxfRaw::Kind::dimension)
                insertedBy[m_store.intern(m_store.trimmedView(r, 2))].append(it.key());
        }
        if (it->mayHoldTexts)
            queue.append(it.key());
    }
    while (!queue.isEmpty()) {
        const QString name = queue.takeLast();
        for (const QString& parent : insertedBy.value(name)) {
            Block& b = m_blocks[parent];
            // A block enters the queue at most once, so blocks that insert each other do not loop.
            // With a text in A, A inserted by B and B by C, the walk starts at A, marks B and then
            // C.
            if (!b.mayHoldTexts) {
                b.mayHoldTexts = true;
                queue.append(parent);
            }
        }
    }
}

// Completes the drawing once everything is emitted: final colours, layers missing from the table,
// the bounding box and the sorted counts.
void Reader::assemble(const DxfBounds& box)
{
    QHash<QString, qint64> tableColors;
    for (const auto& [name, layer] : m_out.layers)
        tableColors.insert(name, layer.color);
    auto resolve = [&](qint64& color, const QString& layer) {
        // 256 means by layer. It and negative values take the colour from the layer table, or 7
        // when the table lacks the layer; other values, 0 included, stay as they are.
        if (color == 256 || color < 0)
            color = tableColors.value(layer, 7);
    };
    QHash<QString, bool> added;
    for (DxfPolyline& p : m_out.polylines) {
        // A polyline may name a layer the table lacks; such a layer is added once, with default
        // properties. tableColors is not extended, so its by-layer lines get 7. Texts add no
        // layers.
        if (!tableColors.contains(p.layer) && !added.contains(p.layer)) {
            added.insert(p.layer, true);
            m_out.layers.emplace_back(p.layer, DxfLayer{});
        }
        resolve(p.color, p.layer);
    }
    for (DxfText& t : m_out.texts)
        resolve(t.color, t.layer);
    // The box starts at infinity and grows by finite points only, so it is still infinite when
    // nothing was drawn. A unit square then stands in, which keeps width and height finite and
    // above zero.
    if (!std::isfinite(box.minX) || !std::isfinite(box.minY) || !std::isfinite(box.maxX) || !std::isfinite(box.maxY)) {
        m_out.minX = 0;
        m_out.minY = 0;
        m_out.maxX = 1;
        m_out.maxY = 1;
    } else {
        m_out.minX = box.minX;
        m_out.minY = box.minY;
        m_out.maxX = box.maxX;
        m_out.maxY = box.maxY;
    }
    sortCounts();
}

// Streams first and falls back to a stored read when a BLOCKS record turns up too late. The
// fallback uses a fresh Reader, so nothing emitted so far reaches the result, and it cannot break
// again because without streaming no emitter exists during the scan.
DxfDrawing Reader::run(bool stream)
{
    m_stream = stream;
    scan();
    if (m_streamBroken) {
        Reader stored(m_bytes, m_token);
        return stored.run(false);
    }
    if (m_stream) {
        closeGroup();
        if (m_emitter) {
            emitPending();
            // The emitter was quiet during the scan; now that the streamed read is known to stand,
            // its bounds are logged, once per read.
            for (const QString& bound : m_out.truncated)
                DxfEmitter::logTruncated(bound);
            assemble(m_emitter->box);
        } else {
            assemble(DxfBounds{});
        }
        return std::move(m_out);
    }
    // Grouping comes before merging because merging removes the VERTEX and SEQEND records whose
    // lines extend a group.
    group();
    prepareBlocks();
    merge(m_model);
    DxfEmitter emitter(m_store, m_blocks, m_out);
    m_out.polylines.reserve(m_model.size());
    size_t done = 0;
    for (const Record& r : m_model) {
        // Looks for a cancel once per 65,536 records.
        if ((++done & 0xFFFF) == 0 && m_token.cancelled())
            throw ZarnError(DxfReader::cancelledMessage());
        emitter.emitTop(r);
    }
    assemble(emitter.box);
    return std::move(m_out);
}

// Lists the entities and counts without drawing anything. The blocks are not prepared:
// markTextBlocks interns block names, and these would end up among the layer names returned below.
DxfDrawing Reader::outline(QStringList* recordLayers)
{
    m_stream = true;
    m_outlineOnly = true;
    scan();
    // Comes before the names are moved out, as the open group still points to its interned layer
    // name.
    closeGroup();
    if (recordLayers) {
        for (auto it = m_blocks.begin(); it != m_blocks.end(); ++it)
            for (Record& r : it->entities)
                setLayer(r);
        for (QString& name : m_store.internedNames())
            recordLayers->append(std::move(name));
    }
    sortCounts();
    return std::move(m_out);
}

} // namespace

qint64 DxfDrawing::pointCount() const
{
    // Points are stored flat as x, y, x, y, so a list of 8 values counts as 4 points.
    qint64 n = 0;
    for (const DxfPolyline& p : polylines)
        n += qint64(p.points.size() / 2);
    return n;
}

double DxfDrawing::metersPerUnit() const
{
    // The codes are those of $INSUNITS: inches, feet, millimetres, centimetres and decimetres.
    // Everything else, such as 6 (metres) or 0 (no unit), counts as metres. With code 4, a length
    // of 2500 is 2.5 m.
    switch (units) {
    case 1:
        return 0.0254;
    case 2:
        return 0.3048;
    case 4:
        return 0.001;
    case 5:
        return 0.01;
    case 14:
        return 0.1;
    default:
        return 1;
    }
}

// The name must match exactly, case included. The pointer leads into `layers` and is valid only
// until that list changes; null means the name is not there.
const DxfLayer* DxfDrawing::layer(const QString& name) const
{
    for (const auto& [n, l] : layers)
        if (n == name)
            return &l;
    return nullptr;
}

// Counts raw model-space records, so a POLYLINE with 4 vertices and a SEQEND adds 6.
qint64 DxfDrawing::recordCount() const
{
    qint64 n = 0;
    for (const auto& [type, count] : entityCounts)
        n += count;
    return n;
}

QString DxfReader::cancelledMessage()
{
    return QStringLiteral("Das Lesen der DXF-Datei wurde abgebrochen.");
}

DxfDrawing DxfReader::read(const QByteArray& bytes, const ZarnTask::Token& token)
{
    // Offsets are 32 bits; readFile refuses larger files long before.
    if (quint64(bytes.size()) >= quint64(0xFFFFFF00u))
        return read(bytes.left(qsizetype(0xFFFFFF00u) - 1), token);
    Reader reader(bytes, token);
    return reader.run();
}

// Gives up streaming from the start: the file is scanned once whatever the order of its sections,
// at the price of holding all records and pairs until the scan ends.
DxfDrawing DxfReader::readInOnePass(const QByteArray& bytes, const ZarnTask::Token& token)
{
    if (quint64(bytes.size()) >= quint64(0xFFFFFF00u))
        return readInOnePass(bytes.left(qsizetype(0xFFFFFF00u) - 1), token);
    Reader reader(bytes, token);
    return reader.run(false);
}

DxfDrawing DxfReader::outline(const QByteArray& bytes, QStringList* recordLayers, const ZarnTask::Token& token)
{
    if (quint64(bytes.size()) >= quint64(0xFFFFFF00u))
        return outline(bytes.left(qsizetype(0xFFFFFF00u) - 1), recordLayers, token);
    Reader reader(bytes, token);
    return reader.outline(recordLayers);
}

QString DxfReader::version(const QByteArray& bytes)
{
    if (quint64(bytes.size()) >= quint64(0xFFFFFF00u))
        return version(bytes.left(qsizetype(0xFFFFFF00u) - 1));
    Reader reader(bytes, {});
    return reader.version();
}

// Uses the same decision as the reader, so text decoded here agrees with the text in a drawing
// read from the same bytes.
QString DxfReader::decodeBytes(const QByteArray& bytes)
{
    return decodesAsUtf8(bytes) ? QString::fromUtf8(bytes) : QString::fromLatin1(bytes);
}

QByteArray DxfReader::fileBytes(const QString& path, const ZarnTask::Token& token)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw ZarnError(QStringLiteral("Die DXF-Datei „%1“ kann nicht geöffnet werden: %2")
                            .arg(QFileInfo(path).fileName(), file.errorString()));
    const qint64 size = file.size();
    if (size > maxFileSize)
        throw ZarnError(QStringLiteral("Die DXF-Datei ist größer als 2 GB und kann nicht geöffnet werden."));
    // Exactly the file's size (resize would leave room to grow).
    QByteArray bytes(qsizetype(size), Qt::Uninitialized);
    // Read in pieces of 8 MiB, so that a cancel takes effect and progress shows between them.
    constexpr qint64 chunk = qint64(8) * 1024 * 1024;
    qint64 done = 0;
    while (done < size) {
        if (token.cancelled())
            throw ZarnError(cancelledMessage());
        const qint64 got = file.read(bytes.data() + done, std::min(chunk, size - done));
        // Zero is an error too: the loop still expects bytes, so the file has become shorter since
        // its size was taken. The uninitialized buffer is thus returned only when completely
        // filled.
        if (got <= 0)
            throw ZarnError(QStringLiteral("Die DXF-Datei „%1“ konnte nicht gelesen werden: %2")
                                .arg(QFileInfo(path).fileName(), file.errorString()));
        done += got;
        token.progress(done, size, QStringLiteral("DXF-Datei laden …"));
    }
    return bytes;
}

DxfDrawing DxfReader::readFile(const QString& path, const ZarnTask::Token& token)
{
    return read(fileBytes(path, token), token);
}

ZarnTask::Handle DxfReader::readFileAsync(QObject* receiver, const QString& path,
                                          std::function<void(DxfDrawing)> onResult,
                                          std::function<void(std::exception_ptr)> onError)
{
    return ZarnTask::run(
        receiver, [path](const ZarnTask::Token& token) { return readFile(path, token); },
        [onResult = std::move(onResult)](DxfDrawing drawing) { onResult(std::move(drawing)); },
        [onError = std::move(onError)](std::exception_ptr error) { onError(error); });
}

// Rejects a file that cannot be read before any full read starts: too large, binary DXF, DWG, or
// without a SECTION line. Returns silently at the first such line, so a normal DXF file costs
// little more than its first piece.
void DxfReader::checkFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw ZarnError(QStringLiteral("Die DXF-Datei „%1“ kann nicht geöffnet werden: %2")
                            .arg(QFileInfo(path).fileName(), file.errorString()));
    if (file.size() > maxFileSize)
        throw ZarnError(QStringLiteral("Die DXF-Datei ist größer als 2 GB und kann nicht geöffnet werden."));
    const QByteArray head = file.read(32);
    if (head.startsWith("AutoCAD Binary DXF"))
        throw ZarnError(QStringLiteral(
            "Binäre DXF-Dateien werden nicht unterstützt. Bitte die Zeichnung als ASCII-DXF speichern."));
    // A DWG file starts with "AC" and four digits, such as AC1032. The size is tested first
    // because the range check reads up to the sixth byte.
    if (head.size() >= 6 && head.startsWith("AC") &&
        std::all_of(head.begin() + 2, head.begin() + 6, [](char c) { return c >= '0' && c <= '9'; }))
        throw ZarnError(QStringLiteral("Die Datei ist eine DWG-Zeichnung, keine DXF-Datei."));
    // A SECTION line anywhere, read in pieces that overlap by the word's length.
    file.seek(0);
    constexpr qint64 chunk = qint64(4) * 1024 * 1024;
    const std::string_view word = "SECTION";
    QByteArray carry;
    while (true) {
        QByteArray piece = file.read(chunk);
        if (piece.isEmpty())
            break;
        const bool last = file.atEnd();
        piece.prepend(carry);
        const std::string_view text(piece.constData(), size_t(piece.size()));
        for (size_t at = text.find(word); at != std::string_view::npos; at = text.find(word, at + 1)) {
            size_t b = at;
            while (b > 0 && (text[b - 1] == ' ' || text[b - 1] == '\t'))
                --b;
            size_t e = at + word.size();
            while (e < text.size() && (text[e] == ' ' || text[e] == '\t'))
                ++e;
            const bool startsLine = b == 0 || text[b - 1] == '\n' || text[b - 1] == '\r';
            // A word that touches the end of a piece counts only at the end of the file. Otherwise
            // the next byte is unknown, and the word is judged again in the next piece, where the
            // carried bytes stand in front.
            const bool endsLine = e == text.size() ? last : text[e] == '\n' || text[e] == '\r';
            if (startsLine && endsLine)
                return;
        }
        if (last)
            break;
        // 64 bytes hold the seven letters with the line end before them and a good number of
        // blanks around them.
        carry = piece.right(64);
    }
    throw ZarnError(QStringLiteral("Die Datei enthält keine DXF-Zeichnung."));
}

// Gives the first six bytes as text without checking that they look like a version; the result is
// empty when the file cannot be opened and shorter for a shorter file. Bytes above 127 become the
// replacement character.
QString DxfReader::dwgVersion(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray head = file.read(6);
    QString out;
    for (const char c : head)
        out += static_cast<unsigned char>(c) > 127 ? QChar(0xFFFD) : QChar(QLatin1Char(c));
    return out;
}

// Turns an AutoCAD colour index into opaque 0xAARRGGBB. The cases listed first take precedence
// over the formula, which covers the rest of 10 to 249; anything else, including 0 and 256, gives
// dark grey.
quint32 aciToRgb(qint64 index)
{
    switch (index) {
    case 1:
        return 0xFFFF0000;
    case 2:
        return 0xFFFFFF00;
    case 3:
        return 0xFF00FF00;
    case 4:
        return 0xFF00FFFF;
    case 5:
        return 0xFF0000FF;
    case 6:
        return 0xFFFF00FF;
    case 7:
        return 0xFF000000;
    case 8:
        return 0xFF808080;
    case 9:
        return 0xFFC0C0C0;
    case 30:
        return 0xFFFF7F00;
    case 40:
        return 0xFFFFBF00;
    case 50:
        return 0xFFFFFF00;
    case 140:
        return 0xFF00BFFF;
    case 150:
        return 0xFF007FFF;
    case 250:
        return 0xFF333333;
    case 251:
        return 0xFF505050;
    case 252:
        return 0xFF696969;
    case 253:
        return 0xFF828282;
    case 254:
        return 0xFFBEBEBE;
    case 255:
        return 0xFFFFFFFF;
    default:
        break;
    }
    if (index < 10 || index > 249)
        return 0xFF404040;
    // The range holds 24 hues, 15° apart, with ten shades each. Even shades are fully saturated,
    // odd ones half, and each pair of shades is 0.18 darker than the one before.
    const qint64 k = index - 10;
    const double hue = 15.0 * double(k / 10);
    const qint64 shade = k % 10;
    const double v = (shade % 2 == 0 ? 1.0 : 0.9) - 0.18 * double(shade / 2);
    const double s = shade % 2 == 0 ? 1.0 : 0.5;
    // The usual conversion from HSV to RGB. Index 93 gives k = 83, hue 120 and shade 3, so v =
    // 0.72, s = 0.5, c = 0.36, x = 0 and m = 0.36. Green becomes 0.72 · 255 ≈ 184, red and blue
    // 0.36 · 255 ≈ 92: 0xFF5CB85C.
    const double c = v * s;
    const double x = c * (1 - std::abs(std::fmod(hue / 60, 2) - 1));
    const double m = v - c;
    double r = 0;
    double g = 0;
    double b = 0;
    switch (int(hue / 60)) {
    case 0:
        r = c;
        g = x;
        break;
    case 1:
        r = x;
        g = c;
        break;
    case 2:
        g = c;
        b = x;
        break;
    case 3:
        g = x;
        b = c;
        break;
    case 4:
        r = x;
        b = c;
        break;
    default:
        r = c;
        b = x;
        break;
    }
    auto channel = [&](double value) { return quint32(std::clamp<long>(std::lround((value + m) * 255), 0, 255)); };
    return 0xFF000000u | channel(r) << 16 | channel(g) << 8 | channel(b);
}
