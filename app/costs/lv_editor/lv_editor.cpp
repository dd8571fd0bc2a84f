/*
 * Builds the page on which one tender's LV is edited and keeps its views in step with a single
 * `LvEditorState`. User actions go to the state, which emits `changed` with flags; `rebuild` uses
 * these to decide which of header, ribbon, work area and totals to refresh. The editor also hands
 * itself to the state as its `LvEditorHost` and offers dialogs, messages, the clipboard and
 * showing files. The state has to exist before the views, which hold a reference to it, and has to
 * outlive them. Colours and icons are kept apart from content: `restyle` sets them once at
 * construction and again on a theme change.
 */
#include "costs/lv_editor/lv_editor.h"

#include "core/ava/lv_norm.h"
#include "core/data/zarn_async.h"
#include "core/data/zarn_database.h"
#include "core/diagnostics/failure_report.h"
#include "core/reports/report_files.h"
#include "core/theme/zarn_color.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_elided_label.h"
#include "core/ui/zarn_icons.h"
#include "core/ui/zarn_page_scaffold.h"
#include "core/ui/zarn_snack_bar.h"
#include "costs/lv_editor/lv_detail_editor.h"
#include "costs/lv_editor/lv_editor_state.h"
#include "costs/lv_editor/lv_export_dialog.h"
#include "costs/lv_editor/lv_grid.h"
#include "costs/lv_editor/lv_norm_dialogs.h"
#include "costs/lv_editor/lv_offer_dialogs.h"
#include "costs/lv_editor/lv_ribbon.h"
#include "costs/lv_editor/lv_side_views.h"
#include "costs/lv_editor/structure_import_dialog.h"
#include "costs/lv_library_panel.h"
#include "costs/lv_quantity_dialog.h"

#include <QClipboard>
#include <QComboBox>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Replaces the label's whole style sheet, so anything else set there is lost. The transparent
// background lets the surface behind the label show through.
void styleText(QLabel* label, double px, int weight, const ZarnColor& color)
{
    label->setFont(zarnFont(px, weight));
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(css(color)));
}

// The name goes into the selector as it is, so a caller must escape its dots first. Selecting by
// object name keeps the border off nested frames; a QLabel is a QFrame too and would otherwise get
// one.
QString surfaceStyle(const QString& name)
{
    const ZarnThemeTokens& t = zarn();
    return QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; border-radius: 8px; }")
        .arg(name, css(t.surface), css(t.border));
}

// A region a later part of the editor fills: a framed surface with its key.
QFrame* region(const QString& name, QWidget* parent = nullptr)
{
    auto* frame = new QFrame(parent);
    frame->setObjectName(name);
    return frame;
}

// The button comes without a parent and without an icon. The layout it is placed in settles the
// ownership, and the icon is set by the styling code because its colour depends on the theme.
QToolButton* iconButton(const QString& name, const QString& tooltip)
{
    auto* button = new QToolButton;
    button->setObjectName(name);
    button->setToolTip(tooltip);
    // With no text on the button, a screen reader has just this name to announce.
    button->setAccessibleName(tooltip);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setIconSize(QSize(20, 20));
    button->setFixedSize(34, 34);
    return button;
}

} // namespace

// The work area: tree, grid and detail editor placed by the editor's layout rule, the library
// panel over its right edge.
class LvWorkArea : public QWidget {
public:
    // Tree, scroll area, detail frame and library panel are direct children without a layout;
    // `place` sets their geometry. Only the detail frame has a layout of its own, so its editor
    // follows the frame's size.
    LvWorkArea(LvEditorState& state, QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("lv.work"));
        tree = new LvHeadingTree(state, this);
        // Below 760 px the grid keeps its width and scrolls sideways.
        gridScroll = new QScrollArea(this);
        gridScroll->setObjectName(QStringLiteral("lv.gridScroll"));
        gridScroll->setFrameShape(QFrame::NoFrame);
        // Resizable lets the grid follow the viewport down to its minimum width: in a 900 px
        // viewport it is 900 px wide, in a 600 px one it stays at 760 and 160 px are reached by
        // scrolling.
        gridScroll->setWidgetResizable(true);
        gridScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        grid = new LvGrid(state);
        grid->setMinimumWidth(minGridWidth);
        gridScroll->setWidget(grid);
        detail = region(QStringLiteral("lv.detail"), this);
        panel = region(QStringLiteral("lv.libraryPanel"), this);
        panel->hide();
        auto* column = new QVBoxLayout(detail);
        column->setContentsMargins(0, 0, 0, 0);
        editor = new LvDetailEditor(state);
        column->addWidget(editor);
    }

    // Both flags are stored, not just applied, because a later resize lays the area out again
    // without being told them.
    void setShown(bool treeShown, bool panelOpen)
    {
        m_treeShown = treeShown;
        m_panelOpen = panelOpen;
        place();
    }

    // The editor works on these directly. They belong to the Qt parent chain, so deleting the work
    // area deletes them all.
    LvHeadingTree* tree = nullptr;
    static constexpr int minGridWidth = 760;
    QScrollArea* gridScroll = nullptr;
    LvGrid* grid = nullptr;
    QFrame* detail = nullptr;
    QFrame* panel = nullptr;
    LvDetailEditor* editor = nullptr;

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        place();
    }

private:
    // Geometry follows from the size and the two flags alone, so this can run at any time and
    // repeatedly. Visibility is set here as well, which keeps it from drifting apart from the
    // rectangles computed for the same flags.
    void place()
    {
        const LvEditorRules::WorkLayout layout = LvEditorRules::workLayout(width(), height(), m_treeShown, m_panelOpen);
        tree->setVisible(m_treeShown);
        tree->setGeometry(layout.tree);
        gridScroll->setGeometry(layout.grid);
        detail->setGeometry(layout.detail);
        panel->setVisible(m_panelOpen);
        panel->setGeometry(layout.panel);
        // The panel overlaps its siblings instead of pushing them aside, so it has to be on top of
        // the stacking order.
        panel->raise();
    }

    // These values hold for a resize that arrives before the first `setShown`.
    bool m_treeShown = true;
    bool m_panelOpen = false;
};

// The order matters: the state comes first because the header reads its inputs and the views take
// a reference to it, and `start` comes last, when the views are connected and drawn.
LvEditor::LvEditor(LvEditorInputs inputs, ZarnSnackBar* snackBar, QWidget* parent) : QWidget(parent), m_snack(snackBar)
{
    setObjectName(QStringLiteral("lv.editor"));
    setAttribute(Qt::WA_StyledBackground, true);
    LvEditorHost& host = *this;
    m_state = std::make_unique<LvEditorState>(std::move(inputs), host);
    // A caller may pass no snack bar; the editor then makes its own as a child, so `toast` has
    // somewhere to show its text.
    if (!m_snack) {
        m_snack = new ZarnSnackBar(this);
        m_snack->setObjectName(QStringLiteral("lv.snack"));
    }

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 16, 20, 12);
    column->setSpacing(10);
    // Creates the widgets that the following lines place, so it has to run before them.
    buildHeader();
    auto* header = new QHBoxLayout;
    header->setSpacing(10);
    header->addWidget(m_back, 0, Qt::AlignVCenter);
    auto* names = new QVBoxLayout;
    names->setSpacing(2);
    names->addWidget(m_title);
    names->addWidget(m_figures);
    header->addLayout(names, 1);
    header->addWidget(m_maskButton, 0, Qt::AlignVCenter);
    header->addWidget(m_normLabel, 0, Qt::AlignVCenter);
    header->addWidget(m_normLock, 0, Qt::AlignVCenter);
    header->addWidget(m_norm, 0, Qt::AlignVCenter);
    header->addWidget(m_delete, 0, Qt::AlignVCenter);
    column->addLayout(header);

    buildLockBanner();
    column->addWidget(m_lockBanner);
    m_ribbon = new LvRibbon(*m_state);
    m_ribbon->setFixedHeight(136);
    // A narrow window scrolls the ribbon sideways instead of widening the editor.
    QScrollArea* ribbonRoom = ZarnPageScaffold::contentRoom(QStringLiteral("lv.ribbonRoom"));
    ribbonRoom->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Room for the horizontal scroll bar is reserved up front, so its appearance doesn't cover the
    // ribbon's lower edge. With a bar 15 px high the area is 136 + 15 = 151 px.
    ribbonRoom->setFixedHeight(136 + ribbonRoom->horizontalScrollBar()->sizeHint().height());
    ribbonRoom->setWidget(m_ribbon);
    column->addWidget(ribbonRoom);
    m_work = new LvWorkArea(*m_state, this);
    column->addWidget(m_work, 1);
    m_totals = new LvTotalsBar(*m_state);
    column->addWidget(m_totals);

    // Connected before `start`, so that no change emitted by it is missed. `~0` sets all flag bits
    // and thereby runs the flag-guarded parts of `rebuild` once, which gives the header its texts
    // before the start.
    connect(m_state.get(), &LvEditorState::changed, this, &LvEditor::rebuild);
    connect(&ZarnThemeContext::instance(), &ZarnThemeContext::changed, this, &LvEditor::restyle);
    rebuild(~0);
    restyle();
    m_state->start();
}

LvEditor::~LvEditor()
{
    // The views refer to the state, which would go before the children: they go first, so
    // nothing a closing view does (an open field losing its focus) reaches a state already gone.
    delete m_work;
    // Deleting a child widget takes it out of its parent's list, so the QWidget destructor doesn't
    // delete it a second time. The library frame needs no line here, as it sits inside the work
    // area.
    delete m_ribbon;
    delete m_totals;
}

// The widgets are made without a parent; they get one when the constructor's layouts take them in.
// Texts that depend on the state's rows or status are left to `rebuild`.
void LvEditor::buildHeader()
{
    const LvEditorInputs& in = m_state->inputs();
    m_back = iconButton(QStringLiteral("lv.back"), QStringLiteral("Zurück zu Leistungsverzeichnissen"));
    connect(m_back, &QToolButton::clicked, this, [this] {
        // The pending edits of the detail editor are stored first.
        const auto close = [state = QPointer<LvEditorState>(m_state.get())] {
            // The callback may run after a save has finished, so it holds a guarded pointer to the
            // state instead of the editor. If the state is gone by then, nothing is called.
            if (state && state->inputs().onClose)
                state->inputs().onClose();
        };
        // A true result leaves the closing to `saveEditor`, which was given the callback. On false
        // it is called here at once; without this branch the back button would do nothing in that
        // case.
        if (!m_state->saveEditor(close))
            close();
    });
    // Set once from the tender's data; `rebuild` doesn't touch the title.
    m_title = new ZarnElidedLabel(in.tender.text(QStringLiteral("tender_code")) + QStringLiteral(" · ") +
                                  in.tender.text(QStringLiteral("title")));
    m_title->setObjectName(QStringLiteral("lv.title"));
    m_figures = new ZarnElidedLabel;
    m_figures->setObjectName(QStringLiteral("lv.figures"));
    m_maskButton = new QPushButton;
    m_maskButton->setObjectName(QStringLiteral("lv.mask"));
    m_maskButton->setToolTip(QStringLiteral("OZ-Maske: Gliederungsstufen und Aufbau der Ordnungszahl"));
    m_maskButton->setCursor(Qt::PointingHandCursor);
    connect(m_maskButton, &QPushButton::clicked, this, [this] { m_state->editMask(); });
    m_normLabel = new QLabel(QStringLiteral("Normenkreis"));
    m_normLock = new QLabel;
    m_normLock->setObjectName(QStringLiteral("lv.norm.lock"));
    m_norm = new QComboBox;
    m_norm->setFixedWidth(260);
    m_norm->setAccessibleName(QStringLiteral("Normenkreis"));
    // `activated` comes from a choice by the user, not from `setCurrentIndex`. The index
    // corrections in `changeNorm` and `rebuildNorm` therefore don't start another change.
    connect(m_norm, &QComboBox::activated, this, [this](int index) {
        const QString code = m_norm->itemData(index).toString();
        if (code != m_state->profileCode())
            changeNorm(code);
    });
    m_delete = iconButton(QStringLiteral("lv.deleteTender"), QStringLiteral("Leistungsverzeichnis löschen"));
    connect(m_delete, &QToolButton::clicked, this, [this] {
        // The callback is optional; without one the click has no effect.
        if (m_state->inputs().onDelete)
            m_state->inputs().onDelete();
    });
}

// Starts hidden; `rebuild` shows it as long as the state reports the LV as locked.
void LvEditor::buildLockBanner()
{
    m_lockBanner = new QFrame;
    m_lockBanner->setObjectName(QStringLiteral("lv.lockBanner"));
    auto* row = new QHBoxLayout(m_lockBanner);
    row->setContentsMargins(14, 8, 10, 8);
    row->setSpacing(10);
    m_lockIcon = new QLabel;
    m_lockText = new QLabel(QStringLiteral("Das LV ist versendet (In Ausschreibung) – Gliederung, OZ, Mengen und "
                                           "Texte sind gesperrt, damit sie zu den Angeboten passen."));
    m_lockText->setWordWrap(true);
    m_unlock = new QPushButton(QStringLiteral("Sperre aufheben"));
    m_unlock->setObjectName(QStringLiteral("lv.unlock"));
    m_unlock->setCursor(Qt::PointingHandCursor);
    connect(m_unlock, &QPushButton::clicked, this, [this] { m_state->unlock(); });
    row->addWidget(m_lockIcon, 0, Qt::AlignVCenter);
    row->addWidget(m_lockText, 1);
    row->addWidget(m_unlock, 0, Qt::AlignVCenter);
    m_lockBanner->hide();
}

// The selector already shows the clicked entry when this runs. Its index is therefore set from the
// state's profile afterwards, not from the argument, which is right for an accepted change as well
// as a refused one.
void LvEditor::changeNorm(const QString& profileCode)
{
    m_state->changeNorm(profileCode);
    // A refused or cancelled change leaves the selector on the LV's own profile.
    if (m_norm)
        m_norm->setCurrentIndex(m_norm->findData(LvNorm::of(m_state->profileCode()).code()));
}

// Runs after changes of rows or status, but refills the list only when the profile or the presence
// of content has changed. The key records both: for a code X with content it ends in "X.true", and
// the first row added to an empty LV turns "X.false" into it. The key doubles as the object name.
void LvEditor::rebuildNorm()
{
    const bool content = m_state->hasContent();
    const QString profile = m_state->profileCode();
    const QString code = LvNorm::of(profile).code();
    const QString key =
        QStringLiteral("lv.norm.%1.%2").arg(code, content ? QStringLiteral("true") : QStringLiteral("false"));
    if (key != m_normKey) {
        m_normKey = key;
        m_norm->setObjectName(key);
        m_norm->clear();
        // The entry shows the label and carries the code as its data, which is what the lookups by
        // `findData` and the click handler work with.
        for (const QString& choice : LvEditorRules::normChoices(code, content, m_state->inputs().profileLabels.keys()))
            m_norm->addItem(LvNorm::of(choice).label(), choice);
        m_norm->setCurrentIndex(m_norm->findData(code));
    }
    // Two separate conditions: a fixed profile brings the lock icon and its tooltip, while the
    // selector itself is disabled by the lock of the LV.
    const bool fixed = LvEditorRules::normFixed(code, content);
    m_norm->setToolTip(LvEditorRules::normTooltip(fixed));
    m_normLock->setVisible(fixed);
    m_norm->setEnabled(!m_state->locked());
}

// The flags can be combined, and parts that test none run on each call: the ribbon is rebuilt
// regardless, while detail editor and grid receive the flags and decide for themselves.
void LvEditor::rebuild(int flags)
{
    const LvEditorState& s = *m_state;
    if (flags & (LvEditorState::rowsChanged | LvEditorState::statusChanged)) {
        m_figures->setText(LvEditorRules::headerFiguresOf(s.figures(), s.profileCode()));
        m_maskButton->setText(QStringLiteral("OZ-Maske ") + s.mask().display());
        rebuildNorm();
        m_lockBanner->setVisible(s.locked());
    }
    // The library content is created or removed before `setShown`, so the panel doesn't become
    // visible while still empty.
    if (flags & (LvEditorState::rowsChanged | LvEditorState::viewChanged)) {
        rebuildLibrary();
        m_work->setShown(s.treeShown(), s.libraryOpen());
    }
    m_ribbon->rebuild();
    if (flags & (LvEditorState::rowsChanged | LvEditorState::statusChanged))
        m_totals->rebuild();
    // Changed rows need a new tree; a mere change of selection is marked in the existing one. With
    // both flags set the full rebuild is enough.
    if (flags & LvEditorState::rowsChanged)
        m_work->tree->rebuild();
    else if (flags & LvEditorState::selectionChanged)
        m_work->tree->showSelection();
    m_work->editor->rebuild(flags);
    // The focus is set after the detail editor's rebuild, since that may have replaced the field.
    // The pointer is null with nothing selected. Selecting the whole text lets the next keystroke
    // overwrite it.
    if (QLineEdit* shortText = m_work->editor->shortTextField(); shortText && (flags & LvEditorState::focusText)) {
        shortText->setFocus(Qt::OtherFocusReason);
        shortText->selectAll();
    }
    m_work->grid->rebuild(flags);
}

// Sets only looks, no content, so it can run at any time once the widgets exist. The library
// header isn't covered: it comes and goes with the panel and follows the theme by its own
// connection.
void LvEditor::restyle()
{
    const ZarnThemeTokens& t = zarn();
    // In a style sheet an unescaped dot would end the object name and begin a class selector. The
    // doubled backslash in the source yields the single one the style sheet needs.
    setStyleSheet(QStringLiteral("QWidget#lv\\.editor { background: %1; }").arg(css(t.background)));
    m_title->setFont(zarnFont(20, 700));
    m_title->setInk(t.text.toQColor());
    m_figures->setFont(zarnFont(11.5));
    m_figures->setInk(t.textMuted.toQColor());
    styleText(m_normLabel, 12, 500, t.textMuted);
    styleText(m_lockText, 12.5, 500, t.text);
    // A label's pixmap is drawn for one fixed pixel ratio, so it has to be passed in to stay sharp
    // on a scaled display.
    const qreal ratio = devicePixelRatioF();
    m_back->setIcon(ZarnIcons::icon(QStringLiteral("arrow_back"), 20, t.text.toQColor()));
    m_delete->setIcon(ZarnIcons::icon(QStringLiteral("delete"), 20, t.danger.toQColor()));
    m_normLock->setPixmap(ZarnIcons::pixmap(QStringLiteral("lock"), 18, t.textMuted.toQColor(), ratio));
    m_lockIcon->setPixmap(ZarnIcons::pixmap(QStringLiteral("lock"), 20, t.warning.toQColor(), ratio));
    const QString button = QStringLiteral("QPushButton { color: %1; background: %2; border: 1px solid %3; "
                                          "border-radius: 6px; padding: 6px 12px; }")
                               .arg(css(t.text), css(t.surface), css(t.border));
    m_maskButton->setStyleSheet(button);
    m_unlock->setStyleSheet(button);
    m_lockBanner->setStyleSheet(
        QStringLiteral("QFrame#lv\\.lockBanner { background: %1; border: 1px solid %2; border-radius: 8px; }")
            .arg(css(t.warning.withAlpha(0.14)), css(t.warning)));
    m_norm->setStyleSheet(QStringLiteral("QComboBox { color: %1; background: %2; border: 1px solid %3; "
                                         "border-radius: 6px; padding: 5px 8px; } "
                                         "QComboBox::drop-down { border: none; width: 22px; } "
                                         "QComboBox:disabled { color: %4; }")
                              .arg(css(t.text), css(t.surface), css(t.border), css(t.textMuted)));
    m_work->tree->restyle();
    m_totals->restyle();
    // The casts give the list a single element type. Object names are escaped on the way, so
    // `lv.detail` becomes `lv\.detail`. This replaces a frame's entire style sheet and comes after
    // the `restyle` calls of tree and totals, so a sheet those set on their own frame would not
    // survive.
    for (QFrame* frame : {static_cast<QFrame*>(m_ribbon), static_cast<QFrame*>(m_totals),
                          static_cast<QFrame*>(m_work->tree), m_work->detail, m_work->panel})
        frame->setStyleSheet(
            surfaceStyle(QString(frame->objectName()).replace(QLatin1Char('.'), QStringLiteral("\\."))));
    m_work->editor->restyle();
}

// Blocks in a nested event loop until the box is closed. The answer is yes only for a click on the
// confirm button; cancelling, Escape and closing the window all count as no.
bool LvEditor::confirm(const LvEditorRules::Question& question)
{
    QMessageBox box(this);
    box.setObjectName(question.confirmName + QStringLiteral(".dialog"));
    box.setWindowTitle(question.title);
    box.setText(question.title);
    box.setInformativeText(question.text);
    // Qt creates this label when the informative text is set, so the search has to come after
    // that. The name is internal to Qt: if it isn't found, the box simply keeps its default width.
    // A width of 0 also means the default.
    if (auto* text = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")); text && question.width > 0)
        text->setMinimumWidth(question.width);
    box.addButton(QStringLiteral("Abbrechen"), QMessageBox::RejectRole);
    QPushButton* yes = box.addButton(question.confirmLabel, QMessageBox::AcceptRole);
    yes->setObjectName(question.confirmName);
    box.exec();
    return box.clickedButton() == yes;
}

// The stored lines are loaded first, and the dialog opens from the result callback. The loading
// function captures just the id and touches neither widget nor state; the position is copied for
// the callback because the caller's reference may be gone by then.
void LvEditor::openQuantities(const ZarnRow& position, bool readOnly)
{
    const QString id = position.text(QStringLiteral("id"));
    ZarnAsync::run(
        this, [id] { return AvaLvStructureRepository(ZarnDatabase::instance()).quantityLines(id); },
        [this, id, position, readOnly](ZarnRows lines) {
            LvEditorState* state = m_state.get();
            LvQuantityDialog::open(
                this, position, lines, LvNorm::of(state->profileCode()), readOnly,
                [state = QPointer<LvEditorState>(state), id](const QList<LvQuantityLine>& records,
                                                             std::function<void(bool, std::optional<double>)> done) {
                    // Once the state is gone this returns false and `done` is not called, so the
                    // result is the one sign that no save was started.
                    return state && state->saveQuantities(id, records, std::move(done));
                });
        },
        [this](std::exception_ptr error) {
            // A failed load opens no dialog; its message appears as a toast.
            ZarnFailure::report(QStringLiteral("Mengenermittlung öffnen"), error,
                                [this](const QString& text) { toast(text); });
        });
}

void LvEditor::toast(const QString& text)
{
    if (m_snack)
        m_snack->showText(text, snackMilliseconds);
}

void LvEditor::setClipboardText(const QString& text)
{
    QGuiApplication::clipboard()->setText(text);
}

// Like the other dialog methods below, this passes the editor as the dialog's parent and returns
// the outcome unchanged, leaving its evaluation to the caller.
int LvEditor::prompt(const LvExportPrompt& prompt)
{
    return LvExportDialog::exec(this, prompt);
}

// False also when the editor itself isn't hidden but a widget around it is.
bool LvEditor::shown() const
{
    return isVisible();
}

// A handler from the inputs takes precedence and gets the reveal flag to deal with itself. Without
// one the flag decides between showing the file in its folder and opening it.
void LvEditor::showFile(const QString& path, bool reveal)
{
    if (const auto& show = m_state->inputs().onShowFile)
        show(path, reveal);
    else if (reveal)
        ReportFiles::reveal(path);
    else
        ReportFiles::open(path);
}

std::optional<QString> LvEditor::pickNorm(const QList<LvNormRules::PickTile>& tiles)
{
    return LvNormDialogs::pick(this, tiles);
}

std::optional<OzMask> LvEditor::editMask(const OzMask& mask, const QString& profileCode)
{
    return LvNormDialogs::editMask(this, mask, profileCode);
}

void LvEditor::inform(const QString& title, const QString& text)
{
    LvNormDialogs::inform(this, title, text);
}

std::optional<LvImportChoice> LvEditor::structureImport(const OzMask& mask, const QString& initialText, bool lvEmpty)
{
    return StructureImportDialog::exec(this, mask, initialText, lvEmpty);
}

std::optional<QString> LvEditor::offerBidder(const LvOfferPrompt& prompt)
{
    return LvOfferDialogs::bidder(this, prompt);
}

std::optional<LvCopyChoice> LvEditor::copyFromTender(const QList<LvCopyCandidate>& candidates)
{
    return LvOfferDialogs::copyFrom(this, candidates);
}

QString LvEditor::clipboardText()
{
    return QGuiApplication::clipboard()->text();
}

// The frame's existence is the record of whether the panel is built. When it already matches the
// state nothing happens, so row changes leave an open library with its search text and ticks
// alone.
void LvEditor::rebuildLibrary()
{
    const bool open = m_state->libraryOpen();
    if (open == (m_libraryFrame != nullptr))
        return;
    if (open) {
        buildRightPanel();
        return;
    }
    // Its search field and ticks go with it; the next opening starts afresh.
    delete m_libraryFrame;
    // The null is what the comparison above tests; a stale pointer would make the panel count as
    // open and block the next opening.
    m_libraryFrame = nullptr;
    m_library = nullptr;
}

// The host frame lasts as long as the work area, while the content is made anew for each opening.
void LvEditor::buildRightPanel()
{
    QFrame* host = m_work->panel;
    // The missing layout marks the first opening. Layout and shadow stay on the host afterwards
    // and must not be added again.
    if (!host->layout()) {
        auto* layout = new QVBoxLayout(host);
        // One pixel on each side keeps the content from covering the host's border.
        layout->setContentsMargins(1, 1, 1, 1);
        auto* shadow = new QGraphicsDropShadowEffect(host);
        shadow->setBlurRadius(24);
        // The panel sits at the right edge, so the shadow is shifted to the left, onto the grid it
        // covers.
        shadow->setOffset(-4, 0);
        shadow->setColor(QColor(0, 0, 0, 60));
        host->setGraphicsEffect(shadow);
    }
    m_libraryFrame = new QWidget;
    m_libraryFrame->setObjectName(QStringLiteral("lv.library.frame"));
    auto* column = new QVBoxLayout(m_libraryFrame);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(12, 8, 6, 0);
    header->setSpacing(8);
    auto* icon = new QLabel;
    auto* label = new QLabel(QStringLiteral("LEISTUNGSBUCH"));
    QToolButton* close = iconButton(QStringLiteral("lv.library.close"), QStringLiteral("Bibliothek schließen"));
    const auto style = [this, icon, label, close] {
        const ZarnThemeTokens& t = zarn();
        icon->setPixmap(
            ZarnIcons::pixmap(QStringLiteral("local_library"), 18, t.accent.toQColor(), devicePixelRatioF()));
        styleText(label, 11.5, 700, t.textMuted);
        close->setIcon(ZarnIcons::icon(QStringLiteral("close"), 18, t.textMuted.toQColor()));
    };
    style();
    // The frame is the connection's context, so deleting it ends the connection. With the editor
    // as context a theme change after closing would run the function on deleted labels.
    connect(&ZarnThemeContext::instance(), &ZarnThemeContext::changed, m_libraryFrame, style);
    connect(close, &QToolButton::clicked, this, [this] {
        if (m_state->libraryOpen())
            m_state->toggleLibrary();
    });
    header->addWidget(icon, 0, Qt::AlignVCenter);
    header->addWidget(label, 1, Qt::AlignVCenter);
    header->addWidget(close, 0, Qt::AlignVCenter);
    column->addLayout(header);
    m_library = new LvLibraryPanel(*m_state);
    column->addWidget(m_library, 1);
    // Makes the host the frame's parent, so a library still open when the editor closes is deleted
    // together with the work area.
    host->layout()->addWidget(m_libraryFrame);
}
