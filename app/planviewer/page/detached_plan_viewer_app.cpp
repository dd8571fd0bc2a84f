/*
 * Turns a JSON payload into the screen of a plan viewer window and keeps the names on it in step
 * with the plan shown. The payload's texts become plain fields, build lays out the header,
 * breadcrumb and page from them, and run shows that screen in its own process. Two closures then
 * do the updating: one sets the texts and the revision badge and calls the other, which sets
 * fonts, colours and widths. The page's session triggers the first when the heading differs from
 * the last one; a theme change triggers the second alone.
 */
#include "planviewer/page/detached_plan_viewer_app.h"

#include "core/data/ava/ava_lv_source.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/root_app.h"
#include "core/ui/zarn_blocks.h"
#include "core/ui/zarn_elided_label.h"
#include "core/ui/zarn_icons.h"
#include "core/util/zarn_error.h"
#include "planviewer/controls/plan_document_tabs.h"
#include "planviewer/page/plan_viewer_page.h"
#include "planviewer/page/stored_room_contours.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

std::optional<QString> noneWhenEmpty(const QString& text)
{
    // Absent payload keys such as pdfPath arrive as empty text and become unset page parameters
    // here. A null QString counts as empty too.
    return text.isEmpty() ? std::nullopt : std::optional(text);
}

// The application style sheet would win over a palette colour, so the colour goes in a style sheet.
void styleLabel(QLabel* label, double px, int weight, const ZarnColor& color)
{
    label->setFont(zarnFont(px, weight));
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(css(color)));
    // An elided label takes its colour through setInk as well. For a plain QLabel the cast gives
    // null and this step is skipped.
    if (auto* line = qobject_cast<ZarnElidedLabel*>(label))
        line->setInk(color.toQColor());
}

// A single line that ends in "…" when the window is narrow; the whole text in the tooltip.
ZarnElidedLabel* elided(const QString& text, const char* name, QWidget* parent)
{
    auto* label = new ZarnElidedLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setToolTip(text);
    label->setMinimumWidth(label->minimumSizeHint().width());
    return label;
}

// A band of the window chrome: filled with a theme colour when it paints, so it follows every
// theme change (the appearance is only loaded after the screen is built).
class ChromeBand : public QWidget {
public:
    enum class Fill { surface, background };
    ChromeBand(Fill fill, bool bottomLine, QWidget* parent) : QWidget(parent), m_fill(fill), m_bottomLine(bottomLine) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        const ZarnThemeTokens& tokens = zarn();
        QPainter p(this);
        p.fillRect(rect(), (m_fill == Fill::surface ? tokens.surface : tokens.background).toQColor());
        // Painted after the fill, which would otherwise cover it. The line is the band's own last
        // pixel row: row 63 for the header's height of 64.
        if (m_bottomLine)
            p.fillRect(QRect(0, height() - 1, width(), 1), tokens.border.toQColor());
    }

private:
    Fill m_fill;
    bool m_bottomLine;
};

// The app's screen; names its window once it sits in one.
class DetachedRoot : public ChromeBand {
public:
    explicit DetachedRoot(QWidget* parent) : ChromeBand(Fill::background, false, parent) {}

protected:
    void showEvent(QShowEvent* event) override
    {
        ChromeBand::showEvent(event);
        // Without a parent, window() is this widget itself, and the object name that build gave it
        // must stay. Checked on show, since the root may be put into a window only after it was
        // built.
        if (QWidget* w = window(); w != this) {
            w->setWindowTitle(QString::fromUtf8(DetachedPlanViewerApp::windowTitle));
            w->setObjectName(QStringLiteral("detachedPlanViewer"));
        }
    }
};

} // namespace

DetachedPlanViewerApp DetachedPlanViewerApp::fromPayload(const ordered_json& payload, QWidget* windowController)
{
    // Checked before any key is read. An empty object still passes: the project id becomes
    // "detached", while the file, plan id and revision stay empty.
    if (!payload.is_object())
        throw ZarnError(QStringLiteral("Der Planviewer-Aufruf ist kein JSON-Objekt."));
    DetachedPlanViewerApp app;
    app.projectId = ZarnJson::readString(payload, "projectId", QStringLiteral("detached"), ZarnJson::Mode::record);
    app.projectLabel =
        ZarnJson::readString(payload, "projectLabel", QStringLiteral("ZARNOVA Projekt"), ZarnJson::Mode::record);
    app.planId = ZarnJson::readString(payload, "planId", QString(), ZarnJson::Mode::record);
    app.planLabel = ZarnJson::readString(payload, "planLabel", QStringLiteral("Planviewer"), ZarnJson::Mode::record);
    app.revisionId = ZarnJson::readString(payload, "revisionId", QString(), ZarnJson::Mode::record);
    app.revision = ZarnJson::readString(payload, "revision", QString(), ZarnJson::Mode::record);
    app.pdfPath = ZarnJson::readString(payload, "pdfPath", QString(), ZarnJson::Mode::record);
    app.pdfName = ZarnJson::readString(payload, "pdfName", QString(), ZarnJson::Mode::record);
    // acceptanceSection has no key in the payload. A caller that needs it sets it on the result
    // before build, which copies it into the page's parameters.
    app.windowController = windowController;
    return app;
}

// Everything hangs on root, so deleting root deletes the page and ends the connections made here,
// which use root as their context. The closures hold copies and not this object, so the screen
// outlives it. Labels get their fonts and colours from the first call of name below, not while
// they are made.
QWidget* DetachedPlanViewerApp::build(QWidget* parent) const
{
    auto* root = new DetachedRoot(parent);
    root->setObjectName(QStringLiteral("detachedPlanViewerApp"));
    auto* column = new QVBoxLayout(root);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Header.
    auto* header = new ChromeBand(ChromeBand::Fill::surface, true, root);
    header->setObjectName(QStringLiteral("pv.detached.header"));
    header->setFixedHeight(64);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(16, 0, 12, 0);
    row->setSpacing(12);
    auto* logo = new QLabel(header);
    const QPixmap image(QStringLiteral(":/assets/branding/ZARNOVA_Master_Dark_8192.png"));
    // The image is fitted into 92 by 44: a 200 by 50 source gives 92 by 23. If it cannot be
    // loaded, text takes its place, for which restyle sets the font and colour.
    if (!image.isNull())
        logo->setPixmap(image.scaled(92, 44, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    else
        logo->setText(QStringLiteral("ZARNOVA"));
    logo->setFixedSize(92, 44);
    row->addWidget(logo, 0, Qt::AlignVCenter);
    auto* separator = new QFrame(header);
    separator->setFrameShape(QFrame::VLine);
    separator->setFixedHeight(28);
    row->addWidget(separator, 0, Qt::AlignVCenter);
    row->addWidget(
        new ZarnIconTile(ZarnIcons::icon(QStringLiteral("map"), 20, zarn().accent.toQColor()), 36, 20, 8, header), 0,
        Qt::AlignVCenter);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(0);
    titles->addStretch();
    auto* title = new QLabel(QStringLiteral("Planviewer"), header);
    title->setObjectName(QStringLiteral("pv.detached.title"));
    titles->addWidget(title);
    auto* subtitle = elided(projectLabel + QStringLiteral(" · ") + planLabel, "pv.detached.subtitle", header);
    titles->addWidget(subtitle);
    titles->addStretch();
    row->addLayout(titles, 1);
    // Made and dropped as the plan shown has a revision or none.
    auto badge = std::make_shared<QPointer<QLabel>>();
    auto* close = new QToolButton(header);
    close->setObjectName(QStringLiteral("pv.detached.close"));
    close->setToolTip(QStringLiteral("Planviewer-Fenster schließen"));
    close->setAutoRaise(true);
    close->setIconSize(QSize(20, 20));
    // Becomes null when the controller window is destroyed, so a later click falls back to the
    // window that holds the screen.
    QPointer<QWidget> controller = windowController;
    QObject::connect(close, &QToolButton::clicked, root, [root, controller] {
        // Closing the window writes the pending save; the process then ends with code 0.
        if (controller)
            controller->close();
        else
            root->window()->close();
    });
    row->addWidget(close, 0, Qt::AlignVCenter);
    column->addWidget(header);

    // Breadcrumb, on the window's background.
    auto* crumbs = new QWidget(root);
    crumbs->setObjectName(QStringLiteral("pv.detached.breadcrumb"));
    crumbs->setFixedHeight(40);
    auto* crumbRow = new QHBoxLayout(crumbs);
    crumbRow->setContentsMargins(16, 0, 16, 0);
    crumbRow->setSpacing(6);
    auto* crumbIcon = new QLabel(crumbs);
    crumbIcon->setFixedSize(16, 16);
    crumbRow->addWidget(crumbIcon);
    // restyle copies this list when it is created, so a muted crumb must be added before that
    // point or it gets no font and colour.
    QList<QLabel*> mutedCrumbs;
    const auto addMuted = [&](QLabel* label) {
        mutedCrumbs << label;
        crumbRow->addWidget(label);
    };
    addMuted(new QLabel(QStringLiteral("Pläne"), crumbs));
    addMuted(new QLabel(QStringLiteral("›"), crumbs));
    // Both names share a narrow row two to one in favour of the plan, each at most as wide as its text.
    ZarnElidedLabel* project = elided(projectLabel, "pv.detached.breadcrumb.project", crumbs);
    mutedCrumbs << project;
    crumbRow->addWidget(project, 1);
    addMuted(new QLabel(QStringLiteral("›"), crumbs));
    ZarnElidedLabel* plan = elided(planLabel, "pv.detached.breadcrumb.plan", crumbs);
    crumbRow->addWidget(plan, 2);
    // Takes the width left once both names have reached their maximum, which keeps the crumbs on
    // the left.
    crumbRow->addStretch();
    column->addWidget(crumbs);

    auto* divider = new QFrame(root);
    divider->setFrameShape(QFrame::HLine);
    divider->setFixedHeight(1);
    column->addWidget(divider);

    // Fonts and inks again on every theme change; the bands and the tile read the theme when they paint.
    const auto restyle = [=] {
        const ZarnThemeTokens& tokens = zarn();
        logo->setFont(zarnFont(15, 800));
        logo->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(css(tokens.text)));
        styleLabel(title, 12.5, 700, tokens.text);
        styleLabel(subtitle, 11.5, 400, tokens.textMuted);
        // Read through the shared pointer, since name makes and deletes the badge after this
        // closure was created. Null means that the plan shown has no revision.
        if (QLabel* shown = *badge) {
            shown->setFont(zarnFont(11, 700));
            shown->setStyleSheet(QStringLiteral("background: %1; color: %2; border-radius: 6px; padding: 3px 8px;")
                                     .arg(css(tokens.accentSoft), css(tokens.accent)));
        }
        close->setIcon(ZarnIcons::icon(QStringLiteral("close"), 20, tokens.textMuted.toQColor()));
        crumbIcon->setPixmap(
            ZarnIcons::pixmap(QStringLiteral("map"), 16, tokens.textMuted.toQColor(), crumbIcon->devicePixelRatioF()));
        for (QLabel* label : mutedCrumbs)
            styleLabel(label, 12, 400, tokens.textMuted);
        styleLabel(plan, 12, 700, tokens.text);
        // The limit comes from the text set at this moment, so new text must be in place before
        // restyle runs. A limit left from a shorter name would cut off a longer one.
        for (QLabel* name : {project, plan}) {
            name->ensurePolished(); // the style sheet settles the font the width is measured in
            name->setMaximumWidth(name->sizeHint().width());
        }
    };
    // The names and the badge of the plan shown, again after every switch of tabs.
    const auto name = [=, projectLabel = projectLabel](const Heading& shown) {
        // projectLabel is the closure's own copy. Using the member would capture this, which may
        // be gone by the next switch of tabs.
        const QString line = projectLabel + QStringLiteral(" · ") + shown.plan;
        subtitle->setText(line);
        subtitle->setToolTip(line);
        plan->setText(shown.plan);
        plan->setToolTip(shown.plan);
        if (shown.revision.isEmpty()) {
            // Deleting the label takes it out of the row and clears the shared pointer, so the
            // next plan with a revision gets a new one. Without a badge this deletes null, which
            // does nothing.
            delete badge->data();
        } else {
            if (!*badge) {
                *badge = new QLabel(header);
                (*badge)->setObjectName(QStringLiteral("pv.detached.revision"));
                (*badge)->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
                // Logo, separator, tile and titles hold positions 0 to 3 and close 4, so the badge
                // goes in at 4 and close moves to 5.
                row->insertWidget(row->indexOf(close), *badge, 0, Qt::AlignVCenter);
            }
            (*badge)->setText(QStringLiteral("REV ") + shown.revision);
        }
        // Comes last, because a new badge has no style yet and the width limits are measured from
        // the new texts.
        restyle();
    };
    // The same pair seeds the last heading kept below, so a session change that still shows the
    // payload's plan leaves the labels alone.
    name({planLabel, revision});
    QObject::connect(&ZarnThemeContext::instance(), &ZarnThemeContext::changed, root, restyle);

    PlanViewerPage::Params params;
    params.initialPdfPath = noneWhenEmpty(pdfPath);
    params.initialPdfName = noneWhenEmpty(pdfName);
    params.planId = noneWhenEmpty(planId);
    params.revisionId = noneWhenEmpty(revisionId);
    params.revisionLabel = noneWhenEmpty(revision);
    params.planProjectId = noneWhenEmpty(projectId);
    // Plain text, unlike planProjectId above: an empty id stays empty here and is not turned into
    // an unset value.
    params.projectId = projectId;
    params.roomContours = std::make_shared<StoredRoomContours>();
    params.avaSource = std::make_shared<StoredAvaLvSource>();
    params.acceptanceSection = acceptanceSection;
    auto* page = new PlanViewerPage(std::move(params), root);
    column->addWidget(page, 1);
    // The copy in app lets heading run after the original object is gone. The session pointer is
    // used while that session emits its signal, so it is still valid then.
    QObject::connect(&page->session(), &PlanViewerSession::changed, root,
                     [app = *this, name, session = &page->session(),
                      shown = std::make_shared<Heading>(Heading{planLabel, revision})](PlanChanges changes) {
                         // Changes with none of these three flags are dropped before the heading
                         // is worked out.
                         if (!(changes & (PlanChange::tabs | PlanChange::view | PlanChange::loaded)))
                             return;
                         // These flags also arrive when the names stay the same. The comparison
                         // then spares the labels, badge and style sheets from being set again.
                         const Heading now = app.heading(*session);
                         if (now == *shown)
                             return;
                         *shown = now;
                         name(now);
                     });
    return root;
}

// The order of the tests matters. The payload's file is caught first and keeps the payload's
// revision, even if the record stored for its path holds another one.
DetachedPlanViewerApp::Heading DetachedPlanViewerApp::heading(const PlanViewerSession& session) const
{
    const PlanStateDocument& document = session.document().data();
    const std::optional<QString> active = session.document().activePlanPath();
    if (!active || *active == pdfPath)
        return {planLabel, revision};
    // Null when no record is stored for this path. The test below also needs a payload planId that
    // is not empty, as an empty one would match records without an id.
    const PlanRecord* record = document.planRecords.find(*active);
    const int index = int(document.openPdfPaths.indexOf(*active));
    // Another revision of the same plan keeps the plan's names.
    if (record && !planId.isEmpty() && record->planId == planId)
        return {planLabel, record->revision.trimmed()};
    // Blank parts are left out: number " A-101" and title "Grundriss" give "A-101 · Grundriss",
    // and a title of spaces gives "A-101" alone. With both blank, or no record, the tab's label is
    // used.
    QStringList names;
    if (record)
        for (const QString& part : {record->planNumber, record->title})
            if (!part.trimmed().isEmpty())
                names << part.trimmed();
    return {names.isEmpty() ? PlanDocumentTabs::documentTabLabel(document, index) : names.join(QStringLiteral(" · ")),
            record ? record->revision.trimmed() : QString()};
}

int DetachedPlanViewerApp::run() const
{
    // The screen is built from inside app.run, as Qt needs an application object before the first
    // widget. The closure may hold this because run does not return before the loop ends.
    ZarnovaApp app;
    // The page's final save runs when the window and its page are destroyed after the loop.
    return app.run([this](ZarnThemeController&) -> QWidget* { return build(); });
}
