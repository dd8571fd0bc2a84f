/*
 * Shows the properties of the current selection as one card in a scrolling column and rebuilds
 * that card when something it displays has changed. A session change or a theme change leads to
 * follow(), which picks a card, condenses what it displays into a text key and compares that with
 * the key of the content on screen. An equal key leaves the widgets alone, so half-typed text
 * survives; a different one normally replaces the whole content. Quiet edits and a held slider
 * hold a rebuild back, while a theme change forces one. The links card can be carried over from
 * one content to the next.
 */
#include "planviewer/page/plan_properties_panel.h"

#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_icons.h"
#include "planviewer/controls/core_links_panel.h"
#include "planviewer/document/input_support.h"
#include "planviewer/markups/plan_markup_properties_panel.h"
#include "planviewer/measurements/plan_measurement_properties_panel.h"
#include "planviewer/page/plan_viewer_session.h"
#include "planviewer/project_objects/plan_object_properties_panel.h"
#include "planviewer/project_objects/plan_project_object_controller.h"
#include "planviewer/rooms/plan_opening_properties_panel.h"
#include "planviewer/rooms/plan_room_controller.h"
#include "planviewer/rooms/plan_room_properties_panel.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QVBoxLayout>

namespace {

// The square of a quantity tool's colour.
class ToolSwatch : public QWidget {
public:
    // The low 32 bits of the value are read as 0xAARRGGBB. 4294901760 is 0xFFFF0000 and gives
    // opaque red, and so does -65536, which has the same low 32 bits. fromRgba() keeps the alpha
    // byte, which the QColor constructor for a QRgb would ignore.
    ToolSwatch(qint64 colorValue, QWidget* parent)
        : QWidget(parent), m_color(QColor::fromRgba(QRgb(quint32(colorValue))))
    {
        setObjectName(QStringLiteral("pv.inspector.tool.swatch"));
        setFixedSize(24, 24);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(m_color);
        p.drawRoundedRect(QRectF(rect()), 5, 5);
    }

private:
    QColor m_color;
};

// The record without the fields no card shows: moving a markup keeps its card (and a reply
// being typed in it).
QString markupSignature(const PlanMarkup& markup)
{
    ordered_json json = markup.toJson();
    // Erasing a key the record lacks changes nothing, so markups with and without points take the
    // same path. What remains is compared as text; a field erased here can no longer cause a
    // rebuild, so a card that starts showing one has to take it off this list.
    for (const char* geometry : {"start", "end", "points"})
        json.erase(geometry);
    return ZarnJson::writeString(json);
}

} // namespace

// Builds the fixed frame of head and scroll area, which stays for the panel's lifetime; only the
// scroll area's content is exchanged later. The closing restyle() and follow() use the head and
// the scroll area, so both must exist by then. That first follow() also shows a selection made
// before the panel was created.
PlanPropertiesPanel::PlanPropertiesPanel(PlanViewerSession& session, AreaExtras areaExtras, QWidget* parent)
    : QWidget(parent), m_session(session), m_areaExtras(std::move(areaExtras))
{
    setObjectName(QStringLiteral("pv.inspector"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_head = new QWidget(this);
    m_head->setObjectName(QStringLiteral("pv.inspector.head"));
    m_head->setAttribute(Qt::WA_StyledBackground);
    m_head->setFixedHeight(headHeight);
    auto* head = new QHBoxLayout(m_head);
    // Clear of the panel's edge button at the top left.
    head->setContentsMargins(32, 0, 12, 0);
    head->setSpacing(8);
    m_headIcon = new QLabel(m_head);
    head->addWidget(m_headIcon);
    m_headTitle = new QLabel(QStringLiteral("INSPEKTOR"), m_head);
    m_headTitle->setObjectName(QStringLiteral("pv.inspector.title"));
    QFont titleFont = zarnFont(11.5, 800);
    titleFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    m_headTitle->setFont(titleFont);
    head->addWidget(m_headTitle, 1);
    column->addWidget(m_head);

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("pv.rightPanel.scroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The content takes the width of the viewport, so long labels wrap instead of needing the
    // horizontal bar that is switched off below.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    column->addWidget(m_scroll, 1);

    connect(&session, &PlanViewerSession::changed, this, [this](PlanChanges changes) {
        // Masks out the drawing flag: a change that carries drawing alone leaves zero and is
        // skipped, while drawing together with another flag still gets through. This saves
        // building the key for changes that only concern the drawing.
        if (changes & ~PlanChanges(PlanChange::drawing))
            follow();
    });
    connect(&ZarnThemeContext::instance(), &ZarnThemeContext::changed, this, [this] {
        restyle();
        // The cards take their colours when built.
        m_stale = true;
        // The mark has to be set before this call. The theme is not part of the key, so without it
        // follow() would find an equal key and keep the cards in their old colours.
        follow();
    });
    restyle();
    follow();
}

// Renews the colours of the parts that outlive a card change. It runs at construction and after
// each theme change; the cards are left to the rebuild in follow().
void PlanPropertiesPanel::restyle()
{
    const ZarnThemeTokens& t = zarn();
    // A dot in a style sheet selector starts a class name, so the dots of the object name are
    // escaped; unescaped, the rule would not match the head.
    m_head->setStyleSheet(
        QStringLiteral("QWidget#pv\\.inspector\\.head { background: %1; border-bottom: 1px solid %2; }")
            .arg(css(t.surface), css(t.border)));
    m_headIcon->setPixmap(ZarnIcons::pixmap(QStringLiteral("tune"), 17, t.textMuted.toQColor()));
    m_headTitle->setStyleSheet(QStringLiteral("color: %1;").arg(css(t.text)));
    m_scroll->setStyleSheet(
        QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: %1; }").arg(css(t.surface)));
}

// Decides the card from the session's present state, without regard to what is on screen. A hidden
// panel or a state that is not loaded yet gives none, which leaves the column without content;
// empty is a real card with a hint.
PlanPropertiesPanel::Card PlanPropertiesPanel::chooseCard()
{
    const PlanViewerPageState& state = m_session.state();
    const PlanSelection& sel = m_session.selection();
    if (!m_session.document().data().rightPanelVisible || !state.loaded)
        return Card::none;
    // Where several selections are set, this order decides.
    if (m_session.selectedProjectObject())
        return Card::projectObject;
    if (m_session.rooms().selectedOpening())
        return Card::opening;
    if (m_session.selectedRoom())
        return Card::room;
    // The id alone is not enough: the markup must also be among those of the active plan. An id
    // left over from a deleted markup or another plan falls through to the measurement, then to
    // the empty card.
    if (sel.selectedMarkupId && PlanInput::findById(m_session.document().activeMarkups(), *sel.selectedMarkupId))
        return Card::markup;
    if (m_session.selectedMeasurement())
        return Card::measurement;
    return Card::empty;
}

// Gives the id of the record behind a card, or an empty string for cards without a record. It goes
// into the content key and into the id by which follow() decides whether to keep the scroll
// position.
QString PlanPropertiesPanel::shownRecordId(Card card) const
{
    const PlanSelection& sel = m_session.selection();
    switch (card) {
    case Card::projectObject:
        return sel.selectedObjectId.value_or(QString());
    case Card::opening:
        return sel.selectedOpeningId.value_or(QString());
    case Card::room:
        return sel.selectedRoomId.value_or(QString());
    case Card::markup:
        return sel.selectedMarkupId.value_or(QString());
    case Card::measurement:
        return sel.selectedMeasurementId.value_or(QString());
    case Card::none:
    case Card::empty:
        break;
    }
    return {};
}

// Collects as text everything whose change must rebuild the card. A value a card displays but this
// key lacks would stay outdated on screen, and a value added needlessly rebuilds the card and
// loses its focus and typed text. An empty key is reserved for the card none.
QString PlanPropertiesPanel::selectionKey(Card card)
{
    if (card == Card::none)
        return {};
    const PlanViewerPageState& state = m_session.state();
    const PlanSelection& sel = m_session.selection();
    // The card number comes first, so two cards whose records happen to share an id still get
    // different keys.
    QStringList parts{QString::number(int(card)), shownRecordId(card)};
    switch (card) {
    case Card::markup:
        if (const PlanMarkup* markup = PlanInput::findById(m_session.document().activeMarkups(), sel.selectedMarkupId))
            parts << markupSignature(*markup) << m_session.document().lvLabel(markup->lvPositionId);
        // These two are not part of the markup: the user name and whether the properties edit the
        // fill. A change of either rebuilds the card although the record is the same.
        parts << state.currentUserName << QString::number(int(state.propertiesEditsFill));
        break;
    case Card::measurement: {
        if (const PlanMeasurementPtr measurement = m_session.selectedMeasurement())
            parts << ZarnJson::writeString(measurement->toJson());
        // The LV drop-down and the calibration row.
        for (const LvPosition& position : m_session.document().data().lvPositions)
            parts << position.id << position.number << position.title;
        const std::optional<PlanCalibration> calibration = m_session.document().activeCalibration();
        // 17 significant digits tell any two different doubles apart. With the default of 6, the
        // factors 0.0123456 and 0.01234561 would both read 0.0123456 and the calibration row would
        // keep the old value. No calibration gives an empty part, which no number produces.
        parts << (calibration ? QString::number(calibration->scaleFactor, 'g', 17) : QString())
              << QString::number(int(state.propertiesEditsFill));
        break;
    }
    case Card::empty:
        // The empty card also describes the active quantity tool, so choosing, changing or
        // dropping the tool has to change the key.
        if (sel.activeQuantityTool)
            parts << ZarnJson::writeString(sel.activeQuantityTool->toJson());
        break;
    case Card::projectObject:
        // What the card shows besides the record: its number among all objects, the LV row and
        // the plan's current revision. Moving the pin keeps the card.
        if (const std::optional<PlanProjectObject> object = m_session.selectedProjectObject()) {
            ordered_json json = object->toJson();
            json.erase("position");
            // The display id, the label and the revision state depend on data outside the record,
            // so they are added by value; the record's JSON alone would miss a change to them.
            parts << ZarnJson::writeString(json) << m_session.document().objectDisplayId(*object)
                  << m_session.document().lvLabel(object->lvPositionId)
                  << QString::number(int(m_session.projectObjects().isProjectObjectRevisionStale(*object)));
        }
        break;
    case Card::opening:
        // The opening but its wall points (a drag keeps the card; it shows only whether they are
        // set), and the room line; the card's own fields write quietly.
        if (const std::optional<PlanRoomController::OpeningHit> hit = m_session.rooms().selectedOpening())
            if (ZarnRoom* room = PlanInput::findById(m_session.document().activeRooms(), std::optional(hit->roomId)))
                if (const RoomOpening* opening = PlanInput::findOpening(*room, hit->openingId)) {
                    ordered_json json = opening->toJson();
                    json.erase("boundaryStart");
                    json.erase("boundaryEnd");
                    parts << hit->roomId << ZarnJson::writeString(json) << QString::number(int(opening->isPlaced()))
                          << room->number << room->name;
                }
        break;
    case Card::room:
        // The room but its stamp position (a stamp drag keeps the card), its assignments and
        // quantity states with their currency and LV labels, and the room modes the buttons read.
        if (const std::optional<ZarnRoom> room = m_session.selectedRoom()) {
            ordered_json json = room->toJson();
            json.erase("stampPosition");
            parts << ZarnJson::writeString(json);
            for (const RoomLvAssignment& assignment : m_session.rooms().roomAssignments(*room))
                parts << ZarnJson::writeString(assignment.toJson());
            // The number of stale assignments can change while the assignments themselves stay the
            // same, so it is a part of its own.
            parts << QString::number(m_session.rooms().staleRoomAssignmentCount(*room));
            for (const QuantitySourceLink& link : m_session.rooms().roomQuantityLinks(*room))
                parts << ZarnJson::writeString(link.toJson())
                      << QString::number(int(m_session.rooms().roomQuantityLinkIsCurrent(link, *room)))
                      << m_session.rooms().roomQuantityLinkLabel(link, *room)
                      << m_session.document().lvLabel(link.lvPositionId);
            parts << QString::number(int(state.stampMoveMode)) << QString::number(int(state.roomBoundaryEdit))
                  << QString::number(int(state.vertexInsertMode))
                  << QString::number(int(sel.selectedVertexIndex.has_value()))
                  << QString::number(int(state.roomTracing && state.retraceRoomId == room->id));
        }
        break;
    case Card::none:
        break;
    }
    return parts.join(QLatin1Char('\n'));
}

// Tells whether a slider of the present card is being dragged. Replacing the content then would
// take the slider away from under the mouse.
bool PlanPropertiesPanel::sliderHeld() const
{
    if (!m_content)
        return false;
    const QList<QSlider*> sliders = m_content->findChildren<QSlider*>();
    return std::any_of(sliders.begin(), sliders.end(), [](const QSlider* slider) { return slider->isSliderDown(); });
}

// Runs an edit made by a card's own control so that the change it causes does not rebuild that
// card. The flag holds only during the call, so the edit has to write at once; a change reported
// later is treated like one from elsewhere. Restoring the former value instead of false keeps an
// outer quiet edit quiet after a nested one ends.
void PlanPropertiesPanel::quietly(const std::function<void()>& edit)
{
    const bool was = m_quiet;
    m_quiet = true;
    edit();
    m_quiet = was;
}

// Brings the column in line with the session and can be called at any time, as it returns early
// when nothing shown has changed. For example, a slider's quiet edit turns key A into B, which is
// adopted without a rebuild. If another change makes it C while the slider is held, B stays
// recorded, and the call after the release finds C and rebuilds.
void PlanPropertiesPanel::follow()
{
    const Card card = chooseCard();
    const QString key = selectionKey(card);
    // The card none has an empty key and no content, so that pair counts as up to date; any other
    // key also needs content on screen.
    if (!m_stale && key == m_contentKey && (key.isEmpty() || m_content))
        return;
    // Holding back applies only while the kind of card stays the same. A different card or a theme
    // change goes straight to the rebuild, even during a quiet edit or a drag.
    if (!m_stale && m_content && card == m_card) {
        // The card's own slider wrote the change and shows it already.
        if (m_quiet) {
            // Taking over the new key matters: with the old one kept, the next unrelated change
            // would see a difference and rebuild the card after all.
            m_contentKey = key;
            return;
        }
        // Another change while a slider is held waits for its release.
        if (sliderHeld())
            return;
    }
    const QString shownId = QString::number(int(card)) + QLatin1Char('\n') + shownRecordId(card);
    // Read before the old content is taken out, since the scroll bar loses its range with it.
    // Another record starts at the top.
    const int scroll = shownId == m_shownId ? m_scroll->verticalScrollBar()->value() : 0;
    m_stale = false;
    m_contentKey = key;
    m_card = card;
    m_shownId = shownId;
    // Later: the old content may hold the control whose signal led here.
    if (QWidget* old = m_scroll->takeWidget()) {
        old->hide();
        old->deleteLater();
    }
    // Must be cleared before the build, in which linksPanel() sets it when a card asks for the
    // links.
    m_linksTaken = false;
    m_content = card == Card::none ? nullptr : buildContent(card, m_scroll);
    // A links card no new card took goes with the old content.
    if (!m_linksTaken)
        m_links = nullptr;
    if (!m_content)
        return;
    // The scroll area becomes the owner of the content, which ends the use of the parent given at
    // the build.
    m_scroll->setWidget(m_content);
    // The same record keeps its place in the column, as after a swatch tap.
    m_scroll->verticalScrollBar()->setValue(scroll);
    // Picks up a change held back during the drag. The queued connection lets the slider finish
    // handling its release before follow() may replace it. The connections end with the sliders,
    // so each rebuild makes new ones.
    for (QSlider* slider : m_content->findChildren<QSlider*>())
        connect(slider, &QSlider::sliderReleased, this, &PlanPropertiesPanel::follow, Qt::QueuedConnection);
}

// Builds the column for a card and looks the record up again. If the record cannot be found, the
// column stays blank instead of failing. The property cards receive this panel so that they can
// call back into it.
QWidget* PlanPropertiesPanel::buildContent(Card card, QWidget* parent)
{
    auto* content = new QWidget(parent);
    content->setObjectName(QStringLiteral("pv.rightPanel.content"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(12, 12, 12, 16);
    column->setSpacing(0);
    switch (card) {
    case Card::projectObject:
        if (const std::optional<PlanProjectObject> object = m_session.selectedProjectObject())
            column->addWidget(new PlanObjectProperties(*this, m_session.projectObjects(), *object, content));
        break;
    case Card::opening:
        if (const std::optional<PlanRoomController::OpeningHit> hit = m_session.rooms().selectedOpening()) {
            ZarnRoom* room = PlanInput::findById(m_session.document().activeRooms(), std::optional(hit->roomId));
            const RoomOpening* opening = room ? PlanInput::findOpening(*room, hit->openingId) : nullptr;
            // An opening is looked up only when its room was found, so a set opening also
            // guarantees that the room pointer can be dereferenced.
            if (opening)
                column->addWidget(new PlanOpeningProperties(*this, m_session.rooms(), *room, *opening, content));
        }
        break;
    case Card::room:
        if (const std::optional<ZarnRoom> room = m_session.selectedRoom())
            column->addWidget(new PlanRoomProperties(*this, m_session.rooms(), *room, content));
        break;
    case Card::markup:
        if (const PlanMarkup* markup =
                PlanInput::findById(m_session.document().activeMarkups(), m_session.selection().selectedMarkupId))
            column->addWidget(new PlanMarkupProperties(*this, m_session.markups(), *markup, content));
        break;
    case Card::measurement:
        if (const PlanMeasurementPtr measurement = m_session.selectedMeasurement())
            column->addWidget(new PlanMeasurementProperties(*this, m_session.quantities(), *measurement, content));
        break;
    case Card::empty:
        column->addWidget(emptyState(content));
        if (const std::optional<QuantityTool>& tool = m_session.selection().activeQuantityTool) {
            column->addSpacing(14);
            auto* divider = new QFrame(content);
            divider->setFrameShape(QFrame::HLine);
            divider->setStyleSheet(QStringLiteral("color: %1;").arg(css(zarn().border)));
            column->addWidget(divider);
            column->addSpacing(12);
            auto* heading = new QLabel(QStringLiteral("Aktives Mengenwerkzeug"), content);
            heading->setObjectName(QStringLiteral("pv.inspector.toolHeading"));
            heading->setFont(zarnFont(12, 700));
            heading->setStyleSheet(QStringLiteral("color: %1;").arg(css(zarn().text)));
            column->addWidget(heading);
            column->addSpacing(8);
            column->addWidget(activeToolCard(*tool, content));
        }
        break;
    case Card::none:
        break;
    }
    // Takes up the spare height, so that a short card stays at the top instead of being stretched.
    column->addStretch();
    return content;
}

QWidget* PlanPropertiesPanel::emptyState(QWidget* parent) const
{
    const ZarnThemeTokens& t = zarn();
    auto* card = new QWidget(parent);
    card->setObjectName(QStringLiteral("pv.inspector.empty"));
    card->setAttribute(Qt::WA_StyledBackground);
    card->setStyleSheet(QStringLiteral("QWidget#pv\\.inspector\\.empty { background: %1; border: 1px solid %2;"
                                       " border-radius: 10px; }")
                            .arg(css(t.surfaceAlt), css(t.border)));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(16, 18, 16, 18);
    column->setSpacing(8);
    auto* icon = new QLabel(card);
    icon->setPixmap(ZarnIcons::pixmap(QStringLiteral("ads_click"), 30, t.textMuted.toQColor()));
    column->addWidget(icon, 0, Qt::AlignHCenter);
    auto* title = new QLabel(QStringLiteral("Keine Auswahl"), card);
    title->setObjectName(QStringLiteral("pv.inspector.emptyTitle"));
    title->setFont(zarnFont(13.5, 700));
    title->setAlignment(Qt::AlignHCenter);
    title->setStyleSheet(QStringLiteral("color: %1; border: none;").arg(css(t.text)));
    column->addWidget(title);
    auto* hint = new QLabel(QStringLiteral("Wähle eine Messung, einen Raum, ein Markup oder einen Vorgang im Plan aus. "
                                           "Eigenschaften, Zuordnung und Verlauf erscheinen hier."),
                            card);
    hint->setObjectName(QStringLiteral("pv.inspector.emptyHint"));
    hint->setWordWrap(true);
    hint->setAlignment(Qt::AlignHCenter);
    hint->setFont(zarnFont(11.5));
    hint->setStyleSheet(QStringLiteral("color: %1; border: none;").arg(css(t.textMuted)));
    column->addWidget(hint);
    return card;
}

// Shows the tool's colour beside its name, unit and group. The texts are copied into the labels,
// so a later change to the tool appears through a new key and a rebuild.
QWidget* PlanPropertiesPanel::activeToolCard(const QuantityTool& tool, QWidget* parent) const
{
    const ZarnThemeTokens& t = zarn();
    auto* card = new QWidget(parent);
    card->setObjectName(QStringLiteral("pv.inspector.tool"));
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    row->addWidget(new ToolSwatch(tool.colorValue, card), 0, Qt::AlignTop);
    auto* lines = new QVBoxLayout;
    lines->setSpacing(2);
    auto* name = new QLabel(tool.name, card);
    name->setObjectName(QStringLiteral("pv.inspector.tool.name"));
    name->setWordWrap(true);
    name->setFont(zarnFont(12, 700));
    name->setStyleSheet(QStringLiteral("color: %1;").arg(css(t.text)));
    lines->addWidget(name);
    auto* detail = new QLabel(tool.unit + QStringLiteral(" · ") + tool.group, card);
    detail->setObjectName(QStringLiteral("pv.inspector.tool.detail"));
    detail->setWordWrap(true);
    detail->setFont(zarnFont(11));
    detail->setStyleSheet(QStringLiteral("color: %1;").arg(css(t.textMuted)));
    lines->addWidget(detail);
    row->addLayout(lines, 1);
    return card;
}

// Hands a card the links panel for its record, reusing the existing one instead of creating
// another. The card must ask for it while being built, because follow() lets go of a panel that
// was not taken by then.
CoreLinksPanel* PlanPropertiesPanel::linksPanel(const QString& itemId, bool isRoom, QWidget* parent)
{
    const QString projectId = m_session.params().projectId;
    if (m_links) {
        // The move to the new parent takes the panel out of the old content, which is about to be
        // deleted and would otherwise delete it too.
        m_links->setParent(parent);
        m_links->configure(projectId, itemId, isRoom);
        // setParent() hides a widget, so it has to be shown again explicitly.
        m_links->show();
    } else {
        m_links = new CoreLinksPanel(projectId, itemId, isRoom, parent);
    }
    m_linksTaken = true;
    return m_links;
}

// Null when the embedding side gave no factory, so the caller has to check before adding the
// result to a layout.
QWidget* PlanPropertiesPanel::areaExtras(const AreaMeasurement& area, QWidget* parent) const
{
    return m_areaExtras ? m_areaExtras(area, parent) : nullptr;
}

PlanViewerModel PlanPropertiesPanel::model() const
{
    return m_session.model();
}

// The returned function may outlive the panel. It holds a guarded pointer and reaches the session
// through it, so a call after the panel is gone does nothing.
std::function<void(bool fill)> PlanPropertiesPanel::fillChooser()
{
    return [owner = QPointer<PlanPropertiesPanel>(this)](bool fill) {
        if (owner)
            owner->m_session.setPropertiesEditsFill(fill);
    };
}

// Like the area extras, this section is supplied from outside and may be null; the project id is
// added here, so a card passes only its object's id.
QWidget* PlanPropertiesPanel::acceptanceSection(const QString& objectId, QWidget* parent) const
{
    const PlanViewerParams& params = m_session.params();
    return params.acceptanceSection ? params.acceptanceSection(params.projectId, objectId, parent) : nullptr;
}
