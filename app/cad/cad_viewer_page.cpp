/*
 * Lays a drawing viewer over a whole window and keeps it in step with one shared CadViewerState.
 * Clicks in the title bar and the body call the state; its changed signal comes back with flags,
 * and the view then rebuilds the buttons, rebuilds the body, repaints the canvas or just refreshes
 * the texts. The page creates the state, gives itself to it as host and offers dialogs that answer
 * through callbacks instead of return values. Loading is queued at the end of the page's
 * constructor, so the view first appears without a scene. When the page goes, it marks the state
 * closed and withdraws as host, since handlers may still hold a share of the state.
 */
#include "cad/cad_viewer_page.h"

#include "cad/cad_canvas.h"
#include "cad/cad_panels.h"
#include "cad/cad_save_as_dialog.h"
#include "cad/cad_tool_bar.h"
#include "core/theme/zarn_color.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_blocks.h"
#include "core/ui/zarn_dialog_frame.h"
#include "core/ui/zarn_elided_label.h"
#include "core/ui/zarn_form.h"
#include "core/ui/zarn_icons.h"
#include "core/ui/zarn_page_scaffold.h"
#include "core/ui/zarn_snack_bar.h"
#include "planviewer/controls/pdf_viewer_widget.h"
#include "planviewer/interaction/pdf_viewer_controller.h"

#include <QDialog>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <array>
#include <utility>

namespace {

// The theme is read at the time of the call, so a label keeps this colour until its style sheet is
// set again.
QString cadMuted()
{
    return QStringLiteral("color: %1;").arg(css(zarn().textMuted));
}

// The icon is tinted with the theme's text colour of this moment. A button whose icon changes
// later needs a newly tinted one, as refreshTexts does for the background switch.
QToolButton* cadIconButton(const QString& icon, const QString& tip, const QString& name, QWidget* parent)
{
    return zarnIconButton(ZarnIcons::icon(icon, 20, zarn().text.toQColor()), 20, tip, name, parent);
}

// A line one pixel thick that stretches along its length. The orientation is that of the line
// itself: Qt::Vertical stands between two panes side by side, Qt::Horizontal between two stacked
// ones.
QFrame* cadDivider(Qt::Orientation orientation, QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFixedSize(orientation == Qt::Vertical ? QSize(1, QWIDGETSIZE_MAX) : QSize(QWIDGETSIZE_MAX, 1));
    if (orientation == Qt::Vertical)
        line->setMinimumHeight(1);
    else
        line->setMinimumWidth(1);
    line->setSizePolicy(orientation == Qt::Vertical ? QSizePolicy::Fixed : QSizePolicy::Expanding,
                        orientation == Qt::Vertical ? QSizePolicy::Expanding : QSizePolicy::Fixed);
    line->setStyleSheet(QStringLiteral("background: %1;").arg(css(zarn().border)));
    return line;
}

// Metres per drawing unit with the menu label: at 0.001 a length of 2500 units is 2.5 m. The unit
// menu is filled in this order and finds its check marks by position, so a row's index here must
// stay equal to its action's index there.
const std::array<std::pair<double, const char*>, 3> cadUnits = {
    {{0.001, "Zeichnung in Millimetern"}, {0.01, "Zeichnung in Zentimetern"}, {1.0, "Zeichnung in Metern"}}};

} // namespace

// Builds the parts that last as long as the view: the title labels, the box for the action buttons
// and the empty body layout. The buttons and the body come from changed(), which may replace them
// many times.
CadViewerView::CadViewerView(std::shared_ptr<CadViewerState> state, QWidget* parent)
    : QWidget(parent), m_state(std::move(state))
{
    setObjectName(QStringLiteral("cad.view"));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, zarn().background.toQColor());
    setPalette(palette);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* bar = new QFrame(this);
    bar->setObjectName(QStringLiteral("cad.appBar"));
    bar->setStyleSheet(QStringLiteral("QFrame#cad\\.appBar { background: %1; border-bottom: 1px solid %2; }")
                           .arg(css(zarn().surface), css(zarn().border)));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 6, 8, 6);
    row->setSpacing(6);
    QToolButton* back =
        cadIconButton(QStringLiteral("arrow_back"), QStringLiteral("Zurück"), QStringLiteral("cad.back"), bar);
    // The handler holds its own share of the state instead of reaching it through the view. The
    // other handlers of the title bar do the same.
    connect(back, &QToolButton::clicked, this, [state = m_state] { state->requestLeave(); });
    row->addWidget(back);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(0);
    m_title = new ZarnElidedLabel(bar);
    m_title->setObjectName(QStringLiteral("cad.title"));
    QFont titleFont = m_title->font();
    titleFont.setPointSizeF(14);
    titleFont.setWeight(QFont::Bold);
    m_title->setFont(titleFont);
    m_subtitle = new ZarnElidedLabel(bar);
    m_subtitle->setObjectName(QStringLiteral("cad.subtitle"));
    m_subtitle->setStyleSheet(cadMuted());
    titles->addWidget(m_title);
    titles->addWidget(m_subtitle);
    row->addLayout(titles, 1);
    // The buttons sit in a box of their own so that buildActions can hide them together while
    // there is no drawing to act on.
    m_actionsBox = new QWidget(bar);
    m_actions = new QHBoxLayout(m_actionsBox);
    m_actions->setContentsMargins(0, 0, 0, 0);
    m_actions->setSpacing(2);
    row->addWidget(m_actionsBox);
    column->addWidget(bar);

    m_bodyLayout = new QVBoxLayout;
    m_bodyLayout->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_bodyLayout, 1);

    connect(m_state.get(), &CadViewerState::changed, this, &CadViewerView::changed);
    // The first fill takes the same path as later changes. It needs both titles, m_actions and
    // m_bodyLayout, so it must stay behind their creation.
    changed(CadViewerChange::all);
}

// Turns the state's change flags into the least work that covers them. A change of the tool alone
// ends at the first test; a history change repaints the canvas and refreshes the texts; a panels
// change replaces the whole body but keeps the buttons.
void CadViewerView::changed(unsigned flags)
{
    // Pans, zooms, the pointer, the tool's input and the selection reach the canvas alone; the
    // title bar follows only the background switch among them.
    const unsigned canvasOnly = CadViewerChange::input | CadViewerChange::selection | CadViewerChange::tool |
                                CadViewerChange::view | CadViewerChange::filter;
    // Masking out the canvas flags leaves zero when nothing else changed. The dark setting is
    // compared with the one last shown, because a background switch can arrive under those same
    // flags and would otherwise leave the old icon standing.
    if (!(flags & ~canvasOnly) && m_shownDark == m_state->dark())
        return;
    // New buttons come without their changing texts, check marks and enabled states, so
    // refreshTexts has to run after this.
    if (flags & (CadViewerChange::status | CadViewerChange::scene))
        buildActions();
    // A rebuilt body brings a new canvas, so invalidating is needed just when the present one
    // stays. The check on m_canvas covers the hint, error and busy bodies, which have none.
    if (flags & (CadViewerChange::status | CadViewerChange::scene | CadViewerChange::panels))
        buildBody();
    else if ((flags & (CadViewerChange::view | CadViewerChange::markups | CadViewerChange::history)) && m_canvas)
        m_canvas->invalidate();
    refreshTexts();
}

// Replaces the title bar's buttons from scratch. They appear once the state has both a scene and
// an edit session; before that the box is emptied and hidden. What changes later, such as
// tooltips, counts and check marks, is left to refreshTexts.
void CadViewerView::buildActions()
{
    // takeAt hands the layout item to the caller, and deleting an item does not delete its widget,
    // so both are deleted here. Without the first delete the old buttons would stay in the box as
    // children outside the layout.
    while (QLayoutItem* item = m_actions->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const bool ready = m_state->scene() && m_state->session();
    m_actionsBox->setVisible(ready);
    if (!ready)
        return;
    QWidget* box = m_actionsBox;
    const std::shared_ptr<CadViewerState> state = m_state;

    // The tooltip stays empty here because it depends on the step to be undone; refreshTexts fills
    // it in.
    m_undo = cadIconButton(QStringLiteral("undo"), QString(), QStringLiteral("cad.undo"), box);
    connect(m_undo, &QToolButton::clicked, this, [state] { state->undo(); });
    m_redo = cadIconButton(QStringLiteral("redo"), QString(), QStringLiteral("cad.redo"), box);
    connect(m_redo, &QToolButton::clicked, this, [state] { state->redo(); });
    m_saveAs = new QPushButton(box);
    m_saveAs->setObjectName(QStringLiteral("cad.saveAs"));
    m_saveAs->setProperty("zarnKind", QStringLiteral("text"));
    connect(m_saveAs, &QPushButton::clicked, this, [state] { state->saveAs(); });

    m_unit = cadIconButton(QStringLiteral("square_foot"), QStringLiteral("Zeichnungseinheit"),
                           QStringLiteral("cad.unit"), box);
    m_unit->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_unit->setPopupMode(QToolButton::InstantPopup);
    // setMenu does not take ownership, so the button is made the menu's parent and the menu goes
    // with it at the next rebuild.
    auto* menu = new QMenu(m_unit);
    menu->setObjectName(QStringLiteral("cad.unit.menu"));
    for (const auto& [meters, label] : cadUnits) {
        QAction* action = menu->addAction(QString::fromUtf8(label));
        action->setCheckable(true);
        // The init capture copies the number into the handler under the same name; in C++17 a
        // structured binding cannot be captured directly.
        connect(action, &QAction::triggered, this, [state, meters = meters] { state->setMetersPerUnit(meters); });
    }
    // A checkable action flips its own mark when clicked, so the marks are set from the state each
    // time the menu opens. Without a known unit 1.0 is assumed and metres are ticked. The
    // comparison is exact: 0.01 ticks centimetres, while a factor missing from the table, say
    // 0.0254, ticks nothing.
    connect(menu, &QMenu::aboutToShow, this, [menu, state] {
        const QList<QAction*> actions = menu->actions();
        for (qsizetype i = 0; i < actions.size(); ++i)
            actions[i]->setChecked(state->metersPerUnit().value_or(1.0) == cadUnits[size_t(i)].first);
    });
    m_unit->setMenu(menu);

    QToolButton* fit =
        cadIconButton(QStringLiteral("fit_screen"), QStringLiteral("Einpassen"), QStringLiteral("cad.fit"), box);
    connect(fit, &QToolButton::clicked, this, [state] { state->fit(); });
    m_background = cadIconButton(QStringLiteral("dark_mode"), QString(), QStringLiteral("cad.background"), box);
    connect(m_background, &QToolButton::clicked, this, [state] { state->toggleDark(); });
    m_layers = cadIconButton(QStringLiteral("layers"), QStringLiteral("Layer"), QStringLiteral("cad.layers"), box);
    // A click flips the button by itself before the state answers; refreshTexts then sets the mark
    // from showLayers(). setChecked does not emit clicked, so this correction does not call
    // toggleLayers again.
    m_layers->setCheckable(true);
    connect(m_layers, &QToolButton::clicked, this, [state] { state->toggleLayers(); });
    m_markups =
        cadIconButton(QStringLiteral("edit"), QStringLiteral("Markierungen"), QStringLiteral("cad.markups"), box);
    m_markups->setCheckable(true);
    m_markups->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    connect(m_markups, &QToolButton::clicked, this, [state] { state->toggleMarkups(); });

    for (QWidget* w :
         std::initializer_list<QWidget*>{m_undo, m_redo, m_saveAs, m_unit, fit, m_background, m_layers, m_markups})
        m_actions->addWidget(w);
    // The loop at the top has deleted the previous button. Without a PDF path none follows, and
    // the null pointer makes refreshTexts pass over it.
    m_pdf = nullptr;
    if (state->pdfPath()) {
        m_pdf = new QPushButton(QStringLiteral("PDF daneben"), box);
        m_pdf->setObjectName(QStringLiteral("cad.pdf"));
        m_pdf->setProperty("zarnKind", QStringLiteral("outlined"));
        m_pdf->setCheckable(true);
        m_pdf->setIcon(ZarnIcons::icon(QStringLiteral("picture_as_pdf"), 18, zarn().text.toQColor()));
        // clicked carries the button's new check mark, so the state is told the wanted value
        // instead of being asked to toggle.
        connect(m_pdf, &QPushButton::clicked, this, [state](bool on) { state->setShowPdf(on); });
        m_actions->addWidget(m_pdf);
    }
}

// Writes the state's present values into the title bar, whatever has changed, so calling it once
// too often does no harm. The titles are set even while loading or after an error; the rest needs
// an edit session.
void CadViewerView::refreshTexts()
{
    m_title->setText(m_state->title());
    const QString subtitle = m_state->subtitle();
    m_subtitle->setText(subtitle);
    // An empty subtitle is hidden so that it takes no line below the title.
    m_subtitle->setVisible(!subtitle.isEmpty());
    CadEditSession* session = m_state->session();
    if (!session)
        return;
    if (m_undo) {
        // With a step to undo, the tooltip names it; without one, it falls back to the general
        // text with the shortcut. Redo below works alike.
        const std::optional<QString> label = session->undoLabel();
        m_undo->setToolTip(label ? QStringLiteral("Rückgängig: ") + *label : QStringLiteral("Rückgängig (Strg+Z)"));
        m_undo->setEnabled(session->canUndo());
    }
    if (m_redo) {
        const std::optional<QString> label = session->redoLabel();
        m_redo->setToolTip(label ? QStringLiteral("Wiederholen: ") + *label : QStringLiteral("Wiederholen (Strg+Y)"));
        m_redo->setEnabled(session->canRedo());
    }
    if (m_saveAs) {
        // With three changes the button reads "Speichern unter … (3)". It is disabled without
        // drawing changes, and also while a save is running, so that it cannot start a second one.
        const bool changes = session->hasDrawingChanges();
        m_saveAs->setText(changes ? QStringLiteral("Speichern unter … (%1)").arg(session->changeCount())
                                  : QStringLiteral("Speichern unter …"));
        m_saveAs->setEnabled(changes && !m_state->saving());
        // While the file is written the icon gives way to a busy sign.
        m_saveAs->setIcon(
            ZarnIcons::icon(m_state->saving() ? QStringLiteral("hourglass_top") : QStringLiteral("save_as"), 18,
                            zarn().text.toQColor()));
    }
    if (m_unit)
        m_unit->setText(m_state->unitName());
    if (m_background) {
        const bool dark = m_state->dark();
        // Remembers which background the button now stands for; changed() compares against it to
        // decide whether canvas flags alone concern the title bar. The icon shows the mode a click
        // leads to, thus light_mode while the canvas is dark.
        m_shownDark = dark;
        m_background->setIcon(ZarnIcons::icon(dark ? QStringLiteral("light_mode") : QStringLiteral("dark_mode"), 20,
                                              zarn().text.toQColor()));
        m_background->setToolTip(dark ? QStringLiteral("Heller Hintergrund") : QStringLiteral("Dunkler Hintergrund"));
    }
    if (m_layers)
        m_layers->setChecked(m_state->showLayers());
    if (m_markups) {
        m_markups->setChecked(m_state->showMarkups());
        // With markups the button shows their number beside the icon. At zero the text is cleared
        // and the style goes back to the icon alone, so no room is kept for a number.
        const qsizetype count = m_state->markups().size();
        m_markups->setText(count > 0 ? QString::number(count) : QString());
        m_markups->setToolButtonStyle(count > 0 ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonIconOnly);
    }
    if (m_pdf)
        m_pdf->setChecked(m_state->showPdf());
}

// Replaces everything below the title bar with the body that fits the state. Nothing is carried
// over from the old widgets: the tool bar, canvas, panels and PDF view are created anew, so what
// should survive a rebuild has to live in the state.
void CadViewerView::buildBody()
{
    if (m_body) {
        m_bodyLayout->removeWidget(m_body);
        // Gone from view at once; deleted once its own handler (a button of it) has returned.
        m_body->hide();
        m_body->deleteLater();
    }
    // The old canvas goes with the old body. The pointer is cleared first because just readyBody
    // sets it again; in the other cases changed() would otherwise repaint a canvas about to be
    // deleted.
    m_canvas = nullptr;
    QWidget* body = nullptr;
    // The order decides which body wins: the converter hint goes before an error text, and an
    // error before the busy sign. Otherwise a load that failed without leaving a scene would look
    // as if it were still running.
    if (m_state->converterMissing()) {
        body = converterHint();
    } else if (m_state->error()) {
        auto* label =
            new QLabel(QStringLiteral("Die Zeichnung konnte nicht geöffnet werden:\n") + *m_state->error(), this);
        label->setObjectName(QStringLiteral("cad.error"));
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        label->setContentsMargins(24, 24, 24, 24);
        body = label;
    } else if (!m_state->scene()) {
        body = new QWidget(this);
        auto* column = new QVBoxLayout(body);
        column->addStretch(1);
        auto* busy = new QProgressBar(body);
        busy->setObjectName(QStringLiteral("cad.busy"));
        // An equal minimum and maximum of 0 turns the bar into a moving busy sign without a
        // percentage.
        busy->setRange(0, 0);
        busy->setTextVisible(false);
        busy->setFixedWidth(160);
        column->addWidget(busy, 0, Qt::AlignHCenter);
        auto* status = new QLabel(m_state->status(), body);
        status->setObjectName(QStringLiteral("cad.status"));
        status->setAlignment(Qt::AlignCenter);
        status->setStyleSheet(cadMuted());
        column->addWidget(status, 0, Qt::AlignHCenter);
        column->addStretch(1);
    } else {
        body = readyBody();
    }
    m_body = body;
    m_bodyLayout->addWidget(body, 1);
}

// The body shown when the converter is missing: what to install, where to get it and a button to
// try again. The box has a fixed width and is centred by stretches above and below it.
QWidget* CadViewerView::converterHint()
{
    auto* outer = new QWidget(this);
    outer->setObjectName(QStringLiteral("cad.hint"));
    auto* centre = new QVBoxLayout(outer);
    centre->addStretch(1);
    auto* box = new QWidget(outer);
    // Wrapped labels ask for little width: the box takes its full measure.
    box->setFixedWidth(560);
    auto* column = new QVBoxLayout(box);
    column->setSpacing(12);
    auto* icon = new QLabel(box);
    // The pixmap is made for the screen's pixel ratio, so it stays sharp on scaled displays.
    icon->setPixmap(ZarnIcons::pixmap(QStringLiteral("extension"), 48, zarn().accent.toQColor(), devicePixelRatioF()));
    icon->setAlignment(Qt::AlignCenter);
    column->addWidget(icon);
    auto* heading = new QLabel(QStringLiteral("Für DWG-Dateien wird der „ODA File Converter“ benötigt"), box);
    heading->setObjectName(QStringLiteral("cad.hint.title"));
    heading->setAlignment(Qt::AlignCenter);
    heading->setWordWrap(true);
    QFont font = heading->font();
    // Relative to the label's own font: 10 points become 12.5.
    font.setPointSizeF(font.pointSizeF() * 1.25);
    font.setWeight(QFont::Bold);
    heading->setFont(font);
    column->addWidget(heading);
#ifdef Q_OS_WIN
    const QString install = QStringLiteral("Bitte installieren (Standardordner C:\\Program Files\\ODA)");
#else
    const QString install = QStringLiteral(
        "Bitte installieren (Programm „ODAFileConverter“ im Suchpfad oder Pfad in ZARNOVA_ODA_CONVERTER)");
#endif
    // The platform's install text sits in the middle of the sentence, so both variants must read
    // on into "und die Zeichnung erneut öffnen."
    auto* text = new QLabel(QStringLiteral("Das kostenlose Programm der Open Design Alliance wandelt DWG in DXF um; "
                                           "ZARNOVA öffnet danach die DXF-Datei. ") +
                                install + QStringLiteral(" und die Zeichnung erneut öffnen."),
                            box);
    text->setObjectName(QStringLiteral("cad.hint.text"));
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    // The box's layout gives a wrapped label the height of its width's lines only when asked.
    const QMargins margins = column->contentsMargins();
    text->setMinimumHeight(text->heightForWidth(560 - margins.left() - margins.right()));
    column->addWidget(text);
    auto* address = new QLabel(QStringLiteral("https://www.opendesign.com/guestfiles/oda_file_converter"), box);
    address->setObjectName(QStringLiteral("cad.hint.address"));
    address->setAlignment(Qt::AlignCenter);
    address->setStyleSheet(cadMuted());
    address->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(address);
    auto* retry = new QPushButton(QStringLiteral("Erneut versuchen"), box);
    retry->setObjectName(QStringLiteral("cad.retry"));
    retry->setProperty("zarnKind", QStringLiteral("filled"));
    retry->setIcon(ZarnIcons::icon(QStringLiteral("refresh"), 18, zarn().text.toQColor()));
    connect(retry, &QPushButton::clicked, this, [state = m_state] { state->retry(); });
    column->addWidget(retry, 0, Qt::AlignHCenter);
    centre->addWidget(box, 0, Qt::AlignHCenter);
    centre->addStretch(1);
    return outer;
}

// Builds the body for a loaded drawing: the tool bar on top, and below it a row with the canvas,
// then the PDF, the markups and the layers as far as they are switched on. It also sets m_canvas,
// which changed() uses for repaints.
QWidget* CadViewerView::readyBody()
{
    auto* body = new QWidget(this);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new CadToolBar(m_state, body));
    column->addWidget(cadDivider(Qt::Horizontal, body));
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    column->addLayout(row, 1);
    m_canvas = new CadCanvas(m_state, body);
    // Created without a parent and handed straight to the canvas, which also gets its resized
    // signal. The card's texts follow the state, so its size can change while the canvas stands
    // still.
    auto* card = new CadMeasureCard(m_state);
    m_canvas->setMeasureCard(card);
    connect(card, &CadMeasureCard::resized, m_canvas, &CadCanvas::cardChanged);
    row->addWidget(m_canvas, 1);
    // The switch alone is not enough: the path is optional and is dereferenced twice below, so
    // both are tested here.
    if (m_state->showPdf() && m_state->pdfPath()) {
        row->addWidget(cadDivider(Qt::Vertical, body));
        auto* pane = new QWidget(body);
        pane->setObjectName(QStringLiteral("cad.pdfPane"));
        pane->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        pane->setMinimumWidth(120);
        auto* column = new QVBoxLayout(pane);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        auto* name = new ZarnElidedLabel(CadViewerState::sourceName(*m_state->pdfPath()), pane);
        name->setObjectName(QStringLiteral("cad.pdfName"));
        name->setContentsMargins(10, 6, 10, 6);
        column->addWidget(name);
        auto* viewer = new PdfViewerWidget(pane);
        viewer->setObjectName(QStringLiteral("cad.pdfView"));
        // The file is opened anew with each rebuild of the body, for instance when a side panel is
        // switched on or off.
        viewer->openFile(*m_state->pdfPath());
        column->addWidget(viewer, 1);
        // The canvas and the PDF share the width left by the panels.
        row->addWidget(pane, 1);
    }
    if (m_state->showMarkups()) {
        row->addWidget(cadDivider(Qt::Vertical, body));
        row->addWidget(new CadMarkupPanel(m_state, body));
    }
    if (m_state->showLayers()) {
        row->addWidget(cadDivider(Qt::Vertical, body));
        row->addWidget(new CadLayerPanel(m_state, body));
    }
    return body;
}

// The state is created first, with the page as its host, because the scaffold's factory captures
// it. The factory makes a new view at each call, and such views share the one state, so the
// drawing and its edits do not hang on a view's life.
CadViewerPage::CadViewerPage(CadViewerArgs args, CadViewerSources sources, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("cad.page"));
    m_state = std::make_shared<CadViewerState>(std::move(args), this, std::move(sources));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_scaffold = new ZarnPageScaffold([state = m_state]() -> QWidget* { return new CadViewerView(state); }, this);
    column->addWidget(m_scaffold);
    m_snack = new ZarnSnackBar(this);
    m_snack->setObjectName(QStringLiteral("cad.snack"));
    // The load starts once the page stands, without waiting for it.
    QMetaObject::invokeMethod(m_state.get(), &CadViewerState::load, Qt::QueuedConnection);
}

// Button handlers and other holders may keep the state alive after the page. It is first told that
// the page has closed and then loses its host pointer, which would otherwise point to a destroyed
// page.
CadViewerPage::~CadViewerPage()
{
    m_state->markClosed();
    m_state->setHost(nullptr);
}

// Opens the viewer as a child covering the whole top-level window of the given widget. Without a
// window nothing is created: closed is called at once and the result is null. Otherwise the window
// is the page's parent, and callers must expect the returned page to delete itself after left.
CadViewerPage* CadViewerPage::open(QWidget* over, CadViewerArgs args, std::function<void()> closed,
                                   CadViewerSources sources)
{
    QWidget* window = over ? over->window() : nullptr;
    if (!window) {
        if (closed)
            closed();
        return nullptr;
    }
    auto* page = new CadViewerPage(std::move(args), std::move(sources), window);
    page->setGeometry(window->rect());
    // The page is in no layout of the window, so it watches the window's events to follow its
    // size.
    window->installEventFilter(page);
    // deleteLater lets the code that emitted left finish before the page goes. The callback hangs
    // on destroyed, so it runs after the page's destructor has already released the state.
    connect(page, &CadViewerPage::left, page, &QObject::deleteLater);
    connect(page, &QObject::destroyed, window, [closed = std::move(closed)] {
        if (closed)
            closed();
    });
    page->show();
    // The window may hold other children, and the page has to lie above them. Taking the focus
    // then turns key presses to the page instead of the widget now covered.
    page->raise();
    page->setFocus();
    return page;
}

// Keeps the page as large as its window. The window already has its new size when the resize event
// is delivered, so its rect can be read here. The event is not consumed, and the window still
// handles it.
bool CadViewerPage::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

// Asks what to do with unsaved work before leaving. The answer comes through the callback when the
// dialog finishes, at most once.
void CadViewerPage::askLeave(const QString& title, const QString& text, std::function<void(CadLeaveChoice)> answer)
{
    const ZarnDialogFrame frame = ZarnDialogFrame::make(this, QStringLiteral("cad.leave"), QStringLiteral("warning"),
                                                        zarn().warning.toQColor(), title, 480);
    frame.addText(text, QStringLiteral("cad.leave.text"));
    QDialog* dialog = frame.dialog;
    QPushButton* stay =
        frame.addButton(QStringLiteral("Zurück"), QStringLiteral("cad.leave.back"), QStringLiteral("text"));
    QPushButton* discard =
        frame.addButton(QStringLiteral("Verwerfen"), QStringLiteral("cad.leave.discard"), QStringLiteral("outlined"));
    QPushButton* save = frame.addButton(QStringLiteral("Speichern unter …"), QStringLiteral("cad.leave.saveAs"),
                                        QStringLiteral("filled"));
    // Starts as stay, so closing the dialog by Escape or the back button counts as staying. The
    // other two buttons must set their choice before accept(), because accept() emits finished and
    // the choice is read there.
    auto choice = std::make_shared<CadLeaveChoice>(CadLeaveChoice::stay);
    connect(stay, &QPushButton::clicked, dialog, &QDialog::reject);
    connect(discard, &QPushButton::clicked, dialog, [dialog, choice] {
        *choice = CadLeaveChoice::discard;
        dialog->accept();
    });
    connect(save, &QPushButton::clicked, dialog, [dialog, choice] {
        *choice = CadLeaveChoice::saveAs;
        dialog->accept();
    });
    // The callback sits behind a shared pointer so that the handler can empty it. std::exchange
    // takes it out before calling it: a second finished finds nothing to call, and what the
    // callback captured is released after the call.
    auto reply = std::make_shared<std::function<void(CadLeaveChoice)>>(std::move(answer));
    connect(dialog, &QDialog::finished, this, [reply, choice](int) {
        if (*reply)
            std::exchange(*reply, {})(*choice);
    });
    frame.open();
}

// Asks for a text in one of two forms: a single line with a field for the text height, or several
// lines without one. Exactly one of line and lines is set, and height goes with line; the handlers
// below rely on that.
void CadViewerPage::askText(const QString& title, bool withHeight,
                            std::function<void(std::optional<CadTextAnswer>)> answer)
{
    const ZarnDialogFrame frame = ZarnDialogFrame::make(this, QStringLiteral("cad.text"), QStringLiteral("text_fields"),
                                                        zarn().accent.toQColor(), title, 420);
    QDialog* dialog = frame.dialog;
    frame.content->addWidget(ZarnForm::fieldLabel(QStringLiteral("Text"), dialog));
    QLineEdit* line = nullptr;
    QPlainTextEdit* lines = nullptr;
    QLineEdit* height = nullptr;
    if (withHeight) {
        line = new QLineEdit(dialog);
        line->setObjectName(QStringLiteral("cad.text.value"));
        frame.content->addWidget(line);
        frame.content->addWidget(ZarnForm::fieldLabel(QStringLiteral("Schrifthöhe"), dialog));
        auto* heightRow = new QHBoxLayout;
        height = new QLineEdit(QStringLiteral("0,25"), dialog);
        height->setObjectName(QStringLiteral("cad.text.height"));
        height->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        heightRow->addWidget(height, 1);
        heightRow->addWidget(new QLabel(QStringLiteral("m"), dialog));
        frame.content->addLayout(heightRow);
    } else {
        // Enter is a line break here; the field shows up to three lines.
        lines = new QPlainTextEdit(dialog);
        lines->setObjectName(QStringLiteral("cad.text.value"));
        // Tab moves on to the buttons instead of being typed into the text.
        lines->setTabChangesFocus(true);
        const QFontMetrics metrics(lines->font());
        // Three lines, the document's margin above and below, and 4 pixels more: with a line
        // spacing of 16 and a margin of 4 that is 48 + 8 + 4 = 60.
        lines->setFixedHeight(metrics.lineSpacing() * 3 + 2 * int(lines->document()->documentMargin()) + 4);
        frame.content->addWidget(lines);
    }
    QPushButton* cancel =
        frame.addButton(QStringLiteral("Abbrechen"), QStringLiteral("cad.text.cancel"), QStringLiteral("text"));
    QPushButton* ok =
        frame.addButton(QStringLiteral("Übernehmen"), QStringLiteral("cad.text.ok"), QStringLiteral("filled"));
    // Without the height field Return stays in the text as a line break.
    if (!withHeight)
        ok->setDefault(false);
    // Stays empty unless the text is accepted, so cancelling yields no answer. It is shared
    // because both the button's handler and the code that answers at the end need it.
    auto given = std::make_shared<std::optional<CadTextAnswer>>();
    connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    connect(ok, &QPushButton::clicked, dialog, [dialog, line, lines, height, given] {
        // Trimming removes blanks and line breaks at both ends and keeps those inside the text.
        // Without a height field the answer carries 0.25, the same value the field proposes.
        const QString text = (line ? line->text() : lines->toPlainText()).trimmed();
        // Nothing but spaces: the dialog stays.
        if (text.isEmpty())
            return;
        *given = CadTextAnswer{text, height ? CadViewerState::readTextHeight(height->text()) : 0.25};
        dialog->accept();
    });
    zarnAnswerWhenFinished<CadTextAnswer>(dialog, given, std::move(answer));
    if (line)
        line->setFocus();
    else
        lines->setFocus();
    frame.open();
}

// Asks for the real length of a measured line in metres, starting from a proposed value. Unlike
// askText it does not stay open on unusable input.
void CadViewerPage::askCalibration(const QString& proposal, std::function<void(std::optional<double>)> answer)
{
    const ZarnDialogFrame frame =
        ZarnDialogFrame::make(this, QStringLiteral("cad.calibrate"), QStringLiteral("architecture"),
                              zarn().accent.toQColor(), QStringLiteral("Maßstab festlegen"), 420);
    QDialog* dialog = frame.dialog;
    frame.content->addWidget(ZarnForm::fieldLabel(QStringLiteral("Echte Länge der Strecke"), dialog));
    auto* fieldRow = new QHBoxLayout;
    auto* field = new QLineEdit(proposal, dialog);
    field->setObjectName(QStringLiteral("cad.calibrate.value"));
    field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    // The proposal is selected as a whole, so typing replaces it and Enter can accept it as it
    // stands.
    field->selectAll();
    fieldRow->addWidget(field, 1);
    fieldRow->addWidget(new QLabel(QStringLiteral("m"), dialog));
    frame.content->addLayout(fieldRow);
    QPushButton* cancel =
        frame.addButton(QStringLiteral("Abbrechen"), QStringLiteral("cad.calibrate.cancel"), QStringLiteral("text"));
    QPushButton* ok =
        frame.addButton(QStringLiteral("Übernehmen"), QStringLiteral("cad.calibrate.ok"), QStringLiteral("filled"));
    auto given = std::make_shared<std::optional<double>>();
    connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    connect(ok, &QPushButton::clicked, dialog, [dialog, field, given] {
        // Text that is no number gives no answer.
        const std::optional<double> length = CadViewerState::readLength(field->text());
        // Rejecting leaves given empty, so unreadable input ends just like cancelling.
        if (!length) {
            dialog->reject();
            return;
        }
        *given = *length;
        dialog->accept();
    });
    zarnAnswerWhenFinished<double>(dialog, given, std::move(answer));
    field->setFocus();
    frame.open();
}

// Asks for a layer in two ways: typing a new name and pressing Enter, or picking one from the
// list. Both store the name in given and then accept the dialog, so the caller is not told which
// way was taken.
void CadViewerPage::askLayer(const QString& title, const QString& current, const QStringList& names,
                             std::function<void(std::optional<QString>)> answer)
{
    const ZarnDialogFrame frame = ZarnDialogFrame::make(this, QStringLiteral("cad.layerPicker"),
                                                        QStringLiteral("layers"), zarn().accent.toQColor(), title, 420);
    QDialog* dialog = frame.dialog;
    auto* area = new QWidget(dialog);
    area->setObjectName(QStringLiteral("cad.layerPicker.area"));
    // The height is fixed for the field and the list together; the list has the stretch and takes
    // what the field leaves.
    area->setFixedHeight(420);
    auto* column = new QVBoxLayout(area);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(ZarnForm::fieldLabel(QStringLiteral("Neuer Layer"), area));
    auto* field = new QLineEdit(area);
    field->setObjectName(QStringLiteral("cad.layer.new"));
    field->setPlaceholderText(QStringLiteral("Name eingeben und Enter"));
    column->addWidget(field);
    column->addSpacing(8);
    auto* list = new CadLayerPickView(names, current, area);
    column->addWidget(list, 1);
    frame.content->addWidget(area);
    QPushButton* cancel =
        frame.addButton(QStringLiteral("Abbrechen"), QStringLiteral("cad.layerPicker.cancel"), QStringLiteral("text"));
    auto given = std::make_shared<std::optional<QString>>();
    connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    // The frame is captured as a copy, since the handler needs its error line as well as the
    // dialog and must not refer to this function's local variable.
    connect(field, &QLineEdit::returnPressed, dialog, [frame, field, given] {
        QString refusal;
        const std::optional<QString> name = CadViewerState::newLayerName(field->text(), &refusal);
        // Blank or refused: the picker stays.
        frame.showError(refusal);
        if (!name)
            return;
        *given = *name;
        frame.dialog->accept();
    });
    connect(list, &CadLayerPickView::picked, dialog, [dialog, given](const QString& name) {
        *given = name;
        dialog->accept();
    });
    zarnAnswerWhenFinished<QString>(dialog, given, std::move(answer));
    field->setFocus();
    frame.open();
}

// Hands the question on to the save dialog with the page as its parent; the callback is moved
// along, so it is the dialog's to call.
void CadViewerPage::askSaveAs(const CadSaveAsRequest& request, std::function<void(std::optional<QString>)> answer)
{
    CadSaveAsDialog::open(this, request, std::move(answer));
}

void CadViewerPage::toast(const QString& text)
{
    // Hiding comes first, so that a new message takes over from one still on show.
    m_snack->hideNow();
    m_snack->showText(text, 3000);
}

// Just announces the end, without asking about unsaved changes; the back button goes through the
// state's requestLeave instead. The deletion follows from the connection made in open(), so a page
// created another way needs its own.
void CadViewerPage::leave()
{
    emit left();
}
