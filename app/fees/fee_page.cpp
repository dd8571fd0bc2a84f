/*
 * Draws the fee page of one project and turns clicks on it into calls on its FeePageState. The
 * page is also the state's host: the state answers through changed(), snack(), askSend(),
 * askText() and open(). On changed() the whole content widget is thrown away and built again from
 * the state's current values, so the widgets keep no data that must survive. A typical action runs
 * from a button to the state, from there to the repository and a reload, and back through
 * changed() into rebuild(). The outer column and the snack bar outlive the rebuilds.
 */
#include "fees/fee_page.h"

#include "core/fees/fee_invoice_status.h"
#include "core/format/zarn_format.h"
#include "core/reports/report_files.h"
#include "core/theme/zarn_color.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_elided_label.h"
#include "core/ui/zarn_icons.h"
#include "core/ui/zarn_snack_bar.h"
#include "core/util/zarn_clock.h"
#include "core/util/zarn_path.h"
#include "fees/accounting_panel.h"
#include "fees/fee_agreement_editor.h"
#include "fees/fee_invoice_view.h"

#include <QEvent>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <array>

namespace {

constexpr int snackMs = 5000;
// The inner margins of 28 on both sides leave about 564 of these 620 pixels for the wrapped text.
constexpr int emptyCardWidth = 620;
// The order of the entries in each card's status menu. The size is part of the type, so a sixth
// entry does not compile until the 5 is raised too.
constexpr std::array<FeeAgreementStatus, 5> statusOrder{FeeAgreementStatus::draft, FeeAgreementStatus::offered,
                                                        FeeAgreementStatus::accepted, FeeAgreementStatus::declined,
                                                        FeeAgreementStatus::closed};

QLabel* feeLabel(const QString& text, const QString& style, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setStyleSheet(style);
    return l;
}

// Asks zarn() on each call, so every rebuild reads the colours anew. The text ends in a semicolon
// because card() appends a font size to it.
QString feeMuted()
{
    return QStringLiteral("color: %1;").arg(css(zarn().textMuted));
}

QPushButton* feeButton(const QString& text, const QString& name, QWidget* parent, bool filled = false)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setCursor(Qt::PointingHandCursor);
    // Qt evaluates dynamic properties in style sheets when a widget is polished. Setting this
    // right after creation is early enough; a change on a visible button would need a new polish
    // to show.
    b->setProperty("zarnKind", filled ? QStringLiteral("filled") : QStringLiteral("outlined"));
    return b;
}

// The status badge: the label in bold in the status colour on the same colour at 10 %.
QLabel* statusChip(const QString& text, const QColor& color, QWidget* parent)
{
    QColor fill = color;
    fill.setAlphaF(0.1);
    auto* chip = new QLabel(text, parent);
    // Pure red as the status colour gives "color: #ff0000" and "rgba(255, 0, 0, 0.1)": the text
    // takes the full colour, the background the same three channels at a tenth of the opacity.
    chip->setStyleSheet(
        QStringLiteral("color: %1; background: rgba(%2, %3, %4, 0.1); border-radius: 6px; padding: 2px 8px; "
                       "font-size: 11.5px; font-weight: 700;")
            .arg(color.name())
            .arg(fill.red())
            .arg(fill.green())
            .arg(fill.blue()));
    return chip;
}

QFrame* cardFrame(const QString& name, QWidget* parent)
{
    auto* frame = new QFrame(parent);
    frame->setObjectName(name);
    frame->setProperty("feeCard", true);
    // The rule asks for the feeCard property because QLabel derives from QFrame. A plain "QFrame"
    // rule would be inherited by the card and draw a background and a border around each label in
    // it too.
    frame->setStyleSheet(QStringLiteral("QFrame[feeCard=\"true\"] { background: %1; border: 1px solid %2; "
                                        "border-radius: 12px; }")
                             .arg(css(zarn().surface), css(zarn().border)));
    return frame;
}

} // namespace

// The answer stays empty until the PDF or the mail button sets it. "Schließen", Escape and the
// window's own close button therefore all come out as no answer.
FeeSendDialog::FeeSendDialog(const QString& title, const QString& path, const QString& email, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("fee.send"));
    setWindowTitle(title);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 16);
    column->setSpacing(14);
    auto* heading = feeLabel(title, QStringLiteral("font-size: 18px; font-weight: 800;"), this);
    column->addWidget(heading);
    column->addWidget(new QLabel(QStringLiteral("Gespeichert als ") + QFileInfo(path).fileName() +
                                     QStringLiteral("\nim Projektordner unter Berichte."),
                                 this));
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    QPushButton* close = feeButton(QStringLiteral("Schließen"), QStringLiteral("fee.send.close"), this);
    QPushButton* folder = feeButton(QStringLiteral("Ordner öffnen"), QStringLiteral("fee.send.folder"), this);
    QPushButton* pdf = feeButton(QStringLiteral("PDF öffnen"), QStringLiteral("fee.send.pdf"), this);
    // The caption shows the address without outer blanks. An address of nothing but blanks counts
    // as none and gives the general caption, while the button stays usable.
    QPushButton* mail = feeButton(email.trimmed().isEmpty() ? QStringLiteral("Als E-Mail-Entwurf")
                                                            : QStringLiteral("E-Mail an ") + email.trimmed(),
                                  QStringLiteral("fee.mail"), this, true);
    for (QPushButton* b : {close, folder, pdf, mail}) {
        // Push buttons in a QDialog are auto-default, so without this the Return key would press
        // one of them, and a document could be opened by accident.
        b->setAutoDefault(false);
        row->addWidget(b);
    }
    column->addLayout(row);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    // Captured by value, since the constructor's reference need not be valid any more when the
    // click comes.
    connect(folder, &QPushButton::clicked, this, [path] { ReportFiles::reveal(path); });
    connect(pdf, &QPushButton::clicked, this, [this] {
        // Set before accept(), so anything that reacts to the accepted signal can read the answer
        // already.
        m_answer = false;
        accept();
    });
    connect(mail, &QPushButton::clicked, this, [this] {
        m_answer = true;
        accept();
    });
}

std::optional<bool> FeeSendDialog::ask(const QString& title, const QString& path, const QString& email, QWidget* parent)
{
    // The dialog is local and exec() returns once it is closed. answer() hands out a reference to
    // a member, and returning by value copies it before the dialog is destroyed.
    FeeSendDialog dialog(title, path, email, parent);
    dialog.exec();
    return dialog.answer();
}

// m_state is built from m_setup, so m_setup has to stay declared before m_state in the class. The
// state's constructor just stores the reference to this half-built page and calls nothing on it.
FeePage::FeePage(FeePageSetup setup, QWidget* parent)
    : QWidget(parent), m_setup(std::move(setup)), m_state(m_setup.project, *this, m_setup.tab)
{
    setObjectName(QStringLiteral("fee.page"));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(24, 20, 24, 16);
    m_column->setSpacing(12);
    // Has to exist before the first rebuild(), which ends by raising it above the content.
    m_snack = new ZarnSnackBar(this);
    m_snack->setObjectName(QStringLiteral("fee.snack"));
    rebuild();
    // The state emits this for switches it makes itself, as in bill() and invoiceCreated(). A
    // click on a tab does not come through here; tabRow() tells the owner directly.
    connect(&m_state, &FeePageState::tabSwitched, this, [this](const QString& tab) {
        if (m_setup.tabChanged)
            m_setup.tabChanged(tab);
    });
    // Started last, when the widgets and the connection are in place for whatever the state
    // reports back.
    m_state.load();
}

FeePage::~FeePage()
{
    // The members are destroyed after this body. From here on shown() answers no, and the state
    // asks it before, for example, apply() has the page rebuilt or a failure is put into a snack.
    m_shown = false;
}

void FeePage::snack(const QString& text, bool error)
{
    m_lastSnack = text;
    if (error)
        m_snack->showError(text, snackMs);
    else
        m_snack->showText(text, snackMs);
}

std::optional<bool> FeePage::askSend(const QString& title, const QString& path, const QString& email)
{
    return FeeSendDialog::ask(title, path, email, this);
}

// No value means that the question was given up. The state then cancels nothing and just loads
// again.
std::optional<QString> FeePage::askText()
{
    return FeeReasonDialog::ask(this);
}

void FeePage::open(const QString& path)
{
    ReportFiles::open(path);
}

void FeePage::edit(const std::optional<FeeAgreement>& agreement)
{
    FeePageEdit edit;
    edit.parent = this;
    edit.projectId = m_state.project().id;
    edit.currency = m_state.project().currency;
    edit.countryProfile = m_state.project().countryProfile;
    // The country of the loaded company profile comes first; the one from the setup steps in when
    // the profile's is empty.
    edit.companyCountry = m_state.profile().country.isEmpty() ? m_setup.companyCountry : m_state.profile().country;
    // The cards show what the last load brought, so the editor gets this callback to make a stored
    // change visible.
    edit.reload = [this] { m_state.load(); };
    edit.edit(m_state.repository(), agreement);
}

void FeePage::rebuild()
{
    if (m_content) {
        m_column->removeWidget(m_content);
        // Hidden before it loses its parent, since a widget without a parent counts as a window of
        // its own.
        m_content->hide();
        // Out of the page at once, so nothing finds the old cards; deleted once its events ran.
        m_content->setParent(nullptr);
        // A rebuild often starts inside a click on one of the old widgets: a tab button calls
        // setTab(), that calls changed(), and that ends here. Deleting at once would destroy the
        // button while its signal is still being delivered.
        m_content->deleteLater();
    }
    // Assigned before the parts are built, because header(), tabRow() and body() use m_content as
    // the parent of what they create.
    m_content = new QWidget(this);
    auto* column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    column->addWidget(header());
    column->addWidget(tabRow());
    column->addWidget(body(), 1);
    m_column->addWidget(m_content, 1);
    // The new content was created after the snack bar and would lie above it, hiding a message
    // that is still showing.
    m_snack->raise();
}

QWidget* FeePage::header()
{
    auto* box = new QWidget(m_content);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    auto* tile = new QLabel(box);
    tile->setFixedSize(40, 40);
    tile->setAlignment(Qt::AlignCenter);
    tile->setStyleSheet(QStringLiteral("background: %1; border-radius: 10px;").arg(css(zarn().accentSoft)));
    // The pixel ratio is passed along because an icon of 22 covers 44 device pixels on a screen
    // with ratio 2.
    tile->setPixmap(
        ZarnIcons::pixmap(QStringLiteral("request_quote"), 22, zarn().accent.toQColor(), devicePixelRatioF()));
    row->addWidget(tile);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    auto* title = feeLabel(QStringLiteral("Honorar"), QStringLiteral("font-size: 20px; font-weight: 800;"), box);
    title->setObjectName(QStringLiteral("fee.title"));
    titles->addWidget(title);
    auto* subtitle =
        feeLabel(m_state.project().number + QStringLiteral(" · eigene Leistungen anbieten, erfassen und abrechnen"),
                 feeMuted(), box);
    subtitle->setObjectName(QStringLiteral("fee.subtitle"));
    titles->addWidget(subtitle);
    row->addLayout(titles, 1);
    // This depends on the tab alone, so the button is there during the first load and after a
    // failed one too. It comes and goes with the rebuild that setTab() causes.
    if (m_state.tab() == FeePageState::agreementsTab) {
        QPushButton* add = feeButton(QStringLiteral("Neues Honorar"), QStringLiteral("fee.new"), box, true);
        // Without an argument edit() starts a new agreement.
        connect(add, &QPushButton::clicked, this, [this] { edit(); });
        row->addWidget(add);
    }
    return box;
}

QWidget* FeePage::tabRow()
{
    auto* box = new QWidget(m_content);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    for (const QString& tab : FeePageState::tabs()) {
        const bool current = tab == m_state.tab();
        // "&" would mark a mnemonic.
        auto* b = new QPushButton(QString(tab).replace(u'&', QStringLiteral("&&")), box);
        // The object name, the comparison above and the click handler use the plain tab text,
        // which is the key everywhere else. The doubled ampersand belongs to the caption alone.
        b->setObjectName(QStringLiteral("fee.tab.") + tab);
        b->setCursor(Qt::PointingHandCursor);
        b->setFlat(true);
        // A tab that is not current keeps the 2 px line at the bottom in a transparent colour, so
        // the captions do not move up or down when the tab changes.
        b->setStyleSheet(
            QStringLiteral("QPushButton { border: none; border-bottom: 2px solid %1; padding: 8px 14px; color: %2; "
                           "font-weight: %3; background: transparent; }")
                .arg(current ? css(zarn().accent) : QStringLiteral("transparent"),
                     css(current ? zarn().text : zarn().textMuted),
                     current ? QStringLiteral("700") : QStringLiteral("500")));
        // The owner is told here because setTab() emits no tabSwitched. setTab() comes last, since
        // it rebuilds the page and takes this button out of it.
        connect(b, &QPushButton::clicked, this, [this, tab] {
            if (m_setup.tabChanged)
                m_setup.tabChanged(tab);
            m_state.setTab(tab);
        });
        row->addWidget(b);
    }
    row->addStretch(1);
    return box;
}

QWidget* FeePage::body()
{
    // Loading goes before failure, and failure before the tab. load() does not set the loading
    // flag again, so a later reload leaves the present content on screen until its result arrives.
    if (m_state.loading()) {
        auto* box = new QWidget(m_content);
        auto* column = new QVBoxLayout(box);
        auto* progress = new QProgressBar(box);
        progress->setObjectName(QStringLiteral("fee.progress"));
        // An empty range turns QProgressBar into a busy indicator without a percentage.
        progress->setRange(0, 0);
        progress->setFixedWidth(160);
        progress->setTextVisible(false);
        column->addStretch(1);
        column->addWidget(progress, 0, Qt::AlignCenter);
        column->addStretch(1);
        return box;
    }
    // The failure text replaces the content of whichever tab is chosen, until a later load
    // succeeds and apply() clears it.
    if (!m_state.loadFailure().isEmpty()) {
        QWidget* box = placeholder(m_state.loadFailure());
        box->setObjectName(QStringLiteral("fee.failure"));
        return box;
    }
    const QString& tab = m_state.tab();
    if (tab == FeePageState::invoicesTab)
        return invoiceView();
    // The panel is given a reload and a snack callback instead of the state. It is a child of the
    // content widget, so whatever it holds just in its input fields ends with the next rebuild.
    if (tab == FeePageState::accountingTab) {
        // Made anew each time the tab is built, as the Part says.
        return new AccountingPanel([this] { m_state.load(); },
                                   [this](const QString& text, bool error) { snack(text, error); }, m_content);
    }
    if (tab == FeePageState::timeTab)
        return timeView();
    // The agreements are also what a tab text shows that matches none of the cases above, for
    // example an unknown one handed in with the setup.
    return agreementView();
}

// Equal stretches above and below keep the wrapped text in the middle of the free height.
QWidget* FeePage::placeholder(const QString& text)
{
    auto* box = new QWidget(m_content);
    auto* column = new QVBoxLayout(box);
    auto* l = feeLabel(text, feeMuted(), box);
    l->setWordWrap(true);
    l->setAlignment(Qt::AlignCenter);
    column->addStretch(1);
    column->addWidget(l);
    column->addStretch(1);
    return box;
}

QWidget* FeePage::emptyCard()
{
    auto* box = new QWidget(m_content);
    auto* outer = new QVBoxLayout(box);
    QFrame* frame = cardFrame(QStringLiteral("fee.empty"), box);
    frame->setFixedWidth(emptyCardWidth);
    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(28, 24, 28, 24);
    column->setSpacing(10);
    auto* icon = new QLabel(frame);
    icon->setPixmap(
        ZarnIcons::pixmap(QStringLiteral("request_quote"), 40, zarn().accent.toQColor(), devicePixelRatioF()));
    icon->setAlignment(Qt::AlignCenter);
    column->addWidget(icon);
    auto* heading = feeLabel(QStringLiteral("Noch kein Honorar für dieses Projekt"),
                             QStringLiteral("font-size: 17px; font-weight: 800;"), frame);
    heading->setAlignment(Qt::AlignCenter);
    column->addWidget(heading);
    auto* text = feeLabel(QStringLiteral("Honorar nach Baukosten, nach Zeitaufwand mit Kilometern oder pauschal "
                                         "berechnen, als Angebot senden und danach als Akonto-, Aufwands- oder "
                                         "Schlussrechnung abrechnen."),
                          feeMuted(), frame);
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignCenter);
    column->addWidget(text);
    QPushButton* start = feeButton(QStringLiteral("Honorar berechnen"), QStringLiteral("fee.calculate"), frame, true);
    connect(start, &QPushButton::clicked, this, [this] { edit(); });
    column->addWidget(start, 0, Qt::AlignCenter);
    // With the stretch of 2 below, the card sits a third of the way down: of 300 free pixels, 100
    // go above it and 200 below.
    outer->addStretch(1);
    outer->addWidget(frame, 0, Qt::AlignCenter);
    outer->addStretch(2);
    return box;
}

QWidget* FeePage::agreementView()
{
    if (m_state.agreements().isEmpty())
        return emptyCard();
    auto* scroll = new QScrollArea(m_content);
    scroll->setObjectName(QStringLiteral("fee.agreements"));
    // The list follows the width of the viewport. As there is no horizontal scroll bar either, the
    // lines of a card must be able to shrink, which is why card() uses elided labels.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* list = new QWidget(scroll);
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 8, 0);
    column->setSpacing(10);
    for (const FeeAgreement& agreement : m_state.agreements())
        column->addWidget(card(agreement));
    // Takes up the spare height, so that a few cards stay at the top at their natural height.
    column->addStretch(1);
    // The scroll area takes ownership of the list here. Qt wants the layout to be set before this
    // call, or the list may not become visible.
    scroll->setWidget(list);
    return scroll;
}

// Builds one card from the agreement as it was loaded. The click handlers keep their own copy, so
// they act on what the card shows; new values come with the rebuild after the next load.
QWidget* FeePage::card(const FeeAgreement& agreement)
{
    // Made without a parent: agreementView() adds the frame to its column, and that layout makes
    // it a child of the list.
    QFrame* frame = cardFrame(QStringLiteral("fee.agreement.") + agreement.code, nullptr);
    auto* row = new QHBoxLayout(frame);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(12);
    auto* lines = new QVBoxLayout;
    lines->setSpacing(4);
    auto* first = new QHBoxLayout;
    first->setSpacing(8);
    first->addWidget(feeLabel(agreement.code, QStringLiteral("font-weight: 800;"), frame));
    auto* title = new ZarnElidedLabel(
        agreement.title.trimmed().isEmpty() ? QStringLiteral("(ohne Bezeichnung)") : agreement.title, frame);
    title->setObjectName(QStringLiteral("fee.agreement.title.") + agreement.code);
    // The stretch gives the title all spare width, so it is shortened before the code and the
    // status chip are.
    first->addWidget(title, 1);
    first->addWidget(statusChip(FeeAgreementStatusLabel::label(agreement.status),
                                FeeAgreementStatusLabel::color(agreement.status), frame));
    lines->addLayout(first);
    const QString client =
        agreement.clientName.trimmed().isEmpty() ? QStringLiteral("Auftraggeber offen") : agreement.clientName;
    auto* second =
        new ZarnElidedLabel(client + QStringLiteral(" · ") + FeeMethodLabel::label(agreement.method) +
                                QStringLiteral(" · Angebot vom ") + FeeDocuments::date(agreement.offerDate.toLocal()),
                            frame);
    second->setStyleSheet(feeMuted() + QStringLiteral(" font-size: 12px;"));
    second->setObjectName(QStringLiteral("fee.agreement.client.") + agreement.code);
    lines->addWidget(second);
    // The booked hours are collected by the state for agreements billed by time. The currency is
    // the agreement's own, or the project's when the agreement names none.
    auto* third = feeLabel(
        FeeBilling::cardAmountLine(agreement, m_state.booked(agreement.id),
                                   agreement.currency.isEmpty() ? m_state.project().currency : agreement.currency),
        QStringLiteral("font-weight: 700;"), frame);
    third->setObjectName(QStringLiteral("fee.agreement.amount.") + agreement.code);
    // This label does not elide. A zero minimum width and the Ignored policy let it become
    // narrower than its text, which would otherwise push the card beyond the viewport.
    third->setMinimumWidth(0);
    third->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    lines->addWidget(third);
    row->addLayout(lines, 1);

    QPushButton* editButton =
        feeButton(QStringLiteral("Bearbeiten"), QStringLiteral("fee.editAgreement.") + agreement.code, frame);
    connect(editButton, &QPushButton::clicked, this, [this, agreement] { edit(agreement); });
    row->addWidget(editButton);
    QPushButton* offer = feeButton(QStringLiteral("Angebot"), QStringLiteral("fee.offer.") + agreement.code, frame);
    connect(offer, &QPushButton::clicked, this, [this, agreement] { m_state.offerPdf(agreement); });
    row->addWidget(offer);
    auto* status = new QToolButton(frame);
    status->setObjectName(QStringLiteral("fee.status.") + agreement.code);
    status->setToolTip(QStringLiteral("Status"));
    status->setIcon(ZarnIcons::icon(QStringLiteral("more_vert"), 18, zarn().textMuted.toQColor()));
    // The button has no action of its own, so a press opens the menu at once.
    status->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(status);
    // All entries of statusOrder are offered, the current status included; the choice is passed on
    // with the agreement's id alone.
    for (FeeAgreementStatus s : statusOrder) {
        QAction* action = menu->addAction(FeeAgreementStatusLabel::label(s));
        action->setObjectName(QStringLiteral("fee.status.") + agreement.code + u'.' + FeeAgreementStatusLabel::name(s));
        connect(action, &QAction::triggered, this, [this, id = agreement.id, s] { m_state.setStatus(id, s); });
    }
    status->setMenu(menu);
    row->addWidget(status);
    // Billing starts from an accepted agreement. Choosing that status in the menu brings the
    // button up, because setStatus() loads again and the cards are rebuilt.
    if (agreement.status == FeeAgreementStatus::accepted) {
        QPushButton* bill = feeButton(QStringLiteral("Rechnung"), QStringLiteral("fee.bill.") + agreement.code, frame);
        connect(bill, &QPushButton::clicked, this, [this, agreement] { billAgreement(agreement); });
        row->addWidget(bill);
    }
    return frame;
}

QWidget* FeePage::invoiceView()
{
    auto* box = new QWidget(m_content);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    const QString currency = m_state.project().currency;
    // Sums up the invoices of the whole project, whichever agreement they come from, in the
    // project's currency.
    auto* line = feeLabel(FeeInvoiceStatus::openItems(m_state.invoices(), currency).line(currency),
                          QStringLiteral("font-weight: 700;"), box);
    line->setObjectName(QStringLiteral("fee.invoices.open"));
    column->addWidget(line);
    QFrame* frame = cardFrame(QStringLiteral("fee.invoices.box"), box);
    auto* inner = new QVBoxLayout(frame);
    // One pixel on each side keeps the rows from painting over the card's border.
    inner->setContentsMargins(1, 1, 1, 1);
    if (m_state.invoices().isEmpty()) {
        auto* empty =
            feeLabel(QStringLiteral("Noch keine Rechnungen. Rechnungen entstehen aus einem beauftragten Honorar."),
                     feeMuted(), frame);
        empty->setObjectName(QStringLiteral("fee.invoices.empty"));
        empty->setAlignment(Qt::AlignCenter);
        inner->addWidget(empty);
    } else {
        auto* list = new FeeInvoiceList(frame);
        std::vector<FeeInvoiceLine> lines;
        // Read once for all lines, so that a list built around midnight does not measure its
        // invoices against two different days.
        const QDate today = ZarnClock::today();
        for (const ZarnRow& invoice : m_state.invoices())
            lines.push_back(FeeInvoiceLine::of(invoice, today));
        list->setLines(std::move(lines));
        // The row is looked up at the time of the click, and an id that the model does not hold is
        // ignored. The list pointer may be captured because the connection ends with the list, its
        // sender.
        connect(list, &FeeInvoiceList::pdfPressed, this, [this, list](const QString& id) {
            const int row = list->listModel()->indexOf(id);
            if (row >= 0)
                m_state.invoiceFile(id, list->listModel()->at(row).pdfPath);
        });
        connect(list, &FeeInvoiceList::menuPressed, this, &FeePage::invoiceMenu);
        inner->addWidget(list);
    }
    column->addWidget(frame, 1);
    return box;
}

void FeePage::invoiceMenu(const QString& invoiceId, const QPoint& at)
{
    QString status;
    QString number;
    // The signal brings just the id, so status and number come from the state's current invoices.
    // An id not among them leaves both empty, and the actions are then asked for with an empty
    // status.
    for (const ZarnRow& invoice : m_state.invoices()) {
        if (invoice.text(QStringLiteral("id")) == invoiceId) {
            status = invoice.text(QStringLiteral("status"));
            number = invoice.text(QStringLiteral("invoice_no"));
        }
    }
    // The parent is the page and not m_content, so a reload that rebuilds the content does not
    // delete the menu while it is open.
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("fee.invoice.menu"));
    // popup() returns at once, so the menu cannot be a local. This attribute removes it after
    // closing; otherwise each opening would leave one more menu with the page.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const FeeInvoiceAction& action : FeeInvoiceStatus::actions(status)) {
        QAction* entry = menu->addAction(action.text);
        entry->setObjectName(QStringLiteral("fee.invoice.") + number + u'.' + action.key);
        // The key is copied because the action belongs to a list that ends with the loop.
        // invoiceAction() decides by that key what happens.
        connect(entry, &QAction::triggered, this,
                [this, invoiceId, key = action.key] { m_state.invoiceAction(invoiceId, key); });
    }
    menu->popup(at);
}
