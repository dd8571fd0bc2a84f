/*
 * Holds the state of the 3D model page and keeps the viewer in step with it by JSON messages.
 * start() has the mesh cache filled, reads the metadata on a worker and hands it to setModel(), or
 * ends in fail(). The setters change the state, emit changed() and, where the viewer is concerned,
 * send a command; onMessage() takes the viewer's events back in. A viewer that reports "ready"
 * gets the current state through replay(), so commands sent while no viewer listened are not lost.
 * Selection, filter and quantity settings are shared by all the functions that sum, select or
 * assign.
 */
#include "core/bim/ifc_3d_page_state.h"

#include "core/bim/ifc_labels.h"
#include "core/bim/ifc_mesh_cache.h"
#include "core/diagnostics/error_log.h"
#include "core/util/zarn_error.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

namespace {

const QString cmdKey = QStringLiteral("cmd");

// The mixed-case names whose labels the page shows; the metadata writes them upper-case.
const QStringList& labelledTypes()
{
    // A type left out of this list still gets a readable name from the fallback in typeName().
    static const QStringList names = {
        QStringLiteral("IfcWall"),
        QStringLiteral("IfcWallStandardCase"),
        QStringLiteral("IfcCurtainWall"),
        QStringLiteral("IfcSlab"),
        QStringLiteral("IfcRoof"),
        QStringLiteral("IfcBeam"),
        QStringLiteral("IfcColumn"),
        QStringLiteral("IfcDoor"),
        QStringLiteral("IfcWindow"),
        QStringLiteral("IfcStair"),
        QStringLiteral("IfcStairFlight"),
        QStringLiteral("IfcRamp"),
        QStringLiteral("IfcRampFlight"),
        QStringLiteral("IfcRailing"),
        QStringLiteral("IfcCovering"),
        QStringLiteral("IfcPlate"),
        QStringLiteral("IfcMember"),
        QStringLiteral("IfcFooting"),
        QStringLiteral("IfcPile"),
        QStringLiteral("IfcChimney"),
        QStringLiteral("IfcBuildingElementProxy"),
        QStringLiteral("IfcBuildingElementPart"),
        QStringLiteral("IfcElementAssembly"),
        QStringLiteral("IfcMechanicalFastener"),
        QStringLiteral("IfcDiscreteAccessory"),
        QStringLiteral("IfcFurnishingElement"),
        QStringLiteral("IfcReinforcingBar"),
        QStringLiteral("IfcReinforcingMesh"),
        QStringLiteral("IfcPipeSegment"),
        QStringLiteral("IfcPipeFitting"),
        QStringLiteral("IfcDuctSegment"),
        QStringLiteral("IfcDuctFitting"),
        QStringLiteral("IfcFlowTerminal"),
        QStringLiteral("IfcFlowSegment"),
        QStringLiteral("IfcFlowFitting"),
        QStringLiteral("IfcCableCarrierSegment"),
        QStringLiteral("IfcCableSegment"),
        QStringLiteral("IfcAirTerminal"),
        QStringLiteral("IfcSanitaryTerminal"),
        QStringLiteral("IfcDistributionChamberElement"),
        QStringLiteral("IfcElectricDistributionBoard"),
        QStringLiteral("IfcLightFixture"),
        QStringLiteral("IfcOutlet"),
        QStringLiteral("IfcSwitchingDevice"),
        QStringLiteral("IfcValve"),
    };
    return names;
}

const QHash<QString, QString>& upperLabels()
{
    // Built once on first use. The key is the upper-case form, so "IFCWALL" leads to the label of
    // "IfcWall".
    static const QHash<QString, QString> labels = [] {
        QHash<QString, QString> map;
        for (const QString& name : labelledTypes())
            map.insert(name.toUpper(), ifcTypeLabel(name));
        return map;
    }();
    return labels;
}

QJsonArray listOf(const QStringList& texts)
{
    QJsonArray array;
    for (const QString& text : texts)
        array.append(text);
    return array;
}

QString unreadable(const QString& why)
{
    return QStringLiteral("Die Metadaten des 3D-Modells sind nicht lesbar (%1).").arg(why);
}

} // namespace

// ---- The model's data ----

Ifc3dModelData Ifc3dModelData::read(const QString& folder, const QString& key)
{
    // Both failures, a file that cannot be opened and content that cannot be parsed, are thrown as
    // ZarnError. In start() this runs inside the worker task, whose error callback passes the text
    // to fail().
    QFile file(QDir(folder).filePath(key + QStringLiteral(".json")));
    if (!file.open(QIODevice::ReadOnly))
        throw ZarnError(QStringLiteral("Die Metadaten des 3D-Modells fehlen: %1").arg(file.fileName()),
                        file.errorString());
    return fromJson(file.readAll());
}

Ifc3dModelData Ifc3dModelData::fromJson(const QByteArray& json)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        throw ZarnError(unreadable(parseError.errorString()));
    if (!document.isObject())
        throw ZarnError(unreadable(QStringLiteral("kein JSON-Objekt")));
    const QJsonObject root = document.object();
    Ifc3dModelData data;
    const QJsonArray elements = root.value(QStringLiteral("elements")).toArray();
    data.elements.reserve(elements.size());
    data.indexByGuid.reserve(elements.size());
    QHash<QString, int> counts;
    for (const QJsonValue& value : elements) {
        const QJsonObject element = value.toObject();
        // The index is the list's size before the append below, which is the element's own
        // position; the two steps must stay in this order. If a GUID occurs twice, the later
        // element wins the lookup while both stay in the list.
        data.indexByGuid.insert(element.value(QStringLiteral("g")).toString(), int(data.elements.size()));
        ++counts[element.value(QStringLiteral("t")).toString()];
        data.elements.append(element);
    }
    // The hash gives its entries in no fixed order, so the list is sorted: the most frequent type
    // first, equal counts by name. Counts of 12 slabs, 40 walls and 12 doors come out as walls,
    // doors, slabs.
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        data.typeCounts.append({it.key(), it.value()});
    std::sort(data.typeCounts.begin(), data.typeCounts.end(), [](const auto& a, const auto& b) {
        return a.second != b.second ? a.second > b.second : a.first < b.first;
    });
    for (const QJsonValue& value : root.value(QStringLiteral("storeys")).toArray())
        if (value.isObject())
            data.storeys.append(value.toObject());
    data.triangles = qint64(root.value(QStringLiteral("triangles")).toDouble(0));
    const QJsonArray origin = root.value(QStringLiteral("origin")).toArray();
    // A missing origin or one with fewer than three entries is filled up with 0, because reading
    // past the end of a QJsonArray gives an undefined value.
    for (int i = 0; i < 3; ++i)
        data.origin[std::size_t(i)] = origin.at(i).toDouble(0);
    for (const QJsonValue& value : root.value(QStringLiteral("spaces")).toArray()) {
        // The space reader expects the other JSON library's type, so each entry is written out as
        // text and parsed again. An entry that is not an object goes in as an empty one.
        const QByteArray text = QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
        data.spaces.push_back(IfcMeshSpace::fromJson(nlohmann::ordered_json::parse(text.constData())));
    }
    return data;
}

// ---- The page state ----

Ifc3dPageState::Ifc3dPageState(Ifc3dPageArgs args, QObject* parent)
    : QObject(parent), m_args(std::move(args)), m_progress(QStringLiteral("Geometrie wird berechnet …"))
{
}

Ifc3dPageState::~Ifc3dPageState()
{
    // Callbacks that arrive after this point find their QPointer empty and do nothing.
    m_task.cancel();
    // Waiting asks end with no answer; their callers check the page themselves.
    m_pending.clear();
}

void Ifc3dPageState::start(std::function<void(const QString& folder)> prepare)
{
    m_started = true;
    // Shared ownership, because the closure that reads the timer is copied into both the success
    // and the failure callback and outlives this function.
    auto timer = std::make_shared<QElapsedTimer>();
    timer->start();
    const QString label = QStringLiteral("3D-Geometrie ") + m_args.modelName;
    const auto tempo = [timer, label] {
        ErrorLog::tempo(QStringLiteral("%1: %2 ms").arg(label).arg(timer->elapsed()));
    };
    // The callbacks may run after the page is gone, so each tests this pointer before touching the
    // page.
    const QPointer<Ifc3dPageState> self(this);
    m_task = IfcMeshCache::ensure(
        m_args.ifcPath, m_args.cacheFolder, this,
        [self, tempo, prepare = std::move(prepare)](const IfcMeshCacheResult& result) {
            tempo();
            if (!self)
                return;
            // Folder and key are copied out so that the worker uses its own values and never
            // reaches into the page.
            const QString folder = self->m_args.cacheFolder;
            const QString key = result.key;
            // The metadata of a large model takes a while to read: never on the UI thread.
            self->m_task = ZarnTask::run(
                self.data(),
                [folder, key, prepare] {
                    Ifc3dModelData data = Ifc3dModelData::read(folder, key);
                    // Runs on the worker after the metadata has been read, so the callback must
                    // not touch widgets or the page. The model is handed over just after it has
                    // returned.
                    if (prepare)
                        prepare(folder);
                    return data;
                },
                [self, key](Ifc3dModelData data) {
                    if (self)
                        self->setModel(key, std::move(data));
                },
                [self](std::exception_ptr error) {
                    if (self)
                        self->fail(ErrorLog::describe(error));
                });
        },
        [self, tempo](const QString& message) {
            tempo();
            if (self)
                self->fail(message);
        });
}

void Ifc3dPageState::setModel(const QString& meshKey, Ifc3dModelData data)
{
    // Model and key are both in place before changed() goes out, so listeners never see the new
    // model with the old key.
    m_model = std::move(data);
    m_meshKey = meshKey;
    m_progress = QStringLiteral("3D-Ansicht wird geöffnet …");
    emit changed();
}

void Ifc3dPageState::fail(const QString& message)
{
    // The log line names the model file; the text kept for the page carries just the message.
    ErrorLog::info(QStringLiteral("3D-Ansicht fehlgeschlagen: %1 – %2").arg(m_args.ifcPath, message));
    m_error = QStringLiteral("3D-Ansicht konnte nicht geöffnet werden: ") + message;
    emit changed();
}

void Ifc3dPageState::send(const QJsonObject& message)
{
    // Listeners see each message, even when no transport is set for the current place of the
    // viewer. In that case the message goes no further, and replay() brings the state across once
    // a viewer is ready.
    emit sending(message);
    const Transport& road = m_detached ? m_detachedTransport : m_transport;
    if (road)
        road(message);
}

void Ifc3dPageState::ask(const QJsonObject& message, Reply done)
{
    // Each request gets its own number, under which the reply callback waits in m_pending. It is
    // answered once: by the viewer's event or, after askTimeoutMs, with no value. Whichever comes
    // first removes the entry, so the other finds nothing.
    const int id = ++m_requests;
    m_pending.emplace(id, std::move(done));
    QJsonObject copy = message;
    copy.insert(QStringLiteral("id"), id);
    const QPointer<Ifc3dPageState> self(this);
    QTimer::singleShot(askTimeoutMs, this, [self, id] {
        if (!self)
            return;
        const auto found = self->m_pending.find(id);
        if (found == self->m_pending.end())
            return;
        // Moved out and erased before the call, because the callback may itself ask again and
        // change the map.
        Reply reply = std::move(found->second);
        self->m_pending.erase(found);
        if (reply)
            reply(std::nullopt);
    });
    // Sent after the entry exists, so that a transport which answers within the call already finds
    // it.
    send(copy);
}

void Ifc3dPageState::applyFilter()
{
    // The whole filter is sent each time, not the difference. Sorting makes the message the same
    // for the same set, and a null storey stands for no storey filter.
    QStringList hidden(m_hidden.cbegin(), m_hidden.cend());
    hidden.sort();
    send({{cmdKey, QStringLiteral("filter")},
          {QStringLiteral("hidden"), listOf(hidden)},
          {QStringLiteral("storey"), m_storey ? QJsonValue(*m_storey) : QJsonValue(QJsonValue::Null)}});
}

void Ifc3dPageState::setMeasure(const QString& mode)
{
    m_measureMode = mode;
    // The old reading belongs to the previous mode, so it is dropped until the viewer reports a
    // new one.
    m_measureText.clear();
    emit changed();
    send({{cmdKey, QStringLiteral("measure")}, {QStringLiteral("mode"), mode}});
}

void Ifc3dPageState::setStoreyFilter(const std::optional<QString>& storeyGuid)
{
    m_storey = storeyGuid;
    emit changed();
    applyFilter();
}

void Ifc3dPageState::setTypeHidden(const QString& type, bool hidden)
{
    if (hidden)
        m_hidden.insert(type);
    else
        m_hidden.remove(type);
    emit changed();
    applyFilter();
}

void Ifc3dPageState::setSectionFromSlider(double value)
{
    // Within a centimetre of the top the cut is switched off, so the slider's upper end means the
    // whole model. At a height of 12 m, 11.995 switches it off and 11.9 cuts there. The viewer is
    // told with a null height.
    if (value >= m_modelHeight - 0.01)
        m_section.reset();
    else
        m_section = value;
    emit changed();
    send({{cmdKey, QStringLiteral("clip")},
          {QStringLiteral("y"), m_section ? QJsonValue(*m_section) : QJsonValue(QJsonValue::Null)}});
}

void Ifc3dPageState::setMultiSelect(bool on)
{
    m_multi = on;
    emit changed();
    send({{cmdKey, QStringLiteral("multi")}, {QStringLiteral("on"), on}});
}

void Ifc3dPageState::setDetached(bool detached)
{
    // The viewer in the new place has to report "ready" itself before it counts as such; that
    // event then triggers the replay of the state.
    m_detached = detached;
    m_ready = false;
    emit changed();
}

void Ifc3dPageState::setViewerGone()
{
    // No changed() is emitted here, unlike in setDetached().
    m_ready = false;
}

void Ifc3dPageState::setBusy(bool busy)
{
    m_busy = busy;
    emit changed();
}

Ifc3dOpeningsRule Ifc3dPageState::openingsRule() const
{
    // Reads the same deduction settings that the quantities tab uses, so a change through either
    // side holds for both. The values are filled in by position: switch, area limit, volume limit.
    const Ifc3dDeduction& d = m_quantities.deduction;
    return {d.on, d.areaLimit, d.volumeLimit};
}

void Ifc3dPageState::setOpeningsRule(const Ifc3dOpeningsRule& rule)
{
    m_quantities.deduction = {rule.deduct, rule.areaLimit, rule.volumeLimit};
    emit changed();
}

void Ifc3dPageState::setAllAssigned(QSet<QString> guids)
{
    m_quantities.allAssigned = std::move(guids);
    emit changed();
}

void Ifc3dPageState::selectList(QStringList guids, std::optional<QString> last)
{
    // Duplicates are removed so that sums count each element once. This sets the state alone; the
    // callers emit changed() and inform the viewer where that is needed.
    guids.removeDuplicates();
    m_selection = std::move(guids);
    m_last = std::move(last);
}

void Ifc3dPageState::onMessage(const QJsonObject& event)
{
    // Listeners get the raw event before the page has reacted to it, so they still see the old
    // state.
    emit received(event);
    const QString type = event.value(QStringLiteral("type")).toString();
    if (type == u"ready") {
        m_ready = true;
        // The second entry is the model's upper end on the vertical axis: [10, 12.5, 8] gives a
        // height of 12.5. A missing or non-numeric value keeps the height known so far.
        const QJsonArray max = event.value(QStringLiteral("max")).toArray();
        if (max.size() > 1)
            m_modelHeight = max.at(1).toDouble(m_modelHeight);
        emit changed();
        replay();
    } else if (type == u"selection") {
        // The selection comes from the viewer, so it is stored and announced but not sent back.
        QStringList guids;
        for (const QJsonValue& value : event.value(QStringLiteral("guids")).toArray())
            guids.append(value.toString());
        const QJsonValue last = event.value(QStringLiteral("last"));
        selectList(std::move(guids), last.isString() ? std::optional<QString>(last.toString()) : std::nullopt);
        emit changed();
    } else if (type == u"measure") {
        const double value = event.value(QStringLiteral("value")).toDouble(0);
        const int points = event.value(QStringLiteral("points")).toInt(0);
        // A reading needs at least two points; with fewer the text is empty. A value of 3.416 with
        // unit "m" shows as "3,42 m".
        m_measureText = points > 1 ? fmt(2, value) + u' ' + event.value(QStringLiteral("unit")).toString() : QString();
        emit changed();
    } else if ((type == u"snapshot" && !m_snapshotsMuted) || type == u"camera") {
        // The id may come back as a number or as text, so 7 and "7" find the same request. An
        // answer after the timeout finds no entry and is dropped. A snapshot that arrives while
        // snapshots are muted does not get here, so its request stays waiting.
        const QJsonValue idValue = event.value(QStringLiteral("id"));
        const auto found = m_pending.find(idValue.toInt(idValue.toString().toInt()));
        if (found == m_pending.end())
            return;
        Reply reply = std::move(found->second);
        m_pending.erase(found);
        if (reply)
            reply(event);
    } else if (type == u"error") {
        m_error = QStringLiteral("3D-Ansicht: ") + event.value(QStringLiteral("message")).toString();
        emit changed();
    }
}

void Ifc3dPageState::replay()
{
    // View and multi-select are sent on each replay, while filter, cut and measuring follow just
    // when they are in use.
    send({{cmdKey, QStringLiteral("view")}, {QStringLiteral("name"), QStringLiteral("iso")}});
    send({{cmdKey, QStringLiteral("multi")}, {QStringLiteral("on"), m_multi}});
    if (!m_hidden.isEmpty() || m_storey)
        applyFilter();
    if (m_section)
        send({{cmdKey, QStringLiteral("clip")}, {QStringLiteral("y"), *m_section}});
    // The page's start arguments apply only while nothing is selected, so a selection made earlier
    // survives a change of viewer.
    if (m_selection.isEmpty()) {
        if (!m_args.selectGuid.isEmpty())
            selectList({m_args.selectGuid}, m_args.selectGuid);
        // The single GUID has precedence; the list is used when it left the selection empty. From
        // the list just the GUIDs the model knows are taken.
        if (!m_args.selectGuids.isEmpty() && m_selection.isEmpty()) {
            QStringList known;
            for (const QString& guid : m_args.selectGuids)
                if (m_model.indexByGuid.contains(guid))
                    known.append(guid);
            // The first GUID is copied before the list is moved away in the next call.
            const std::optional<QString> first = known.isEmpty() ? std::nullopt : std::optional<QString>(known.front());
            selectList(std::move(known), first);
        }
        if (!m_selection.isEmpty())
            emit changed();
    }
    if (!m_selection.isEmpty())
        send({{cmdKey, QStringLiteral("selectMany")}, {QStringLiteral("guids"), listOf(m_selection)}});
    // The marks may follow later, since a reader can answer after this function has returned.
    refreshMarks();
    emit replayingPaint();
    if (m_measureMode != u"off")
        send({{cmdKey, QStringLiteral("measure")}, {QStringLiteral("mode"), m_measureMode}});
}

QString Ifc3dPageState::typeName(const QString& type)
{
    // The lookup is by the exact upper-case form. An unlisted "IFCSENSOR" loses its three-letter
    // prefix and becomes "Sensor"; a text shorter than four characters is returned as it is.
    const auto found = upperLabels().constFind(type);
    if (found != upperLabels().cend())
        return *found;
    const QString lower = type.toLower();
    if (lower.size() < 4)
        return type;
    return lower.mid(3, 1).toUpper() + lower.mid(4);
}

QString Ifc3dPageState::fmt(int decimals, double value)
{
    decimals = std::clamp(decimals, 0, 12);
    QString text = QString::number(value, 'f', decimals);
    QString sign;
    // The sign is taken off first, because the grouping counts characters: "-123456" would
    // otherwise get a separator right behind the minus.
    if (text.startsWith(u'-')) {
        sign = QStringLiteral("-");
        text.remove(0, 1);
    }
    const qsizetype point = text.indexOf(u'.');
    const QString whole = point < 0 ? text : text.left(point);
    QString grouped;
    grouped.reserve(whole.size() + whole.size() / 3);
    for (qsizetype i = 0; i < whole.size(); ++i) {
        // A separator goes in where the number of digits left is a multiple of three. With two
        // decimals, -1234567.891 becomes "-1'234'567,89".
        if (i > 0 && (whole.size() - i) % 3 == 0)
            grouped.append(u'\'');
        grouped.append(whole.at(i));
    }
    if (point >= 0)
        grouped += u',' + text.mid(point + 1);
    return sign + grouped;
}

double Ifc3dPageState::sliderMax() const
{
    // Falls back to 1 while no height is known, so the slider's range is never empty and the
    // limits in sliderValue() stay in order.
    return m_modelHeight > 0 ? m_modelHeight : 1;
}

double Ifc3dPageState::sliderValue() const
{
    // Without a cut the slider stands at the model's top, which is also the position that switches
    // the cut off.
    return std::clamp(m_section.value_or(m_modelHeight), 0.0, sliderMax());
}

QString Ifc3dPageState::sectionLabel() const
{
    return m_section ? fmt(1, *m_section) + QStringLiteral(" m") : QStringLiteral("aus");
}

QString Ifc3dPageState::subtitle() const
{
    if (m_model.elements.isEmpty())
        return {};
    // Triangles are rounded to whole thousands: 1234567 reads "1235k". The line is empty until a
    // model with elements is there.
    return QStringLiteral("%1 Bauteile mit Geometrie · %2k Dreiecke")
        .arg(m_model.elements.size())
        .arg(std::llround(double(m_model.triangles) / 1000.0));
}

QString Ifc3dPageState::storeyLabel(const QJsonObject& storey)
{
    const QString name = storey.value(QStringLiteral("n")).toString();
    return name.isEmpty() ? QStringLiteral("Geschoss") : name;
}

// ---- The quantities tab ----

void Ifc3dPageState::setNorm(std::optional<Norms::MeasurementNorm> norm)
{
    m_quantities.norm = norm;
    // Set even when there is no norm, which keeps "no norm" apart from "not looked up yet".
    m_quantities.normKnown = true;
    emit changed();
}

void Ifc3dPageState::setPositions(QList<BimLvPosition> positions, QSet<QString> allAssigned)
{
    Ifc3dQuantityState& q = m_quantities;
    q.positions = std::move(positions);
    ++q.loads;
    q.allAssigned = std::move(allAssigned);
    // A tender is preselected just once; a choice made before survives a reload of the positions.
    if (!q.tender && !q.positions.isEmpty())
        q.tender = q.positions.front().tenderId;
    if (q.chosen) {
        // The chosen position is a copy, so it is looked up again by id to pick up new data. The
        // id is copied first because the reset destroys the object it sits in. A position that is
        // no longer in the list ends the choice.
        const QString id = q.chosen->id;
        q.chosen.reset();
        for (const BimLvPosition& position : q.positions)
            if (position.id == id)
                q.chosen = position;
    }
    emit changed();
}

void Ifc3dPageState::setOpenIssues(QStringList guids)
{
    guids.removeDuplicates();
    m_quantities.openIssues = std::move(guids);
    emit changed();
}

void Ifc3dPageState::choosePosition(const QString& id)
{
    // An unknown id changes nothing. The choice is made before the marks are refreshed, since the
    // marks are read for the chosen position.
    for (const BimLvPosition& position : m_quantities.positions)
        if (position.id == id) {
            Ifc3dQuantityRules::choose(m_quantities, position);
            emit changed();
            refreshMarks();
            return;
        }
}

void Ifc3dPageState::setQuantityKind(BimQuantityKind kind)
{
    m_quantities.kind = kind;
    emit changed();
}

void Ifc3dPageState::setDeduct(bool on)
{
    m_quantities.deduction.on = on;
    emit changed();
}

void Ifc3dPageState::setAreaLimit(double limit)
{
    Ifc3dQuantityRules::setAreaLimit(m_quantities, limit);
    emit changed();
}

void Ifc3dPageState::setTender(const QString& tenderId)
{
    m_quantities.tender = tenderId;
    emit changed();
}

void Ifc3dPageState::setSearch(const QString& text)
{
    m_quantities.search = text;
    emit changed();
}

void Ifc3dPageState::refreshMarks()
{
    // Each refresh gets a new number, and an answer counts just when it carries the latest one. If
    // position A is asked as 4 and B as 5, a late answer for 4 is ignored.
    const int generation = ++m_marksGeneration;
    if (!m_quantities.chosen) {
        // Without a chosen position there is nothing to read, so the empty set is applied at once
        // and sendMarks() falls back to the elements of all positions.
        applyMarks(generation, {});
        return;
    }
    if (m_marksReader)
        m_marksReader(generation, m_quantities.chosen->id);
}

void Ifc3dPageState::applyMarks(int generation, QSet<QString> assigned)
{
    // A later choice asked again; its answer is the one that counts.
    if (generation != m_marksGeneration)
        return;
    m_quantities.assigned = m_quantities.chosen ? std::move(assigned) : QSet<QString>();
    emit changed();
    sendMarks();
}

void Ifc3dPageState::sendMarks()
{
    // Marks the chosen position's elements, or those of all positions while none is chosen. With
    // elements A, B, C in the model and the marked set C, X, A, the viewer gets A, C, X.
    const QSet<QString>& marked = m_quantities.chosen ? m_quantities.assigned : m_quantities.allAssigned;
    // In element-list order, so the viewer gets the same list for the same set, then the GUIDs the
    // model lacks, sorted. Found through the index: a large model has far more elements than marks.
    std::vector<std::pair<int, QString>> known;
    QStringList rest;
    known.reserve(marked.size());
    for (const QString& guid : marked) {
        const auto found = m_model.indexByGuid.constFind(guid);
        if (found == m_model.indexByGuid.cend())
            rest.append(guid);
        else
            known.emplace_back(*found, guid);
    }
    std::sort(known.begin(), known.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    rest.sort();
    QStringList guids;
    guids.reserve(marked.size());
    for (const auto& entry : known)
        guids.append(entry.second);
    guids += rest;
    send({{cmdKey, QStringLiteral("mark")}, {QStringLiteral("guids"), listOf(guids)}});
}

QJsonObject Ifc3dPageState::element(const QString& guid) const
{
    const auto found = m_model.indexByGuid.constFind(guid);
    // An unknown GUID gives an empty object, which the callers read as an element without name,
    // type or storey.
    if (found == m_model.indexByGuid.cend())
        return {};
    return m_model.elements.at(*found);
}

QJsonObject Ifc3dPageState::lastElement() const
{
    // The last element is kept when the selection is cleared from the page, so it need not be part
    // of the current selection.
    return m_last ? element(*m_last) : QJsonObject();
}

QString Ifc3dPageState::elementName(const QString& guid) const
{
    // Asked for first, because an empty object would lead to an empty type label instead of the
    // GUID.
    if (!m_model.indexByGuid.contains(guid))
        return guid;
    const QJsonObject e = element(guid);
    const QString name = e.value(QStringLiteral("n")).toString();
    return name.isEmpty() ? typeName(e.value(QStringLiteral("t")).toString()) : name;
}

QString Ifc3dPageState::storeyName(const QString& guid) const
{
    const QString storey = element(guid).value(QStringLiteral("s")).toString();
    if (storey.isEmpty())
        return {};
    for (const QJsonObject& s : m_model.storeys)
        if (s.value(QStringLiteral("g")).toString() == storey)
            return s.value(QStringLiteral("n")).toString();
    return {};
}

QString Ifc3dPageState::assignName(const QString& guid) const
{
    // The name is composed with the openings the current rule deducts and the current quantity
    // kind, so changing either can change it.
    return Ifc3dQuantityRules::assignName(elementName(guid),
                                          Ifc3dQuantityRules::deductedOpenings(element(guid), m_quantities.deduction),
                                          m_quantities.kind);
}

double Ifc3dPageState::quantityValue(const QString& guid, BimQuantityKind kind) const
{
    return Ifc3dQuantityRules::valueOf(element(guid), kind, m_quantities.deduction);
}

double Ifc3dPageState::selectionSum() const
{
    // Adds up unrounded values, while assignInputs() rounds each one, so this sum can differ
    // slightly from the total of the assigned quantities.
    double sum = 0;
    for (const QString& guid : m_selection)
        sum += quantityValue(guid, m_quantities.kind);
    return sum;
}

std::array<double, 6> Ifc3dPageState::selectionSums() const
{
    std::array<double, 6> sums{};
    for (const QString& guid : m_selection) {
        const IfcElementQuantities q = Ifc3dQuantityRules::tabQuantities(element(guid), m_quantities.deduction);
        // The enum value is the index, so the six kinds must keep the values 0 to 5. Each selected
        // GUID counts as one piece, even if the model does not know it.
        sums[std::size_t(BimQuantityKind::count)] += 1;
        sums[std::size_t(BimQuantityKind::volume)] += q.volume;
        sums[std::size_t(BimQuantityKind::mainArea)] += q.mainArea;
        sums[std::size_t(BimQuantityKind::area)] += q.area;
        sums[std::size_t(BimQuantityKind::length)] += q.length;
        sums[std::size_t(BimQuantityKind::height)] += q.height;
    }
    return sums;
}

Ifc3dOpenings Ifc3dPageState::selectionOpenings() const
{
    QList<QJsonObject> elements;
    elements.reserve(m_selection.size());
    for (const QString& guid : m_selection)
        elements.append(element(guid));
    return Ifc3dQuantityRules::openingsOfAll(elements, m_quantities.deduction);
}

QList<BimQuantityInput> Ifc3dPageState::assignInputs() const
{
    // One entry per selected element, in the order of the selection, with the quantity of the kind
    // that is set at the moment.
    QList<BimQuantityInput> inputs;
    inputs.reserve(m_selection.size());
    for (const QString& guid : m_selection)
        inputs.append({guid, assignName(guid), BimQuantityRounding::value(quantityValue(guid, m_quantities.kind)),
                       storeyName(guid)});
    return inputs;
}

void Ifc3dPageState::sendSelection(const QStringList& guids)
{
    send({{cmdKey, QStringLiteral("selectMany")}, {QStringLiteral("guids"), listOf(guids)}});
}

void Ifc3dPageState::selectWhere(const std::function<bool(const QJsonObject& element)>& test)
{
    QStringList guids;
    for (const QJsonObject& e : m_model.elements) {
        // Hidden types and other storeys are passed over, so a selection by criterion does not
        // pick elements the user has filtered out. The result replaces the selection and follows
        // the element list's order.
        if (m_hidden.contains(e.value(QStringLiteral("t")).toString()))
            continue;
        if (m_storey && e.value(QStringLiteral("s")).toString() != *m_storey)
            continue;
        if (test(e))
            guids.append(e.value(QStringLiteral("g")).toString());
    }
    selectList(guids, m_last);
    emit changed();
    // The stored list is sent rather than the local one, because selectList() has removed
    // duplicates from it.
    sendSelection(m_selection);
}

void Ifc3dPageState::selectSameType()
{
    const QJsonObject last = lastElement();
    if (last.isEmpty())
        return;
    // Copied into the closure as a JSON value and compared as such. Without a last element the
    // selection stays as it is.
    const QJsonValue type = last.value(QStringLiteral("t"));
    selectWhere([type](const QJsonObject& e) { return e.value(QStringLiteral("t")) == type; });
}

void Ifc3dPageState::selectSameMaterial()
{
    const QString material = lastElement().value(QStringLiteral("m")).toString();
    // Without this check an element that has no material would select all others that have none.
    if (material.isEmpty())
        return;
    selectWhere([material](const QJsonObject& e) { return e.value(QStringLiteral("m")).toString() == material; });
}

void Ifc3dPageState::selectSameName()
{
    const QJsonObject last = lastElement();
    const QString name = last.value(QStringLiteral("n")).toString();
    if (name.isEmpty())
        return;
    const QJsonValue type = last.value(QStringLiteral("t"));
    // Name and type must both agree, so a wall and a door that are both called "Typ 1" are not
    // selected together.
    selectWhere([name, type](const QJsonObject& e) {
        return e.value(QStringLiteral("n")).toString() == name && e.value(QStringLiteral("t")) == type;
    });
}

void Ifc3dPageState::selectOpenIssues()
{
    // Takes the list as given: the filter is not applied, and GUIDs the model does not know are
    // kept.
    selectList(m_quantities.openIssues, m_last);
    emit changed();
    sendSelection(m_selection);
}

void Ifc3dPageState::clearSelection()
{
    // The last element is passed on, so the commands for same type, material or name still have a
    // reference after clearing.
    selectList({}, m_last);
    emit changed();
    sendSelection({});
}

void Ifc3dPageState::selectMany(QStringList guids)
{
    selectList(std::move(guids), m_last);
    emit changed();
    sendSelection(m_selection);
}

void Ifc3dPageState::showAssigned()
{
    QStringList guids;
    for (const QJsonObject& e : m_model.elements) {
        const QString guid = e.value(QStringLiteral("g")).toString();
        if (m_quantities.assigned.contains(guid))
            guids.append(guid);
    }
    // Elements of the model come first in list order; assigned GUIDs that the model lacks are
    // added behind them, so the selection covers the whole assignment. The filter is not
    // considered.
    for (const QString& guid : m_quantities.assigned)
        if (!m_model.indexByGuid.contains(guid))
            guids.append(guid);
    selectList(guids, m_last);
    emit changed();
    sendSelection(m_selection);
}

QJsonObject Ifc3dPageState::quantitiesSummary() const
{
    const Ifc3dQuantityState& q = m_quantities;
    // Sets have no fixed order, so they are sorted to give the same summary for the same state.
    // The open issues are a list already and keep their order.
    const auto sorted = [](const QSet<QString>& set) {
        QStringList list(set.cbegin(), set.cend());
        list.sort();
        return listOf(list);
    };
    return {{QStringLiteral("positions"), int(q.positions.size())},
            {QStringLiteral("chosen"), q.chosen ? QJsonValue(q.chosen->positionNo) : QJsonValue(QJsonValue::Null)},
            {QStringLiteral("tender"), q.tender ? QJsonValue(*q.tender) : QJsonValue(QJsonValue::Null)},
            {QStringLiteral("kind"), BimQuantityKindText::name(q.kind)},
            {QStringLiteral("deduct"), q.deduction.on},
            {QStringLiteral("areaLimit"), q.deduction.areaLimit},
            {QStringLiteral("volumeLimit"),
             q.deduction.volumeLimit ? QJsonValue(*q.deduction.volumeLimit) : QJsonValue(QJsonValue::Null)},
            {QStringLiteral("norm"),
             q.norm ? QJsonValue(Norms::MeasurementNormText::name(*q.norm)) : QJsonValue(QJsonValue::Null)},
            {QStringLiteral("rule"), q.rule ? QJsonValue(q.rule->title()) : QJsonValue(QJsonValue::Null)},
            {QStringLiteral("adjusted"), q.adjusted},
            {QStringLiteral("assigned"), sorted(q.assigned)},
            {QStringLiteral("allAssigned"), sorted(q.allAssigned)},
            {QStringLiteral("openIssues"), listOf(q.openIssues)}};
}
