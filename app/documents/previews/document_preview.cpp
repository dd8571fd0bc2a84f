/*
 * Builds a widget that shows a document revision's file, chosen by the file name's extension. A
 * file that is not on disk is requested once, and the caller has to build the preview again after
 * it has arrived. Pictures, text, tables and the simple Office views are read on a worker, while a
 * placeholder shows a progress bar and then takes in the finished view or a failure text; a PDF
 * goes straight to its viewer. The views carry their kind as a dynamic property, so others can
 * tell what is shown without knowing the widget classes.
 */
#include "documents/previews/document_preview.h"

#include "core/cloud/cloud_files.h"
#include "core/diagnostics/failure_report.h"
#include "core/documents/document_csv.h"
#include "core/documents/document_operations.h"
#include "core/theme/zarn_color.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_icons.h"
#include "core/util/zarn_error.h"
#include "core/util/zarn_task.h"
#include "documents/previews/office_original_preview.h"
#include "planviewer/controls/pdf_viewer_widget.h"
#include "planviewer/interaction/pdf_viewer_controller.h"

#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <utility>

namespace {

const QString notFoundText = QStringLiteral("Die Originaldatei wurde am gespeicherten Speicherort nicht gefunden.");

// The kind names the state as well as the format: besides "pdf" or "image" there are "loading",
// "failed", "missing" and "none".
void setPreviewKind(QWidget* widget, const char* kind)
{
    widget->setProperty(DocumentPreviews::kindProperty, QString::fromLatin1(kind));
}

// Centred lines of text, the first one with an icon above it when given.
QWidget* previewMessage(const QStringList& lines, const char* kind, QWidget* parent, const QString& icon = {})
{
    auto* body = new QWidget(parent);
    setPreviewKind(body, kind);
    auto* column = new QVBoxLayout(body);
    column->addStretch(1);
    if (!icon.isEmpty()) {
        auto* mark = new QLabel(body);
        mark->setPixmap(ZarnIcons::pixmap(icon, 44, zarn().textMuted.toQColor(), body->devicePixelRatioF()));
        column->addWidget(mark, 0, Qt::AlignHCenter);
        column->addSpacing(8);
    }
    for (qsizetype i = 0; i < lines.size(); ++i) {
        auto* label = new QLabel(lines[i], body);
        label->setObjectName(QStringLiteral("documents.preview.message"));
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        // Only the first line keeps the normal text colour; the ones after it are muted as
        // explanation.
        if (i > 0)
            label->setStyleSheet(QStringLiteral("color: %1;").arg(css(zarn().textMuted)));
        column->addWidget(label);
    }
    column->addStretch(1);
    return body;
}

QWidget* previewProgress(QWidget* parent)
{
    auto* body = new QWidget(parent);
    setPreviewKind(body, "loading");
    auto* column = new QVBoxLayout(body);
    column->addStretch(1);
    auto* bar = new QProgressBar(body);
    bar->setObjectName(QStringLiteral("documents.preview.progress"));
    // An empty range turns the bar into a busy indicator, as the length of the read is not known.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedWidth(220);
    column->addWidget(bar, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return body;
}

// Shows the indicator while its read runs, then the read's view or its failure.
class DocumentPreviewLoad : public QWidget {
public:
    // Starts with the progress bar as its body, so the widget can be put into a layout before the
    // read has ended.
    explicit DocumentPreviewLoad(QWidget* parent) : QWidget(parent)
    {
        m_column = new QVBoxLayout(this);
        m_column->setContentsMargins(0, 0, 0, 0);
        setBody(previewProgress(this));
    }

    // Replaces what is shown. The old body is hidden right away and deleted only from the event
    // loop, so it never stands beside the new one and may still have events on the way. The new
    // body must be a child of this widget or parentless; the layout takes it in.
    void setBody(QWidget* body)
    {
        if (m_body) {
            m_column->removeWidget(m_body);
            m_body->hide();
            m_body->deleteLater();
        }
        m_body = body;
        m_column->addWidget(body);
        // A child made after its parent became visible stays hidden until it is shown.
        body->show();
    }

private:
    QVBoxLayout* m_column = nullptr;
    QPointer<QWidget> m_body;
};

// A read on a worker whose result `build` turns into the view on the UI thread.
template <class Job, class Build> QWidget* loadedPreview(QWidget* parent, const QString& leadIn, Job job, Build build)
{
    // `job` runs off the UI thread, so it must not touch widgets and should capture values only.
    // `build` gets the result and the placeholder as the parent for its view. An exception from
    // the job ends up as `leadIn` followed by the failure's message, in the same placeholder.
    auto* load = new DocumentPreviewLoad(parent);
    ZarnTask::run(
        load, std::move(job), [load, build](auto result) { load->setBody(build(std::move(result), load)); },
        [load, leadIn](std::exception_ptr error) {
            load->setBody(previewMessage({leadIn + ZarnFailure::message(error)}, "failed", load));
        });
    return load;
}

// A picture, centred, fitted when it is larger than the area, zoomed by the wheel from 0.2 to 8
// times that and panned by dragging.
class DocumentImageView : public QGraphicsView {
public:
    static constexpr double minZoom = 0.2;
    static constexpr double maxZoom = 8.0;

    DocumentImageView(const QImage& image, QWidget* parent) : QGraphicsView(parent)
    {
        setObjectName(QStringLiteral("documents.preview.image"));
        setPreviewKind(this, "image");
        setScene(new QGraphicsScene(this));
        m_item = scene()->addPixmap(QPixmap::fromImage(image));
        m_item->setTransformationMode(Qt::SmoothTransformation);
        // The scene is exactly the picture, so panning stops at its edges and a smaller picture is
        // centred by the alignment.
        scene()->setSceneRect(m_item->boundingRect());
        setAlignment(Qt::AlignCenter);
        setDragMode(QGraphicsView::ScrollHandDrag);
        // Zooming keeps the point under the pointer where it is.
        setTransformationAnchor(QGraphicsView::AnchorUnderMouse);
        setFrameShape(QFrame::NoFrame);
    }

    double zoom() const { return m_zoom; }
    void setZoom(double zoom)
    {
        // The clamped value is what is kept, so turning the wheel past a limit does not add up: at
        // 8.0 one notch back gives 6.4 at once.
        m_zoom = std::clamp(zoom, minZoom, maxZoom);
        applyScale();
    }

protected:
    // The fit depends on the viewport, so it is worked out again at each new size while the user's
    // zoom stays. The first resize also sets the first scale, as the constructor does not.
    void resizeEvent(QResizeEvent* event) override
    {
        QGraphicsView::resizeEvent(event);
        applyScale();
    }

    void wheelEvent(QWheelEvent* event) override
    {
        // A usual wheel notch is 120 units and changes the zoom by a factor of 1.25: two notches
        // up give 1.5625, one down 0.8. Finer devices send parts of a notch, which the power
        // handles smoothly. Purely horizontal movement gives 0 and leaves the zoom alone.
        const double steps = event->angleDelta().y() / 120.0;
        if (steps == 0)
            return;
        setZoom(m_zoom * std::pow(1.25, steps));
        event->accept();
    }

private:
    // Sets the whole transform from the fit and the zoom instead of multiplying the old one, so no
    // rounding builds up. A 2000 x 1000 picture in an 800 x 600 area gets a fit of min(1, 0.4,
    // 0.6) = 0.4; with a zoom of 2 it is drawn at 0.8. The 1.0 in the minimum keeps small pictures
    // from being enlarged, and an empty picture skips the division.
    void applyScale()
    {
        const QSizeF picture = m_item->boundingRect().size();
        const QSizeF area = viewport()->size();
        double fit = 1.0;
        if (picture.width() > 0 && picture.height() > 0)
            fit = std::min({1.0, area.width() / picture.width(), area.height() / picture.height()});
        setTransform(QTransform::fromScale(fit * m_zoom, fit * m_zoom));
    }

    QGraphicsPixmapItem* m_item = nullptr;
    double m_zoom = 1.0;
};

// Reads into a QImage on the worker and makes the QPixmap only in the view, since pixmaps belong
// to the UI thread. It does not use loadedPreview, because its failure text is fixed and leaves
// out the reader's error.
QWidget* imagePreview(const QString& path, QWidget* parent)
{
    const auto read = [path] {
        QImageReader reader(path);
        // Applies the orientation stored in the file, so photos taken with a turned camera stand
        // upright.
        reader.setAutoTransform(true);
        QImage image = reader.read();
        // Past the toolkit's allocation limit the read fails as an undecodable picture does.
        if (image.isNull())
            throw ZarnError(QStringLiteral("Bild konnte nicht geladen werden."), reader.errorString());
        return image;
    };
    auto* load = new DocumentPreviewLoad(parent);
    ZarnTask::run(
        load, read, [load](QImage image) { load->setBody(new DocumentImageView(image, load)); },
        [load](std::exception_ptr) {
            load->setBody(previewMessage({QStringLiteral("Bild konnte nicht geladen werden.")}, "failed", load));
        });
    return load;
}

QWidget* textPreview(const QString& text, QWidget* parent)
{
    auto* view = new QPlainTextEdit(parent);
    view->setObjectName(QStringLiteral("documents.preview.text"));
    setPreviewKind(view, "text");
    view->setReadOnly(true);
    // Must follow setReadOnly(), which sets the interaction flags itself and would drop the
    // selection by keyboard.
    view->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    view->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Set as plain text, so markup in an XML or Markdown file is shown as written.
    view->setPlainText(text);
    return view;
}

// No placeholder here: the viewer is returned at once and given the path to open by itself.
QWidget* pdfPreview(const QString& path, QWidget* parent)
{
    auto* viewer = new PdfViewerWidget(parent);
    viewer->setObjectName(QStringLiteral("documents.preview.pdf"));
    setPreviewKind(viewer, "pdf");
    viewer->openFile(path);
    return viewer;
}

// A paragraph of the Word page: rich text only for its line height, the text kept as written.
QLabel* docxParagraphLabel(const DocxBlock& block, QWidget* parent)
{
    // Headings are larger and bold. The fixed dark colour below belongs to the page, which is
    // white in every theme.
    const int size = block.heading ? 19 : 14;
    auto* label = new QLabel(parent);
    label->setObjectName(QStringLiteral("documents.preview.paragraph"));
    label->setTextFormat(Qt::RichText);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    label->setFont(zarnFont(size, block.heading ? 700 : 400));
    label->setStyleSheet(QStringLiteral("color: #1d1f22; background: transparent;"));
    // The text is escaped before it goes into the markup, so a "<" in the document stays a
    // character. pre-wrap keeps runs of spaces and line breaks, which HTML would fold. A block
    // without text gives an empty line.
    label->setText(QStringLiteral("<div style=\"line-height:145%; white-space:pre-wrap;\">%1</div>")
                       .arg(block.text.value_or(QString()).toHtmlEscaped()));
    // What a user copies is the plain text, so keep it at hand for tests and the probe.
    label->setProperty("plainText", block.text.value_or(QString()));
    return label;
}

// The width of each column of a Word table. With the text width of 794 - 140 = 654 below, three
// columns (540) fit on the page and four (720) scroll.
const int docxColumnWidth = 180;
// The page's width between its margins.
const int docxTextWidth = 794 - 2 * 70;

} // namespace

// ---- DocumentTableModel ----

DocumentTableModel::DocumentTableModel(QList<QStringList> rows, std::function<QString(int)> columnName, QObject* parent)
    : QAbstractTableModel(parent), m_rows(std::move(rows)), m_columnName(std::move(columnName))
{
    // Rows may differ in length; the longest sets the column count. Rows of 2 and 5 cells give 5
    // columns, and data() fills the three missing cells with empty text.
    for (const QStringList& row : m_rows)
        m_columns = std::max(m_columns, int(row.size()));
}

int DocumentTableModel::rowCount(const QModelIndex& parent) const
{
    // The table is flat: a valid parent is a cell, and cells have no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int DocumentTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_columns;
}

QVariant DocumentTableModel::data(const QModelIndex& index, int role) const
{
    // The tooltip is the same full text as the cell, so a value cut off by the column's width can
    // be read by hovering.
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::ToolTipRole))
        return {};
    const QStringList& row = m_rows[index.row()];
    return index.column() < row.size() ? row[index.column()] : QString();
}

QVariant DocumentTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    // Without a naming function columns are numbered from 1, as rows are.
    if (orientation == Qt::Horizontal)
        return m_columnName ? m_columnName(section) : QString::number(section + 1);
    return section + 1;
}

// ---- DocumentTableView ----

QString DocumentTableView::selectedText() const
{
    // Without a selection the current cell is taken, so copying works after moving by keyboard
    // alone.
    QModelIndexList indexes = selectionModel() ? selectionModel()->selectedIndexes() : QModelIndexList();
    if (indexes.isEmpty() && currentIndex().isValid())
        indexes.append(currentIndex());
    // The selection comes in the order it was made; sorting puts it by row, then by column, which
    // the separators below rely on. Cells picked as B2, B1, A1 come out as A1, tab, B1, newline,
    // B2. Unselected cells in between leave no gap.
    std::sort(indexes.begin(), indexes.end());
    QString text;
    int row = -1;
    for (const QModelIndex& index : indexes) {
        if (row >= 0)
            text += index.row() == row ? QLatin1Char('\t') : QLatin1Char('\n');
        row = index.row();
        text += index.data().toString();
    }
    return text;
}

void DocumentTableView::keyPressEvent(QKeyEvent* event)
{
    // Caught before the base class, whose own copy takes only the current cell.
    if (event == QKeySequence::Copy) {
        QApplication::clipboard()->setText(selectedText());
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

// ---- ScrollableTablePreview ----

ScrollableTablePreview::ScrollableTablePreview(QList<QStringList> rows, std::function<QString(int)> columnName,
                                               QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("documents.preview.table"));
    setPreviewKind(this, "table");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto* model = new DocumentTableModel(std::move(rows), std::move(columnName), this);
    // Tested by columns, not rows, since a list of empty rows has nothing to show either. m_view
    // then stays null, which is why rows() and columns() test it and answer 0.
    if (model->columnCount() == 0) {
        column->addWidget(
            previewMessage({QStringLiteral("Die Tabelle enthält keine lesbaren Zellen.")}, "table", this));
        return;
    }
    m_view = new DocumentTableView(this);
    m_view->setObjectName(QStringLiteral("documents.preview.grid"));
    // Rows of one height and no measuring of contents, so the first frame does not depend on
    // how many rows there are.
    m_view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_view->verticalHeader()->setDefaultSectionSize(28);
    m_view->verticalHeader()->hide();
    m_view->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    m_view->horizontalHeader()->setDefaultSectionSize(140);
    m_view->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    // Cells stay on one line and are cut with an ellipsis, which goes with the fixed row height.
    m_view->setWordWrap(false);
    m_view->setTextElideMode(Qt::ElideRight);
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_view->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_view->setModel(model);
    column->addWidget(m_view);
}

int ScrollableTablePreview::rows() const
{
    return m_view ? m_view->model()->rowCount() : 0;
}

int ScrollableTablePreview::columns() const
{
    return m_view ? m_view->model()->columnCount() : 0;
}

// ---- DocumentPreviews ----

DocumentPreviews::DocumentPreviews(QObject* parent) : QObject(parent)
{
    // The default way to get a missing file; its callback tells whether the file is local now.
    m_fetch = [](const QString& path, std::function<void(bool)> done) { CloudFiles().ensureLocal(path, done); };
}

// Spreadsheet column letters for an index from 0. There is no digit for zero in this count, hence
// the n - 1 in each step: 25 gives Z; 26 starts with n = 27, gives A, then n = 1 gives A again, so
// AA; 701 gives ZZ. The wider type keeps index + 1 from overflowing, and a negative index gives an
// empty name.
QString DocumentPreviews::columnName(int index)
{
    QString name;
    for (qint64 n = qint64(index) + 1; n >= 1; n = (n - 1) / 26)
        name.prepend(QChar(u'A' + char16_t((n - 1) % 26)));
    return name;
}

ScrollableTablePreview* DocumentPreviews::tablePreview(const QList<QStringList>& rows, QWidget* parent)
{
    return new ScrollableTablePreview(rows, &DocumentPreviews::columnName, parent);
}

// A table inside the Word page, sized to its full height so that the page scrolls and not the
// table. Returns null when there are no columns, and the caller then leaves the table out with its
// spacing.
QWidget* DocumentPreviews::docxTable(const QList<QStringList>& rows, QWidget* parent)
{
    // Made without a parent, as the view does not exist yet; it is either deleted below or handed
    // to the view, which then owns it.
    auto* model = new DocumentTableModel(rows, {}, nullptr);
    if (model->columnCount() == 0) {
        delete model;
        return nullptr;
    }
    auto* view = new DocumentTableView(parent);
    model->setParent(view);
    view->setObjectName(QStringLiteral("documents.preview.docxTable"));
    view->setModel(model);
    view->horizontalHeader()->hide();
    view->verticalHeader()->hide();
    view->horizontalHeader()->setDefaultSectionSize(docxColumnWidth);
    view->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    view->setWordWrap(true);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    view->setFont(zarnFont(12.5));
    view->setStyleSheet(QStringLiteral("QTableView { background: white; color: #1d1f22; gridline-color: #b8bcc2; "
                                       "border: 1px solid #b8bcc2; } QTableView::item { padding: 8px; }"));
    // The whole table stands on the page, as wide as its columns; only a table wider than the
    // page's text scrolls sideways.
    view->resizeRowsToContents();
    // Starts at 2 for the border of one pixel above and below; the width gets the same 2. The rows
    // were measured just before, after font, padding, wrapping and column width were set, as their
    // heights depend on all of these.
    int height = 2;
    for (int row = 0; row < model->rowCount(); ++row)
        height += view->rowHeight(row);
    const int width = model->columnCount() * docxColumnWidth + 2;
    // Room for the horizontal scroll bar, which would otherwise cover the last row. Two columns
    // make 362 and need none; four make 722, so the view is cut to 654 and scrolls.
    if (width > docxTextWidth)
        height += view->horizontalScrollBar()->sizeHint().height();
    view->setFixedSize(std::min(width, docxTextWidth), height);
    return view;
}

// Lays the blocks in their order on a white sheet in the middle of a grey backdrop. The sheet has
// a fixed width and grows downwards with its content instead of being split into pages.
QWidget* DocumentPreviews::docxPreview(const QList<DocxBlock>& blocks, QWidget* parent)
{
    if (blocks.isEmpty())
        return previewMessage({QStringLiteral("Das Word-Dokument enthält keinen lesbaren Text.")}, "docx", parent);
    auto* area = new QScrollArea(parent);
    area->setObjectName(QStringLiteral("documents.preview.docx"));
    setPreviewKind(area, "docx");
    // Lets the backdrop fill the area when the sheet is smaller, while the fixed sheet width still
    // brings up the scroll bar in a narrow window.
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    area->setFrameShape(QFrame::NoFrame);
    auto* backdrop = new QWidget;
    backdrop->setObjectName(QStringLiteral("documents.preview.backdrop"));
    // The rule names the object, so the colour does not pass on to the widgets inside. The dots in
    // the name are escaped, since a plain dot would start a class selector.
    backdrop->setStyleSheet(QStringLiteral("QWidget#documents\\.preview\\.backdrop { background: #d5d8dc; }"));
    auto* centre = new QHBoxLayout(backdrop);
    centre->setContentsMargins(24, 24, 24, 24);
    auto* page = new QFrame(backdrop);
    page->setObjectName(QStringLiteral("documents.preview.page"));
    page->setStyleSheet(QStringLiteral("QFrame#documents\\.preview\\.page { background: white; }"));
    page->setFixedWidth(794); // A4 at 96 dpi
    page->setMinimumHeight(1040);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(70, 65, 70, 75);
    column->setSpacing(0);
    for (const DocxBlock& block : blocks) {
        // A block with rows is a table and its text is not looked at.
        if (block.rows) {
            if (QWidget* table = docxTable(*block.rows, page)) {
                column->addSpacing(10);
                column->addWidget(table, 0, Qt::AlignLeft);
                column->addSpacing(10);
            }
            continue;
        }
        QLabel* text = docxParagraphLabel(block, page);
        // The bullet takes the paragraph's font and style and is aligned to the top, so it stands
        // beside the first line when the text wraps. The text takes the rest of the width.
        if (block.listItem) {
            auto* row = new QHBoxLayout;
            row->setSpacing(8);
            auto* bullet = new QLabel(QStringLiteral("•"), page);
            bullet->setFont(text->font());
            bullet->setStyleSheet(text->styleSheet());
            row->addWidget(bullet, 0, Qt::AlignTop);
            row->addWidget(text, 1);
            column->addLayout(row);
        } else {
            column->addWidget(text);
        }
        column->addSpacing(block.heading ? 14 : 8);
    }
    // Takes up the spare height of a short document, so that the paragraphs stay together at the
    // top of the sheet.
    column->addStretch(1);
    centre->addStretch(1);
    centre->addWidget(page, 0, Qt::AlignTop);
    centre->addStretch(1);
    area->setWidget(backdrop);
    return area;
}

// Shows one sheet at a time under a tab bar. Only the table of the current tab exists: a switch
// builds the new one and drops the old, so scroll position and selection are not kept between
// sheets.
QWidget* DocumentPreviews::spreadsheetPreview(const QList<XlsxNamedSheet>& sheets, QWidget* parent)
{
    if (sheets.isEmpty())
        return previewMessage({QStringLiteral("Die Arbeitsmappe enthält keine lesbaren Tabellenblätter.")},
                              "spreadsheet", parent);
    auto* body = new QWidget(parent);
    body->setObjectName(QStringLiteral("documents.preview.spreadsheet"));
    setPreviewKind(body, "spreadsheet");
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* tabs = new QTabBar(body);
    tabs->setObjectName(QStringLiteral("documents.preview.tabs"));
    tabs->setUsesScrollButtons(true);
    tabs->setExpanding(false);
    tabs->setDocumentMode(true);
    for (const XlsxNamedSheet& sheet : sheets)
        tabs->addTab(sheet.name);
    column->addWidget(tabs);
    // Shared with the handler below, which has to replace the pointer although a lambda's own
    // copies are constant.
    auto shown = std::make_shared<QPointer<QWidget>>(tablePreview(sheets.first().rows, body));
    column->addWidget(*shown, 1);
    // Connected after the tabs were added and the first table made: adding the first tab already
    // emits currentChanged, which would build that table twice. The sheets are captured by value,
    // as the caller's list may be gone when a tab is clicked.
    QObject::connect(tabs, &QTabBar::currentChanged, body, [body, column, shown, sheets](int index) {
        if (index < 0 || index >= sheets.size())
            return;
        if (*shown) {
            column->removeWidget(*shown);
            (*shown)->hide();
            (*shown)->deleteLater();
        }
        *shown = tablePreview(sheets[index].rows, body);
        column->addWidget(*shown, 1);
        (*shown)->show();
    });
    return body;
}

// The entry point. It returns a new widget at each call and keeps none, so a caller that rebuilds
// gets the current state of the file. What it does keep is the set of paths already asked for.
QWidget* DocumentPreviews::previewWidget(const DocumentRevision& revision, QWidget* parent)
{
    const QString extension = DocumentOperations::extension(revision.fileName);
    const QString path = revision.localPath;
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        // This path was asked for before and is still not there, so the preview says so instead of
        // starting another fetch.
        if (m_requestedPaths.contains(path))
            return previewMessage({notFoundText}, "missing", parent);
        // Noted before the fetch starts, because its answer may lead to a rebuild that comes back
        // here with the same path. The entry stays, so each path is fetched once in the life of
        // this object.
        m_requestedPaths.insert(path);
        QWidget* progress = previewProgress(parent);
        // The fetch may end after this object is gone. The signal reports both outcomes, while the
        // change callback runs only when the file has arrived, since only then would a rebuild
        // show something new.
        QPointer<DocumentPreviews> self(this);
        m_fetch(path, [self, path](bool local) {
            if (!self)
                return;
            emit self->fetched(path, local);
            if (local && self->m_changed)
                self->m_changed();
        });
        return progress;
    }

    // These comparisons are case-sensitive and in lower case, so they depend on the spelling
    // extension() returns.
    static const QStringList pictures = {QStringLiteral("jpg"),  QStringLiteral("jpeg"), QStringLiteral("png"),
                                         QStringLiteral("webp"), QStringLiteral("gif"),  QStringLiteral("bmp")};
    static const QStringList texts = {QStringLiteral("txt"), QStringLiteral("json"), QStringLiteral("xml"),
                                      QStringLiteral("log"), QStringLiteral("md")};
    if (extension == QLatin1String("pdf"))
        return pdfPreview(path, parent);
    if (pictures.contains(extension))
        return imagePreview(path, parent);
    // The lambdas for reading capture only the path; the builders they hand over to are static, so
    // a read that ends late does not need this object.
    if (extension == QLatin1String("csv"))
        return loadedPreview(
            parent, QStringLiteral("CSV konnte nicht gelesen werden: "),
            [path] { return DocumentCsv::readCsvRows(DocumentCsv::readPreviewText(path)); },
            [](QList<QStringList> rows, QWidget* into) -> QWidget* { return tablePreview(rows, into); });
    // Shares the reader with the CSV branch, but shows the text as it comes instead of splitting
    // it into rows.
    if (texts.contains(extension))
        return loadedPreview(
            parent, QStringLiteral("Datei konnte nicht gelesen werden: "),
            [path] { return DocumentCsv::readPreviewText(path); },
            [](QString text, QWidget* into) { return textPreview(text, into); });
    // Two views in one: the office preview gets a loader for the original look and `simple` as its
    // second view. For xlsx that is the tables read here; xls has no reader here, so a message
    // stands in its place. `simple` is made without a parent, because the view it goes into does
    // not exist yet.
    if (extension == QLatin1String("xlsx") || extension == QLatin1String("xls")) {
        QWidget* simple =
            extension == QLatin1String("xlsx")
                ? loadedPreview(
                      nullptr, QStringLiteral("XLSX konnte nicht gelesen werden: "),
                      [path] { return XlsxReader::readXlsxSheetsOfFile(path); },
                      [](QList<XlsxNamedSheet> sheets, QWidget* into) { return spreadsheetPreview(sheets, into); })
                : previewMessage({QStringLiteral("Für ältere XLS-Dateien ist nur die Office-Originalvorschau "
                                                 "verfügbar.")},
                                 "none", nullptr);
        auto* view =
            new ExcelOfficeOriginalPreview(ExcelOfficeOriginalPreview::loaderFor(path, extension), simple, parent);
        // The outer widget is marked "office"; the simple view inside keeps its own kind.
        setPreviewKind(view, "office");
        return view;
    }
    // The same pairing for Word files: docx gets the page built from its blocks, doc only the
    // message.
    if (extension == QLatin1String("docx") || extension == QLatin1String("doc")) {
        QWidget* simple =
            extension == QLatin1String("docx")
                ? loadedPreview(
                      nullptr, QStringLiteral("DOCX konnte nicht gelesen werden: "),
                      [path] { return DocxReader::readDocxBlocksOfFile(path); },
                      [](QList<DocxBlock> blocks, QWidget* into) { return docxPreview(blocks, into); })
                : previewMessage({QStringLiteral("Für ältere DOC-Dateien ist nur die Office-Originalvorschau "
                                                 "verfügbar.")},
                                 "none", nullptr);
        auto* view = new OfficeOriginalPreview(QStringLiteral("Word"),
                                               OfficeOriginalPreview::loaderFor(path, extension), simple, parent);
        setPreviewKind(view, "office");
        return view;
    }
    // Any other extension ends here, with the extension in the text: a file named plan.dwg is
    // announced as ".dwg".
    return previewMessage(
        {QStringLiteral("Für .") + extension + QStringLiteral(" ist keine interne Vorschau verfügbar."),
         QStringLiteral("Die Datei bleibt unverändert und kann mit dem Standardprogramm geöffnet "
                        "werden.")},
        "none", parent, QStringLiteral("visibility_off"));
}
