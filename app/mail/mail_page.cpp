/*
 * Builds the project's mail page and keeps it in step with a ProjectMailPageState that it does not
 * own. Buttons, search and list only call the state; render() then reads the state and sets the
 * widgets from it. The body is a stack of three views: a busy bar while loading, a setup card when
 * there are no folder settings, and otherwise the columns with categories, list and detail. The
 * constructor must open the state, build the widgets, attach and render in this order. The two
 * dialogs are opened here as well, and their results go to the state or to a callback.
 */
#include "mail/mail_page.h"

#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_form.h"
#include "core/ui/zarn_icons.h"
#include "mail/mail_detail.h"
#include "mail/mail_dialogs.h"
#include "mail/mail_list.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString setupText = QStringLiteral(
    "ZARNOVA legt in deinem E-Mail-Postfach diese Ordner an. Ziehst du eine Mail in einen dieser Ordner, holt "
    "ZARNOVA sie ins Projekt: als Eintrag im Schriftverkehr, mit Firma, und als .eml-Datei im Projektarchiv. Im "
    "E-Mail-Postfach bleibt alles, wie es ist.");
const QString setupFirms = QStringLiteral(
    "Fachplaner und Gewerke bekommen je Firma einen Unterordner aus „Firmen & Gewerke“ – welcher Hauptordner, "
    "bestimmt die Rolle der Firma im Projekt (Bauherr, Planer, Ausführende Firma, Behörde). Kommen später Firmen "
    "dazu, ergänzt „Ordner ergänzen“ die fehlenden – bestehende Ordner werden nie umbenannt oder gelöscht.");
const QString setupHint = QStringLiteral("Braucht ein IMAP-Postfach; Server und Zugang unter „Postfach verbinden“.");

// A rule one pixel thick; the layout it is put in stretches it the other way.
QWidget* line(bool vertical, QWidget* parent)
{
    auto* rule = new QWidget(parent);
    if (vertical)
        rule->setFixedWidth(1);
    else
        rule->setFixedHeight(1);
    rule->setStyleSheet(QStringLiteral("background: %1;").arg(css(zarn().border)));
    return rule;
}

QProgressBar* spinner(QWidget* parent, int width)
{
    auto* bar = new QProgressBar(parent);
    // An empty range makes Qt show a moving bar without a percentage, as the length of the work is
    // not known.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedSize(width, 4);
    return bar;
}

// What the detail panel shows of a mail: a change of any of it builds the panel again.
QString detailKey(const ProjectMail& mail)
{
    QStringList parts{mail.id, mail.companyId.value_or(QString()), mail.msgPath, mail.subject, mail.preview};
    // Links count with type, id and label, so adding, removing or renaming one changes the key.
    for (const ProjectMailLink& link : mail.links)
        parts << link.type + QLatin1Char(':') + link.id + QLatin1Char(':') + link.label;
    // The control character keeps neighbouring fields apart: without it, subject "ab" with preview
    // "c" would give the same key as "a" with "bc".
    return parts.join(QChar(0x1f));
}

} // namespace

// ---- preview ---------------------------------------------------------------------

MailPreviewView::MailPreviewView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("mail.preview"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// The height follows the number of lines, because the widget has a fixed vertical size policy and
// does not scroll itself. Set the lines through here only, or height and content drift apart.
void MailPreviewView::setLines(QList<ProjectMailTexts::PreviewLine> lines)
{
    m_lines = std::move(lines);
    setFixedHeight(sizeHint().height());
    update();
}

QSize MailPreviewView::sizeHint() const
{
    // The 4 extra pixels are the 2 above the first line, where painting starts, and 2 below the
    // last.
    return {360, int(m_lines.size()) * lineHeight + 4};
}

void MailPreviewView::paintEvent(QPaintEvent*)
{
    const ZarnThemeTokens& t = zarn();
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    int y = 2;
    for (const ProjectMailTexts::PreviewLine& entry : m_lines) {
        int x = entry.indent;
        // The kind of a line is read from its weight: a line that is not bold counts as a firm and
        // gets the arrow and the muted colour, unless it is the root, whose symbol is checked
        // first.
        const bool firm = !entry.bold;
        const QString icon = entry.root ? QStringLiteral("folder_special")
                             : firm     ? QStringLiteral("subdirectory_arrow_right")
                                        : QStringLiteral("folder");
        painter.drawPixmap(
            QRect(x, y + 3, 16, 16),
            ZarnIcons::cached(icon, 16, firm ? t.textMuted.toQColor() : t.accent.toQColor(), devicePixelRatioF()));
        // 16 pixels for the symbol and 6 as a gap.
        x += 22;
        painter.setFont(zarnFont(12.5, entry.bold ? 700 : 400));
        painter.setPen(t.text.toQColor());
        painter.drawText(QRect(x, y, width() - x, lineHeight), int(Qt::AlignLeft | Qt::AlignVCenter),
                         painter.fontMetrics().elidedText(entry.text, Qt::ElideRight, width() - x));
        y += lineHeight;
    }
}

// ---- page -----------------------------------------------------------------------------

ProjectMailPage::ProjectMailPage(ProjectMailPageState& state, const MailPageProject& project, QWidget* parent)
    : QWidget(parent), m_state(state)
{
    setObjectName(QStringLiteral("mail.page"));
    // The store is read while the widgets are built; its answer comes through the event loop,
    // after the page is attached.
    m_state.open(project);
    const ZarnThemeTokens& t = zarn();
    setAutoFillBackground(true);
    // The dot in the object name would start a class selector in a style sheet, so it is escaped.
    // Naming the page keeps the background from spreading to its children.
    setStyleSheet(QStringLiteral("QWidget#mail\\.page { background: %1; }").arg(css(t.background)));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildHeader());
    layout->addWidget(line(false, this));
    layout->addWidget(buildBanner());
    m_body = new QStackedWidget(this);
    m_loadingView = new QWidget(m_body);
    auto* loadingLayout = new QVBoxLayout(m_loadingView);
    loadingLayout->addStretch(1);
    loadingLayout->addWidget(spinner(m_loadingView, 160), 0, Qt::AlignCenter);
    loadingLayout->addStretch(1);
    m_body->addWidget(m_loadingView);
    // The setup view is not made here; buildSetupOnce adds it when render() first needs it, and
    // until then m_setup and m_preview must not be used unchecked.
    m_columnsView = buildColumns();
    m_body->addWidget(m_columnsView);
    layout->addWidget(m_body, 1);
    // Attached only when the widgets that render() touches exist. The call of render() after it
    // shows at once what the state already holds, for it can be older than this page.
    m_state.attach(this);
    render();
}

ProjectMailPage::~ProjectMailPage()
{
    // The module's state outlives the page, so it must let go of the pointer before the page is
    // gone.
    m_state.detach(this);
}

// Makes the widgets without deciding what is visible; render() shows, hides and enables them.
QWidget* ProjectMailPage::buildHeader()
{
    const ZarnThemeTokens& t = zarn();
    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("mail.header"));
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(20, 14, 20, 12);
    row->setSpacing(12);
    auto* badge = new QLabel(header);
    badge->setFixedSize(40, 40);
    badge->setAlignment(Qt::AlignCenter);
    badge->setPixmap(ZarnIcons::cached(QStringLiteral("mail"), 22, t.accent.toQColor(), devicePixelRatioF()));
    badge->setStyleSheet(QStringLiteral("background: %1; border-radius: 10px;").arg(css(t.accentSoft)));
    row->addWidget(badge, 0, Qt::AlignTop);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    auto* title = new QLabel(QStringLiteral("Schriftverkehr"), header);
    title->setObjectName(QStringLiteral("mail.title"));
    title->setStyleSheet(QStringLiteral("color: %1; font-size: 20px; font-weight: 900;").arg(css(t.text)));
    titles->addWidget(title);
    m_status = new QLabel(header);
    m_status->setObjectName(QStringLiteral("mail.status"));
    m_status->setStyleSheet(QStringLiteral("color: %1; font-size: 11.5px;").arg(css(t.textMuted)));
    // A long status text must not set a minimum width for the whole window; it takes what the
    // buttons leave.
    m_status->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    titles->addWidget(m_status);
    row->addLayout(titles, 1);
    m_busy = spinner(header, 60);
    m_busy->setObjectName(QStringLiteral("mail.busy"));
    row->addWidget(m_busy, 0, Qt::AlignVCenter);
    m_account = ZarnForm::button(QStringLiteral("mail.account"), QStringLiteral("Postfach verbinden"),
                                 QStringLiteral("text"), QStringLiteral("manage_accounts"), header);
    // The empty function means that nothing follows after saving.
    connect(m_account, &QPushButton::clicked, this, [this] { connectAccount({}); });
    m_ensure = ZarnForm::button(QStringLiteral("mail.ensure"), QStringLiteral("Ordner ergänzen"),
                                QStringLiteral("outlined"), QStringLiteral("create_new_folder"), header);
    connect(m_ensure, &QPushButton::clicked, this, [this] { m_state.ensure(); });
    m_fetch = ZarnForm::button(QStringLiteral("mail.fetch"), QStringLiteral("Jetzt abholen"), QStringLiteral("filled"),
                               QStringLiteral("sync"), header);
    connect(m_fetch, &QPushButton::clicked, this, [this] { m_state.fetch(false); });
    row->addWidget(m_account);
    row->addWidget(m_ensure);
    row->addWidget(m_fetch);
    return header;
}

QWidget* ProjectMailPage::buildBanner()
{
    m_banner = new QWidget(this);
    m_banner->setObjectName(QStringLiteral("mail.banner"));
    auto* outer = new QHBoxLayout(m_banner);
    outer->setContentsMargins(20, 10, 20, 10);
    auto* box = new QWidget(m_banner);
    // render() finds the box by this name to colour it, so both places must change together.
    box->setObjectName(QStringLiteral("mail.banner.box"));
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(12, 8, 6, 8);
    m_bannerText = new QLabel(box);
    m_bannerText->setObjectName(QStringLiteral("mail.message"));
    m_bannerText->setWordWrap(true);
    m_bannerText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    row->addWidget(m_bannerText, 1);
    auto* close = new QToolButton(box);
    close->setObjectName(QStringLiteral("mail.message.close"));
    close->setAutoRaise(true);
    close->setToolTip(QStringLiteral("Schließen"));
    close->setIcon(ZarnIcons::icon(QStringLiteral("close"), 16, zarn().textMuted.toQColor()));
    // Closes the banner in the state instead of hiding the widget, since the next render() would
    // show it again as long as the state holds it.
    connect(close, &QToolButton::clicked, this, [this] { m_state.closeBanner(); });
    row->addWidget(close, 0, Qt::AlignTop);
    outer->addWidget(box);
    m_banner->hide();
    return m_banner;
}

// Builds the card for a project without folders and sets m_preview and m_setup, which render()
// fills and updates later.
QWidget* ProjectMailPage::buildSetup()
{
    const ZarnThemeTokens& t = zarn();
    // Made in the stack it shows in: moving a styled tree to another parent styles it again.
    auto* scroll = new QScrollArea(m_body);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto* room = new QWidget;
    room->setObjectName(QStringLiteral("mail.setupRoom"));
    room->setStyleSheet(QStringLiteral("QWidget#mail\\.setupRoom { background: %1; }").arg(css(t.background)));
    auto* roomLayout = new QVBoxLayout(room);
    roomLayout->setContentsMargins(20, 20, 20, 20);
    auto* card = new QWidget(room);
    card->setObjectName(QStringLiteral("mail.setupCard"));
    card->setMaximumWidth(720);
    card->setStyleSheet(QStringLiteral("QWidget#mail\\.setupCard { background: %1; border: 1px solid %2; "
                                       "border-radius: 12px; }")
                            .arg(css(t.surface), css(t.border)));
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(24, 20, 24, 20);
    layout->setSpacing(12);
    const QString text = QStringLiteral("color: %1; font-size: 12.5px;").arg(css(t.text));
    auto* title = new QLabel(QStringLiteral("Projektordner im E-Mail-Postfach anlegen"), card);
    title->setStyleSheet(QStringLiteral("color: %1; font-size: 17px; font-weight: 800;").arg(css(t.text)));
    layout->addWidget(title);
    auto* intro = new QLabel(setupText, card);
    intro->setWordWrap(true);
    intro->setStyleSheet(text);
    layout->addWidget(intro);
    m_preview = new MailPreviewView(card);
    layout->addWidget(m_preview);
    auto* firms = new QLabel(setupFirms, card);
    firms->setWordWrap(true);
    firms->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(css(t.textMuted)));
    layout->addWidget(firms);
    auto* buttons = new QHBoxLayout;
    m_setup = ZarnForm::button(QStringLiteral("mail.setup"), QStringLiteral("Projektordner im E-Mail-Postfach anlegen"),
                               QStringLiteral("filled"), QStringLiteral("create_new_folder"), card);
    connect(m_setup, &QPushButton::clicked, this, [this] { m_state.ensure(); });
    buttons->addWidget(m_setup);
    // Has the same object name as the button in the header. The two do not show together: render()
    // shows that one only with folder settings and this card only without them.
    QPushButton* account = ZarnForm::button(QStringLiteral("mail.account"), QStringLiteral("Postfach verbinden"),
                                            QStringLiteral("outlined"), QStringLiteral("manage_accounts"), card);
    connect(account, &QPushButton::clicked, this, [this] { connectAccount({}); });
    buttons->addWidget(account);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    auto* hint = new QLabel(setupHint, card);
    hint->setObjectName(QStringLiteral("mail.setupHint"));
    hint->setWordWrap(true);
    hint->setStyleSheet(QStringLiteral("color: %1; font-size: 11.5px;").arg(css(t.textMuted)));
    layout->addWidget(hint);
    // Centred by stretches, not by alignment: an aligned card would get the height of its wrapped
    // texts at another width and let them run into the preview.
    auto* centre = new QHBoxLayout;
    centre->addStretch(1);
    // The large stretch lets the card take nearly all the room until its maximum width. Of 600
    // pixels it gets about 588; of 1000 it gets 720 and the rest is split between both sides.
    centre->addWidget(card, 100);
    centre->addStretch(1);
    roomLayout->addLayout(centre);
    roomLayout->addStretch(1);
    scroll->setWidget(room);
    return scroll;
}

// Makes the three columns once. Later renders change their content only, so the search field keeps
// its text and the list its scroll position.
QWidget* ProjectMailPage::buildColumns()
{
    const ZarnThemeTokens& t = zarn();
    auto* columns = new QWidget(m_body);
    columns->setObjectName(QStringLiteral("mail.columns"));
    auto* row = new QHBoxLayout(columns);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    auto* sidebar = new QWidget(columns);
    sidebar->setObjectName(QStringLiteral("mail.sidebar"));
    sidebar->setFixedWidth(sidebarWidth);
    auto* side = new QVBoxLayout(sidebar);
    side->setContentsMargins(12, 12, 12, 12);
    side->setSpacing(2);
    m_search = new QLineEdit(sidebar);
    m_search->setObjectName(QStringLiteral("mail.search"));
    m_search->setPlaceholderText(QStringLiteral("Suchen …"));
    m_search->setClearButtonEnabled(true);
    m_search->addAction(ZarnIcons::icon(QStringLiteral("search"), 18, t.textMuted.toQColor()),
                        QLineEdit::LeadingPosition);
    // The text comes from the state, so a page that is built again shows the search that is still
    // in force. A new search starts on Enter.
    m_search->setText(m_state.search());
    connect(m_search, &QLineEdit::returnPressed, this, [this] { m_state.setSearch(m_search->text()); });
    side->addWidget(m_search);
    side->addSpacing(8);
    // Adds a category button and files it under its key. render() turns the key back into a
    // category with findMailCategory, so the key must be the category's name(); "alle" stands for
    // no category.
    const auto entry = [this, sidebar, side](const QString& key, std::optional<MailCategory> category) {
        auto* button = new QPushButton(sidebar);
        button->setObjectName(QStringLiteral("mail.cat.") + key);
        button->setFlat(true);
        button->setCursor(Qt::PointingHandCursor);
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this, [this, category] { m_state.setCategory(category); });
        side->addWidget(button);
        m_categories.insert(key, button);
    };
    entry(QStringLiteral("alle"), std::nullopt);
    for (const MailCategory category : mailCategories())
        entry(name(category), category);
    side->addStretch(1);
    row->addWidget(sidebar);
    row->addWidget(line(true, columns));

    // The order matters: render() picks index 0 for the empty text and index 1 for the list.
    m_listStack = new QStackedWidget(columns);
    m_empty = new QLabel(m_listStack);
    m_empty->setObjectName(QStringLiteral("mail.empty"));
    m_empty->setWordWrap(true);
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setContentsMargins(40, 20, 40, 20);
    m_empty->setStyleSheet(QStringLiteral("color: %1; font-size: 12.5px;").arg(css(t.textMuted)));
    m_listStack->addWidget(m_empty);
    m_list = new MailListView(m_listStack);
    connect(m_list, &MailListView::mailChosen, this, [this](const QString& id) { m_state.select(id); });
    connect(m_list, &MailListView::mailOpened, this, [this](const QString& id) {
        // The signal carries the id alone, but opening needs the whole record. If the mail has
        // left the list in the meantime, nothing happens.
        for (const ProjectMail& mail : m_state.mails())
            if (mail.id == id) {
                m_state.openMail(mail);
                return;
            }
    });
    m_listStack->addWidget(m_list);
    row->addWidget(m_listStack, 1);
    // Kept as a member because it is shown and hidden together with the detail panel.
    m_detailLine = line(true, columns);
    row->addWidget(m_detailLine);
    m_detail = new MailDetailPanel(m_state, columns);
    row->addWidget(m_detail);
    return columns;
}

// Puts off the setup card until a render finds loading done and no settings; further calls do
// nothing.
void ProjectMailPage::buildSetupOnce()
{
    if (m_setupView)
        return;
    m_setupView = buildSetup();
    m_body->addWidget(m_setupView);
}

void ProjectMailPage::changed()
{
    render();
}

// Sets the whole page from the state and may run at any time after the widgets are built. Header
// and banner come first, as they apply to all views; then the early returns pick the view. Steps
// that are costly when repeated, such as new style sheets, list rows or the detail panel, are
// guarded by a comparison.
void ProjectMailPage::render()
{
    const ZarnThemeTokens& t = zarn();
    const bool busy = m_state.busy();
    const bool folders = m_state.settings().has_value();
    // Must come before the uses of m_setup and m_preview below, which this call creates.
    if (!m_state.loading() && !folders)
        buildSetupOnce();
    m_status->setText(ProjectMailTexts::statusLine(m_state.project().number, m_state.settings()));
    m_busy->setVisible(busy);
    // Without folder settings the card offers the account and the folders itself, so the header
    // buttons stay away.
    m_account->setVisible(folders);
    m_ensure->setVisible(folders);
    m_fetch->setVisible(folders);
    m_ensure->setEnabled(!busy);
    m_fetch->setEnabled(!busy);
    // Null as long as the card was never needed.
    if (m_setup) {
        m_setup->setEnabled(!busy);
        m_setup->setIcon(
            busy ? QIcon()
                 : ZarnIcons::icon(QStringLiteral("create_new_folder"), 18,
                                   ZarnThemeContext::instance().theme().components.filledButtonText.toQColor()));
        m_setup->setText(busy ? QStringLiteral("Wird angelegt …")
                              : QStringLiteral("Projektordner im E-Mail-Postfach anlegen"));
    }

    if (const auto& banner = m_state.banner()) {
        const ZarnColor tone = banner->error ? t.danger : t.success;
        QColor fill = tone.toQColor();
        fill.setAlphaF(0.12);
        // The fill is written with its alpha value, or the soft tint would turn into the full
        // colour.
        m_banner->findChild<QWidget*>(QStringLiteral("mail.banner.box"))
            ->setStyleSheet(QStringLiteral("QWidget#mail\\.banner\\.box { background: %1; border: 1px solid %2; "
                                           "border-radius: 8px; }")
                                .arg(fill.name(QColor::HexArgb), css(tone)));
        m_bannerText->setStyleSheet(QStringLiteral("color: %1; font-weight: 600;").arg(css(tone)));
        m_bannerText->setProperty("error", banner->error);
        m_bannerText->setText(banner->text);
        m_banner->show();
    } else {
        m_banner->hide();
        m_bannerText->clear();
    }

    // Header and banner are up to date by now, so a message shows even while the mails load.
    if (m_state.loading()) {
        m_body->setCurrentWidget(m_loadingView);
        return;
    }
    if (!folders) {
        // Before a plan is there, the preview gets an empty list and shrinks to its margins.
        m_preview->setLines(m_state.plan() ? ProjectMailTexts::previewLines(*m_state.plan())
                                           : QList<ProjectMailTexts::PreviewLine>());
        m_body->setCurrentWidget(m_setupView);
        return;
    }
    m_body->setCurrentWidget(m_columnsView);

    // %1 is the text colour, %2 the background and %3 the weight; the loop fills them for each
    // button.
    const QString accent = QStringLiteral("QPushButton { text-align: left; padding: 6px 8px; border: none; "
                                          "border-radius: 6px; color: %1; background: %2; font-weight: %3; }");
    const auto label = [](const QString& text, int count) {
        // A count of 12 gives "Alle Mails   12"; a count of 0 leaves the name alone.
        return count > 0 ? QStringLiteral("%1   %2").arg(text).arg(count) : text;
    };
    for (auto it = m_categories.begin(); it != m_categories.end(); ++it) {
        const std::optional<MailCategory> category =
            it.key() == QLatin1String("alle") ? std::nullopt : findMailCategory(it.key());
        // Two empty values are equal, so "alle" is marked just when the state has no category
        // chosen.
        const bool current = category == m_state.category();
        const int count = category ? m_state.counts().value(name(*category)) : m_state.totalCount();
        it.value()->setText(label(category ? mailFolderName(*category) : QStringLiteral("Alle Mails"), count));
        // A style sheet set again styles the button again, even when it is the same.
        const QString style =
            accent.arg(css(current ? t.accent : t.text), current ? css(t.accentSoft) : QStringLiteral("transparent"),
                       current ? QStringLiteral("700") : QStringLiteral("400"));
        if (it.value()->styleSheet() != style)
            it.value()->setStyleSheet(style);
    }

    const std::optional<ProjectMail>& selected = m_state.selected();
    // Called on each render with folders; setMails itself skips the rows when the list is the
    // same.
    m_list->setMails(m_state.mails(), selected ? std::optional(selected->id) : std::nullopt);
    m_empty->setText(ProjectMailTexts::emptyListText(m_state.settings()));
    m_listStack->setCurrentIndex(m_state.mails().isEmpty() ? 0 : 1);

    m_detail->setVisible(selected.has_value());
    m_detailLine->setVisible(selected.has_value());
    if (selected) {
        // Builds the panel again when none is shown yet, when the detail key differs or when the
        // number of participants differs. A new link changes the key and leads to a rebuild; a
        // mere change of the busy state does not, so the panel keeps its scroll position.
        if (!m_detailShows || detailKey(*m_detailShows) != detailKey(*selected) ||
            m_detail->property("participants").toInt() != m_state.participants().size()) {
            // The number last used is kept on the panel as a property; before the first mail it
            // reads as 0.
            m_detail->setProperty("participants", int(m_state.participants().size()));
            m_detail->setMail(*selected, m_state.participants());
        }
        // Updated without a rebuild too, so the next comparison is made with the latest record.
        m_detailShows = selected;
    } else {
        // Forgets the mail, so choosing it again builds the panel afresh.
        m_detailShows.reset();
    }
}

// Returns at once; chosen runs later, and not at all if the dialog is cancelled.
void ProjectMailPage::chooseLink(const QString& kind, const QList<ProjectMailRepository::Candidate>& candidates,
                                 std::function<void(const QString& id)> chosen)
{
    // The dialog belongs to the window and can outlive the page. With the page as context of the
    // connection, chosen is not called after the page is gone.
    auto* dialog = new MailLinkDialog(kind, candidates, window());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::accepted, this, [dialog, chosen] {
        if (dialog->chosen())
            chosen(*dialog->chosen());
    });
    // Opens without a nested event loop, so the dialog must live on the heap and delete itself on
    // closing.
    dialog->open();
}

// Reads the account first and opens the dialog when it arrives; saved runs after a successful
// save.
void ProjectMailPage::connectAccount(std::function<void()> saved)
{
    // The page may be built again while the account is read or the dialog is open, so both
    // callbacks check the pointer instead of capturing this.
    QPointer<ProjectMailPage> self(this);
    m_state.readAccount([self, saved](const MailAccount& account) {
        if (!self)
            return;
        auto* dialog = new MailAccountDialog(
            account,
            [self](const ordered_json& changes, std::function<void(std::optional<QString>)> done) {
                // The done callback goes along to the state, whose answer decides whether the
                // dialog closes or shows the failure.
                if (self)
                    self->m_state.saveAccount(changes, std::move(done));
            },
            self->window());
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        // The buttons of this page pass an empty function, and calling one would throw.
        if (saved)
            connect(dialog, &QDialog::accepted, self, saved);
        dialog->open();
    });
}
