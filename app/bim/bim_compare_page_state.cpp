/*
 * Works out how two versions of a building model differ and prepares the numbers, rows and texts
 * that a page shows about it. Control runs as a chain of asynchronous steps: start() gets the
 * older and then the newer cached geometry, a worker compares their metadata, and the LV items of
 * the older version are loaded last. The result becomes visible only after that, with one
 * changed() signal. Callbacks hold a QPointer and drop their result if the object has gone in the
 * meantime. move() puts the items onto the newer version and reloads them, while the static
 * functions at the end are plain rules that touch no member state.
 */
#include "bim/bim_compare_page_state.h"

#include "bim/bim_page_state.h"
#include "core/bim/bim_compare_text.h"
#include "core/bim/ifc_labels.h"
#include "core/bim/ifc_mesh_cache.h"
#include "core/data/bim/bim_quantity_repository.h"
#include "core/data/zarn_async.h"
#include "core/diagnostics/error_log.h"
#include "core/util/zarn_error.h"
#include "core/util/zarn_fan_out.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSet>
#include <algorithm>
#include <cmath>

namespace {

const QString olderStatus = QStringLiteral("Alter Stand wird berechnet …");
const QString newerStatus = QStringLiteral("Neuer Stand wird berechnet …");

// The key returned by the mesh cache names the metadata file inside the cache folder. An
// unreadable file throws instead of giving an empty list, because an empty list would pass as a
// version without elements and make everything look new or gone.
QList<BimCompareElement> elementsOf(const QString& folder, const QString& key)
{
    QFile file(folder + u'/' + key + QStringLiteral(".json"));
    if (!file.open(QIODevice::ReadOnly))
        throw ZarnError(QStringLiteral("Die Metadaten des Modells sind nicht lesbar (%1).").arg(file.fileName()));
    return BimCompareElement::listFromMeta(file.readAll());
}

// Signed change from old to new: 2.0 before and 1.4 after gives -0.6, so a shrinking element
// counts negative.
double volumeChange(const BimElementChange& change)
{
    return change.after.quantities.volume - change.before.quantities.volume;
}

} // namespace

// What the worker hands back: the comparison and what the page shows of it.
struct BimComparePageState::Loaded {
    // Shared and const because the page state and the worker of a running move both hold it.
    std::shared_ptr<const BimModelDiff> diff;
    QHash<QString, BimCompareElement> oldByGuid;
    std::vector<BimCompareTypeRow> types;
    // Indexes into diff->changed, not copies, so they are valid only together with this very diff.
    std::vector<qsizetype> changedRows;
};

// The status starts with the text for the older version because ensureBoth() prepares that one
// first.
BimComparePageState::BimComparePageState(BimCompareArgs args, BimComparePageHost host, QObject* parent)
    : QObject(parent), m_args(std::move(args)), m_host(std::move(host)), m_status(olderStatus)
{
}

// Cancels the task held at this moment. The loads through ZarnAsync are not held here; their
// callbacks find the QPointer empty and return.
BimComparePageState::~BimComparePageState()
{
    m_task.cancel();
}

// Runs once per object: m_started is never reset, so a second call does nothing, even after a
// failure.
void BimComparePageState::start()
{
    if (m_started)
        return;
    m_started = true;
    ensureBoth();
}

// Runs the two cache steps one after the other, the second being started from the result callback
// of the first. Both keys are then passed to compareBoth().
void BimComparePageState::ensureBoth()
{
    const QPointer<BimComparePageState> self(this);
    // Each version's mesh pair, timed like the 3D page's, the older first.
    const auto ensure = [self](const BimModelRecord& model, std::function<void(const QString& key)> then) {
        // Shared because the success and the failure callback both read the timer after this
        // function has returned.
        auto timer = std::make_shared<QElapsedTimer>();
        timer->start();
        const QString label = QStringLiteral("3D-Geometrie ") + model.name;
        const auto tempo = [timer, label] {
            ErrorLog::tempo(QStringLiteral("%1: %2 ms").arg(label).arg(timer->elapsed()));
        };
        // m_task holds one step at a time, so the newer version's step replaces the older one's.
        // `self` is used unchecked here, so callers of `ensure` must know that the object is
        // alive.
        self->m_task = IfcMeshCache::ensure(
            model.filePath, self->m_args.cacheDirectory, self.data(),
            [tempo, then = std::move(then)](const IfcMeshCacheResult& result) {
                tempo();
                then(result.key);
            },
            [self, tempo](const QString& message) {
                // The time is logged before `self` is checked, so it is recorded even when the
                // page has gone.
                tempo();
                if (self)
                    self->fail(message);
            });
    };
    // `ensure` is captured by copy because the local original is gone by the time this callback
    // runs.
    ensure(m_args.older, [self, ensure](const QString& olderKey) {
        if (!self)
            return;
        self->m_status = newerStatus;
        emit self->changed();
        ensure(self->m_args.newer, [self, olderKey](const QString& newerKey) {
            if (self)
                self->compareBoth(olderKey, newerKey);
        });
    });
}

// Compares the two versions in a worker, then loads the LV items, then fills the members together.
// The worker gets copies of the folder and the keys and does not touch this object.
void BimComparePageState::compareBoth(const QString& olderKey, const QString& newerKey)
{
    const QPointer<BimComparePageState> self(this);
    m_task = ZarnTask::run(
        this,
        [folder = m_args.cacheDirectory, olderKey, newerKey] {
            // The two metadata files are read side by side: each read is most of the wait.
            QList<BimCompareElement> older;
            QList<BimCompareElement> newer;
            // Both lambdas write to local lists by reference, each to its own, so they need no
            // lock. The lists are read right afterwards and must be complete when run() returns.
            ZarnFanOut::run(
                {[&] { older = elementsOf(folder, olderKey); }, [&] { newer = elementsOf(folder, newerKey); }});
            Loaded loaded;
            auto diff = std::make_shared<BimModelDiff>(BimModelDiff::compare(older, newer));
            loaded.oldByGuid.reserve(older.size());
            // If a GUID occurs twice in the older version, the later element replaces the earlier
            // one.
            for (const BimCompareElement& element : older)
                loaded.oldByGuid.insert(element.guid, element);
            loaded.types = byType(*diff);
            loaded.changedRows = largestChanges(*diff, changedShown);
            // Moved last, since byType() and largestChanges() still read through `diff`.
            loaded.diff = std::move(diff);
            return loaded;
        },
        [self](Loaded loaded) {
            if (!self)
                return;
            // Held by a shared pointer so that the comparison outlives this callback until the
            // items have arrived.
            auto shared = std::make_shared<Loaded>(std::move(loaded));
            // The result shows with its take-offs, so no page says "no take-offs" for a moment.
            ZarnAsync::run(
                self.data(), [id = self->m_args.older.id] { return BimQuantityRepository().itemsOfModel(id); },
                [self, shared](QList<BimModelItem> items) {
                    if (!self)
                        return;
                    // m_diff and m_oldByGuid must be set before setItems(), which derives the
                    // positions and the new elements from them.
                    self->m_diff = shared->diff;
                    self->m_oldByGuid = std::move(shared->oldByGuid);
                    self->m_types = std::move(shared->types);
                    self->m_changedRows = std::move(shared->changedRows);
                    self->setItems(std::move(items));
                    emit self->changed();
                },
                [self](std::exception_ptr error) {
                    if (self)
                        self->fail(error);
                });
        },
        [self](std::exception_ptr error) {
            if (self)
                self->fail(error);
        });
}

// Reads the older version's items again and rebuilds what depends on them. `then` runs before
// changed() is emitted, so listeners already see the state it leaves, such as a cleared m_busy. A
// failure clears m_busy here because `then` is not called in that case.
void BimComparePageState::loadItems(std::function<void()> then)
{
    const QPointer<BimComparePageState> self(this);
    ZarnAsync::run(
        this, [id = m_args.older.id] { return BimQuantityRepository().itemsOfModel(id); },
        [self, then = std::move(then)](QList<BimModelItem> items) {
            if (!self)
                return;
            self->setItems(std::move(items));
            if (then)
                then();
            emit self->changed();
        },
        [self](std::exception_ptr error) {
            if (!self)
                return;
            self->m_busy = false;
            self->fail(error);
        });
}

// The one place where m_items changes, so that the positions and the new elements per LV node stay
// in step with it. Without a diff both come out empty.
void BimComparePageState::setItems(QList<BimModelItem> items)
{
    m_items = std::move(items);
    m_positions = m_diff ? BimPositionChange::fromItems(m_items, m_diff->matches) : QList<BimPositionChange>{};
    m_newByNode = newElementsByNode(m_items, m_oldByGuid, m_diff.get());
}

void BimComparePageState::move()
{
    // Refuses a second move while one is running, a move without items and a move before the
    // comparison is there.
    if (m_busy || m_items.isEmpty() || !m_diff)
        return;
    m_busy = true;
    emit changed();
    const QPointer<BimComparePageState> self(this);
    // The worker gets its own copies of the items, id and name and a share in the diff, so it
    // stays valid even if this object is destroyed meanwhile.
    ZarnAsync::run(
        this,
        [items = m_items, diff = m_diff, id = m_args.newer.id, name = m_args.newer.name] {
            return BimQuantityRepository().moveToModel(items, id, name, [diff](const BimModelItem& item) {
                return BimPositionChange::target(item, diff->matches);
            });
        },
        [self](BimMoveResult result) {
            if (!self)
                return;
            // Set before the reload, so that emptyText() can report the move if no items are left
            // on the older version. It holds the count of the latest move, not a sum.
            self->m_moved = result.moved;
            // m_busy stays set until the items are reloaded; clearing it sooner would allow
            // another move with the old list.
            self->loadItems([self, result] {
                self->m_busy = false;
                if (self->m_host.snack)
                    self->m_host.snack(movedSnack(result));
            });
        },
        [self](std::exception_ptr error) {
            if (!self)
                return;
            // The log gets the cause, while the host gets the description for the user. A failed
            // move leaves m_error alone, so the comparison itself stays on show.
            ErrorLog::info(QStringLiteral("Zuordnungen übernehmen fehlgeschlagen: ") + ErrorLog::cause(error));
            self->m_busy = false;
            if (self->m_host.failure)
                self->m_host.failure(QStringLiteral("Zuordnungen übernehmen fehlgeschlagen: ") +
                                     ErrorLog::describe(error));
            emit self->changed();
        });
}

void BimComparePageState::show3d(const QStringList& guids) const
{
    if (m_host.show3d)
        m_host.show3d(guids);
}

// The log gets both description and cause; m_error takes only the description, as that is what the
// page can show.
void BimComparePageState::fail(std::exception_ptr error)
{
    ErrorLog::info(QStringLiteral("Modellvergleich fehlgeschlagen: ") + ErrorLog::describe(error) + u'\n' +
                   ErrorLog::cause(error));
    m_error = QStringLiteral("Vergleich nicht möglich: ") + ErrorLog::describe(error);
    emit changed();
}

void BimComparePageState::fail(const QString& message)
{
    ErrorLog::info(QStringLiteral("Modellvergleich fehlgeschlagen: ") + message);
    m_error = QStringLiteral("Vergleich nicht möglich: ") + message;
    emit changed();
}

// ---- texts

QString BimComparePageState::byPositionText() const
{
    if (!m_diff || m_diff->byPosition < 1)
        return {};
    return BimCompareText::fmt(0, double(m_diff->byPosition)) +
           QStringLiteral(" Bauteile über Art und Lage zugeordnet – das Programm des Planers vergibt bei jedem "
                          "Export neue Kennungen (GUID).");
}

// A position with both missing and changed elements counts once. With three positions, one missing
// two elements, one with a changed element and one untouched, the text says "2 von 3". The amount
// sums the cost change of every position, but is not shown when no position is affected.
QString BimComparePageState::summaryText() const
{
    qint64 changing = 0;
    double total = 0;
    for (const BimPositionChange& p : m_positions) {
        if (p.missingCount >= 1 || p.changedCount >= 1)
            ++changing;
        total += p.costDelta();
    }
    if (changing == 0)
        return QStringLiteral("Keine Mengenänderung: alle %1 zugeordneten Bauteile sind im neuen Stand gleich.")
            .arg(m_items.size());
    return QStringLiteral("%1 von %2 Positionen ändern sich · Betrag %3 (EP × Mengenänderung)")
        .arg(changing)
        .arg(m_positions.size())
        .arg(BimCompareText::signedText(total));
}

// Meant for an empty item list, which has two reasons: nothing was ever assigned, or a move has
// just taken the items away. m_moved tells them apart.
QString BimComparePageState::emptyText() const
{
    if (m_moved < 1)
        return QStringLiteral("Im alten Stand sind keine Bauteile LV-Positionen zugeordnet. Mengen werden in der "
                              "3D-Ansicht unter „Mengen → LV“ zugeordnet.");
    return QStringLiteral("%1 Mengenansätze stehen jetzt auf „%2“. Die LV-Menge übernimmst du in der 3D-Ansicht mit "
                          "„Als LV-Menge übernehmen“.")
        .arg(m_moved)
        .arg(m_args.newer.name);
}

QString BimComparePageState::moveButtonText() const
{
    return QStringLiteral("%1 Zuordnungen auf neuen Stand übernehmen").arg(m_items.size());
}

QString BimComparePageState::moveQuestion() const
{
    // Both names go in through a single arg() call, so a model name that itself contains "%3" is
    // not filled in by mistake.
    return QStringLiteral("%1 Mengenansätze aus „%2“ werden auf „%3“ umgestellt – mit den Werten des neuen Stands."
                          "\n\nBauteile, die es nicht mehr gibt, fallen weg. Die LV-Mengen selbst ändern sich erst "
                          "über „Als LV-Menge übernehmen“.")
        .arg(m_items.size())
        .arg(m_args.older.name, m_args.newer.name);
}

// Moved 12 and dropped 3 gives "12 Mengenansätze auf den neuen Stand umgestellt, 3 entfallen
// (Bauteil nicht mehr im Modell)."; with nothing dropped the middle part is left out.
QString BimComparePageState::movedSnack(const BimMoveResult& result)
{
    QString text = QStringLiteral("%1 Mengenansätze auf den neuen Stand umgestellt").arg(result.moved);
    if (result.dropped > 0)
        text += QStringLiteral(", %1 entfallen (Bauteil nicht mehr im Modell)").arg(result.dropped);
    return text + u'.';
}

std::vector<BimComparePositionRow>
BimComparePageState::rowsOf(const QList<BimPositionChange>& positions,
                            const QHash<QString, QList<BimCompareElement>>& newByNode)
{
    std::vector<BimComparePositionRow> rows;
    rows.reserve(std::size_t(positions.size()));
    for (const BimPositionChange& p : positions) {
        BimComparePositionRow row;
        row.lvNodeId = p.lvNodeId;
        row.positionNo = p.positionNo;
        row.shortText = p.shortText;
        row.elements = QString::number(p.elementCount);
        // Missing elements are added in brackets with a true minus sign: 12 elements of which 2
        // are missing give "12 (−2)".
        if (p.missingCount >= 1)
            row.elements += QStringLiteral(" (") + QChar(0x2212) + QString::number(p.missingCount) + u')';
        const QString unit = u' ' + p.unit;
        row.oldQuantity = BimCompareText::fmt(3, p.oldQuantity) + unit;
        row.newQuantity = BimCompareText::fmt(3, p.newQuantity) + unit;
        const double change = p.newQuantity - p.oldQuantity;
        row.change = BimCompareText::signedText(change, 3) + unit;
        // The limit is half of the last of the three decimals shown, so the tone fits the printed
        // figure: a change of 0.0004 stays neutral, 0.0005 counts as a rise and -0.0005 as a fall.
        row.tone = change >= 0.0005 ? 1 : change <= -0.0005 ? -1 : 0;
        // Without a unit price there is no amount to state, hence the dash instead of a zero.
        // Otherwise a change of -2.5 at a price of 40 gives -100.
        row.amount = p.unitPrice == 0 ? QStringLiteral("–") : BimCompareText::signedText(change * p.unitPrice, 2);
        // Independent of the tone: changes in several elements can cancel out in the sum and still
        // mark the row.
        row.tinted = p.missingCount > 0 || p.changedCount > 0;
        // A node without new elements has no entry in the hash; value() then gives an empty list
        // and the count is 0.
        row.newElements = newByNode.value(p.lvNodeId).size();
        rows.push_back(std::move(row));
    }
    return rows;
}

QStringList BimComparePageState::addedGuids() const
{
    QStringList guids;
    if (m_diff)
        for (const BimCompareElement& element : m_diff->added)
            guids << element.guid;
    return guids;
}

// Uses the GUID after the change. For elements matched by type and place the two versions carry
// different GUIDs, and the 3D view shows the newer one.
QStringList BimComparePageState::changedGuids() const
{
    QStringList guids;
    if (m_diff)
        for (const BimElementChange& change : m_diff->changed)
            guids << change.after.guid;
    return guids;
}

// Gives the page's state as JSON with the same formatted texts. Until a comparison exists it holds
// only status and error, the error being null if there is none.
ordered_json BimComparePageState::describe() const
{
    using ZarnJson::str;
    ordered_json out = {{"status", str(m_status)}, {"error", m_error ? ordered_json(str(*m_error)) : ordered_json()}};
    if (!m_diff)
        return out;
    out["tiles"] = {{"added", str(BimCompareText::fmt(0, double(m_diff->added.size())))},
                    {"removed", str(BimCompareText::fmt(0, double(m_diff->removed.size())))},
                    {"changed", str(BimCompareText::fmt(0, double(m_diff->changed.size())))},
                    {"same", str(BimCompareText::fmt(0, double(m_diff->unchanged)))}};
    out["byPosition"] = str(byPositionText());
    out["summary"] = m_items.isEmpty() ? str(emptyText()) : str(summaryText());
    ordered_json positions = ordered_json::array();
    for (const BimComparePositionRow& row : positionRows())
        positions.push_back({{"no", str(row.positionNo)},
                             {"shortText", str(row.shortText)},
                             {"elements", str(row.elements)},
                             {"old", str(row.oldQuantity)},
                             {"new", str(row.newQuantity)},
                             {"change", str(row.change)},
                             {"amount", str(row.amount)},
                             {"tone", row.tone},
                             {"tinted", row.tinted},
                             {"newElements", row.newElements}});
    out["positions"] = positions;
    ordered_json types = ordered_json::array();
    for (const BimCompareTypeRow& row : m_types)
        types.push_back({{"type", str(ifcTypeLabelUpper(row.type))},
                         {"added", row.added},
                         {"removed", row.removed},
                         {"changed", row.changed},
                         {"volume", str(BimCompareText::signedText(row.volume) + QStringLiteral(" m³"))}});
    out["types"] = types;
    ordered_json changed = ordered_json::array();
    // The indexes came from the same comparison as m_diff, so they are within range. An element
    // without a name is listed by its GUID.
    for (const qsizetype i : m_changedRows) {
        const BimElementChange& c = m_diff->changed[i];
        changed.push_back({{"type", str(ifcTypeLabelUpper(c.after.type))},
                           {"name", str(c.after.name.isEmpty() ? c.after.guid : c.after.name)},
                           {"labels", str(c.describe().join(QStringLiteral(", ")))},
                           {"volume", str(BimCompareText::signedText(volumeChange(c), 3) + QStringLiteral(" m³"))},
                           {"guid", str(c.after.guid)}});
    }
    out["changed"] = changed;
    return out;
}

// ---- rules

std::vector<BimCompareTypeRow> BimComparePageState::byType(const BimModelDiff& diff)
{
    std::vector<BimCompareTypeRow> rows;
    // Maps a type to its index in `rows` and not to a reference, since push_back may move the
    // rows. For the same reason a reference returned by `row` is good only until the next call.
    QHash<QString, std::size_t> at;
    const auto row = [&](const QString& type) -> BimCompareTypeRow& {
        const auto found = at.constFind(type);
        if (found != at.constEnd())
            return rows[*found];
        // The size before push_back is the index the new row will have, so this must come first.
        at.insert(type, rows.size());
        rows.push_back({type});
        return rows.back();
    };
    for (const BimCompareElement& e : diff.added) {
        BimCompareTypeRow& r = row(e.type);
        ++r.added;
        r.volume += e.quantities.volume;
    }
    for (const BimCompareElement& e : diff.removed) {
        BimCompareTypeRow& r = row(e.type);
        ++r.removed;
        r.volume -= e.quantities.volume;
    }
    // An element whose type changed counts under its new type only. For one type, 2.0 added, 0.5
    // removed and a change from 3.0 to 3.4 sum up to 2.0 - 0.5 + 0.4 = 1.9.
    for (const BimElementChange& c : diff.changed) {
        BimCompareTypeRow& r = row(c.after.type);
        ++r.changed;
        r.volume += volumeChange(c);
    }
    // The types with the most affected elements come first, whatever their volume; equal counts
    // are ordered by type name.
    std::stable_sort(rows.begin(), rows.end(), [](const BimCompareTypeRow& a, const BimCompareTypeRow& b) {
        const qint64 sa = a.added + a.removed + a.changed;
        const qint64 sb = b.added + b.removed + b.changed;
        return sa != sb ? sa > sb : a.type < b.type;
    });
    return rows;
}

// Ranks by the size of the volume change regardless of sign and returns indexes into diff.changed.
// Changes of +0.2, -1.5 and +0.9 with a limit of 2 give the indexes 1 and 2.
std::vector<qsizetype> BimComparePageState::largestChanges(const BimModelDiff& diff, qsizetype limit)
{
    std::vector<qsizetype> order(std::size_t(diff.changed.size()));
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = qsizetype(i);
    const auto larger = [&](qsizetype a, qsizetype b) {
        return std::abs(volumeChange(diff.changed[a])) > std::abs(volumeChange(diff.changed[b]));
    };
    if (qsizetype(order.size()) > limit) {
        // Only the first `limit` places need sorting. partial_sort is not stable, so equal changes
        // are ordered by index, which matches the stable sort in the other branch.
        std::partial_sort(order.begin(), order.begin() + limit, order.end(),
                          [&](qsizetype a, qsizetype b) { return larger(a, b) || (!larger(b, a) && a < b); });
        order.resize(std::size_t(limit));
    } else {
        std::stable_sort(order.begin(), order.end(), larger);
    }
    return order;
}

// Suggests new elements for each LV node: those whose type already occurs among the node's items.
// One new element can appear under several nodes. Items whose GUID is not in the older version
// contribute no type, and nodes without a hit get no entry.
QHash<QString, QList<BimCompareElement>>
BimComparePageState::newElementsByNode(const QList<BimModelItem>& items,
                                       const QHash<QString, BimCompareElement>& oldByGuid, const BimModelDiff* diff)
{
    QHash<QString, QSet<QString>> typesByNode;
    for (const BimModelItem& item : items) {
        const auto old = oldByGuid.constFind(item.guid);
        if (old != oldByGuid.constEnd())
            typesByNode[item.lvNodeId].insert(old->type);
    }
    QHash<QString, QList<BimCompareElement>> out;
    if (!diff)
        return out;
    for (auto it = typesByNode.cbegin(); it != typesByNode.cend(); ++it) {
        QList<BimCompareElement> same;
        for (const BimCompareElement& added : diff->added)
            if (it.value().contains(added.type))
                same.append(added);
        if (!same.isEmpty())
            out.insert(it.key(), same);
    }
    return out;
}

// A date in the file name wins over the file's modification time, which may only tell when the
// file was copied. With neither, 1970 makes the version sort as the oldest.
QDate BimComparePageState::versionDate(const BimModelRecord& model)
{
    if (const std::optional<QDate> named = BimCompareText::dateInName(model.fileName()))
        return *named;
    const QFileInfo file(model.filePath);
    if (file.exists() && file.lastModified().isValid())
        return file.lastModified().date();
    return QDate(1970, 1, 1);
}

QList<BimModelRecord> BimComparePageState::candidates(const QList<BimModelRecord>& models, const BimModelRecord& chosen)
{
    struct Candidate {
        BimModelRecord model;
        bool near = false;
        QDate date;
    };
    // The date is worked out once per model, since versionDate() may have to ask the file system
    // and the sort compares each model repeatedly.
    std::vector<Candidate> found;
    for (const BimModelRecord& model : models)
        if (model.id != chosen.id && model.fileExists())
            found.push_back({model, model.building == chosen.building && model.discipline == chosen.discipline,
                             versionDate(model)});
    // Models of the same building and discipline come first, even if older than the others; within
    // each group the newest leads. Equal dates keep the order of the incoming list.
    std::stable_sort(found.begin(), found.end(), [](const Candidate& a, const Candidate& b) {
        return a.near != b.near ? a.near : a.date > b.date;
    });
    QList<BimModelRecord> out;
    for (const Candidate& c : found)
        out.append(c.model);
    return out;
}

// The part with the building is left out when the model has none, so the line then starts with the
// discipline.
QString BimComparePageState::candidateLine(const BimModelRecord& model)
{
    QString line;
    if (!model.building.isEmpty())
        line = QStringLiteral("Haus ") + model.building + QStringLiteral(" · ");
    return line + model.discipline + QStringLiteral(" · Stand ") + BimCompareText::dayText(versionDate(model)) +
           QStringLiteral(" · ") + BimPageState::num(model.elementCount) + QStringLiteral(" Bauteile");
}

// Returns the older version first and the newer second, whichever of the two was chosen. On equal
// dates the chosen model counts as the newer one.
std::pair<BimModelRecord, BimModelRecord> BimComparePageState::versions(const BimModelRecord& chosen,
                                                                        const BimModelRecord& picked)
{
    if (versionDate(chosen) < versionDate(picked))
        return {chosen, picked};
    return {picked, chosen};
}
