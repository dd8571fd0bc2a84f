/*
 * Shows an office file as PDF pages drawn by an office application, with a simpler widget handed
 * in by the caller to switch to. The base view holds the state and picks one of four bodies from
 * it: simplified, running, failed or finished. The first show or a retry starts a load under a new
 * generation number; the loader's answer comes back through a callback, is dropped if its number
 * is out of date, and otherwise is stored before the body is built anew. The two derived views
 * supply the loading and the bodies, one for a single PDF and one for a PDF per sheet behind tabs.
 */
#include "documents/previews/office_original_preview.h"

#include "core/theme/zarn_color.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_icons.h"
#include "planviewer/controls/pdf_viewer_widget.h"
#include "planviewer/interaction/pdf_viewer_controller.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

namespace {

// What names the office suite in the texts: the Windows PC's Microsoft Office, or LibreOffice here.
#ifdef Q_OS_WIN
const char* const wordMissingText = "Dafür muss die passende Microsoft-Office-Anwendung auf diesem Windows-PC "
                                    "installiert sein. Die Originaldatei wurde nicht verändert.";
const char* const excelMissingText =
    "Microsoft Excel muss auf diesem Windows-PC installiert sein. Die Arbeitsmappe wurde nicht verändert.";
const char* const renderedByText = "Von Microsoft Office als schreibgeschützte PDF-Vorschau erzeugt.";
#else
// Both branches must define the same three names. The texts hold umlauts as UTF-8 bytes, so the
// bodies decode them with QString::fromUtf8.
const char* const wordMissingText =
    "Dafür muss LibreOffice auf diesem Rechner installiert sein. Die Originaldatei wurde nicht verändert.";
const char* const excelMissingText =
    "LibreOffice muss auf diesem Rechner installiert sein. Die Arbeitsmappe wurde nicht verändert.";
const char* const renderedByText = "Von LibreOffice als schreibgeschützte PDF-Vorschau erzeugt.";
#endif

// The key becomes the object name, by which the button can be found; the kind goes into a dynamic
// property and also decides the icon colour. An empty icon name gives a button with text only.
QPushButton* officeButton(const QString& text, const QString& key, const QString& kind, const QString& icon,
                          QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(key);
    button->setProperty("zarnKind", kind);
    if (!icon.isEmpty())
        button->setIcon(
            ZarnIcons::icon(icon, 18, (kind == QLatin1String("filled") ? zarn().surface : zarn().accent).toQColor()));
    return button;
}

// Word wrap lets the long German sentences break instead of forcing a minimum width on the view.
QLabel* officeLabel(const QString& text, const QString& key, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(key);
    label->setWordWrap(true);
    return label;
}

// The strip above a preview: icon, title and subtitle, one button at the end.
QWidget* officeStrip(const QString& icon, const QString& title, const QString& subtitle, QPushButton* button,
                     QWidget* parent)
{
    auto* strip = new QFrame(parent);
    strip->setObjectName(QStringLiteral("office.strip"));
    // The dot in the object name is escaped, since a style sheet would otherwise read ".strip" as
    // a class selector. The name also keeps the border off the labels inside, because QLabel is a
    // QFrame too.
    strip->setStyleSheet(QStringLiteral("QFrame#office\\.strip { background: %1; border-bottom: 1px solid %2; }")
                             .arg(css(zarn().surface), css(zarn().border)));
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(10);
    auto* mark = new QLabel(strip);
    mark->setPixmap(ZarnIcons::pixmap(icon, 22, zarn().accent.toQColor(), strip->devicePixelRatioF()));
    row->addWidget(mark, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    QLabel* head = officeLabel(title, QStringLiteral("office.title"), strip);
    head->setFont(zarnFont(14, 600));
    QLabel* sub = officeLabel(subtitle, QStringLiteral("office.subtitle"), strip);
    sub->setStyleSheet(QStringLiteral("color: %1;").arg(css(zarn().textMuted)));
    texts->addWidget(head);
    texts->addWidget(sub);
    row->addLayout(texts, 1);
    // The caller made the button with the view as its parent; from here it belongs to the strip
    // and is deleted along with it.
    button->setParent(strip);
    row->addWidget(button, 0, Qt::AlignVCenter);
    return strip;
}

// A strip with what fills the rest below it.
QWidget* officeStripped(QWidget* strip, QWidget* content, QWidget* parent)
{
    auto* body = new QWidget(parent);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    strip->setParent(body);
    column->addWidget(strip);
    // Content is null when the view was given no simple preview; the strip then stands alone.
    if (content) {
        content->setParent(body);
        column->addWidget(content, 1);
        // The simple preview was hidden explicitly, and such a widget does not appear with its
        // parent, so it has to be shown by name.
        content->show();
    }
    return body;
}

// The body for a load without an answer yet: a bar with two centred lines, held in the middle by
// equal stretches above and below.
QWidget* officeRunning(const QString& text, const QString& hint, QWidget* parent)
{
    auto* body = new QWidget(parent);
    auto* column = new QVBoxLayout(body);
    column->addStretch(1);
    auto* bar = new QProgressBar(body);
    bar->setObjectName(QStringLiteral("office.progress"));
    // Minimum and maximum both 0 make Qt draw a busy indicator. The loaders report only a result
    // or an error, so there is no percentage to show.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedWidth(220);
    column->addWidget(bar, 0, Qt::AlignHCenter);
    QLabel* title = officeLabel(text, QStringLiteral("office.title"), body);
    title->setAlignment(Qt::AlignCenter);
    QLabel* sub = officeLabel(hint, QStringLiteral("office.subtitle"), body);
    sub->setAlignment(Qt::AlignCenter);
    sub->setStyleSheet(QStringLiteral("color: %1;").arg(css(zarn().textMuted)));
    column->addSpacing(8);
    column->addWidget(title);
    column->addWidget(sub);
    column->addStretch(1);
    return body;
}

// Both buttons act on the view passed in, not on this body, because either click can lead to a
// rebuild that replaces the body.
QWidget* officeFailed(const QString& icon, const QString& title, const QString& text, OfficePreviewViewBase* view,
                      QWidget* parent)
{
    auto* body = new QWidget(parent);
    auto* outer = new QVBoxLayout(body);
    outer->addStretch(1);
    auto* box = new QWidget(body);
    box->setMaximumWidth(620);
    auto* column = new QVBoxLayout(box);
    column->setSpacing(10);
    auto* mark = new QLabel(box);
    mark->setPixmap(ZarnIcons::pixmap(icon, 44, zarn().textMuted.toQColor(), box->devicePixelRatioF()));
    column->addWidget(mark, 0, Qt::AlignHCenter);
    QLabel* head = officeLabel(title, QStringLiteral("office.title"), box);
    head->setFont(zarnFont(15, 700));
    head->setAlignment(Qt::AlignCenter);
    QLabel* message = officeLabel(text, QStringLiteral("office.subtitle"), box);
    message->setAlignment(Qt::AlignCenter);
    column->addWidget(head);
    column->addWidget(message);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    QPushButton* simple = officeButton(QStringLiteral("Einfache Vorschau anzeigen"), QStringLiteral("office.simple"),
                                       QStringLiteral("filled"), QStringLiteral("visibility"), box);
    // With the view as receiver, Qt drops the connection by itself if the view is destroyed first.
    QObject::connect(simple, &QPushButton::clicked, view, &OfficePreviewViewBase::showSimplified);
    QPushButton* retry = officeButton(QStringLiteral("Erneut versuchen"), QStringLiteral("office.retry"),
                                      QStringLiteral("text"), QString(), box);
    QObject::connect(retry, &QPushButton::clicked, view, &OfficePreviewViewBase::retry);
    buttons->addWidget(simple);
    buttons->addWidget(retry);
    buttons->addStretch(1);
    column->addLayout(buttons);
    outer->addWidget(box, 0, Qt::AlignHCenter);
    outer->addStretch(1);
    return body;
}

// The file is opened at once, so this is called only when the pages are about to be seen.
PdfViewerWidget* officePdf(const QString& path, QWidget* parent)
{
    auto* viewer = new PdfViewerWidget(parent);
    viewer->setObjectName(QStringLiteral("office.pdf"));
    viewer->openFile(path);
    return viewer;
}

} // namespace

// ---- OfficePreviewViewBase ----

OfficePreviewViewBase::OfficePreviewViewBase(QWidget* simplePreview, bool simplified, QWidget* parent)
    : QWidget(parent), m_simple(simplePreview), m_simplified(simplified)
{
    // No body is built and no load started here: both need functions of the derived class, which a
    // base constructor cannot reach. The first showEvent does it.
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    // The view takes ownership of the simple preview and keeps it hidden until the simplified body
    // takes it in.
    if (m_simple) {
        m_simple->setParent(this);
        m_simple->hide();
    }
}

// The order of the checks decides. Simplified wins over a load that is running, done or failed, so
// an answer arriving meanwhile does not push the simple preview off the screen. An error is looked
// at before a result counts as finished.
OfficePreviewMode OfficePreviewViewBase::mode() const
{
    if (m_simplified)
        return OfficePreviewMode::simplified;
    if (!hasResult())
        return OfficePreviewMode::running;
    return m_error ? OfficePreviewMode::failed : OfficePreviewMode::finished;
}

// Loading waits for the first show, so a view that is never shown starts no office application.
// Later shows, such as coming back to a tab, return early and keep the state.
void OfficePreviewViewBase::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_started)
        return;
    m_started = true;
    // Set before load(), because a loader that answers at once clears it through current(); set
    // afterwards it would stay true with nothing running.
    m_loading = true;
    load(++m_generation);
    rebuild();
}

void OfficePreviewViewBase::retry()
{
    // From the simple preview the new run shows as running; from the failed state that stays
    // on screen until the new run has answered.
    if (m_simplified) {
        clearResult();
        m_error = nullptr;
    }
    m_simplified = false;
    // Keeps showEvent() from starting a second load if the retry comes before the view was first
    // shown.
    m_started = true;
    m_loading = true;
    // The higher number makes answers of earlier runs stale. If run 1 is still open when this
    // starts run 2, current(1) returns false and only the answer of run 2 is taken.
    load(++m_generation);
    rebuild();
}

// A running load is not cancelled and its generation stays valid: its answer is still stored,
// while mode() keeps returning simplified.
void OfficePreviewViewBase::showSimplified()
{
    m_simplified = true;
    rebuild();
}

// Tells whether an answer belongs to the newest load. It is more than a query: on a match it also
// marks the loading as ended, so call it only when an answer has arrived.
bool OfficePreviewViewBase::current(quint64 generation)
{
    if (generation != m_generation)
        return false;
    m_loading = false;
    return true;
}

// Shared end of a failed load. The result of an earlier run is dropped along with it, so that no
// old pages remain beside the new error.
void OfficePreviewViewBase::failed(quint64 generation, std::exception_ptr error)
{
    if (!current(generation))
        return;
    clearResult();
    m_error = error;
    rebuild();
}

// Replaces the body with one that fits mode(). State must be set before the call, since the new
// body is built from it. It also runs when the mode stays the same, and modeChanged() is emitted
// then too.
void OfficePreviewViewBase::rebuild()
{
    // The simple preview may be a child of the old body. It is taken back first, because deleting
    // that body would delete it as well, and it must survive for the next switch.
    if (m_simple) {
        m_simple->hide();
        m_simple->setParent(this);
    }
    if (m_body) {
        // Out of the view at once (its button may still be sending its click), deleted later.
        m_body->hide();
        m_body->setParent(nullptr);
        m_body->deleteLater();
        m_body = nullptr;
    }
    switch (mode()) {
    case OfficePreviewMode::simplified:
        m_body = officeStripped(simplifiedStrip(), m_simple, this);
        break;
    case OfficePreviewMode::running:
        m_body = runningBody();
        break;
    case OfficePreviewMode::failed:
        m_body = failedBody();
        break;
    case OfficePreviewMode::finished:
        m_body = finishedBody();
        break;
    }
    m_column->addWidget(m_body, 1);
    // A child added to a parent that is already visible needs its own show(). The signal comes
    // last, so listeners find the new body in place.
    m_body->show();
    emit modeChanged();
}

// ---- OfficeOriginalPreview ----

OfficeOriginalPreview::OfficeOriginalPreview(const QString& applicationName, Loader loader, QWidget* simplePreview,
                                             QWidget* parent)
    : OfficePreviewViewBase(simplePreview, false, parent), m_application(applicationName), m_loader(std::move(loader))
{
    setObjectName(QStringLiteral("office.word"));
}

// File and extension are captured by value, because the loader is kept and called again on each
// retry, long after this function has returned. The inner lambda passes on just the PDF path of
// the result.
OfficeOriginalPreview::Loader OfficeOriginalPreview::loaderFor(const QString& file, const QString& extension)
{
    return [file, extension](QObject* receiver, std::function<void(const QString&)> onResult,
                             std::function<void(std::exception_ptr)> onError) {
        OfficePreview::createOfficePdfPreview(
            receiver, file, extension,
            [onResult = std::move(onResult)](const OfficePdfResult& result) { onResult(result.pdf); },
            std::move(onError));
    };
}

void OfficeOriginalPreview::load(quint64 generation)
{
    // The answer may come after the view has been destroyed. The guarded pointer is then null, and
    // it has to be tested before current() is called on it.
    QPointer<OfficeOriginalPreview> self(this);
    m_loader(
        this,
        [self, generation](const QString& pdf) {
            if (!self || !self->current(generation))
                return;
            // mode() ranks an error above a result, so the error a retry left on screen must go
            // before rebuild(), or the failed body would be built again.
            self->forgetError();
            self->m_pdf = pdf;
            self->rebuild();
        },
        [self, generation](std::exception_ptr error) {
            if (self)
                self->failed(generation, error);
        });
}

void OfficeOriginalPreview::clearResult()
{
    m_pdf.clear();
}

// Each call makes a new viewer that opens the PDF from its start; page and zoom of an earlier body
// are not carried over.
QWidget* OfficeOriginalPreview::finishedBody()
{
    QPushButton* simple = officeButton(QStringLiteral("Einfache Ansicht"), QStringLiteral("office.toSimple"),
                                       QStringLiteral("outlined"), QString(), this);
    connect(simple, &QPushButton::clicked, this, &OfficePreviewViewBase::showSimplified);
    QWidget* strip = officeStrip(QStringLiteral("check_circle"), m_application + QStringLiteral("-Originalvorschau"),
                                 QString::fromUtf8(renderedByText), simple, this);
    return officeStripped(strip, officePdf(m_pdf, this), this);
}

QWidget* OfficeOriginalPreview::runningBody()
{
    return officeRunning(m_application + QStringLiteral(" erstellt die Originalvorschau …"),
                         QStringLiteral("Das kann bei großen Dokumenten etwas dauern."), this);
}

QWidget* OfficeOriginalPreview::failedBody()
{
    return officeFailed(QStringLiteral("desktop_windows"),
                        m_application + QStringLiteral("-Originalvorschau ist nicht verfügbar."),
                        QString::fromUtf8(wordMissingText), this, this);
}

// The button starts a new run rather than going back to pages already loaded, since retry() clears
// the result when it comes from the simplified state.
QWidget* OfficeOriginalPreview::simplifiedStrip()
{
    QPushButton* retry = officeButton(QStringLiteral("Originalansicht erneut laden"), QStringLiteral("office.retry"),
                                      QStringLiteral("outlined"), QStringLiteral("picture_as_pdf"), this);
    connect(retry, &QPushButton::clicked, this, &OfficePreviewViewBase::retry);
    return officeStrip(QStringLiteral("info"), QStringLiteral("Vereinfachte interne Vorschau"),
                       QStringLiteral("Diese Ansicht zeigt Inhalte, aber nicht das vollständige Office-Layout."), retry,
                       this);
}

// ---- ExcelOfficeOriginalPreview ----

ExcelOfficeOriginalPreview::ExcelOfficeOriginalPreview(Loader loader, QWidget* simplePreview, QWidget* parent)
    : OfficePreviewViewBase(simplePreview, true, parent), m_loader(std::move(loader))
{
    // This view starts simplified, unlike the one for a single PDF. The first show still starts
    // the load, whose answer waits behind the simple table.
    setObjectName(QStringLiteral("office.excel"));
}

ExcelOfficeOriginalPreview::Loader ExcelOfficeOriginalPreview::loaderFor(const QString& file, const QString& extension)
{
    return [file, extension](QObject* receiver, std::function<void(const std::vector<OfficeSheetPreview>&)> onResult,
                             std::function<void(std::exception_ptr)> onError) {
        OfficePreview::createExcelSheetPreviews(
            receiver, file, extension,
            [onResult = std::move(onResult)](const OfficeSheetsResult& result) { onResult(result.sheets); },
            std::move(onError));
    };
}

void ExcelOfficeOriginalPreview::load(quint64 generation)
{
    QPointer<ExcelOfficeOriginalPreview> self(this);
    m_loader(
        this,
        [self, generation](const std::vector<OfficeSheetPreview>& sheets) {
            if (!self || !self->current(generation))
                return;
            self->forgetError();
            self->m_sheets = sheets;
            // Sheets of a new run need not match those of the last one, so an old index is not
            // kept; the first sheet is chosen.
            self->m_selected = 0;
            self->rebuild();
        },
        [self, generation](std::exception_ptr error) {
            if (self)
                self->failed(generation, error);
        });
}

void ExcelOfficeOriginalPreview::clearResult()
{
    m_sheets.clear();
    m_selected = 0;
}

// An index outside the loaded sheets is ignored. Without a tab bar on screen, as in the simplified
// state, only the number is kept, and the next finished body opens with it. With one, changing the
// tab also switches the page.
void ExcelOfficeOriginalPreview::selectSheet(int index)
{
    if (index < 0 || index >= int(m_sheets.size()))
        return;
    m_selected = index;
    if (auto* tabs = findChild<QTabBar*>(QStringLiteral("office.tabs")))
        tabs->setCurrentIndex(index);
}

QWidget* ExcelOfficeOriginalPreview::finishedBody()
{
    QPushButton* simple = officeButton(QStringLiteral("Fortlaufende Tabelle"), QStringLiteral("office.toSimple"),
                                       QStringLiteral("outlined"), QString(), this);
    connect(simple, &QPushButton::clicked, this, &OfficePreviewViewBase::showSimplified);
    QWidget* strip = officeStrip(
        QStringLiteral("check_circle"), OfficePreview::sheetsTitle(int(m_sheets.size())),
        QStringLiteral("Diese Ansicht übernimmt die Excel-Druckseiten. Für eine durchgehende Tabelle wechsle zurück."),
        simple, this);
    auto* content = new QWidget(this);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* tabs = new QTabBar(content);
    tabs->setObjectName(QStringLiteral("office.tabs"));
    tabs->setUsesScrollButtons(true);
    tabs->setExpanding(false);
    tabs->setDocumentMode(true);
    auto* pages = new QStackedWidget(content);
    // One tab and one empty page per sheet, added in the same order, so that a single index fits
    // the tabs, the pages and m_sheets.
    for (const OfficeSheetPreview& sheet : m_sheets) {
        tabs->addTab(sheet.name);
        // A sheet's viewer is made when its tab is first chosen.
        pages->addWidget(new QWidget(pages));
    }
    column->addWidget(tabs);
    column->addWidget(pages, 1);
    const auto show = [this, pages](int index) {
        // QTabBar reports -1 when it has no current tab. With an empty result m_selected is 0, and
        // 0 >= 0 ends the call before m_sheets is read.
        if (index < 0 || index >= int(m_sheets.size()))
            return;
        m_selected = index;
        QWidget* page = pages->widget(index);
        // The viewer found on the page marks it as filled, so returning to a tab neither opens the
        // PDF again nor loses its place.
        if (!page->findChild<PdfViewerWidget*>()) {
            auto* fill = new QVBoxLayout(page);
            fill->setContentsMargins(0, 0, 0, 0);
            fill->addWidget(officePdf(m_sheets[size_t(index)].pdfPath, page));
        }
        pages->setCurrentIndex(index);
    };
    // Connected after the tabs were added, since the first addTab() already makes tab 0 current
    // and would signal too early.
    connect(tabs, &QTabBar::currentChanged, pages, show);
    tabs->setCurrentIndex(m_selected);
    // Needed because setCurrentIndex(0) emits nothing when tab 0 is already current. For a
    // selection of 2 the signal has already filled the page, and this second call only selects it
    // again.
    show(m_selected);
    return officeStripped(strip, content, this);
}

QWidget* ExcelOfficeOriginalPreview::runningBody()
{
    return officeRunning(QStringLiteral("Excel erstellt die Vorschauen der Tabellenblätter …"),
                         QStringLiteral("Bei großen Arbeitsmappen kann das etwas dauern."), this);
}

QWidget* ExcelOfficeOriginalPreview::failedBody()
{
    return officeFailed(QStringLiteral("table_chart"), QStringLiteral("Excel-Originalvorschau ist nicht verfügbar."),
                        QString::fromUtf8(excelMissingText), this, this);
}

// Here the button is the way from the table to the print pages: retry() leaves the simplified
// state and shows the running body until the sheets arrive.
QWidget* ExcelOfficeOriginalPreview::simplifiedStrip()
{
    QPushButton* retry = officeButton(QStringLiteral("Office-Druckansicht"), QStringLiteral("office.retry"),
                                      QStringLiteral("outlined"), QStringLiteral("picture_as_pdf"), this);
    connect(retry, &QPushButton::clicked, this, &OfficePreviewViewBase::retry);
    return officeStrip(
        QStringLiteral("info"), QStringLiteral("Fortlaufende Excel-Tabelle"),
        QStringLiteral("Ein Tabellenblatt wird als eine zusammenhängende Tabelle ohne Seitenumbrüche angezeigt."),
        retry, this);
}
