/*
 * Shows the cost estimate of a project on one of three stacked pages: loading, a start card, or
 * the content with factors, result, lines table and side editor. CostEstimatePanelState holds the
 * data; its changed signal carries flags, and showState refills only the regions those flags name.
 * User input goes back to the state as raw text and is taken over by a separate save call. The
 * panel is also the state's host: the state asks it for dialogs, files and messages and gets each
 * answer through a callback. The building methods collect cards and captions in lists, so that
 * applyTheme can restyle them later.
 */
#include "costs/estimate/cost_estimate_panel.h"

#include "core/format/zarn_format.h"
#include "core/platform/file_dialog_service.h"
#include "core/reports/report_files.h"
#include "core/theme/zarn_color.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_blocks.h"
#include "core/ui/zarn_dialog_frame.h"
#include "core/ui/zarn_elided_label.h"
#include "core/ui/zarn_form.h"
#include "core/ui/zarn_icons.h"
#include "costs/benchmarks/benchmark_import_dialog.h"
#include "costs/estimate/cost_estimate_lines.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>

namespace {

// The key ties everything together: it names the edit in m_fields, is passed to headText and
// setHeadText of the state, and forms the object name. An empty suffix means that no unit label is
// made.
struct HeadField {
    QString key;
    QString label;
    QString suffix;
    QString tooltip;
};

// Called once with EUR while the card is built and again with the estimate's own currency on each
// head refresh. Only the exchange rate entry depends on the currency: CHF gives the label "Kurs
// CHF" and the tooltip part "EUR → CHF". The keys have to stay the same for every currency,
// because showState uses them to find the edits made in the first call.
QList<HeadField> headFields(const QString& currency)
{
    return {
        {QStringLiteral("bgf"), QStringLiteral("BGF"), QStringLiteral("m²"),
         QStringLiteral("Brutto-Grundfläche (DIN 277 / SIA 416 GF)")},
        {QStringLiteral("bri"), QStringLiteral("BRI"), QStringLiteral("m³"),
         QStringLiteral("Brutto-Rauminhalt (DIN 277 / SIA 416 GV)")},
        {QStringLiteral("nuf"), QStringLiteral("NUF"), QStringLiteral("m²"), QStringLiteral("Nutzungsfläche")},
        {QStringLiteral("region"),
         QStringLiteral("Regionalfaktor"),
         {},
         QStringLiteral("BKI-Regionalfaktor des Landkreises (1,000 = Bundesdurchschnitt)")},
        {QStringLiteral("index"),
         QStringLiteral("Preisindex"),
         {},
         QStringLiteral("Baupreisindex heute ÷ Index zum Kostenstand der Kennwerte")},
        {QStringLiteral("fx"),
         QStringLiteral("Kurs ") + currency,
         {},
         QStringLiteral("Umrechnung der Kennwerte in die Projektwährung (EUR → ") + currency + QStringLiteral(")")},
        {QStringLiteral("vat"), QStringLiteral("MwSt"), QStringLiteral("%"), {}},
        {QStringLiteral("risk"), QStringLiteral("Reserve"), QStringLiteral("%"),
         QStringLiteral("Zuschlag für Unvorhergesehenes")},
    };
}

QString systemNote(CostSystem system)
{
    return system == CostSystem::din276
               ? QStringLiteral("BKI-Kennwerte sind nach DIN 276 gegliedert.")
               : QStringLiteral(
                     "Kennwerte müssen in derselben Gliederung vorliegen – die Systeme werden nicht vermischt.");
}

struct Cell {
    QString text;
    int width = 0; // 0: the rest
    Qt::Alignment align = Qt::AlignLeft;
    QString style;
};

// The widget counterpart of the painted cells. A positive width is fixed and gets no stretch,
// while width 0 takes the rest with a minimum of 40, the same floor the painted rows use. Header
// and rows therefore share their column edges as long as both are equally wide.
void addCells(QHBoxLayout* row, const QList<Cell>& cells, QWidget* parent)
{
    for (const Cell& cell : cells) {
        // The flexible cell is cut with an ellipsis.
        QLabel* label = cell.width > 0 ? new QLabel(cell.text, parent) : new ZarnElidedLabel(cell.text, parent);
        label->setAlignment(cell.align | Qt::AlignVCenter);
        label->setStyleSheet(QStringLiteral("background: transparent; border: none; ") + cell.style);
        if (cell.width > 0)
            label->setFixedWidth(cell.width);
        else
            label->setMinimumWidth(40);
        row->addWidget(label, cell.width > 0 ? 0 : 1);
    }
}

// Builds one line such as "BKI · Wohnbau · EUR/m² · inkl. 19 % MwSt". Building type and price date
// are left out together with their separator when empty, and a VAT share of 0 reads "netto".
QString benchmarkMeta(const CostBenchmark& b)
{
    QString text = b.source;
    if (!b.buildingType.isEmpty())
        text += QStringLiteral(" · ") + b.buildingType;
    if (!b.priceDate.isEmpty())
        text += QStringLiteral(" · ") + b.priceDate;
    text += QStringLiteral(" · ") + b.currency + QStringLiteral("/") + b.unit;
    text += b.vatIncludedPct > 0
                ? QStringLiteral(" · inkl. ") + ZarnFormat::number(b.vatIncludedPct, 0) + QStringLiteral(" % MwSt")
                : QStringLiteral(" · netto");
    return text;
}

// Empties a layout at any depth. Widgets go through deleteLater because the refill may be running
// inside a signal of one of them, for instance a button in the side panel; deleting that button at
// once would destroy the sender during its own click.
void clearLayout(QLayout* layout)
{
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget())
            widget->deleteLater();
        else if (QLayout* inner = item->layout())
            clearLayout(inner);
        // For a nested layout the item is the layout object itself, so this frees it too, after
        // the recursion has emptied it. Spacers have neither widget nor layout and only need this
        // step.
        delete item;
    }
}

} // namespace

CostEstimatePanel::CostEstimatePanel(CostEstimatePanelParams params, FailureSink snacks, QWidget* parent)
    : QWidget(parent), m_snacks(std::move(snacks))
{
    setObjectName(QStringLiteral("est.panel"));
    // The state has to exist before the pages are built, because their buttons connect straight to
    // its slots.
    m_state = new CostEstimatePanelState(std::move(params), this);
    m_state->setHost(this);
    m_stack = new QStackedLayout(this);

    m_loadingPage = new QWidget(this);
    auto* loading = new QVBoxLayout(m_loadingPage);
    loading->addStretch(1);
    m_progress = new QProgressBar(m_loadingPage);
    m_progress->setObjectName(QStringLiteral("est.progress"));
    // A range from 0 to 0 turns the bar into a busy indicator without a percentage.
    m_progress->setRange(0, 0);
    m_progress->setFixedWidth(220);
    m_progress->setTextVisible(false);
    loading->addWidget(m_progress, 0, Qt::AlignHCenter);
    m_loadFailure = new QLabel(m_loadingPage);
    m_loadFailure->setObjectName(QStringLiteral("est.loadFailure"));
    m_loadFailure->setWordWrap(true);
    m_loadFailure->setAlignment(Qt::AlignCenter);
    m_loadFailure->hide();
    loading->addWidget(m_loadFailure);
    loading->addStretch(1);
    m_stack->addWidget(m_loadingPage);
    m_startPage = buildStart();
    m_stack->addWidget(m_startPage);
    m_contentPage = buildContent();
    m_stack->addWidget(m_contentPage);

    // Connected only after all pages are built, since showState and applyTheme reach into widgets
    // of each of them.
    connect(m_state, &CostEstimatePanelState::changed, this, &CostEstimatePanel::showState);
    connect(&ZarnThemeContext::instance(), &ZarnThemeContext::changed, this, &CostEstimatePanel::applyTheme);
    applyTheme();
    // Draws whatever the state holds at this point, so the first picture does not depend on a
    // signal. The flag only matters when there already is a current estimate.
    showState(CostEstimatePanelChange::loading);
}

CostEstimatePanel::~CostEstimatePanel()
{
    // Child objects are deleted in the QObject base destructor, after this body and after the host
    // part of the panel is gone. Closing the state here happens while its host is still complete.
    m_state->close();
}

// The page for a project without an estimate. The top bar has a button named est.import as well,
// so a search by that name needs the page as its root to find a certain one.
QWidget* CostEstimatePanel::buildStart()
{
    auto* page = new QWidget(this);
    auto* column = new QVBoxLayout(page);
    auto* card = new QFrame(page);
    card->setObjectName(QStringLiteral("est.start"));
    card->setMaximumWidth(560);
    // applyTheme builds the style selector from the object name, so a card needs its name before
    // it is styled.
    m_cards.append(card);
    auto* inner = new QVBoxLayout(card);
    inner->setContentsMargins(24, 24, 24, 24);
    inner->setSpacing(10);
    // Stays empty here. applyTheme finds the label by this name and sets the icon in the accent
    // colour, so the name has to change in both places.
    auto* icon = new QLabel(card);
    icon->setObjectName(QStringLiteral("est.start.icon"));
    icon->setAlignment(Qt::AlignCenter);
    inner->addWidget(icon);
    auto* heading = new QLabel(QStringLiteral("Noch keine Kostenermittlung"), card);
    heading->setObjectName(QStringLiteral("est.start.heading"));
    heading->setAlignment(Qt::AlignCenter);
    heading->setFont(zarnFont(18, 700));
    inner->addWidget(heading);
    auto* text = new QLabel(QStringLiteral("So geht es: BGF eintragen → Kennwerte einlesen (z. B. BKI-Excel) → je "
                                           "Kostengruppe von, Mittel oder bis wählen. Regionalfaktor, Preisindex und "
                                           "Währung rechnen die Kennwerte auf dein Projekt um."),
                            card);
    text->setObjectName(QStringLiteral("est.start.text"));
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignCenter);
    m_captions.append(text);
    inner->addWidget(text);
    QPushButton* create = ZarnForm::button(QStringLiteral("est.create"), QStringLiteral("Kostenermittlung anlegen"),
                                           QStringLiteral("filled"), QStringLiteral("add"), card);
    QPushButton* import = ZarnForm::button(QStringLiteral("est.import"), QStringLiteral("Kennwerte einlesen (BKI …)"),
                                           QStringLiteral("outlined"), QStringLiteral("download"), card);
    connect(create, &QPushButton::clicked, m_state, &CostEstimatePanelState::newEstimate);
    connect(import, &QPushButton::clicked, this, &CostEstimatePanel::openBenchmarkImport);
    inner->addWidget(new ZarnWrapRow({create, import}, 8, true, card));
    column->addStretch(1);
    column->addWidget(card, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return page;
}

QWidget* CostEstimatePanel::buildContent()
{
    auto* page = new QWidget(this);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(buildTopBar());
    auto* head = new QHBoxLayout;
    head->setSpacing(10);
    // Factors and result share the width 5 to 3. Below them the side area is fixed at 390 and the
    // table takes the rest.
    head->addWidget(buildFactors(), 5);
    head->addWidget(buildResult(), 3);
    column->addLayout(head);
    auto* body = new QHBoxLayout;
    body->setSpacing(10);
    m_linesArea = new QFrame(page);
    m_linesArea->setObjectName(QStringLiteral("est.lines"));
    m_cards.append(static_cast<QFrame*>(m_linesArea));
    auto* linesColumn = new QVBoxLayout(m_linesArea);
    linesColumn->setContentsMargins(1, 1, 1, 1);
    auto* scroll = new QScrollArea(m_linesArea);
    scroll->setObjectName(QStringLiteral("est.lines.scroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* rowsHost = new QWidget(scroll);
    rowsHost->setObjectName(QStringLiteral("est.lines.rows"));
    // The same 760 as CostLinesPainter::minimumWidth. In a narrower window the scroll area scrolls
    // sideways and moves header and rows together, because both sit in this widget.
    rowsHost->setMinimumWidth(760);
    auto* rows = new QVBoxLayout(rowsHost);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    auto* header = new QFrame(rowsHost);
    header->setFixedHeight(32);
    // Only the empty header row is made here. Its headings name the cost system's group word and
    // the currency, so fillLines creates the cells anew for the estimate on show.
    m_linesHead = new QHBoxLayout(header);
    m_linesHead->setContentsMargins(8, 0, 8, 0);
    m_linesHead->setSpacing(0);
    rows->addWidget(header);
    // This label and the lines view occupy the same place with equal stretch; fillLines decides
    // which of them is visible.
    m_linesEmpty = new QLabel(QStringLiteral("Noch keine Zeilen – „Zeile“ hinzufügen."), rowsHost);
    m_linesEmpty->setAlignment(Qt::AlignCenter);
    rows->addWidget(m_linesEmpty, 1);
    m_linesView = new CostLinesView(rowsHost);
    // Toggles by trying to remove first: if "300" was in the set the group opens, otherwise it is
    // inserted and the group closes. Changing the set sends no signal, so the table has to be
    // refilled here.
    connect(m_linesView, &CostLinesView::groupToggled, this, [this](const QString& code) {
        if (!m_state->collapsed().remove(code))
            m_state->collapsed().insert(code);
        fillLines();
    });
    // The choice only goes to the state. Shade and side panel follow when the state reports the
    // change and showState runs.
    connect(m_linesView, &CostLinesView::lineChosen, this, [this](const QString& id) { m_state->select(id); });
    rows->addWidget(m_linesView, 1);
    scroll->setWidget(rowsHost);
    linesColumn->addWidget(scroll);
    m_sideArea = new QFrame(page);
    m_sideArea->setObjectName(QStringLiteral("est.side"));
    m_sideArea->setFixedWidth(390);
    m_cards.append(static_cast<QFrame*>(m_sideArea));
    // Holds no widgets until fillSide runs, which clears and rebuilds this column each time.
    m_side = new QVBoxLayout(m_sideArea);
    m_side->setContentsMargins(12, 12, 12, 12);
    m_side->setSpacing(8);
    body->addWidget(m_linesArea, 1);
    body->addWidget(m_sideArea);
    column->addLayout(body, 1);
    return page;
}

QWidget* CostEstimatePanel::buildTopBar()
{
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("est.topBar"));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_picker = new QComboBox(bar);
    m_picker->setObjectName(QStringLiteral("est.pick"));
    m_picker->setMinimumWidth(220);
    m_picker->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // The activated signal comes only from a choice by the user, not from setCurrentIndex, so
    // refilling the picker cannot switch the estimate. Choosing the entry already shown does
    // nothing.
    connect(m_picker, &QComboBox::activated, this, [this](int index) {
        const QString id = m_picker->itemData(index).toString();
        if (m_state->current() && id != m_state->current()->id)
            m_state->switchEstimate(id);
    });
    row->addWidget(ZarnForm::labelled(QStringLiteral("Kostenermittlung"), m_picker, bar), 0, Qt::AlignBottom);
    m_chip = new QLabel(bar);
    m_chip->setObjectName(QStringLiteral("est.chip"));
    row->addWidget(m_chip, 0, Qt::AlignBottom);

    auto* actions = new QWidget(bar);
    actions->setObjectName(QStringLiteral("est.actions"));
    // The actions wrap onto further lines, aligned to the right, when the bar is too narrow for
    // all of them.
    auto* flow = new ZarnFlowLayout(8, Qt::AlignRight, actions);
    flow->setContentsMargins(0, 0, 0, 0);
    // Creates a button in the flow and returns it, so the caller can connect it or add a tooltip.
    const auto add = [&](const QString& id, const QString& text, const QString& kind, const QString& icon) {
        QPushButton* button = ZarnForm::button(id, text, kind, icon, actions);
        flow->addWidget(button);
        return button;
    };
    connect(add(QStringLiteral("est.import"), QStringLiteral("Kennwerte einlesen"), QStringLiteral("outlined"),
                QStringLiteral("download")),
            &QPushButton::clicked, this, &CostEstimatePanel::openBenchmarkImport);
    QPushButton* gaeb = add(QStringLiteral("est.gaeb"), QStringLiteral("GAEB X51"), QStringLiteral("outlined"),
                            QStringLiteral("upload_file"));
    gaeb->setToolTip(QStringLiteral("Kostenermittlung als GAEB X51 (z. B. aus dem BKI Kostenplaner) übernehmen"));
    connect(gaeb, &QPushButton::clicked, m_state, &CostEstimatePanelState::importGaebEstimate);
    connect(add(QStringLiteral("est.add"), QStringLiteral("Zeile"), QStringLiteral("outlined"), QStringLiteral("add")),
            &QPushButton::clicked, m_state, &CostEstimatePanelState::addLine);
    connect(add(QStringLiteral("est.budget"), QStringLiteral("Als Budget"), QStringLiteral("outlined"),
                QStringLiteral("account_balance_wallet")),
            &QPushButton::clicked, m_state, &CostEstimatePanelState::transferToBudget);
    connect(add(QStringLiteral("est.pdf"), QStringLiteral("PDF"), QStringLiteral("outlined"),
                QStringLiteral("picture_as_pdf")),
            &QPushButton::clicked, m_state, &CostEstimatePanelState::exportPdf);
    connect(add(QStringLiteral("est.new"), QStringLiteral("Neu"), QStringLiteral("filled"), QStringLiteral("add")),
            &QPushButton::clicked, m_state, &CostEstimatePanelState::newEstimate);
    // Its icon is missing here on purpose of theming: applyTheme finds the button by name and sets
    // the icon in the danger colour.
    auto* remove = new QToolButton(actions);
    remove->setObjectName(QStringLiteral("est.delete"));
    remove->setToolTip(QStringLiteral("Kostenermittlung löschen"));
    remove->setAutoRaise(true);
    remove->setIconSize(QSize(20, 20));
    connect(remove, &QToolButton::clicked, m_state, &CostEstimatePanelState::deleteEstimate);
    flow->addWidget(remove);
    row->addWidget(actions, 1);
    return bar;
}

QFrame* CostEstimatePanel::buildFactors()
{
    auto* card = new QFrame(this);
    card->setObjectName(QStringLiteral("est.factors"));
    m_cards.append(card);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);
    auto* captionRow = new QHBoxLayout;
    auto* caption = new QLabel(QStringLiteral("BEZUGSGRÖSSEN & FAKTOREN"), card);
    caption->setFont(zarnFont(11, 700));
    m_captions.append(caption);
    captionRow->addWidget(caption, 1);
    QPushButton* save = ZarnForm::button(QStringLiteral("est.head.save"), QStringLiteral("Übernehmen"),
                                         QStringLiteral("text"), QStringLiteral("check"), card);
    // Takes over all fields in one go. The texts are first copied into the state, unparsed, and
    // only then saved; with saveHead called first the state would still hold the earlier texts.
    connect(save, &QPushButton::clicked, this, [this] {
        for (auto it = m_fields.cbegin(); it != m_fields.cend(); ++it)
            m_state->setHeadText(it.key(), it.value()->text());
        m_state->saveHead();
    });
    captionRow->addWidget(save);
    column->addLayout(captionRow);

    auto* fields = new QWidget(card);
    auto* flow = new ZarnFlowLayout(10, Qt::AlignLeft, fields);
    flow->setContentsMargins(0, 0, 0, 0);
    // EUR is only a start value. showState replaces the exchange rate label and the tooltips once
    // an estimate with its own currency is shown.
    for (const HeadField& field : headFields(QStringLiteral("EUR"))) {
        auto* box = new QWidget(fields);
        auto* boxColumn = new QVBoxLayout(box);
        boxColumn->setContentsMargins(0, 0, 0, 0);
        boxColumn->setSpacing(2);
        auto* label = new QLabel(field.label, box);
        label->setObjectName(QStringLiteral("est.head.") + field.key + QStringLiteral(".label"));
        m_captions.append(label);
        // The only label whose text depends on the currency, so it is kept for later updates.
        if (field.key == u"fx")
            m_fxLabel = label;
        boxColumn->addWidget(label);
        auto* editRow = new QHBoxLayout;
        editRow->setSpacing(4);
        auto* edit = new QLineEdit(box);
        edit->setObjectName(QStringLiteral("est.head.") + field.key);
        edit->setAlignment(Qt::AlignRight);
        edit->setFixedWidth(96);
        edit->setToolTip(field.tooltip);
        // Enter in any one field works like the button and so saves all the fields, not just the
        // one being edited.
        connect(edit, &QLineEdit::returnPressed, save, &QPushButton::click);
        m_fields.insert(field.key, edit);
        editRow->addWidget(edit);
        if (!field.suffix.isEmpty()) {
            auto* suffix = new QLabel(field.suffix, box);
            m_captions.append(suffix);
            editRow->addWidget(suffix);
        }
        boxColumn->addLayout(editRow);
        flow->addWidget(box);
    }
    column->addWidget(fields);
    m_factorLine = new QLabel(card);
    m_factorLine->setObjectName(QStringLiteral("est.head.factor"));
    m_factorLine->setWordWrap(true);
    m_captions.append(m_factorLine);
    column->addWidget(m_factorLine);
    column->addStretch(1);
    return card;
}

QFrame* CostEstimatePanel::buildResult()
{
    auto* card = new QFrame(this);
    card->setObjectName(QStringLiteral("est.result"));
    m_cards.append(card);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(6);
    auto* caption = new QLabel(QStringLiteral("ERGEBNIS"), card);
    caption->setFont(zarnFont(11, 700));
    m_captions.append(caption);
    column->addWidget(caption);
    // Only the container is made here. fillResult removes and recreates its rows, since their
    // number and emphasis come from the state.
    m_sumRows = new QVBoxLayout;
    m_sumRows->setSpacing(4);
    column->addLayout(m_sumRows);
    m_perBgf = new QLabel(card);
    m_perBgf->setObjectName(QStringLiteral("est.perBgf"));
    m_perBgf->setWordWrap(true);
    column->addWidget(m_perBgf);
    column->addStretch(1);
    return card;
}

// Picks the page first, in the order loading, no estimate, content, and fills widgets only for the
// content page. Each region has its own set of flags: with the selection flag alone, table and
// side panel are rebuilt while the head fields keep text that was typed but not yet saved. The
// estimates flag alone refills head and result, but neither the table nor the side panel.
void CostEstimatePanel::showState(CostEstimatePanelChanges changes)
{
    if (m_state->loading()) {
        m_stack->setCurrentWidget(m_loadingPage);
        // A failed load stays on this page, with the message in place of the busy bar.
        if (const std::optional<QString>& failure = m_state->loadFailure()) {
            m_progress->hide();
            m_loadFailure->setText(*failure);
            m_loadFailure->show();
        }
        return;
    }
    if (!m_state->current()) {
        m_stack->setCurrentWidget(m_startPage);
        return;
    }
    m_stack->setCurrentWidget(m_contentPage);
    // Both flags write the state's texts into the head fields, so input that has not been taken
    // over with "Übernehmen" is replaced.
    if (changes.testAnyFlags(CostEstimatePanelChanges(CostEstimatePanelChange::estimates) |
                             CostEstimatePanelChange::head)) {
        fillPicker();
        const CostEstimate& e = *m_state->current();
        m_chip->setText(m_state->chip());
        const QList<HeadField> fields = headFields(e.currency);
        for (const HeadField& field : fields) {
            // The lookup gives null for an unknown key. That cannot happen here, as the edits were
            // created from the same headFields list.
            QLineEdit* edit = m_fields.value(field.key);
            edit->setText(m_state->headText(field.key));
            edit->setToolTip(field.tooltip);
            if (field.key == u"fx")
                m_fxLabel->setText(field.label);
        }
        m_factorLine->setText(m_state->factorLine());
    }
    if (changes.testAnyFlags(CostEstimatePanelChanges(CostEstimatePanelChange::estimates) |
                             CostEstimatePanelChange::lines)) {
        fillResult();
    }
    // A change of selection passes through here as well, because the view's show() is what starts
    // the fade to the new line.
    if (changes.testAnyFlags(CostEstimatePanelChanges(CostEstimatePanelChange::lines) |
                             CostEstimatePanelChange::selection))
        fillLines();
    // fillSide deletes the edits and builds new ones. Raising one of these flags at every
    // keystroke would therefore take the focus away from the field being typed in.
    if (changes.testAnyFlags(CostEstimatePanelChanges(CostEstimatePanelChange::lineEditor) |
                             CostEstimatePanelChange::benchmarks | CostEstimatePanelChange::selection))
        fillSide();
}

void CostEstimatePanel::fillPicker()
{
    // Clearing and adding items moves the current index; the blocker keeps those steps from
    // reaching listeners as if they were choices.
    const QSignalBlocker block(m_picker);
    m_picker->clear();
    for (const CostEstimate& e : m_state->estimates()) {
        m_picker->addItem(CostEstimatePanelState::pickerText(e), e.id);
        // The item just added is the last one, so its index is count − 1.
        if (m_state->current() && e.id == m_state->current()->id)
            m_picker->setCurrentIndex(m_picker->count() - 1);
    }
    // The plain id stays in the default data role, which the picker's handler reads. The prefixed
    // copy goes only into the accessible text, so an entry can be found by a name such as
    // "est.pick." followed by its id.
    for (int i = 0; i < m_picker->count(); ++i)
        m_picker->setItemData(i, QStringLiteral("est.pick.") + m_picker->itemData(i).toString(),
                              Qt::AccessibleTextRole);
}

// Rebuilds the sum rows from the state. Besides showState, applyTheme calls it too, because the
// colours are written into each row's style sheet and would otherwise stay those of the previous
// theme.
void CostEstimatePanel::fillResult()
{
    while (QLayoutItem* item = m_sumRows->takeAt(0)) {
        // Deleted at once, unlike in clearLayout: these rows hold only labels and dividers, which
        // have no handlers connected that could be running now.
        delete item->widget();
        delete item;
    }
    for (const CostEstimateSumRow& sum : m_state->sumRows()) {
        // An emphasised sum is set off by a thin line above it, as at the foot of an addition.
        if (sum.emphasised) {
            auto* divider = new QFrame(this);
            divider->setFixedHeight(1);
            divider->setStyleSheet(QStringLiteral("background: %1;").arg(css(zarn().border)));
            m_sumRows->addWidget(divider);
        }
        auto* row = new QWidget(this);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        auto* label = new QLabel(sum.label, row);
        auto* amount = new QLabel(sum.amount, row);
        amount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        if (sum.emphasised) {
            label->setStyleSheet(QStringLiteral("color: %1; font-weight: 700;").arg(css(zarn().text)));
            amount->setFont(zarnFont(17, 800));
            amount->setStyleSheet(QStringLiteral("color: %1;").arg(css(zarn().text)));
        } else {
            label->setStyleSheet(QStringLiteral("color: %1;").arg(css(zarn().textMuted)));
            amount->setStyleSheet(QStringLiteral("color: %1;").arg(css(zarn().text)));
        }
        line->addWidget(label, 1);
        line->addWidget(amount);
        m_sumRows->addWidget(row);
    }
    m_perBgf->setText(m_state->perBgfText());
}

// Runs once at the end of construction and again on every theme change. It covers widgets that
// live as long as the panel; anything created on refill takes its colours at that moment.
void CostEstimatePanel::applyTheme()
{
    // Object names contain dots, which a style sheet would read as class selectors, so "est.start"
    // is written as "est\.start". The selector with the name is needed because QLabel derives from
    // QFrame: a plain QFrame rule would draw the card's border around every label inside.
    for (QFrame* card : m_cards)
        card->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; border-radius: 10px; }")
                                .arg(card->objectName().replace(QLatin1Char('.'), QStringLiteral("\\.")),
                                     css(zarn().surface), css(zarn().border)));
    for (QLabel* caption : m_captions)
        caption->setStyleSheet(
            QStringLiteral("color: %1; background: transparent; border: none;").arg(css(zarn().textMuted)));
    m_chip->setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; border-radius: 12px; padding: 4px 10px; "
                                         "font-weight: 600; }")
                              .arg(css(zarn().accentSoft), css(zarn().accent)));
    m_perBgf->setStyleSheet(QStringLiteral("color: %1; font-weight: 700;").arg(css(zarn().accent)));
    m_loadFailure->setStyleSheet(QStringLiteral("color: %1;").arg(css(zarn().danger)));
    if (auto* icon = findChild<QLabel*>(QStringLiteral("est.start.icon")))
        icon->setPixmap(ZarnIcons::icon(QStringLiteral("calculate"), 44, zarn().accent.toQColor()).pixmap(44, 44));
    if (auto* remove = findChild<QToolButton*>(QStringLiteral("est.delete")))
        remove->setIcon(ZarnIcons::icon(QStringLiteral("delete_outline"), 20, zarn().danger.toQColor()));
    // Sum rows exist only for a current estimate; without one there is nothing to recolour.
    if (m_state->current())
        fillResult();
}

// Messages are dropped while the panel is hidden or when no sink was given, so a late result does
// not show up over another page.
void CostEstimatePanel::snack(const QString& text)
{
    if (isVisible() && m_snacks)
        m_snacks(text);
}

void CostEstimatePanel::openFile(const QString& path)
{
    ReportFiles::open(path);
}

void CostEstimatePanel::openBenchmarkImport()
{
    const CostSystem system = m_state->importSystem();
    // The import dialog hangs on the window and not on this panel, so its callbacks can arrive
    // after the panel is gone. The guarded pointer then reads as null and they do nothing.
    QPointer<CostEstimatePanel> self(this);
    showBenchmarkImport(
        window(), system,
        [self](const QString& text) {
            if (self)
                self->snack(text);
        },
        [self](int count) {
            // Reloads only if something was really imported, and passes on the selected line so
            // that the selection can be kept.
            if (self && count > 0)
                self->m_state->reload(self->m_state->selectedId());
        });
}

// Every way of closing the dialog ends in the finished signal, and only there is the answer given.
// The shared draft starts empty and is filled by "Anlegen" alone, so cancelling or pressing Escape
// answers with no value. Texts are handed over as typed, without any check here.
void CostEstimatePanel::askNewEstimate(const CostEstimateDraft& defaults,
                                       std::function<void(std::optional<CostEstimateDraft>)> answer)
{
    const ZarnDialogFrame frame =
        ZarnDialogFrame::make(this, QStringLiteral("est.new.dialog"), QStringLiteral("calculate"),
                              zarn().accent.toQColor(), QStringLiteral("Neue Kostenermittlung"), 480);
    QWidget* form = frame.dialog;
    QLineEdit* title = ZarnForm::lineField(QStringLiteral("est.new.title"), defaults.title, {}, form);
    const QStringList& stages = CostEstimatePanelState::stages();
    // A stage that is not in the list gives -1, which the lower bound turns into the first entry.
    QComboBox* stage = ZarnForm::choiceField(QStringLiteral("est.new.stage"), stages,
                                             std::max(0, int(stages.indexOf(defaults.stage))), form);
    QStringList labels;
    int current = 0;
    // The labels are added in the order of CostSystemInfo::all(), so a combo box index can be used
    // directly as an index into that list. The note and the final draft both rely on this.
    for (size_t i = 0; i < CostSystemInfo::all().size(); ++i) {
        labels << CostSystemInfo::label(CostSystemInfo::all()[i]);
        if (CostSystemInfo::all()[i] == defaults.system)
            current = int(i);
    }
    QComboBox* system = ZarnForm::choiceField(QStringLiteral("est.new.system"), labels, current, form);
    auto* note = new QLabel(systemNote(defaults.system), form);
    note->setObjectName(QStringLiteral("est.new.system.note"));
    note->setWordWrap(true);
    note->setStyleSheet(QStringLiteral("color: %1; font-size: 11px;").arg(css(zarn().textMuted)));
    // A combo box reports -1 when it has no current entry. Cast to size_t that would be a huge
    // index, hence the lower bound of 0.
    connect(system, &QComboBox::currentIndexChanged, note,
            [note](int index) { note->setText(systemNote(CostSystemInfo::all()[size_t(std::max(0, index))])); });
    QLineEdit* bgf = ZarnForm::lineField(QStringLiteral("est.new.bgf"), defaults.bgf, {}, form);
    frame.content->addWidget(ZarnForm::labelled(QStringLiteral("Bezeichnung"), title, form));
    frame.content->addWidget(ZarnForm::labelled(QStringLiteral("Stufe"), stage, form));
    frame.content->addWidget(ZarnForm::labelled(QStringLiteral("Gliederung"), system, form));
    frame.content->addWidget(note);
    frame.content->addWidget(
        ZarnForm::labelled(QStringLiteral("BGF (m²) – optional, für die Bauwerks-Gruppen"), bgf, form));
    QPushButton* cancel =
        frame.addButton(QStringLiteral("Abbrechen"), QStringLiteral("est.new.cancel"), QStringLiteral("text"));
    QPushButton* create =
        frame.addButton(QStringLiteral("Anlegen"), QStringLiteral("est.new.create"), QStringLiteral("filled"));
    QDialog* dialog = frame.dialog;
    // Shared, because the two handlers below run after this function has returned and both need
    // the same draft.
    auto draft = std::make_shared<std::optional<CostEstimateDraft>>();
    connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    connect(create, &QPushButton::clicked, dialog, [=] {
        *draft = CostEstimateDraft{.title = title->text(),
                                   .stage = stage->currentText(),
                                   .system = CostSystemInfo::all()[size_t(std::max(0, system->currentIndex()))],
                                   .bgf = bgf->text()};
        // The draft must be filled before this call, since accept() triggers finished, which reads
        // it.
        dialog->accept();
    });
    connect(dialog, &QDialog::finished, dialog, [answer = std::move(answer), draft] {
        if (answer)
            answer(*draft);
    });
    frame.open();
}

// Answers exactly once when the dialog finishes, with true only for "Löschen". Cancel, Escape and
// closing the window all count as no.
void CostEstimatePanel::confirmDelete(const QString& text, std::function<void(bool confirmed)> answer)
{
    const ZarnDialogFrame frame =
        ZarnDialogFrame::make(this, QStringLiteral("est.delete.dialog"), QStringLiteral("delete_outline"),
                              zarn().danger.toQColor(), QStringLiteral("Kostenermittlung löschen?"), 440);
    frame.addText(text, QStringLiteral("est.delete.text"));
    QPushButton* cancel =
        frame.addButton(QStringLiteral("Abbrechen"), QStringLiteral("est.delete.cancel"), QStringLiteral("text"));
    QPushButton* confirm =
        frame.addButton(QStringLiteral("Löschen"), QStringLiteral("est.delete.confirm"), QStringLiteral("filled"));
    QDialog* dialog = frame.dialog;
    connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    connect(confirm, &QPushButton::clicked, dialog, &QDialog::accept);
    connect(dialog, &QDialog::finished, dialog, [answer = std::move(answer)](int result) {
        if (answer)
            answer(result == QDialog::Accepted);
    });
    frame.open();
}

// Rebuilds the header and passes the result to the view. Three cases are possible: no result hides
// both label and view, an estimate without lines shows the hint, and otherwise the table is shown.
void CostEstimatePanel::fillLines()
{
    clearLayout(m_linesHead);
    const std::optional<CostResult>& result = m_state->result();
    if (!result) {
        m_linesEmpty->hide();
        m_linesView->hide();
        return;
    }
    QWidget* header = m_linesHead->parentWidget();
    const QString muted = QStringLiteral("color: %1;").arg(css(zarn().textMuted));
    const QString headStyle = muted + QStringLiteral(" font-weight: 700; font-size: 11px;");
    // These widths repeat those of lineCells in the lines table: 18, 62, rest, 92, 70, 92, 140,
    // 150. The header's side margin of 8 equals the inset there. Change one and the other has to
    // follow. The first blank cell stands above the chevrons.
    addCells(m_linesHead,
             {{{}, 18},
              {CostSystemInfo::groupWord(result->estimate.system), 62, Qt::AlignLeft, headStyle},
              {QStringLiteral("Bezeichnung"), 0, Qt::AlignLeft, headStyle},
              {QStringLiteral("Menge"), 92, Qt::AlignRight, headStyle},
              {QStringLiteral("Einheit"), 70, Qt::AlignLeft, headStyle},
              {QStringLiteral("EP netto"), 92, Qt::AlignRight, headStyle},
              {QStringLiteral("Kosten ") + result->estimate.currency, 140, Qt::AlignRight, headStyle},
              {QStringLiteral("Quelle"), 150, Qt::AlignLeft, headStyle}},
             header);
    m_linesEmpty->setStyleSheet(muted);
    const bool empty = m_state->lines().isEmpty();
    m_linesEmpty->setVisible(empty);
    m_linesView->setVisible(!empty);
    // Called for an empty estimate too, so the hidden view does not keep the rows of the estimate
    // shown before.
    m_linesView->show(*result, m_state->collapsed(), m_state->selectedId());
}

// Builds the side panel from nothing each time and ends in one of three forms: a hint when no line
// is selected, the line editor with an import button when there are no benchmarks for its code, or
// the editor with the list of benchmarks.
void CostEstimatePanel::fillSide()
{
    clearLayout(m_side);
    if (!m_state->current())
        return;
    const CostSystem system = m_state->current()->system;
    const QString word = CostSystemInfo::groupWord(system);
    const QString muted = QStringLiteral("color: %1;").arg(css(zarn().textMuted));
    const std::optional<CostLine> line = m_state->selected();
    if (!line) {
        auto* heading = new QLabel(QStringLiteral("Kennwert wählen"), m_sideArea);
        heading->setObjectName(QStringLiteral("est.side.heading"));
        heading->setFont(zarnFont(15, 700));
        m_side->addWidget(heading);
        auto* hint = new QLabel(QStringLiteral("Links eine ") + word +
                                    QStringLiteral("-Zeile markieren. Hier erscheinen dann die passenden Kennwerte "
                                                   "(BKI oder eigene) mit von / Mittel / bis – ein Klick übernimmt den "
                                                   "Wert."),
                                m_sideArea);
        hint->setWordWrap(true);
        hint->setStyleSheet(muted);
        m_side->addWidget(hint);
        m_side->addStretch(1);
        return;
    }
    // Makes one edit bound to a text of the state by its key. It listens to textEdited, which only
    // typing raises, and sends every keystroke on, so the state already has the current texts when
    // "Speichern" is pressed.
    const auto field = [&](const QString& key, const QString& id, bool right) {
        auto* edit = new QLineEdit(m_state->lineText(key), m_sideArea);
        edit->setObjectName(id);
        if (right)
            edit->setAlignment(Qt::AlignRight);
        connect(edit, &QLineEdit::textEdited, this, [this, key](const QString& t) { m_state->setLineText(key, t); });
        return edit;
    };
    auto* first = new QHBoxLayout;
    QLineEdit* code = field(QStringLiteral("code"), QStringLiteral("est.edit.code"), false);
    code->setFixedWidth(80);
    first->addWidget(ZarnForm::labelled(word, code, m_sideArea));
    first->addWidget(ZarnForm::labelled(QStringLiteral("Bezeichnung"),
                                        field(QStringLiteral("title"), QStringLiteral("est.edit.title"), false),
                                        m_sideArea),
                     1);
    m_side->addLayout(first);
    auto* second = new QHBoxLayout;
    second->addWidget(ZarnForm::labelled(
        QStringLiteral("Menge"), field(QStringLiteral("quantity"), QStringLiteral("est.edit.qty"), true), m_sideArea));
    second->addWidget(ZarnForm::labelled(
        QStringLiteral("Einheit"), field(QStringLiteral("unit"), QStringLiteral("est.edit.unit"), false), m_sideArea));
    second->addWidget(ZarnForm::labelled(QStringLiteral("EP netto"),
                                         field(QStringLiteral("price"), QStringLiteral("est.edit.price"), true),
                                         m_sideArea));
    m_side->addLayout(second);
    auto* buttons = new QHBoxLayout;
    QPushButton* remove = ZarnForm::button(QStringLiteral("est.edit.delete"), QStringLiteral("Löschen"),
                                           QStringLiteral("text"), QStringLiteral("delete_outline"), m_sideArea);
    QPushButton* save = ZarnForm::button(QStringLiteral("est.edit.save"), QStringLiteral("Speichern"),
                                         QStringLiteral("filled"), QStringLiteral("check"), m_sideArea);
    // Neither button passes anything along: the state knows the selected line and has received its
    // texts from the edits.
    connect(remove, &QPushButton::clicked, m_state, &CostEstimatePanelState::deleteLine);
    connect(save, &QPushButton::clicked, m_state, &CostEstimatePanelState::saveLine);
    buttons->addWidget(remove);
    buttons->addStretch(1);
    buttons->addWidget(save);
    m_side->addLayout(buttons);
    auto* divider = new QFrame(m_sideArea);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: %1;").arg(css(zarn().border)));
    m_side->addWidget(divider);
    auto* headRow = new QHBoxLayout;
    auto* heading = new QLabel(QStringLiteral("Kennwerte ") + word + QStringLiteral(" ") + line->code, m_sideArea);
    heading->setObjectName(QStringLiteral("est.side.heading"));
    heading->setFont(zarnFont(13, 700));
    headRow->addWidget(heading, 1);
    const QList<CostBenchmark>& benchmarks = m_state->benchmarks();
    auto* count = new QLabel(QString::number(benchmarks.size()), m_sideArea);
    count->setStyleSheet(muted);
    headRow->addWidget(count);
    m_side->addLayout(headRow);
    if (benchmarks.isEmpty()) {
        auto* none = new QLabel(QStringLiteral("Keine Kennwerte für ") + line->code + QStringLiteral(" in ") +
                                    CostSystemInfo::shortName(system) + QStringLiteral("."),
                                m_sideArea);
        none->setWordWrap(true);
        none->setStyleSheet(muted);
        m_side->addWidget(none);
        QPushButton* import = ZarnForm::button(QStringLiteral("est.side.import"), QStringLiteral("Kennwerte einlesen"),
                                               QStringLiteral("outlined"), QStringLiteral("download"), m_sideArea);
        connect(import, &QPushButton::clicked, this, &CostEstimatePanel::openBenchmarkImport);
        m_side->addWidget(import, 0, Qt::AlignLeft);
        m_side->addStretch(1);
        return;
    }
    auto* scroll = new QScrollArea(m_sideArea);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* list = new QWidget(scroll);
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 0, 0);
    // The position in the list becomes part of the button names, so the middle value of the first
    // benchmark is "est.bm.0.mid".
    for (qsizetype i = 0; i < benchmarks.size(); ++i) {
        const CostBenchmark& b = benchmarks[i];
        auto* title = new QLabel(b.code + QStringLiteral("  ") + b.title, list);
        title->setWordWrap(true);
        title->setStyleSheet(QStringLiteral("font-weight: 700;"));
        column->addWidget(title);
        auto* meta = new QLabel(benchmarkMeta(b), list);
        meta->setWordWrap(true);
        meta->setStyleSheet(muted + QStringLiteral(" font-size: 11px;"));
        column->addWidget(meta);
        auto* values = new QHBoxLayout;
        const QList<std::tuple<QString, QString, std::optional<double>>> kinds{
            {QStringLiteral("low"), QStringLiteral("von"), b.low},
            {QStringLiteral("mid"), QStringLiteral("Mittel"), b.mid},
            {QStringLiteral("high"), QStringLiteral("bis"), b.high}};
        // A value that the benchmark lacks still gets its button, with a dash and disabled, so the
        // three columns stay in place from one benchmark to the next.
        for (const auto& [kind, caption, value] : kinds) {
            auto* button = new QPushButton(
                caption + QStringLiteral("\n") + (value ? ZarnFormat::number(*value, 0) : QStringLiteral("–")), list);
            button->setObjectName(QStringLiteral("est.bm.%1.").arg(i) + kind);
            button->setProperty("zarnKind", QStringLiteral("outlined"));
            button->setEnabled(value.has_value());
            if (kind == u"mid")
                button->setStyleSheet(QStringLiteral("font-weight: 700;"));
            // Benchmark and kind are captured as copies. The reference b points into the state's
            // list, which may be replaced while the button still exists.
            connect(button, &QPushButton::clicked, m_state,
                    [state = m_state, b, kind] { state->applyBenchmark(b, kind); });
            values->addWidget(button, 1);
        }
        column->addLayout(values);
        auto* rule = new QFrame(list);
        rule->setFixedHeight(1);
        rule->setStyleSheet(QStringLiteral("background: %1;").arg(css(zarn().border)));
        column->addWidget(rule);
    }
    column->addStretch(1);
    scroll->setWidget(list);
    m_side->addWidget(scroll, 1);
}

// Offers two ways to one answer: a typed code confirmed with "Hinzufügen", or a click on a
// catalogue group. The result stays empty until one of them happens, so any other way of closing
// answers with no code.
void CostEstimatePanel::askLineCode(CostSystem system, const QString& prefill,
                                    std::function<void(std::optional<QString>)> answer)
{
    const ZarnDialogFrame frame =
        ZarnDialogFrame::make(this, QStringLiteral("est.add.dialog"), QStringLiteral("add"), zarn().accent.toQColor(),
                              QStringLiteral("Neue Zeile · ") + CostSystemInfo::shortName(system), 460);
    QDialog* dialog = frame.dialog;
    // Each system writes its codes differently, so the example in the label follows the system of
    // the estimate.
    const QString example = system == CostSystem::din276        ? QStringLiteral("331")
                            : system == CostSystem::oenormB1801 ? QStringLiteral("2C")
                                                                : QStringLiteral("C2.1");
    QLineEdit* code = ZarnForm::lineField(QStringLiteral("est.add.code"), prefill, {}, dialog);
    frame.content->addWidget(ZarnForm::labelled(
        CostSystemInfo::groupWord(system) + QStringLiteral(" (z. B. ") + example + QStringLiteral(")"), code, dialog));
    auto* groups = new QListWidget(dialog);
    groups->setObjectName(QStringLiteral("est.add.groups"));
    groups->setMinimumHeight(260);
    for (const CostGroup& group : CostCatalog::groups(system)) {
        auto* item = new QListWidgetItem(group.code.toString() + QStringLiteral("  ") + group.title.toString(), groups);
        // The visible text joins code and title, so the bare code is stored separately for the
        // click handler.
        item->setData(Qt::UserRole, group.code.toString());
    }
    frame.content->addWidget(groups);
    auto result = std::make_shared<std::optional<QString>>();
    // One click is enough: it takes the group's code, ignores whatever is in the text field and
    // closes the dialog.
    connect(groups, &QListWidget::itemClicked, dialog, [dialog, result](QListWidgetItem* item) {
        *result = item->data(Qt::UserRole).toString();
        dialog->accept();
    });
    QPushButton* cancel =
        frame.addButton(QStringLiteral("Abbrechen"), QStringLiteral("est.add.cancel"), QStringLiteral("text"));
    QPushButton* ok =
        frame.addButton(QStringLiteral("Hinzufügen"), QStringLiteral("est.add.ok"), QStringLiteral("filled"));
    connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    connect(ok, &QPushButton::clicked, dialog, [dialog, result, code] {
        *result = code->text();
        dialog->accept();
    });
    connect(dialog, &QDialog::finished, dialog, [answer = std::move(answer), result] {
        if (answer)
            answer(*result);
    });
    frame.open();
    // Placed after opening so that typing goes straight into the code field.
    code->setFocus();
}

// Unlike the dialogs of this panel it does not return first: pickFile delivers its result
// directly, so the callback has already run when this method returns. The caller must be ready for
// that.
void CostEstimatePanel::chooseFile(const QString& title, const QStringList& extensions,
                                   std::function<void(std::optional<QString>)> chosen)
{
    FileDialogRequest request;
    request.title = title;
    request.allowedExtensions = extensions;
    request.parent = this;
    const std::optional<QString> path = FileDialogService::instance()->pickFile(request);
    if (chosen)
        chosen(path);
}

// Edits a working copy of the transfer and hands it over only on "Budget übernehmen". When the
// panel is hidden, has no estimate, or the user cancels, apply is not called at all, so the caller
// must not wait for an answer. Two helpers keep the dialog current: fillRows rebuilds the lines
// when the mapping changes, and refresh updates only texts and button.
void CostEstimatePanel::showBudgetTransfer(const CostBudgetTransfer& start,
                                           std::function<void(const CostBudgetTransfer&)> apply)
{
    if (!isVisible() || !m_state->current())
        return;
    const ZarnDialogFrame frame =
        ZarnDialogFrame::make(this, QStringLiteral("est.budget.dialog"), QStringLiteral("account_balance_wallet"),
                              zarn().accent.toQColor(), QStringLiteral("Als Budget ins Controlling"), 860);
    QDialog* dialog = frame.dialog;
    // One object shared by all handlers. They run after this method has returned and must see each
    // other's changes.
    auto transfer = std::make_shared<CostBudgetTransfer>(start);
    // A copy, so the wording of the dialog stays with the estimate it was opened for even if
    // another one becomes current.
    const CostEstimate estimate = *m_state->current();
    auto* lead = new QLabel(dialog);
    lead->setWordWrap(true);
    lead->setStyleSheet(QStringLiteral("color: %1;").arg(css(zarn().textMuted)));
    frame.content->addWidget(lead);
    auto* withRisk = new QCheckBox(QStringLiteral("Reserve anteilig einrechnen"), dialog);
    withRisk->setObjectName(QStringLiteral("est.budget.risk"));
    withRisk->setChecked(transfer->withRisk);
    auto* replace = new QCheckBox(QStringLiteral("Bisheriges Budget ersetzen"), dialog);
    replace->setObjectName(QStringLiteral("est.budget.replace"));
    replace->setChecked(transfer->replace);
    auto* boxes = new QHBoxLayout;
    boxes->addWidget(withRisk);
    boxes->addWidget(replace);
    boxes->addStretch(1);
    frame.content->addLayout(boxes);
    auto* scroll = new QScrollArea(dialog);
    scroll->setWidgetResizable(true);
    scroll->setMinimumHeight(300);
    auto* list = new QWidget(scroll);
    auto* rows = new QVBoxLayout(list);
    scroll->setWidget(list);
    frame.content->addWidget(scroll, 1);
    QLineEdit* reason = nullptr;
    // The field exists only when an approved budget is already there, so the handler further down
    // has to test the pointer.
    if (transfer->approved) {
        reason = ZarnForm::lineField(QStringLiteral("est.budget.reason"), {}, {}, dialog);
        frame.content->addWidget(ZarnForm::labelled(
            QStringLiteral("Begründung (es gibt schon ein freigegebenes Budget – neue Budgetfassung)"), reason,
            dialog));
    }
    auto* total = new QLabel(dialog);
    total->setObjectName(QStringLiteral("est.budget.sum"));
    frame.content->addWidget(total);
    QPushButton* cancel =
        frame.addButton(QStringLiteral("Abbrechen"), QStringLiteral("est.budget.cancel"), QStringLiteral("text"));
    QPushButton* ok = frame.addButton(QStringLiteral("Budget übernehmen"), QStringLiteral("est.budget.apply"),
                                      QStringLiteral("filled"));
    QPointer<CostEstimatePanel> self(this);
    // Leaves the rows alone, so a combo box is not destroyed by its own choice handler. With two
    // lines still open the sum is followed by "· 2 Zeilen ohne Zuordnung" in the warning colour.
    // The button follows canApply().
    const auto refresh = [=] {
        if (!self)
            return;
        lead->setText(QStringLiteral("Jede Zeile wird über ") + CostSystemInfo::shortName(estimate.system) +
                      QStringLiteral(" der Controlling-Position (ZARNOVA-ID) zugeordnet. Beträge netto") +
                      (transfer->withRisk && estimate.riskPct != 0 ? QStringLiteral(", Reserve anteilig") : QString()) +
                      QStringLiteral("."));
        const int open = transfer->unassigned();
        total->setText(QStringLiteral("Summe ") + self->m_state->money(transfer->sum()) +
                       (open > 0 ? QStringLiteral(" · %1 Zeilen ohne Zuordnung").arg(open) : QString()));
        total->setStyleSheet(
            QStringLiteral("font-weight: 700; color: %1;").arg(css(open > 0 ? zarn().warning : zarn().text)));
        ok->setEnabled(transfer->canApply());
    };
    // Replaces all rows, including the closing stretch, and then calls refresh, because new
    // amounts also change the sum.
    const auto fillRows = [=] {
        if (!self)
            return;
        clearLayout(rows);
        for (const BudgetMapItem& item : transfer->mapping) {
            auto* row = new QHBoxLayout;
            auto* code = new QLabel(item.code, list);
            code->setFixedWidth(70);
            code->setStyleSheet(QStringLiteral("font-weight: 700;"));
            row->addWidget(code);
            row->addWidget(new ZarnElidedLabel(item.title, list), 1);
            auto* amount = new QLabel(self->m_state->money(item.amount), list);
            amount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            amount->setFixedWidth(130);
            row->addWidget(amount);
            auto* arrow = new QLabel(QStringLiteral("→"), list);
            arrow->setStyleSheet(QStringLiteral("color: %1;").arg(css(zarn().textMuted)));
            row->addWidget(arrow);
            // A line with a position already found shows it as fixed text; only the others get a
            // combo box.
            if (item.zarnId) {
                auto* found = new QLabel(item.refCode + QStringLiteral(" · ") + item.name, list);
                found->setStyleSheet(QStringLiteral("color: %1;").arg(css(zarn().success)));
                found->setFixedWidth(280);
                row->addWidget(found);
            } else {
                auto* choice = new QComboBox(list);
                choice->setObjectName(QStringLiteral("est.budget.choose.") + item.code);
                choice->setFixedWidth(280);
                // Always entry 0, so real positions start at 1. The code below relies on that.
                choice->addItem(QStringLiteral("Position wählen …"), QString());
                for (const ZarnRow& target : transfer->targets) {
                    // Indents by two spaces per level under the first: level 3 gives four spaces,
                    // level 1 none. Values below 1 count as 1, which keeps the number of spaces
                    // from going negative.
                    const int level = std::max<int>(1, int(target.int64(QStringLiteral("level"))));
                    choice->addItem(QString(2 * (level - 1), QLatin1Char(' ')) + target.text(QStringLiteral("name")),
                                    target.text(QStringLiteral("zarn_id")));
                }
                // Restores a choice made before the rows were rebuilt. Index 0 is the placeholder
                // and -1 means not found; both end on the placeholder and are marked in the
                // warning colour.
                const int at = choice->findData(transfer->choices.value(item.code));
                choice->setCurrentIndex(std::max(0, at));
                choice->setStyleSheet(at <= 0 ? QStringLiteral("color: %1;").arg(css(zarn().warning)) : QString());
                // The line code is copied into the handler because item refers into the mapping,
                // which a change of the reserve option replaces.
                connect(choice, &QComboBox::activated, dialog, [=, code = item.code](int index) {
                    transfer->choices[code] = choice->itemData(index).toString();
                    refresh();
                });
                row->addWidget(choice);
            }
            rows->addLayout(row);
        }
        rows->addStretch(1);
        refresh();
    };
    // The amounts depend on the reserve, so the state works out a new mapping and delivers it
    // through the callback; until then the rows show the previous amounts. Choices are stored by
    // line code and not in the mapping, so positions already picked reappear in the new rows.
    connect(withRisk, &QCheckBox::toggled, dialog, [=](bool on) {
        transfer->withRisk = on;
        if (self)
            self->m_state->budgetMapping(on, [=](QList<BudgetMapItem> mapping) {
                transfer->mapping = std::move(mapping);
                fillRows();
            });
    });
    // Only stored for the later transfer; nothing displayed in the dialog changes with it.
    connect(replace, &QCheckBox::toggled, dialog, [transfer](bool on) { transfer->replace = on; });
    if (reason)
        connect(reason, &QLineEdit::textChanged, dialog, [=](const QString& text) {
            transfer->reason = text;
            // Needed at each keystroke, since the reason is part of what enables the button when a
            // budget is already approved.
            refresh();
        });
    connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    connect(ok, &QPushButton::clicked, dialog, [=, apply = std::move(apply)] {
        // Closes the dialog before the transfer starts, so anything apply shows appears without
        // this dialog in front. The shared transfer outlives the closing because the handler holds
        // it.
        dialog->accept();
        if (apply)
            apply(*transfer);
    });
    // Also sets the lead text, the sum and the state of the button through refresh, so all of it
    // is filled before the dialog opens.
    fillRows();
    frame.open();
}
