/*
 * Lets the user pick a document template, edit it for all firms or for the own firm, save or reset
 * it and see it as a PDF. Handlers change fields such as m_current, m_companyMode and m_baseFont,
 * and refresh brings the widgets in line with them. Templates are read by open, which builds a new
 * document and editor and drops results overtaken by a later call. Saving and resetting go through
 * runOnFile, which ends by reading the stored template back. Leaving an edited template passes
 * confirmDiscard first. The signals opened, settled and previewed mark the end of these jobs.
 */
#include "settings/text_templates_panel.h"

#include "core/data/site_records/company_profile_repository.h"
#include "core/data/zarn_async.h"
#include "core/diagnostics/error_log.h"
#include "core/reports/pdf_fonts.h"
#include "core/settings/text_template_preview.h"
#include "core/templates/rich_template.h"
#include "core/templates/rich_template_codec.h"
#include "core/theme/zarn_color.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_blocks.h"
#include "core/ui/zarn_dialog_frame.h"
#include "core/ui/zarn_form.h"
#include "core/ui/zarn_text_lines.h"
#include "core/util/zarn_task.h"
#include "planviewer/controls/pdf_viewer_widget.h"
#include "planviewer/interaction/pdf_viewer_controller.h"
#include "settings/rich_template_editor.h"
#include "settings/scope_switch.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDateTime>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QStackedLayout>
#include <QTextDocument>
#include <QVBoxLayout>
#include <cmath>

namespace {

const QColor headingColor(0x10, 0x2A, 0x43);
constexpr int entryPadding = 10;
constexpr int hintLines = 2;

QLabel* rowLabel(const QString& text)
{
    auto* label = new QLabel(text);
    label->setFont(zarnFont(12, 500));
    label->setStyleSheet(QStringLiteral("color: %1;").arg(css(zarn().textMuted)));
    return label;
}

} // namespace

// One template of the list: its title and, below, its hint in at most two lines; the current
// one highlighted.
class TextTemplateEntry : public QAbstractButton {
public:
    TextTemplateEntry(const DocumentTemplate& entry, QWidget* parent = nullptr)
        : QAbstractButton(parent), m_hint(entry.hint)
    {
        setText(entry.title);
        setObjectName(QStringLiteral("templates.item.") + entry.id);
        setCheckable(true);
        // Nothing here unchecks the other rows, and a click toggles this row's own mark, even off
        // when it is the current one. TextTemplatesPanel::refresh sets the marks right again.
        setAutoExclusive(false);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        setAccessibleName(entry.title);
        setToolTip(entry.hint);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setAttribute(Qt::WA_Hover); // repaints on entering and leaving
    }

    // The height mirrors paintEvent: 9 px above and below, the title, a gap of 2 and two hint
    // lines. With a title height of 17 and a line spacing of 15 that is 18 + 17 + 2 + 30 = 67. The
    // vertical policy is Fixed, so the layout keeps to it; the width is only a wish, since the row
    // expands.
    QSize sizeHint() const override
    {
        const QFontMetrics title(titleFont());
        const QFontMetrics hint(hintFont());
        return {TextTemplatesPanel::listWidth - 16,
                2 * entryPadding - 2 + title.height() + 2 + hintLines * hint.lineSpacing()};
    }

protected:
    static QFont titleFont() { return zarnFont(12.5, 600); }
    static QFont hintFont() { return zarnFont(11, 400); }

    void paintEvent(QPaintEvent*) override
    {
        const ZarnThemeTokens& t = zarn();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (isChecked() || underMouse()) {
            QPainterPath path;
            path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
            p.fillPath(path, (isChecked() ? t.accentSoft : t.surfaceAlt).toQColor());
        }
        const QRect inner = rect().adjusted(entryPadding, entryPadding - 1, -entryPadding, -entryPadding + 1);
        const QFontMetrics titleMetrics(titleFont());
        p.setFont(titleFont());
        p.setPen(t.text.toQColor());
        p.drawText(QRect(inner.left(), inner.top(), inner.width(), titleMetrics.height()),
                   Qt::AlignLeft | Qt::AlignVCenter, titleMetrics.elidedText(text(), Qt::ElideRight, inner.width()));
        p.setFont(hintFont());
        p.setPen(t.textMuted.toQColor());
        p.drawText(QRect(inner.left(), inner.top() + titleMetrics.height() + 2, inner.width(),
                         inner.height() - titleMetrics.height() - 2),
                   Qt::AlignLeft | Qt::AlignTop, ZarnTextLines::lines(m_hint, hintFont(), inner.width(), hintLines));
    }

private:
    QString m_hint;
};

// m_store is read from m_inputs because inputs has been moved from by then, so m_inputs has to be
// declared before m_store. m_current points into the list of builtIn(), which therefore must not
// be empty and has to outlive the panel.
TextTemplatesPanel::TextTemplatesPanel(TextTemplatesPanelInputs inputs, QWidget* parent)
    : QWidget(parent), m_inputs(std::move(inputs)), m_store(m_inputs.store.value_or(TemplateStore::inDataFolder())),
      m_current(&TemplateStore::builtIn().front())
{
    setObjectName(QStringLiteral("templates.texts"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);
    row->addWidget(buildList());
    row->addWidget(buildEditorColumn(), 1);
    refresh();

    // The standard files first, then the firm's name, then the first template.
    ZarnTask::run(
        this, [store = m_store] { store.ensureDefaults(); }, [this] { loadCompanyAndOpen(); },
        [this](std::exception_ptr error) {
            // Reading still works: without files the built-in texts apply.
            ErrorLog::info(QStringLiteral("Vorlagen nicht angelegt: ") + ErrorLog::describe(error));
            loadCompanyAndOpen();
        });
}

// The firm's name has to be known before open, which asks with it whether the firm has its own
// version. A failed load leaves m_company as it was and opens the template all the same.
void TextTemplatesPanel::loadCompanyAndOpen()
{
    ZarnAsync::run(
        this, [] { return CompanyProfileRepository().load(); },
        [this](const CompanyProfile& profile) {
            // A name of blanks becomes empty and so counts as no firm: the company segment is
            // disabled and chooseMode refuses it.
            m_company = profile.name.trimmed();
            open(*m_current, false);
        },
        [this](std::exception_ptr error) {
            ErrorLog::info(QStringLiteral("Firmenprofil nicht geladen: ") + ErrorLog::describe(error));
            open(*m_current, false);
        });
}

// Members such as m_document are destroyed before QWidget deletes its children, so left to itself
// the editor would outlive its document. Without an editor the delete does nothing.
TextTemplatesPanel::~TextTemplatesPanel()
{
    // The editor lets go of the document before the document goes.
    delete m_editor.data();
}

// Walks the built-in templates once and puts a heading before each run of entries with the same
// group. A group whose entries are not next to each other would get its heading more than once.
QWidget* TextTemplatesPanel::buildList()
{
    const ZarnThemeTokens& t = zarn();
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("templates.list"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 6, 0);
    column->setSpacing(2);
    QString group;
    for (const DocumentTemplate& entry : TemplateStore::builtIn()) {
        if (entry.group != group) {
            group = entry.group;
            auto* heading = new QLabel(group.toUpper());
            QFont font = zarnFont(10.5, 800);
            font.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
            heading->setFont(font);
            heading->setStyleSheet(QStringLiteral("color: %1;").arg(css(t.textMuted)));
            heading->setContentsMargins(entryPadding, column->count() == 0 ? 2 : 12, 0, 4);
            column->addWidget(heading);
        }
        auto* button = new TextTemplateEntry(entry);
        connect(button, &QAbstractButton::clicked, this, [this, id = entry.id] { choose(id); });
        m_entries.append(button);
        column->addWidget(button);
    }
    column->addStretch(1);
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("templates.listScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFixedWidth(listWidth);
    scroll->setWidget(content);
    return scroll;
}

QWidget* TextTemplatesPanel::buildEditorColumn()
{
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    auto* head = new QWidget;
    head->setObjectName(QStringLiteral("templates.head"));
    auto* flow = new ZarnFlowLayout(12, Qt::AlignLeft, head);
    flow->setContentsMargins(0, 0, 0, 0);
    m_title = new QLabel;
    m_title->setObjectName(QStringLiteral("templates.title"));
    m_title->setFont(zarnFont(15, 700));
    flow->addWidget(m_title);
    m_mode = new ScopeSwitch(QStringLiteral("templates.mode"));
    connect(m_mode, &ScopeSwitch::chosen, this, &TextTemplatesPanel::chooseMode);
    flow->addWidget(m_mode);

    m_font = new QComboBox;
    m_font->setObjectName(QStringLiteral("templates.font"));
    // The family is both text and data, the latter being what chooseFont gets. Each row is drawn
    // in its own font, with Segoe UI where that family is not installed.
    for (const QString& family : RichTemplateEditor::fontChoices) {
        m_font->addItem(family, family);
        QFont shown = zarnFont(12.5, 400);
        shown.setFamilies({family, QStringLiteral("Segoe UI")});
        m_font->setItemData(m_font->count() - 1, shown, Qt::FontRole);
    }
    // activated comes only from a choice by the user, so refresh can set the index without it
    // counting as an edit.
    connect(m_font, &QComboBox::activated, this, [this](int index) { chooseFont(m_font->itemData(index).toString()); });
    m_size = new QComboBox;
    m_size->setObjectName(QStringLiteral("templates.size"));
    for (const double size : sizeChoices)
        m_size->addItem(sizeText(size), size);
    connect(m_size, &QComboBox::activated, this, [this](int index) { chooseSize(m_size->itemData(index).toDouble()); });
    const auto labelled = [&](const QString& label, QComboBox* choice) {
        // Label and box share one widget, so the flow layout wraps them together.
        auto* pair = new QWidget;
        auto* line = new QHBoxLayout(pair);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(6);
        line->addWidget(rowLabel(label));
        line->addWidget(choice);
        flow->addWidget(pair);
    };
    labelled(QStringLiteral("Grundschrift"), m_font);
    labelled(QStringLiteral("Grösse (pt)"), m_size);
    column->addWidget(head);

    m_companyLine = new QLabel;
    m_companyLine->setObjectName(QStringLiteral("templates.companyLine"));
    m_companyLine->setWordWrap(true);
    m_companyLine->setFont(zarnFont(12, 400));
    m_companyLine->setStyleSheet(QStringLiteral("color: %1;").arg(css(zarn().textMuted)));
    column->addWidget(m_companyLine);

    // Page 0 is the busy bar, page 1 the editor; refresh chooses between them by these indexes.
    auto* stackHolder = new QWidget;
    m_editorStack = new QStackedLayout(stackHolder);
    auto* waiting = new QWidget;
    auto* waitingColumn = new QVBoxLayout(waiting);
    auto* progress = new QProgressBar;
    progress->setObjectName(QStringLiteral("templates.loading"));
    progress->setRange(0, 0);
    progress->setTextVisible(false);
    progress->setFixedSize(120, 4);
    waitingColumn->addStretch(1);
    waitingColumn->addWidget(progress, 0, Qt::AlignHCenter);
    waitingColumn->addStretch(1);
    m_editorStack->addWidget(waiting);
    auto* editorPage = new QWidget;
    m_editorHolder = new QVBoxLayout(editorPage);
    m_editorHolder->setContentsMargins(0, 0, 0, 0);
    m_editorStack->addWidget(editorPage);
    column->addWidget(stackHolder, 1);

    auto* actions = new QHBoxLayout;
    actions->setSpacing(8);
    m_messageLabel = new QLabel;
    m_messageLabel->setObjectName(QStringLiteral("templates.message"));
    m_messageLabel->setWordWrap(true);
    m_messageLabel->setFont(zarnFont(12.5, 600));
    m_messageLabel->setStyleSheet(QStringLiteral("color: #237A35;"));
    actions->addWidget(m_messageLabel, 1);
    m_reset =
        ZarnForm::button(QStringLiteral("templates.reset"), QString(), QStringLiteral("text"), QString(), nullptr);
    connect(m_reset, &QPushButton::clicked, this, &TextTemplatesPanel::reset);
    actions->addWidget(m_reset);
    auto* preview = ZarnForm::button(QStringLiteral("templates.preview"), QStringLiteral("PDF-Vorschau"),
                                     QStringLiteral("outlined"), QStringLiteral("picture_as_pdf"), nullptr);
    connect(preview, &QPushButton::clicked, this, &TextTemplatesPanel::preview);
    actions->addWidget(preview);
    m_save = ZarnForm::button(QStringLiteral("templates.save"), QStringLiteral("Speichern"), QStringLiteral("filled"),
                              QStringLiteral("save"), nullptr);
    connect(m_save, &QPushButton::clicked, this, &TextTemplatesPanel::save);
    actions->addWidget(m_save);
    column->addLayout(actions);
    return box;
}

QDialog* TextTemplatesPanel::previewDialog() const
{
    return m_previewDialog.data();
}

// 10.0 gives "10" and 10.5 gives "10,5". The tolerance lets a value that is whole but for rounding
// noise show without a decimal.
QString TextTemplatesPanel::sizeText(double size)
{
    const bool whole = std::abs(size - std::round(size)) < 1e-9;
    return whole ? QString::number(qint64(std::round(size))) : QString::number(size, 'f', 1).replace(u'.', u',');
}

// What the editor holds now, saved or not, with the chosen base font and size. Before the first
// open has finished there is no document, and an empty template is returned.
RichTemplate TextTemplatesPanel::content() const
{
    if (!m_document)
        return RichTemplate::fromPlain(QString(), m_baseFont, m_baseSize);
    return RichTemplateCodec::toTemplate(*m_document, m_baseFont, m_baseSize);
}

// Reads the template and swaps in a new document and editor. The fields change only when the read
// is back, so until then the old template stays on screen and m_current still names it.
// keepMessage is set after saving and resetting, whose success message would otherwise vanish at
// once.
void TextTemplatesPanel::open(const DocumentTemplate& entry, bool keepMessage)
{
    // Each call takes a number and only the newest may write. With calls 5 and 6 under way, the
    // result of 5 finds m_opens at 6 and is dropped without opened being emitted.
    const int number = ++m_opens;
    const QString firm = m_companyMode ? m_company : QString();
    ZarnTask::run(
        this,
        [store = m_store, id = entry.id, firm, own = m_company] {
            // The text is loaded for firm, which is empty in standard mode, while the second
            // question is asked for the own firm in either mode.
            return std::make_pair(store.loadRich(id, firm), store.hasCompanyVersion(id, own));
        },
        [this, number, entry = &entry, keepMessage](const std::pair<RichTemplate, bool>& read) {
            if (number != m_opens)
                return;
            const RichTemplate& rich = read.first;
            std::unique_ptr<QTextDocument> document = RichTemplateCodec::document(rich, headingColor);
            m_current = entry;
            m_baseFont = PdfFonts::normalize(rich.font());
            m_baseSize = rich.size();
            m_changed = false;
            m_hasCompanyVersion = read.second;
            m_loaded = true;
            if (!keepMessage)
                m_message.reset();
            // A new editor for each open; the old one and its document go once this has returned.
            auto* editor = new RichTemplateEditor(document.get(), m_baseFont, m_baseSize, headingColor,
                                                  entry->placeholders, [this] { markChanged(); });
            if (RichTemplateEditor* old = m_editor) {
                m_editorHolder->removeWidget(old);
                old->hide();
                old->deleteLater();
            }
            m_editorHolder->addWidget(editor);
            m_editor = editor;
            // Released rather than overwritten, because assigning to m_document would delete the
            // old document at once while the old editor still uses it. Deferred deletions run in
            // the order they were posted, so the editor goes first.
            if (QTextDocument* previous = m_document.release())
                previous->deleteLater();
            m_document = std::move(document);
            refresh();
            emit opened();
        },
        [this, number](std::exception_ptr error) {
            // Reading never fails on the files; what else goes wrong is logged and the panel stays.
            ErrorLog::info(QStringLiteral("Textvorlage nicht gelesen: ") + ErrorLog::describe(error));
            // Also after a failed read, since runOnFile waits for opened before it emits settled.
            // A read that was overtaken leaves the signal to the newer one.
            if (number == m_opens)
                emit opened();
        });
}

void TextTemplatesPanel::choose(const QString& id)
{
    const DocumentTemplate& entry = TemplateStore::byId(id);
    // Compared by address, which holds as long as byId returns the entries of builtIn(). The click
    // has already toggled the row's mark, so refresh puts it back.
    if (&entry == m_current) {
        refresh();
        return;
    }
    confirmDiscard([this, entry = &entry](bool yes) {
        if (yes)
            open(*entry, false);
        else
            refresh();
    });
}

void TextTemplatesPanel::chooseMode(bool companyMode)
{
    // The press has already moved the switch, so it is set back even where nothing changes, as
    // with company mode asked for while the firm has no name.
    if (companyMode == m_companyMode || (companyMode && m_company.isEmpty())) {
        refresh();
        return;
    }
    confirmDiscard([this, companyMode](bool yes) {
        if (yes) {
            m_companyMode = companyMode;
            m_message.reset();
            open(*m_current, false);
        }
        // Needed for both answers: a no puts the switch back, a yes shows the new mode while the
        // template is still being read.
        refresh();
    });
}

// Font and size go to the editor as a pair, since setBase takes both. The last refresh is needed
// besides markChanged, which returns early when the template already counts as changed.
void TextTemplatesPanel::chooseFont(const QString& family)
{
    m_baseFont = family;
    if (m_editor)
        m_editor->setBase(m_baseFont, m_baseSize);
    markChanged();
    refresh();
}

void TextTemplatesPanel::chooseSize(double size)
{
    m_baseSize = size;
    if (m_editor)
        m_editor->setBase(m_baseFont, m_baseSize);
    markChanged();
    refresh();
}

// Called by the editor and by the font and size choices. Only the first change since the last open
// refreshes the panel, to enable saving; ten edits in a row cost one refresh here.
void TextTemplatesPanel::markChanged()
{
    if (m_changed)
        return;
    m_changed = true;
    refresh();
}

// Answers before returning when nothing is unsaved, otherwise later, when the dialog has finished.
// Callers have to put what depends on the answer into the callback. A yes does not clear
// m_changed; open does that once the new template is read.
void TextTemplatesPanel::confirmDiscard(std::function<void(bool)> answer)
{
    if (!m_changed) {
        answer(true);
        return;
    }
    const ZarnDialogFrame frame =
        ZarnDialogFrame::make(this, QStringLiteral("templates.discard"), QStringLiteral("help"),
                              zarn().accent.toQColor(), QStringLiteral("Änderungen verwerfen?"), 440);
    frame.addText(QStringLiteral("„") + m_current->title + QStringLiteral("“ ist noch nicht gespeichert."),
                  QStringLiteral("templates.discard.text"));
    QPushButton* back =
        frame.addButton(QStringLiteral("Zurück"), QStringLiteral("templates.discard.back"), QStringLiteral("text"));
    QPushButton* discard = frame.addButton(QStringLiteral("Verwerfen"), QStringLiteral("templates.discard.confirm"),
                                           QStringLiteral("filled"));
    QDialog* dialog = frame.dialog;
    connect(back, &QPushButton::clicked, dialog, &QDialog::reject);
    connect(discard, &QPushButton::clicked, dialog, &QDialog::accept);
    // Escape and closing the window end as a refusal too. With the panel as context, the answer is
    // dropped if the panel goes first.
    connect(dialog, &QDialog::finished, this,
            [answer = std::move(answer)](int result) { answer(result == QDialog::Accepted); });
    frame.open();
}

// Content, id and firm are taken now and copied into the job, which therefore needs nothing from
// the panel. An empty firm stands for the standard version.
void TextTemplatesPanel::save()
{
    const RichTemplate rich = content();
    const QString firm = m_companyMode ? m_company : QString();
    runOnFile([store = m_store, id = m_current->id, rich, firm] { store.saveRich(id, rich, firm); },
              m_companyMode ? QStringLiteral("Gespeichert – gilt für ") + m_company + u'.'
                            : QStringLiteral("Gespeichert – gilt für alle Firmen ohne eigene Vorlage."),
              QStringLiteral("Speichern fehlgeschlagen: "));
}

void TextTemplatesPanel::reset()
{
    const QString firm = m_companyMode ? m_company : QString();
    runOnFile([store = m_store, id = m_current->id, firm] { store.reset(id, firm); },
              m_companyMode ? QStringLiteral("Firmenvorlage entfernt – es gilt wieder der Standard.")
                            : QStringLiteral("Auf den ZARNOVA-Text zurückgesetzt."),
              QStringLiteral("Zurücksetzen fehlgeschlagen: "));
}

// Runs a file job and then reads the template back through open, which also clears m_changed. On
// success opened comes before settled; on failure nothing is read back and settled comes alone.
void TextTemplatesPanel::runOnFile(std::function<void()> job, const QString& done, const QString& failedLead)
{
    ZarnTask::run(
        this, std::move(job),
        [this, done] {
            m_message = done;
            refresh();
            // Settled once the stored template is back in the editor.
            auto connection = std::make_shared<QMetaObject::Connection>();
            *connection = connect(this, &TextTemplatesPanel::opened, this, [this, connection] {
                // Once only, or every later open would emit settled as well. The handle exists
                // only after connect has returned, hence the shared pointer from which the lambda
                // reads it.
                disconnect(*connection);
                emit settled();
            });
            open(*m_current, true);
        },
        [this, failedLead](std::exception_ptr error) {
            // The edits stay, and so does "Speichern".
            fail(failedLead, error);
            emit settled();
        });
}

void TextTemplatesPanel::fail(const QString& failedLead, std::exception_ptr error)
{
    const QString message = ErrorLog::describe(error);
    ErrorLog::info(QStringLiteral("Textvorlage: ") + failedLead + message);
    if (m_inputs.failure)
        m_inputs.failure(failedLead + message);
}

// Built from the editor's content and not from the file, so unsaved edits show. previewed comes on
// success and failure alike, after the dialog is opened or the error reported.
void TextTemplatesPanel::preview()
{
    const RichTemplate rich = content();
    const QString title = m_current->title;
    ZarnTask::run(
        this, [rich, title] { return TextTemplatePreview::build(rich, title); },
        [this, title](const QByteArray& bytes) {
            showPreview(bytes, title);
            emit previewed();
        },
        [this](std::exception_ptr error) {
            fail(QStringLiteral("Vorschau fehlgeschlagen: "), error);
            emit previewed();
        });
}

void TextTemplatesPanel::showPreview(const QByteArray& bytes, const QString& title)
{
    m_previewBytes = bytes;
    const ZarnThemeTokens& t = zarn();
    auto* dialog = new QDialog(this);
    dialog->setObjectName(QStringLiteral("templates.previewDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QStringLiteral("Vorschau – ") + title);
    auto* column = new QVBoxLayout(dialog);
    column->setContentsMargins(18, 14, 18, 18);
    column->setSpacing(8);
    auto* head = new QHBoxLayout;
    auto* heading = new QLabel(QStringLiteral("Vorschau – ") + title);
    heading->setObjectName(QStringLiteral("templates.previewDialog.title"));
    heading->setFont(zarnFont(15, 700));
    head->addWidget(heading, 1);
    auto* close = ZarnForm::button(QStringLiteral("templates.previewDialog.close"), QStringLiteral("Schließen"),
                                   QStringLiteral("text"), QStringLiteral("close"), nullptr);
    connect(close, &QPushButton::clicked, dialog, &QDialog::close);
    head->addWidget(close);
    column->addLayout(head);
    auto* line = new QLabel(
        QStringLiteral("Platzhalter mit Musterwerten gefüllt. Kopf, Fuss und Logo kommen aus dem Druckbild."));
    line->setWordWrap(true);
    line->setStyleSheet(QStringLiteral("color: %1;").arg(css(t.textMuted)));
    column->addWidget(line);
    auto* viewer = new PdfViewerWidget;
    viewer->setObjectName(QStringLiteral("templates.previewDialog.viewer"));
    viewer->openBytes(bytes, QStringLiteral("vorlage-") + QString::number(QDateTime::currentMSecsSinceEpoch()) +
                                 QStringLiteral(".pdf"));
    column->addWidget(viewer, 1);
    QSize size(previewWidth, previewHeight);
    // Each side is capped on its own: 1000 x 900 on a screen with 1366 x 728 available becomes
    // 1000 x 728.
    if (const QScreen* screen = this->screen())
        size = size.boundedTo(screen->availableSize());
    dialog->resize(size);
    m_previewDialog = dialog;
    // Window modal, but open returns at once, so previewed is emitted while the dialog is still
    // showing.
    dialog->open();
}

// Copies the fields to the widgets and changes no field, so it can be called as often as needed
// once both builders have run.
void TextTemplatesPanel::refresh()
{
    // The name has to be put together just as in the constructor of TextTemplateEntry.
    for (TextTemplateEntry* entry : m_entries)
        entry->setChecked(entry->objectName() == QStringLiteral("templates.item.") + m_current->id);
    m_title->setText(m_current->title);
    m_mode->setState(m_companyMode, m_company);
    {
        // Holds back currentIndexChanged. A family that is not among the choices shows as the
        // first one, while m_baseFont keeps its value.
        const QSignalBlocker blocker(m_font);
        const qsizetype font = RichTemplateEditor::fontChoices.indexOf(m_baseFont);
        m_font->setCurrentIndex(int(font < 0 ? 0 : font));
    }
    {
        const QSignalBlocker blocker(m_size);
        // Starts on the entry for 10 and moves to the one that equals m_baseSize within 1e-9. A
        // size of 11.3 missing from the choices would show as 10 while m_baseSize stays 11.3.
        int shown = m_size->findData(10.0);
        for (int i = 0; i < m_size->count(); ++i) {
            if (std::abs(m_size->itemData(i).toDouble() - m_baseSize) < 1e-9)
                shown = i;
        }
        m_size->setCurrentIndex(shown);
    }
    m_companyLine->setVisible(m_companyMode);
    m_companyLine->setText(m_hasCompanyVersion ? QStringLiteral("Eigene Vorlage für ") + m_company + u'.'
                                               : QStringLiteral("Noch keine eigene Vorlage – angezeigt wird der "
                                                                "Standard. Speichern legt eine Firmenvorlage an."));
    m_editorStack->setCurrentIndex(m_loaded ? 1 : 0);
    m_messageLabel->setText(m_message.value_or(QString()));
    m_reset->setText(m_companyMode ? QStringLiteral("Firmenvorlage entfernen")
                                   : QStringLiteral("ZARNOVA-Text wiederherstellen"));
    m_save->setEnabled(m_changed);
}
