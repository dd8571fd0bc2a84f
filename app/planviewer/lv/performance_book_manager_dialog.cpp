/*
 * Shows the imported performance books in a modal dialog: one page with an import button while
 * there are none, else three columns of books, chapters and positions with a search field and a
 * detail text. The choices and the search text live in m_browser, the books in the document;
 * clicks and typing change m_browser, and rebuild then fills the lists anew from both. Typing and
 * a finished import rebuild directly, a click in a list only through the event queue. Import and
 * take-over go through PlanLvController, and the take-over closes the dialog.
 */
#include "planviewer/lv/performance_book_manager_dialog.h"

#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_icons.h"
#include "planviewer/controls/plan_panel_title_bar.h"
#include "planviewer/document/plan_document.h"
#include "planviewer/lv/plan_lv_controller.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Each row keeps the id of its book, chapter or position in this role; the click handlers read it
// back, so the shown text can change freely.
constexpr int idRole = Qt::UserRole;

QPushButton* bookButton(const QString& text, const char* name, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    // Push buttons in a dialog are auto-default by themselves; with that off, Enter in the search
    // field does not press one of them.
    b->setAutoDefault(false);
    return b;
}

QListWidget* list(const char* name, QWidget* parent)
{
    auto* l = new QListWidget(parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setWordWrap(true);
    l->setSelectionMode(QAbstractItemView::SingleSelection);
    return l;
}

// Puts a heading above the content, which takes the remaining height. An empty title leaves the
// heading out, as for the positions, where the search field stands at the top.
QWidget* column(const QString& title, QWidget* content, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    if (!title.isEmpty())
        layout->addWidget(new PlanViewerWorkspaceSectionTitle(title, box));
    layout->addWidget(content, 1);
    return box;
}

// Up to two lines of text.
QString twoLines(const QString& text)
{
    // Three lines "A", "B", "C" become "A" and "B"; one or two lines, or an empty text, come back
    // unchanged.
    const QStringList lines = text.split(QLatin1Char('\n'));
    return lines.size() <= 2 ? text : lines.mid(0, 2).join(QLatin1Char('\n'));
}

QListWidgetItem* addRow(QListWidget* list, const QString& text, const QString& id, bool current)
{
    // Created with the list as parent, the item is appended to it and owned by it, so the next
    // clear deletes it.
    auto* item = new QListWidgetItem(text, list);
    item->setData(idRole, id);
    if (current)
        list->setCurrentItem(item);
    return item;
}

} // namespace

// Holds lv and document by reference, so both must outlive the dialog. The browser state is set
// from the document's books before the widgets exist; the rebuild at the end fills them from it.
PerformanceBookManagerDialog::PerformanceBookManagerDialog(PlanLvController& lv, const PlanDocument& document,
                                                           QWidget* parent)
    : QDialog(parent), m_lv(lv), m_document(document),
      m_browser(PerformanceBookBrowser::opened(document.data().performanceBooks))
{
    setObjectName(QStringLiteral("performanceBookManager"));
    setWindowTitle(QStringLiteral("Leistungsbuch-Manager"));
    setModal(true);
    resize(1100, 680);
    auto* layout = new QVBoxLayout(this);

    auto* head = new QHBoxLayout;
    auto* icon = new QLabel(this);
    icon->setPixmap(ZarnIcons::pixmap(QStringLiteral("menu_book"), 22, zarn().accent.toQColor(), devicePixelRatioF()));
    auto* title = new QLabel(QStringLiteral("Leistungsbuch-Manager"), this);
    QFont bold = title->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.2);
    title->setFont(bold);
    m_import = bookButton(QStringLiteral("Leistungsbuch einlesen"), "importBook", this);
    m_import->setFlat(false);
    auto* close = new QToolButton(this);
    close->setObjectName(QStringLiteral("closeManager"));
    close->setText(QStringLiteral("✕"));
    close->setToolTip(QStringLiteral("Schließen"));
    head->addWidget(icon);
    head->addWidget(title);
    head->addStretch();
    head->addWidget(m_import);
    head->addWidget(close);
    layout->addLayout(head);

    m_body = new QStackedWidget(this);
    layout->addWidget(m_body, 1);

    auto* empty = new QWidget(m_body);
    auto* emptyLayout = new QVBoxLayout(empty);
    emptyLayout->addStretch();
    auto* heading = new QLabel(QStringLiteral("Noch kein Leistungsbuch eingelesen"), empty);
    heading->setObjectName(QStringLiteral("emptyHeading"));
    heading->setFont(bold);
    heading->setAlignment(Qt::AlignCenter);
    auto* text = new QLabel(
        QStringLiteral("ZARNOVA V14.6 liest JSON, CSV/TSV, ÖNORM A 2063 (.onlb/.onlv), GAEB DA XML X80–X87 sowie "
                       "CRBX/IfA18 für Schweiz und Liechtenstein. CRBX wird ohne erfundene Positionen eingelesen; "
                       "eine CRB-Zertifizierung wird nicht behauptet."),
        empty);
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignCenter);
    m_emptyImport = bookButton(QStringLiteral("Leistungsbuch einlesen"), "importBookEmpty", empty);
    // The one default button: Enter on the empty page starts the import.
    m_emptyImport->setDefault(true);
    emptyLayout->addWidget(heading);
    emptyLayout->addWidget(text);
    emptyLayout->addWidget(m_emptyImport, 0, Qt::AlignHCenter);
    emptyLayout->addStretch();
    // Added first and so page 0, the index by which rebuild and showsEmptyView know the empty
    // page; the books page must stay second.
    m_body->addWidget(empty);

    auto* books = new QWidget(m_body);
    auto* booksLayout = new QVBoxLayout(books);
    booksLayout->setContentsMargins(0, 0, 0, 0);
    auto* columns = new QHBoxLayout;
    m_books = list("books", books);
    m_chapters = list("chapters", books);
    auto* positions = new QWidget(books);
    auto* positionsLayout = new QVBoxLayout(positions);
    positionsLayout->setContentsMargins(0, 0, 0, 0);
    m_search = new QLineEdit(positions);
    m_search->setObjectName(QStringLiteral("search"));
    m_search->setPlaceholderText(QStringLiteral("Position, Kurztext oder Langtext suchen …"));
    m_positions = list("positions", positions);
    m_detail = new QLabel(positions);
    m_detail->setObjectName(QStringLiteral("detail"));
    m_detail->setWordWrap(true);
    // Fixed as rich text for the markup that rebuild puts in, which is why book text has to be
    // escaped there.
    m_detail->setTextFormat(Qt::RichText);
    m_detail->setTextInteractionFlags(Qt::TextSelectableByMouse);
    positionsLayout->addWidget(m_search);
    positionsLayout->addWidget(m_positions, 1);
    positionsLayout->addWidget(m_detail);
    // Stretch factors 3, 3 and 5: of 880 pixels to share, the columns get about 240, 240 and 400.
    columns->addWidget(column(QStringLiteral("LEISTUNGSBÜCHER"), m_books, books), 3);
    columns->addWidget(column(QStringLiteral("KAPITEL"), m_chapters, books), 3);
    columns->addWidget(column(QString(), positions, books), 5);
    booksLayout->addLayout(columns, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    auto* closeBottom = bookButton(QStringLiteral("Schließen"), "close", books);
    m_takeOver = bookButton(QStringLiteral("Position ins LV übernehmen"), "takeOver", books);
    bottom->addWidget(closeBottom);
    bottom->addWidget(m_takeOver);
    booksLayout->addLayout(bottom);
    m_body->addWidget(books);

    connect(close, &QToolButton::clicked, this, &QDialog::reject);
    connect(closeBottom, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_import, &QPushButton::clicked, this, &PerformanceBookManagerDialog::importBook);
    connect(m_emptyImport, &QPushButton::clicked, this, &PerformanceBookManagerDialog::importBook);
    connect(m_takeOver, &QPushButton::clicked, this, &PerformanceBookManagerDialog::takeOver);
    // The lists are followed by itemClicked, which setCurrentItem does not emit, so marking the
    // current row during a rebuild starts no further one.
    connect(m_books, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        m_browser.selectBook(item->data(idRole).toString());
        rebuildLater();
    });
    connect(m_chapters, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        // The first row is known by its place, not by its id, so it must stay on top of the
        // chapter list.
        if (m_chapters->row(item) == 0)
            m_browser.showAllChapters();
        else
            m_browser.selectChapter(item->data(idRole).toString());
        rebuildLater();
    });
    connect(m_positions, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        m_browser.selectedPositionId = item->data(idRole).toString();
        rebuildLater();
    });
    // May rebuild at once, since no list is handling a click here. rebuild leaves the search field
    // alone, so the cursor stays and no second textChanged follows.
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_browser.searchText = text;
        rebuild();
    });
    rebuild();
}

// The queued call belongs to the dialog: if the dialog is destroyed first, Qt drops it.
void PerformanceBookManagerDialog::rebuildLater()
{
    // A click's list may not lose its items while it is still handling the click.
    QMetaObject::invokeMethod(this, &PerformanceBookManagerDialog::rebuild, Qt::QueuedConnection);
}

// Tells what the last rebuild showed, not what the document holds at this moment.
bool PerformanceBookManagerDialog::showsEmptyView() const
{
    return m_body->currentIndex() == 0;
}

// Works from the choice of book down to chapters, positions, detail and button, as each step
// depends on the one before. The pointers into the document's books are used only within this
// call; nothing keeps them afterwards.
void PerformanceBookManagerDialog::rebuild()
{
    if (m_rebuilding)
        return;
    // Makes a nested call return at once instead of clearing lists that are just being filled.
    m_rebuilding = true;
    const std::vector<PerformanceBook>& books = m_document.data().performanceBooks;
    m_body->setCurrentIndex(books.empty() ? 0 : 1);

    m_books->clear();
    for (const PerformanceBook& book : books)
        addRow(m_books,
               ProjectCountryX::shortCode(book.country) + QStringLiteral("   ") + twoLines(book.title) +
                   QLatin1Char('\n') + PerformanceBookBrowser::bookSubtitle(book),
               book.id, m_browser.selectedBookId == book.id);

    // Null when no book is chosen: the chapters then show only the first row with the count 0, and
    // the positions stay empty.
    const PerformanceBook* book = m_browser.selectedBook(books);
    const bool all = m_browser.chapterFilter == QLatin1String(PerformanceBookBrowser::allChapters);
    m_chapters->clear();
    addRow(m_chapters, QStringLiteral("Alle Kapitel  ·  ") + QString::number(book ? book->positions.size() : 0),
           QString::fromLatin1(PerformanceBookBrowser::allChapters), all);
    if (book)
        for (const PerformanceBookBrowser::ChapterRow& row : PerformanceBookBrowser::chapters(*book)) {
            QString text = row.name + QStringLiteral("  ·  ") + QString::number(row.count);
            if (!row.title.isEmpty())
                text += QLatin1Char('\n') + twoLines(row.title);
            // With the filter on all chapters only the first row is current, whatever a chapter is
            // called.
            addRow(m_chapters, text, row.name, !all && m_browser.chapterFilter == row.name);
        }

    m_positions->clear();
    if (book)
        for (const PerformanceBookPosition* p : m_browser.filteredPositions(*book))
            addRow(m_positions,
                   p->code + QStringLiteral("   ") + twoLines(p->shortText) + QStringLiteral("   ") + p->unit, p->id,
                   m_browser.selectedPositionId == p->id);

    // A position here counts on a chosen book, since book is dereferenced along with it.
    const PerformanceBookPosition* shown = m_browser.shownPosition(books);
    m_detail->setVisible(shown != nullptr);
    if (shown) {
        QStringList lines = PerformanceBookBrowser::detailLines(*book, *shown);
        // Escaping comes before the line breaks are replaced; the other way round the break tags
        // would be escaped too and show up as text.
        for (QString& line : lines)
            line = line.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>"));
        // Made bold only after escaping, for the same reason. detailLines must give at least one
        // line.
        lines[0] = QStringLiteral("<b>") + lines[0] + QStringLiteral("</b>");
        m_detail->setText(lines.join(QStringLiteral("<br>")));
    }
    m_takeOver->setEnabled(m_browser.canTakeOver(books));
    m_rebuilding = false;
}

void PerformanceBookManagerDialog::importBook()
{
    // The import may end after the dialog is gone; the guarded pointer is then null and the
    // callback does nothing.
    const QPointer<PerformanceBookManagerDialog> self = this;
    m_lv.importPerformanceBook([self] {
        if (self)
            self->rebuild();
    });
}

void PerformanceBookManagerDialog::takeOver()
{
    const std::vector<PerformanceBook>& books = m_document.data().performanceBooks;
    const PerformanceBook* book = m_browser.selectedBook(books);
    const PerformanceBookPosition* position = m_browser.shownPosition(books);
    // The choice is read anew from the document, so a book or position no longer found there ends
    // the take-over with the dialog left open.
    if (!book || !position)
        return;
    // Copies: the take-over changes the state the pointers point into.
    const PerformanceBook chosenBook = *book;
    const PerformanceBookPosition chosenPosition = *position;
    m_lv.takePerformancePositionIntoLv(chosenBook, chosenPosition);
    // Closes with the accepted result, while both close buttons reject.
    accept();
}
