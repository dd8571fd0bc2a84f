/*
 * Shows a project's models as a list with the selected model's view beside it, and offers the
 * import dialog for found files. The constructor builds the widgets once; after that rebuild()
 * fills them from BimPageState at each change signal and applyTheme() colours them. Clicks go to
 * the state and do not touch the widgets directly, so their results return through that same
 * signal. Stacked layouts switch between loading and content, empty and filled list, blank and
 * browser view, by page numbers that follow the order of insertion.
 */
#include "bim/bim_page.h"

#include "bim/bim_browser_view.h"
#include "bim/bim_model_list.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_blocks.h"
#include "core/ui/zarn_dialog_frame.h"
#include "core/ui/zarn_elided_label.h"
#include "core/ui/zarn_form.h"
#include "core/ui/zarn_icons.h"
#include "core/ui/zarn_table.h"
#include "core/ui/zarn_text_lines.h"

#include <QAction>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStackedLayout>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

const QString inPreparationText = QStringLiteral("Dieser Bereich ist in Vorbereitung.");

// The page numbers of m_viewBody, in the order in which buildView() adds them.
enum ViewBody { nothing = 0, browserBody = 1 };

// Sets the font on the label and again in its style sheet, because in Qt a style sheet's font wins
// over setFont() and one from a parent could otherwise replace it.
void textStyle(QLabel* label, double px, int weight, const ZarnColor& color)
{
    label->setFont(zarnFont(px, weight));
    label->setStyleSheet(
        QStringLiteral("color: %1; background: transparent; %2").arg(css(color), cssFont(zarnFont(px, weight))));
}

} // namespace

// The state must not be null, as it is used right away. The order matters: the widgets are built
// first, then signals are connected, then theme and content are applied, since applyTheme() and
// rebuild() use the widget members without checking them.
BimPage::BimPage(std::shared_ptr<BimPageState> state, std::function<void(const QString&)> say, QWidget* parent)
    : QWidget(parent), m_state(std::move(state)), m_say(std::move(say))
{
    setObjectName(QStringLiteral("bim.page"));
    setProperty("identityKey", QStringLiteral("bim.page.") + m_state->project().id);
    // Page 0 is the loading skeleton and page 1 the content; rebuild() switches by these numbers.
    m_states = new QStackedLayout(this);

    auto* skeletonBox = new QWidget;
    auto* skeletonColumn = new QVBoxLayout(skeletonBox);
    skeletonColumn->setContentsMargins(24, 20, 24, 20);
    auto* skeleton = new ZarnTableSkeleton(8, {3, 4, 2, 1, 3});
    skeleton->setObjectName(QStringLiteral("bim.skeleton"));
    skeletonColumn->addWidget(skeleton);
    skeletonColumn->addStretch(1);
    m_states->addWidget(skeletonBox);

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildHeader());
    column->addWidget(buildBusyBar());

    // Page 0 is the hint for a project without models, page 1 the list with the view.
    m_main = new QStackedWidget;
    auto* empty = new QWidget;
    empty->setObjectName(QStringLiteral("bim.empty"));
    auto* emptyColumn = new QVBoxLayout(empty);
    auto* emptyState = new ZarnEmptyState(
        ZarnIcons::icon(QStringLiteral("view_in_ar"), 40, zarn().accent.toQColor()),
        QStringLiteral("Noch keine Modelle im Projekt"),
        QStringLiteral("IFC-Modelle (IFC2x3, IFC4, IFC4.3) aus Revit, ArchiCAD, cadwork, Allplan usw. hinzufügen. "
                       "ZARNOVA liest Geschosse, Räume, Bauteile und Eigenschaften und kann sie in die "
                       "Projektstruktur übernehmen."));
    emptyState->setMaximumWidth(520);
    emptyColumn->addStretch(1);
    emptyColumn->addWidget(emptyState, 0, Qt::AlignHCenter);
    emptyColumn->addStretch(2);
    m_main->addWidget(empty);

    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("bim.body"));
    auto* row = new QHBoxLayout(body);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_list = new BimModelListView;
    m_list->setObjectName(QStringLiteral("bim.models"));
    // A starting width only; resizeEvent() sets the one that fits the page.
    m_list->setFixedWidth(narrowList);
    row->addWidget(m_list);
    m_divider = new QWidget;
    m_divider->setObjectName(QStringLiteral("bim.divider"));
    m_divider->setAttribute(Qt::WA_StyledBackground);
    m_divider->setFixedWidth(1);
    row->addWidget(m_divider);
    row->addWidget(buildView(), 1);
    m_main->addWidget(body);
    column->addWidget(m_main, 1);
    m_states->addWidget(content);

    // The list knows only ids, so the record is looked up in the state. An id that is no longer
    // there changes nothing.
    connect(m_list, &BimModelListView::modelClicked, this, [this](const QString& id) {
        for (const BimModelRecord& model : m_state->models())
            if (model.id == id) {
                m_state->select(model);
                return;
            }
    });
    connect(m_list, &BimModelListView::menuRequested, this, &BimPage::showMenu);
    // The state is shared and may outlive this page. With the page as receiver, Qt ends the
    // connection when the page is destroyed.
    connect(m_state.get(), &BimPageState::changed, this, &BimPage::rebuild);
    connect(&ZarnThemeContext::instance(), &ZarnThemeContext::changed, this, &BimPage::applyTheme);
    applyTheme();
    // rebuild() first shows what a kept state already holds, such as the earlier selection, and
    // reload() then has the state read again. The change signal is connected by now, so what
    // either step reports reaches the page.
    m_state->attach();
    rebuild();
    m_state->reload();
}

BimPage::~BimPage()
{
    // The counterpart of attach() in the constructor: the state can live on in the room, so it has
    // to be told that this page is gone.
    m_state->detach();
}

QWidget* BimPage::buildHeader()
{
    m_header = new QWidget;
    m_header->setObjectName(QStringLiteral("bim.header"));
    m_header->setAttribute(Qt::WA_StyledBackground);
    auto* row = new QHBoxLayout(m_header);
    row->setContentsMargins(16, 14, 16, 14);
    row->setSpacing(12);
    row->addWidget(
        new ZarnIconTile(ZarnIcons::icon(QStringLiteral("view_in_ar"), 22, zarn().accent.toQColor()), 42, 22, 10), 0,
        Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_title = new QLabel(QStringLiteral("Modelle / BIM"));
    m_title->setObjectName(QStringLiteral("bim.title"));
    m_subtitle = new ZarnElidedLabel;
    m_subtitle->setObjectName(QStringLiteral("bim.subtitle"));
    texts->addWidget(m_title);
    texts->addWidget(m_subtitle);
    row->addLayout(texts, 1);
    m_addFolder = ZarnForm::button(QStringLiteral("bim.addFolder"), QStringLiteral("Ordner einlesen"),
                                   QStringLiteral("outlined"), QStringLiteral("folder_open"), m_header);
    m_addFiles = ZarnForm::button(QStringLiteral("bim.addFiles"), QStringLiteral("IFC hinzufügen"),
                                  QStringLiteral("filled"), QStringLiteral("add"), m_header);
    for (QPushButton* button : {m_addFolder, m_addFiles}) {
        button->setCursor(Qt::PointingHandCursor);
        row->addWidget(button, 0, Qt::AlignVCenter);
    }
    connect(m_addFolder, &QPushButton::clicked, this, [this] { m_state->addFolder(); });
    connect(m_addFiles, &QPushButton::clicked, this, [this] { m_state->addFiles(); });
    return m_header;
}

// Stays hidden until rebuild() finds a busy text. The icon label is empty here and gets its
// picture in applyTheme(), which knows the accent colour.
QWidget* BimPage::buildBusyBar()
{
    m_busyBar = new QWidget;
    m_busyBar->setObjectName(QStringLiteral("bim.busy"));
    m_busyBar->setAttribute(Qt::WA_StyledBackground);
    auto* row = new QHBoxLayout(m_busyBar);
    row->setContentsMargins(16, 8, 16, 8);
    row->setSpacing(10);
    m_busyIcon = new QLabel;
    row->addWidget(m_busyIcon);
    m_busyText = new ZarnElidedLabel;
    m_busyText->setObjectName(QStringLiteral("bim.busy.text"));
    row->addWidget(m_busyText, 1);
    m_busyBar->hide();
    return m_busyBar;
}

QWidget* BimPage::buildView()
{
    m_view = new QWidget;
    m_view->setObjectName(QStringLiteral("bim.view"));
    auto* column = new QVBoxLayout(m_view);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_topBar = new QWidget;
    m_topBar->setObjectName(QStringLiteral("bim.view.top"));
    m_topBar->setAttribute(Qt::WA_StyledBackground);
    auto* top = new QHBoxLayout(m_topBar);
    top->setContentsMargins(16, 10, 16, 10);
    top->setSpacing(10);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_selectedName = new ZarnElidedLabel;
    m_selectedName->setObjectName(QStringLiteral("bim.selected.name"));
    m_selectedInfo = new ZarnElidedLabel;
    m_selectedInfo->setObjectName(QStringLiteral("bim.selected.info"));
    texts->addWidget(m_selectedName);
    texts->addWidget(m_selectedInfo);
    top->addLayout(texts, 1);
    m_open3d = ZarnForm::button(QStringLiteral("bim.open3d"), QStringLiteral("3D-Ansicht"), QStringLiteral("outlined"),
                                QStringLiteral("view_in_ar"), m_topBar);
    m_structure = ZarnForm::button(QStringLiteral("bim.structure"), QStringLiteral("In Projektstruktur"),
                                   QStringLiteral("tonal"), QStringLiteral("account_tree"), m_topBar);
    for (QPushButton* button : {m_open3d, m_structure}) {
        button->setCursor(Qt::PointingHandCursor);
        top->addWidget(button, 0, Qt::AlignVCenter);
    }
    // The selection is read at the click and not when the button is built, so the button follows
    // each change of it. With nothing selected the click does nothing.
    connect(m_open3d, &QPushButton::clicked, this, [this] {
        if (const std::optional<BimModelRecord>& selected = m_state->selected())
            m_state->open3d(*selected);
    });
    connect(m_structure, &QPushButton::clicked, this, [this] {
        if (const std::optional<BimModelRecord>& selected = m_state->selected())
            m_state->applyStructure(*selected);
    });
    column->addWidget(m_topBar);

    m_viewBody = new QStackedWidget;
    m_viewBody->setObjectName(QStringLiteral("bim.view.body"));
    // The blank page for "nothing selected"; it must be added before the browser to get number 0.
    m_viewBody->addWidget(new QWidget);
    // Works on the same state object as the page, so both see one selection.
    m_browser = new BimBrowserView(m_state);
    m_viewBody->addWidget(m_browser);
    column->addWidget(m_viewBody, 1);
    return m_view;
}

// Runs once from the constructor and again at each theme change, so it may only replace colours,
// fonts and pictures and must not add widgets.
void BimPage::applyTheme()
{
    const ZarnThemeTokens& t = zarn();
    // The dot in the object name is escaped. Unescaped, "#bim.page" would mean the id "bim" with
    // the class "page" and match nothing. The other id selectors below need the same.
    setStyleSheet(QStringLiteral("#bim\\.page { background: %1; }").arg(css(t.background)));
    // A subclass of QWidget paints a style sheet's background only with this attribute.
    setAttribute(Qt::WA_StyledBackground);
    m_header->setStyleSheet(QStringLiteral("#bim\\.header { background: %1; border-bottom: 1px solid %2; }")
                                .arg(css(t.surface), css(t.border)));
    textStyle(m_title, 20, 900, t.text);
    m_subtitle->setFont(zarnFont(11.5, 400));
    m_subtitle->setInk(t.textMuted.toQColor());
    m_busyBar->setStyleSheet(QStringLiteral("#bim\\.busy { background: %1; }").arg(css(t.accentSoft)));
    // Drawn for the screen's pixel ratio, so that the icon stays sharp on a scaled display.
    m_busyIcon->setPixmap(
        ZarnIcons::pixmap(QStringLiteral("hourglass_top"), 16, t.accent.toQColor(), devicePixelRatioF()));
    m_busyText->setFont(zarnFont(12, 600));
    m_busyText->setInk(t.text.toQColor());
    m_divider->setStyleSheet(QStringLiteral("background: %1;").arg(css(t.border)));
    m_list->setStyleSheet(QStringLiteral("QListView { background: %1; border: none; }").arg(css(t.background)));
    m_topBar->setStyleSheet(QStringLiteral("#bim\\.view\\.top { background: %1; border-bottom: 1px solid %2; }")
                                .arg(css(t.surface), css(t.border)));
    m_selectedName->setFont(zarnFont(15, 800));
    m_selectedName->setInk(t.text.toQColor());
    m_selectedInfo->setFont(zarnFont(11.5, 400));
    m_selectedInfo->setInk(t.textMuted.toQColor());
    m_structure->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: none; "
                                              "border-radius: 6px; padding: 6px 12px; }")
                                   .arg(css(t.text), css(t.accentSoft)));
    m_browser->applyTheme();
}

// List and browser change at the same width: at 1249 the list is 230 wide and the browser narrow,
// at 1250 the list is 300 wide and the browser is not narrow.
void BimPage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_list->setFixedWidth(width() >= wideFrom ? wideList : narrowList);
    m_browser->setNarrow(width() < wideFrom);
}

// Sets each part from the state without asking what changed, so it can be called at any time after
// construction. It must reset the parts of a lost selection too, hence the empty texts below.
void BimPage::rebuild()
{
    const BimPageState& s = *m_state;
    m_states->setCurrentIndex(s.loading() ? 0 : 1);
    m_subtitle->setText(s.subtitle());
    // busy() is an optional text and the test is whether there is one: even an empty text locks
    // both import buttons and shows the bar.
    m_addFolder->setEnabled(!s.busy());
    m_addFiles->setEnabled(!s.busy());
    m_busyBar->setVisible(s.busy().has_value());
    m_busyText->setText(s.busy().value_or(QString()));
    m_main->setCurrentIndex(s.models().isEmpty() ? 0 : 1);

    std::vector<BimListRow> rows;
    // The 4 leaves room for some headings, so 10 models reserve 14 rows. It is no limit; with more
    // groups the vector grows.
    rows.reserve(static_cast<size_t>(s.models().size()) + 4);
    for (const BimModelGroup& group : s.groups()) {
        const QString heading = group.title.toUpper();
        // The capitals go into the id as well: a group "Haus A" becomes the row "#HAUS A".
        rows.push_back({QStringLiteral("#") + heading, true, heading, {}, false, false});
        // A model whose file is not found stays in the list and is marked as missing. The file is
        // looked for again at each rebuild.
        for (const BimModelRecord& model : group.models)
            rows.push_back({model.id, false, model.name, BimPageState::tileDetail(model), !model.fileExists(),
                            s.isSelected(model.id)});
    }
    m_list->setRows(std::move(rows));

    const std::optional<BimModelRecord>& selected = s.selected();
    m_topBar->setVisible(selected.has_value());
    m_selectedName->setText(selected ? selected->name : QString());
    m_selectedInfo->setText(s.selectedInfo());
    // The 3D view needs the model's file on disk, so a selection alone does not enable the button.
    m_open3d->setEnabled(selected && selected->fileExists());
    m_viewBody->setCurrentIndex(selected ? browserBody : nothing);
    // Skipped without a selection, as the blank page then covers the browser.
    if (selected)
        m_browser->rebuild();
}

void BimPage::inPreparation()
{
    if (m_say)
        m_say(inPreparationText);
}

// Opens the action menu for one tile. An id without a model in the state opens nothing.
void BimPage::showMenu(const QString& id, const QPoint& at)
{
    std::optional<BimModelRecord> model;
    for (const BimModelRecord& m : m_state->models())
        if (m.id == id)
            model = m;
    if (!model)
        return;
    // The menu deletes itself when closed, so nothing may keep this pointer.
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("bim.menu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // popup() returns at once and the entries run after this method has ended. They therefore hold
    // the shared state and a copy of the record, which stay valid even if the model list is
    // replaced while the menu is open.
    const std::shared_ptr<BimPageState> state = m_state;
    const BimModelRecord chosen = *model;
    // The page is the receiver, so an entry does not run once the page is destroyed.
    const auto entry = [menu, this](const QString& text, std::function<void()> run) {
        connect(menu->addAction(text), &QAction::triggered, this, std::move(run));
    };
    entry(QStringLiteral("In Projektstruktur übernehmen"), [state, chosen] { state->applyStructure(chosen); });
    entry(QStringLiteral("3D-Ansicht"), [state, chosen] { state->open3d(chosen); });
    entry(QStringLiteral("Mit anderem Stand vergleichen …"), [state, chosen] { state->compare(chosen); });
    entry(QStringLiteral("Neu einlesen"), [state, chosen] { state->refresh(chosen); });
    entry(QStringLiteral("Aus Projekt entfernen"), [state, chosen] { state->remove(chosen); });
    menu->popup(at);
}

// Needs no BimPage, only a parent for the dialog. The ticks are kept in the shared `pick`, which
// the check boxes change as the user clicks; `done` is called only after confirming.
void BimPage::showPick(QWidget* parent, std::shared_ptr<BimFilePick> pick, std::function<void(QStringList)> done)
{
    const ZarnThemeTokens& t = zarn();
    const ZarnDialogFrame frame = ZarnDialogFrame::make(
        parent, QStringLiteral("bim.pick"), QStringLiteral("folder_open"), t.accent.toQColor(), pick->title(), 600);
    frame.content->setSpacing(2);
    for (const BimFilePickRow& row : pick->rows()) {
        auto* box = new QCheckBox(ZarnTextLines::lines(row.title, zarnFont(13, 600), 540, 2));
        box->setObjectName(QStringLiteral("bim.pick.") + row.path);
        // Set before the signal is connected below. Otherwise a row that starts ticked would fire
        // toggled() and run pick->toggle() without a click.
        box->setChecked(row.ticked);
        box->setToolTip(row.path);
        frame.content->addWidget(box, 0, Qt::AlignLeft);
        auto* subtitle = new QLabel(row.subtitle);
        subtitle->setObjectName(QStringLiteral("bim.pick.sub.") + row.path);
        subtitle->setContentsMargins(26, 0, 0, 6);
        subtitle->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(css(t.textMuted)));
        frame.content->addWidget(subtitle);
        // The new check value is ignored: box and pick start out equal, and each change of the box
        // passes on one toggle. The path is copied because `row` ends with the loop.
        QObject::connect(box, &QCheckBox::toggled, box, [pick, path = row.path, box](bool) {
            pick->toggle(path);
            // The dialog's confirm button follows the ticked set.
            if (auto* ok = box->window()->findChild<QPushButton*>(QStringLiteral("bim.pick.ok"))) {
                ok->setText(pick->confirmText());
                ok->setEnabled(!pick->ticked().isEmpty());
            }
        });
    }
    QPushButton* cancel =
        frame.addButton(QStringLiteral("Abbrechen"), QStringLiteral("bim.pick.cancel"), QStringLiteral("text"));
    QPushButton* confirm =
        frame.addButton(pick->confirmText(), QStringLiteral("bim.pick.ok"), QStringLiteral("filled"));
    // The starting state; from here on the check boxes keep the button in step, so an empty choice
    // cannot be confirmed.
    confirm->setEnabled(!pick->ticked().isEmpty());
    QDialog* dialog = frame.dialog;
    // Holds the answer and stays empty unless the choice is confirmed. Cancelling thus leaves no
    // paths, and `done` is not called.
    auto given = std::make_shared<std::optional<QStringList>>();
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    // The answer is stored before accept(), because accept() finishes the dialog and the answer is
    // read when it finishes.
    QObject::connect(confirm, &QPushButton::clicked, dialog, [dialog, given, pick] {
        *given = pick->ticked();
        dialog->accept();
    });
    zarnAnswerWhenFinished<QStringList>(dialog, given, [done = std::move(done)](std::optional<QStringList> paths) {
        if (paths && done)
            done(*paths);
    });
    frame.open();
}
