/*
 * Lets the user paste text or choose a file, shows the recognised structure as a preview and
 * returns the choice made. Text and files go into m_state, parse() turns the input into drafts in
 * a task, and showState() copies the state back into the widgets. Each parse carries a generation
 * number, by which the state decides whether a result is still wanted. The dialog owns the
 * StructureImportDialog object, and exec() hands the result out through the accepted signal.
 */
#include "costs/lv_editor/structure_import_dialog.h"

#include "core/diagnostics/failure_report.h"
#include "core/files/exchange_file.h"
#include "core/format/zarn_format.h"
#include "core/platform/file_dialog_service.h"
#include "core/theme/zarn_color.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_blocks.h"
#include "core/ui/zarn_dialog_frame.h"
#include "core/ui/zarn_elided_label.h"
#include "core/ui/zarn_form.h"
#include "core/ui/zarn_snack_bar.h"
#include "core/util/zarn_error.h"

#include <QAbstractListModel>
#include <QCheckBox>
#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace {

// Of the 1100 pixels the left column takes 430 and the gap between the columns 20, which leaves
// 650 for the preview side. The frame's 48 pixels of margin are added where the dialog gets its
// width.
constexpr int contentWidth = 1100;
constexpr int contentHeight = 640;
constexpr int leftWidth = 430;
constexpr int rowHeight = 30;

// The text area's font: the system's fixed font at 12 pt, Consolas where it is installed.
QFont textAreaFont()
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    if (QFontDatabase::hasFamily(QStringLiteral("Consolas")))
        font.setFamily(QStringLiteral("Consolas"));
    font.setPointSize(12);
    return font;
}

} // namespace

// The drafts as painted rows of 30 pixels.
class StructureImportPreviewModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    // Both lists change inside one model reset, so the view does not paint new drafts with old
    // depths. Entry i of depths belongs to draft i.
    void reset(const QList<LvDraft>& drafts, const QList<int>& depths)
    {
        beginResetModel();
        m_drafts = drafts;
        m_depths = depths;
        endResetModel();
    }
    // A flat list has no children, so a valid parent has to yield 0.
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(m_drafts.size()); }
    // The delegate paints from draft() and depth(); the text here serves Qt's own uses of the
    // display role, such as keyboard search.
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role == Qt::DisplayRole && index.isValid())
            return m_drafts[index.row()].shortText;
        return {};
    }
    // The row must be in range, and the reference holds until the next reset().
    const LvDraft& draft(int row) const { return m_drafts[row]; }
    // value() gives 0 for a row without a depth, so a shorter depth list leads to no indent rather
    // than an invalid access.
    int depth(int row) const { return m_depths.value(row); }

private:
    QList<LvDraft> m_drafts;
    QList<int> m_depths;
};

namespace {

class PreviewDelegate : public QStyledItemDelegate {
public:
    PreviewDelegate(const StructureImportPreviewModel& model, QObject* parent)
        : QStyledItemDelegate(parent), m_model(model)
    {
    }

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return {200, rowHeight}; }

    // Draws the cells from left to right with a running x. The background shade follows the
    // draft's own hierarchyLevel, while the indent follows the depth from the model.
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const ZarnThemeTokens& t = zarn();
        const LvDraft& draft = m_model.draft(index.row());
        const QRect rect = option.rect;
        // The view uses one painter for many rows, so font and pen are restored at the end.
        p->save();
        if (draft.heading)
            p->fillRect(rect,
                        draft.hierarchyLevel == 0 ? t.accentSoft.withAlpha(0.55).toQColor() : t.surfaceAlt.toQColor());
        const int indent = 8 + 14 * m_model.depth(index.row());
        int x = rect.left() + indent;
        // Draws into a box of the given width at x and then moves x past it, so the order of the
        // calls is the order of the columns. Text that is too long is cut with an ellipsis.
        const auto draw = [&](int width, const QString& text, const QFont& font, const QColor& ink,
                              Qt::Alignment align) {
            const QRect box(x, rect.top(), width, rect.height());
            p->setFont(font);
            p->setPen(ink);
            p->drawText(box, int(align | Qt::AlignVCenter),
                        QFontMetrics(font).elidedText(text, Qt::ElideRight, box.width()));
            x += width;
        };
        const QFont small = zarnFont(10, 700);
        const QFont normal = zarnFont(12.5);
        const QFont strong = zarnFont(12.5, 700);
        draw(34, LvStructureImportState::kindTag(draft), small, t.textMuted.toQColor(), Qt::AlignLeft);
        draw(100, draft.positionNo, normal, t.text.toQColor(), Qt::AlignLeft);
        // Width to keep free on the right. For a position the 16 is the gap before the quantity
        // plus the right margin, 8 each, giving 214 in all; a heading keeps just the margin.
        const int numbers = draft.heading ? 8 : 70 + 8 + 40 + 80 + 16;
        // In a row 600 wide starting at 0, a position of depth 1 begins at 22 and reaches x = 156
        // here. Its text gets 599 - 156 - 214 = 229 pixels, and the price ends at 591, 8 before
        // the right edge. The minimum of 40 wins in a narrow row, and the numbers then run past
        // the edge.
        draw(std::max(40, rect.right() - x - numbers), draft.shortText, draft.heading ? strong : normal,
             t.text.toQColor(), Qt::AlignLeft);
        if (!draft.heading) {
            x += 8;
            // A quantity or price that tests false is drawn as blank text, but x still advances,
            // so the columns after it stay in place.
            draw(70, draft.quantity ? ZarnFormat::number(draft.quantity) : QString(), normal, t.text.toQColor(),
                 Qt::AlignRight);
            x += 8;
            draw(40, draft.unit, normal, t.text.toQColor(), Qt::AlignLeft);
            draw(80, draft.calculationUnitPrice ? ZarnFormat::number(draft.calculationUnitPrice) : QString(), normal,
                 t.text.toQColor(), Qt::AlignRight);
        }
        p->restore();
    }

private:
    const StructureImportPreviewModel& m_model;
};

} // namespace

// build() has to come before parse(), because the parse callbacks call showState(), which writes
// to the widgets made there.
StructureImportDialog::StructureImportDialog(QWidget* parent, const OzMask& mask, const QString& initialText,
                                             bool lvEmpty)
    : m_state(mask, initialText, lvEmpty)
{
    build(parent, initialText);
    parse();
}

// The callbacks of both tasks capture this, so the tasks are cancelled before the members go.
StructureImportDialog::~StructureImportDialog()
{
    m_parse.cancel();
    m_read.cancel();
}

// Blocks until the dialog closes and returns an empty optional when it is cancelled. The result is
// copied while accepted is being emitted, so view is not touched after the inner exec() returns.
// Capturing choice by reference works because this function is still running at that moment.
std::optional<LvImportChoice> StructureImportDialog::exec(QWidget* parent, const OzMask& mask,
                                                          const QString& initialText, bool lvEmpty)
{
    auto* view = new StructureImportDialog(parent, mask, initialText, lvEmpty);
    std::optional<LvImportChoice> choice;
    QObject::connect(view->m_dialog, &QDialog::accepted, view, [view, &choice] { choice = view->m_result; });
    view->m_dialog->exec();
    return choice;
}

void StructureImportDialog::build(QWidget* parent, const QString& initialText)
{
    const ZarnThemeTokens& t = zarn();
    // The content area within the frame's margins.
    ZarnDialogFrame frame =
        ZarnDialogFrame::make(parent, QStringLiteral("lv.import.dialog"), QStringLiteral("content_paste"),
                              t.accent.toQColor(), LvStructureImportState::title(), contentWidth + 48);
    m_dialog = frame.dialog;
    // From here the dialog owns this object and deletes it along with its other children.
    setParent(m_dialog);

    auto* columns = new QHBoxLayout;
    columns->setSpacing(20);
    auto* left = new QWidget(m_dialog);
    left->setFixedWidth(leftWidth);
    auto* leftColumn = new QVBoxLayout(left);
    leftColumn->setContentsMargins(0, 0, 0, 0);
    leftColumn->setSpacing(10);
    auto* instruction = new QLabel(LvStructureImportState::instruction(), left);
    instruction->setWordWrap(true);
    instruction->setStyleSheet(QStringLiteral("color: %1;").arg(css(t.textMuted)));
    leftColumn->addWidget(instruction);
    auto* fileRow = new QHBoxLayout;
    fileRow->setSpacing(10);
    QPushButton* file = ZarnForm::button(QStringLiteral("lv.import.file"), QStringLiteral("Excel/CSV-Datei wählen"),
                                         QStringLiteral("outlined"), QStringLiteral("table_view"), left);
    connect(file, &QPushButton::clicked, this, &StructureImportDialog::pickFile);
    fileRow->addWidget(file);
    m_fileName = new ZarnElidedLabel(left);
    m_fileName->setObjectName(QStringLiteral("lv.import.fileName"));
    m_fileName->setFont(zarnFont(12.5, 700));
    m_fileName->setInk(t.text.toQColor());
    fileRow->addWidget(m_fileName, 1);
    leftColumn->addLayout(fileRow);
    m_text = new QPlainTextEdit(left);
    m_text->setObjectName(QStringLiteral("lv.import.text"));
    m_text->setFont(textAreaFont());
    m_text->setPlaceholderText(LvStructureImportState::hint());
    m_text->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Qt measures tab stops in pixels, so eight blanks are converted with the font set above.
    // Changing the font means setting this again.
    m_text->setTabStopDistance(QFontMetrics(m_text->font()).horizontalAdvance(QLatin1Char(' ')) * 8);
    // A font in a style sheet takes precedence over setFont(), so the same font is written into
    // the sheet as well.
    m_text->setStyleSheet(QStringLiteral("QPlainTextEdit { color: %1; background: %2; border: 1px solid %3; "
                                         "border-radius: 6px; padding: 6px; %4 }")
                              .arg(css(t.text), css(t.surface), css(t.border), cssFont(textAreaFont())));
    m_settingText = true;
    m_text->setPlainText(initialText);
    m_settingText = false;
    // Connected after the initial text is in place. The state received that text in its
    // constructor, and the first parse is started by the constructor of this class.
    connect(m_text, &QPlainTextEdit::textChanged, this, &StructureImportDialog::textEdited);
    leftColumn->addWidget(m_text, 1);
    columns->addWidget(left);

    auto* right = new QWidget(m_dialog);
    auto* rightColumn = new QVBoxLayout(right);
    rightColumn->setContentsMargins(0, 0, 0, 0);
    rightColumn->setSpacing(10);
    m_previewLine = new QLabel(right);
    m_previewLine->setObjectName(QStringLiteral("lv.import.previewLine"));
    m_previewLine->setStyleSheet(QStringLiteral("color: %1; font-weight: 700;").arg(css(t.text)));
    rightColumn->addWidget(m_previewLine);
    m_previewStack = new QStackedWidget(right);
    m_previewStack->setStyleSheet(
        QStringLiteral("QStackedWidget { border: 1px solid %1; border-radius: 6px; }").arg(css(t.border)));
    auto* nothing = new QLabel(LvStructureImportState::nothingFound(), m_previewStack);
    nothing->setObjectName(QStringLiteral("lv.import.nothing"));
    nothing->setAlignment(Qt::AlignCenter);
    nothing->setStyleSheet(QStringLiteral("color: %1; border: none;").arg(css(t.textMuted)));
    // The label has to be page 0 and the list page 1, because showState() switches by index.
    m_previewStack->addWidget(nothing);
    m_preview = new QListView(m_previewStack);
    m_preview->setObjectName(QStringLiteral("lv.import.preview"));
    // Lets the view measure one row and use its size for all, which holds as long as sizeHint()
    // returns the same height for each row.
    m_preview->setUniformItemSizes(true);
    m_preview->setSelectionMode(QAbstractItemView::NoSelection);
    m_preview->setFrameShape(QFrame::NoFrame);
    m_preview->setStyleSheet(QStringLiteral("QListView { background: transparent; border: none; }"));
    m_model = new StructureImportPreviewModel(m_preview);
    m_preview->setModel(m_model);
    // The delegate keeps a reference to the model. Both are children of m_preview, so the model is
    // there whenever the list paints.
    m_preview->setItemDelegate(new PreviewDelegate(*m_model, m_preview));
    m_previewStack->addWidget(m_preview);
    rightColumn->addWidget(m_previewStack, 1);
    QList<QWidget*> options;
    // Collects the boxes in the order of the calls. The replace box has to stay last, because the
    // last entry is dropped below when replacing is not offered.
    const auto check = [&](const QString& name, const QString& label) {
        auto* box = new QCheckBox(label, right);
        box->setObjectName(name);
        box->setStyleSheet(QStringLiteral("color: %1;").arg(css(t.text)));
        options << box;
        return box;
    };
    m_keep = check(QStringLiteral("lv.import.keep"), QStringLiteral("Ordnungszahlen aus der Vorlage übernehmen"));
    m_renumber = check(QStringLiteral("lv.import.renumber"), QStringLiteral("Danach ganzes LV nach Maske nummerieren"));
    m_replace =
        check(QStringLiteral("lv.import.replace"), QStringLiteral("Bestehendes LV ersetzen (alle Zeilen löschen)"));
    // The box exists in either case, so showState() can set it without a null check. It has to be
    // hidden explicitly, since as a child of right it would otherwise appear outside any layout.
    m_replace->setVisible(m_state.replaceOffered());
    // clicked fires on user action and not on setChecked(), so showState() can set the boxes
    // without coming back into these handlers.
    connect(m_keep, &QCheckBox::clicked, this, [this](bool on) {
        m_state.setKeepNumbers(on);
        showState();
    });
    connect(m_renumber, &QCheckBox::clicked, this, [this](bool on) {
        m_state.setRenumber(on);
        showState();
    });
    connect(m_replace, &QCheckBox::clicked, this, [this](bool on) {
        m_state.setReplace(on);
        showState();
    });
    // Side by side, wrapping where the column is too narrow for all three.
    if (!m_state.replaceOffered())
        options.removeLast();
    rightColumn->addWidget(new ZarnWrapRow(options, 16, false, right));
    columns->addWidget(right, 1);

    auto* area = new QWidget(m_dialog);
    area->setFixedHeight(contentHeight);
    area->setLayout(columns);
    columns->setContentsMargins(0, 0, 0, 0);
    frame.content->addWidget(area);

    QPushButton* cancel =
        frame.addButton(QStringLiteral("Abbrechen"), QStringLiteral("lv.import.cancel"), QStringLiteral("text"));
    // reject() emits no accepted signal, so the choice in exec() stays empty.
    connect(cancel, &QPushButton::clicked, m_dialog, &QDialog::reject);
    m_apply = frame.addButton(QString(), QStringLiteral("lv.import.apply"), QStringLiteral("filled"),
                              QStringLiteral("playlist_add"));
    // m_result has to be set before accept(), which emits accepted at once and makes exec() copy
    // it. canApply() is asked again here, independently of whether the button is enabled.
    connect(m_apply, &QPushButton::clicked, this, [this] {
        if (!m_state.canApply())
            return;
        m_result = m_state.choice();
        m_dialog->accept();
    });
    m_snack = new ZarnSnackBar(m_dialog);
    m_snack->setObjectName(QStringLiteral("lv.import.snack"));
    m_dialog->setWindowModality(Qt::ApplicationModal);
    m_dialog->resize(contentWidth + 48, m_dialog->sizeHint().height());
    // Gives the apply button its first label and sets the preview page and the boxes before any
    // parse has finished.
    showState();
}

// Runs on each change of the text. m_settingText is true while loadFile() writes to the text area,
// so that text from a file does not enter the state as if it had been typed.
void StructureImportDialog::textEdited()
{
    if (m_settingText)
        return;
    m_state.edit(m_text->toPlainText());
    parse();
}

// Cancels the parse in progress and starts one for the current input. Input and mask are captured
// by value, so the work does not read m_state while the user goes on editing.
void StructureImportDialog::parse()
{
    m_parse.cancel();
    auto [generation, input] = m_state.startParse();
    m_parse = ZarnTask::run(
        this, [input = std::move(input), mask = m_state.mask()] { return input.parse(mask); },
        [this, generation](QList<LvDraft> drafts) {
            // The widgets are refreshed and parsed() is emitted when takeParse() accepts the
            // generation; for a rejected result nothing happens.
            if (m_state.takeParse(generation, std::move(drafts))) {
                showState();
                emit parsed();
            }
        },
        [this, generation](std::exception_ptr error) {
            // A failure is delivered as an empty list under the same generation, so it passes the
            // same check as a result. The report below stands outside that check.
            if (m_state.takeParse(generation, {})) {
                showState();
                emit parsed();
            }
            ZarnFailure::report(QStringLiteral("Struktur erkennen"), error,
                                [this](const QString& text) { toast(text); });
        });
}

void StructureImportDialog::pickFile()
{
    FileDialogRequest request;
    request.title = LvStructureImportState::fileDialogTitle();
    request.allowedExtensions = LvStructureImportState::fileExtensions();
    request.fileType = QStringLiteral("Excel, CSV oder Text");
    // Makes the import dialog the owner of the file dialog, which keeps it in front of this modal
    // window.
    request.parent = m_dialog;
    // A cancelled file dialog yields no path, and text and preview stay as they are.
    if (const std::optional<QString> path = FileDialogService::instance()->pickFile(request))
        loadFile(*path);
}

// Reads and converts the file in a task, puts its text into the text area and parses it. A second
// file chosen meanwhile cancels the first read. m_reading is cleared in the success and in the
// failure callback.
void StructureImportDialog::loadFile(const QString& path)
{
    m_read.cancel();
    m_reading = true;
    m_read = ZarnTask::run(
        this,
        [path] {
            const QString name = QFileInfo(path).fileName();
            return std::pair{name, LvImportInput::fromFile(name, ExchangeFile::read(path))};
        },
        [this](std::pair<QString, LvImportInput> loaded) {
            m_reading = false;
            // The state takes the input first, since the text area is then filled from
            // m_state.input(). The flag keeps textEdited() from passing that text to edit() and
            // starting a parse of its own.
            m_state.load(loaded.first, std::move(loaded.second));
            m_settingText = true;
            m_text->setPlainText(m_state.input().text);
            m_settingText = false;
            parse();
            // Shows the new file name without waiting for the callback of the parse just started.
            showState();
        },
        [this](std::exception_ptr error) {
            m_reading = false;
            toast(LvStructureImportState::fileFailed(ZarnFailure::message(error)));
            // Emitted although no parse ran, so that a listener waiting for the load to end also
            // hears of a failed read.
            emit parsed();
        });
}

void StructureImportDialog::toast(const QString& text)
{
    m_snack->showText(text, 3000);
}

// Copies in one direction, from m_state to the widgets, and is called after each change to the
// state. It resets the preview model even when just an option has changed.
void StructureImportDialog::showState()
{
    m_fileName->setText(m_state.fileName());
    m_fileName->setToolTip(m_state.fileName());
    m_previewLine->setText(m_state.previewLine());
    m_model->reset(m_state.drafts(), m_state.depths());
    m_previewStack->setCurrentIndex(m_state.drafts().isEmpty() ? 0 : 1);
    m_keep->setChecked(m_state.keepNumbers());
    m_renumber->setChecked(m_state.renumber());
    m_replace->setChecked(m_state.replace());
    m_apply->setText(m_state.applyLabel());
    m_apply->setEnabled(m_state.canApply());
}
