/*
 * Lays a dialog over the window and shows two revisions of a document in it, side by side or one
 * over the other. The bar with its controls is built once in the constructor, while redraw()
 * throws the body away and builds it again. Choosing a revision or a mode first writes to
 * m_compare and then redraws, so m_compare, not the controls, decides what is built. A finished
 * fetch from m_previews leads to the same redraw. Both previews carry a key as a widget property,
 * through which describe() finds them again.
 */
#include "documents/workspace/revision_compare_dialog.h"

#include "core/theme/zarn_color.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_icons.h"
#include "documents/previews/document_preview.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr const char* keyProperty = "previewKey";

// The label bar above one side: the title in bold at the left, the subtitle small and muted at
// the right.
QWidget* compareHeader(const DocumentRevisionCompare::Header& header, QWidget* parent)
{
    const ZarnThemeTokens& t = zarn();
    auto* bar = new QFrame(parent);
    bar->setObjectName(QStringLiteral("documents.compare.header"));
    bar->setFixedHeight(34);
    // QLabel is itself a QFrame, so the rule names this frame by its id; otherwise the labels
    // would get the border too. The dots are escaped because a bare dot would start a class
    // selector.
    bar->setStyleSheet(QStringLiteral("QFrame#documents\\.compare\\.header { background: %1; border-bottom: 1px solid "
                                      "%2; }")
                           .arg(css(t.surfaceAlt), css(t.border)));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 0, 12, 0);
    auto* title = new QLabel(header.title, bar);
    title->setObjectName(QStringLiteral("documents.compare.header.title"));
    title->setFont(zarnFont(12.5, 700));
    title->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(css(t.text)));
    row->addWidget(title);
    row->addStretch(1);
    auto* subtitle = new QLabel(header.subtitle, bar);
    subtitle->setObjectName(QStringLiteral("documents.compare.header.subtitle"));
    subtitle->setFont(zarnFont(11, 400));
    subtitle->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(css(t.textMuted)));
    row->addWidget(subtitle);
    return bar;
}

} // namespace

RevisionCompareDialog* RevisionCompareDialog::showFor(const ManagedDocument& document, DocumentPreviews* previews,
                                                      QWidget* parent)
{
    std::optional<DocumentRevisionCompare> compare = DocumentRevisionCompare::open(document);
    if (!compare)
        return nullptr;
    auto* dialog = new RevisionCompareDialog(std::move(*compare), previews, parent);
    // open() returns at once and leaves the dialog modal to its window. As the dialog deletes
    // itself on closing, the returned pointer holds only until then.
    dialog->open();
    return dialog;
}

RevisionCompareDialog::RevisionCompareDialog(DocumentRevisionCompare compare, DocumentPreviews* previews,
                                             QWidget* parent)
    : QDialog(parent), m_compare(std::move(compare)), m_previews(previews)
{
    setObjectName(QStringLiteral("documents.compare"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(m_compare.title());
    // Only with a parent is there a window to cover, so a dialog without one keeps its frame and
    // can be moved by it.
    setWindowFlag(Qt::FramelessWindowHint, parent != nullptr);
    // A DocumentPreviews made here is a child of the dialog and goes with it; one passed in is not
    // taken over.
    if (!m_previews)
        m_previews = new DocumentPreviews(this);
    const ZarnThemeTokens& t = zarn();
    setStyleSheet(QStringLiteral("QDialog#documents\\.compare { background: %1; }").arg(css(t.background)));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* head = new QFrame(this);
    head->setObjectName(QStringLiteral("documents.compare.bar"));
    head->setFixedHeight(56);
    head->setStyleSheet(QStringLiteral("QFrame#documents\\.compare\\.bar { background: %1; border-bottom: 1px solid "
                                       "%2; }")
                            .arg(css(t.surface), css(t.border)));
    auto* row = new QHBoxLayout(head);
    row->setContentsMargins(16, 0, 12, 0);
    row->setSpacing(10);
    auto* symbol = new QLabel(head);
    symbol->setPixmap(ZarnIcons::pixmap(QStringLiteral("compare"), 22, t.accent.toQColor(), devicePixelRatioF()));
    row->addWidget(symbol);
    auto* title = new QLabel(m_compare.title(), head);
    title->setObjectName(QStringLiteral("documents.compare.title"));
    title->setFont(zarnFont(14, 700));
    title->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(css(t.text)));
    // The ignored width hint lets a long title be cut off instead of forcing a minimum width on
    // the dialog, while the stretch gives it the room the controls leave.
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(title, 1);
    m_choice = new QComboBox(head);
    m_choice->setObjectName(QStringLiteral("documents.compare.earlier"));
    m_choice->addItems(m_compare.choices());
    m_choice->setCurrentIndex(m_compare.earlierIndex());
    // activated comes only from the user's choice, so the setCurrentIndex() call in
    // chooseEarlier() does not lead back here.
    connect(m_choice, &QComboBox::activated, this, &RevisionCompareDialog::chooseEarlier);
    row->addWidget(m_choice);
    m_modes = new QButtonGroup(this);
    m_modes->setExclusive(true);
    // The ids given here stand for the modes in setMode() too: 0 is side by side, 1 is the
    // overlay.
    const auto modeButton = [this, head, row, &t](const QString& text, const QString& glyph, int id) {
        auto* button = new QToolButton(head);
        button->setObjectName(QStringLiteral("documents.compare.mode.") +
                              (id == 0 ? QStringLiteral("side") : QStringLiteral("overlay")));
        button->setText(text);
        button->setIcon(ZarnIcons::icon(glyph, 18, t.text.toQColor()));
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        button->setCheckable(true);
        button->setStyleSheet(QStringLiteral("QToolButton { border: 1px solid %1; padding: 4px 10px; background: "
                                             "transparent; color: %2; } QToolButton:checked { background: %3; "
                                             "color: %4; font-weight: 700; }")
                                  .arg(css(t.border), css(t.text), css(t.accentSoft), css(t.accent)));
        m_modes->addButton(button, id);
        row->addWidget(button);
    };
    modeButton(QStringLiteral("Nebeneinander"), QStringLiteral("view_column"), 0);
    modeButton(QStringLiteral("Überlagern"), QStringLiteral("layers"), 1);
    m_modes->button(0)->setChecked(true);
    connect(m_modes, &QButtonGroup::idClicked, this, [this](int id) {
        setMode(id == 1 ? DocumentRevisionCompare::Mode::overlay : DocumentRevisionCompare::Mode::side);
    });
    auto* close = new QToolButton(head);
    close->setObjectName(QStringLiteral("documents.compare.close"));
    close->setToolTip(QStringLiteral("Vergleich schließen"));
    close->setAccessibleName(QStringLiteral("Vergleich schließen"));
    close->setAutoRaise(true);
    close->setIcon(ZarnIcons::icon(QStringLiteral("close"), 20, t.textMuted.toQColor()));
    connect(close, &QToolButton::clicked, this, &QDialog::reject);
    row->addWidget(close);
    column->addWidget(head);

    m_body = new QWidget(this);
    m_body->setObjectName(QStringLiteral("documents.compare.body"));
    m_bodyLayout = new QVBoxLayout(m_body);
    m_bodyLayout->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_body, 1);

    // A missing file's fetch ends after its side was built: built again it shows the outcome.
    connect(m_previews, &DocumentPreviews::fetched, this, &RevisionCompareDialog::redraw);
    // Being a window of its own, the dialog does not move or resize with the one it covers, so
    // eventFilter() has to follow it.
    if (parent)
        parent->window()->installEventFilter(this);
    coverWindow();
    redraw();
}

void RevisionCompareDialog::coverWindow()
{
    if (!parentWidget())
        return;
    // The dialog's geometry is in screen coordinates, so the window's inner corner is mapped
    // there. With that corner at (100, 80) and an inner size of 1200 by 800 the dialog gets (100,
    // 80, 1200, 800), leaving the title bar uncovered.
    const QWidget* window = parentWidget()->window();
    setGeometry(QRect(window->mapToGlobal(QPoint(0, 0)), window->size()));
}

bool RevisionCompareDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (parentWidget() && watched == parentWidget()->window() &&
        (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        coverWindow();
    return QDialog::eventFilter(watched, event);
}

void RevisionCompareDialog::chooseEarlier(int index)
{
    if (index == m_compare.earlierIndex())
        return;
    m_compare.chooseEarlier(index);
    // The box is set from what m_compare now holds rather than from index, which also keeps it in
    // step when the call comes from code.
    m_choice->setCurrentIndex(m_compare.earlierIndex());
    redraw();
}

void RevisionCompareDialog::setMode(DocumentRevisionCompare::Mode mode)
{
    if (mode == m_compare.mode())
        return;
    m_compare.setMode(mode);
    m_modes->button(mode == DocumentRevisionCompare::Mode::overlay ? 1 : 0)->setChecked(true);
    redraw();
}

QWidget* RevisionCompareDialog::preview(const DocumentRevision& revision, const QString& key, QWidget* parent)
{
    QWidget* view = m_previews->previewWidget(revision, parent);
    view->setProperty(keyProperty, key);
    // Counts builds over the dialog's whole life and is not reset. Each redraw makes two, so it
    // reads 2 after opening, 4 after one change of mode and 6 after a fetch that ends later.
    ++m_built;
    return view;
}

void RevisionCompareDialog::redraw()
{
    // takeAt() only hands over the layout item, so the item and its widget are freed separately.
    // The widget goes by deleteLater(), because a signal can lead here while code of the old
    // previews may still be running.
    while (QLayoutItem* item = m_bodyLayout->takeAt(0)) {
        if (QWidget* widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    const ZarnThemeTokens& t = zarn();
    const QStringList keys = m_compare.previewKeys();
    auto* content = new QWidget(m_body);
    // Points at the new content alone, so previews() does not pick up the old ones that still wait
    // for deletion.
    m_content = content;
    if (m_compare.mode() == DocumentRevisionCompare::Mode::side) {
        auto* row = new QHBoxLayout(content);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        const QList<DocumentRevisionCompare::Header> headers = m_compare.headers();
        // Index 0 is the earlier revision and 1 the newest here, in headers and in keys; the three
        // must keep the same order, or a preview gets the other one's title or key.
        const std::array<const DocumentRevision*, 2> sides{&m_compare.earlier(), &m_compare.newest()};
        for (int i = 0; i < 2; ++i) {
            if (i == 1) {
                auto* divider = new QFrame(content);
                divider->setFixedWidth(1);
                divider->setStyleSheet(QStringLiteral("background: %1; border: none;").arg(css(t.border)));
                row->addWidget(divider);
            }
            auto* side = new QWidget(content);
            auto* stack = new QVBoxLayout(side);
            stack->setContentsMargins(0, 0, 0, 0);
            stack->setSpacing(0);
            stack->addWidget(compareHeader(headers[i], side));
            stack->addWidget(preview(*sides[size_t(i)], keys[i], side), 1);
            row->addWidget(side, 1);
        }
    } else {
        // Both previews on one area, the newest on top at half opacity, and the badge.
        auto* stack = new QStackedLayout(content);
        stack->setStackingMode(QStackedLayout::StackAll);
        QWidget* below = preview(m_compare.earlier(), keys[0], content);
        QWidget* above = preview(m_compare.newest(), keys[1], content);
        // The effect covers the newest preview with all its children. At 0.5 a grey of 200 over
        // one of 100 comes out as 150, while places alike in both revisions keep their colour.
        auto* fade = new QGraphicsOpacityEffect(above);
        fade->setOpacity(0.5);
        above->setGraphicsEffect(fade);
        auto* badgeLayer = new QWidget(content);
        // This layer covers the whole area for the sake of one label, so without the attribute it
        // would take the clicks and the wheel meant for the preview beneath.
        badgeLayer->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* badgeColumn = new QVBoxLayout(badgeLayer);
        badgeColumn->setContentsMargins(12, 0, 0, 12);
        badgeColumn->addStretch(1);
        auto* badge = new QLabel(m_compare.badge(), badgeLayer);
        badge->setObjectName(QStringLiteral("documents.compare.badge"));
        QColor panel = t.surface.toQColor();
        panel.setAlphaF(0.92);
        // The alpha must go into the colour string, and the plain name() would drop it: 0.92 of
        // 255 becomes eb, so the string has the form #ebrrggbb.
        badge->setStyleSheet(QStringLiteral("background: %1; color: %2; border-radius: 8px; padding: 6px 10px; "
                                            "font-weight: 700;")
                                 .arg(panel.name(QColor::HexArgb), css(t.text)));
        badgeColumn->addWidget(badge, 0, Qt::AlignLeft | Qt::AlignBottom);
        stack->addWidget(badgeLayer);
        stack->addWidget(above);
        stack->addWidget(below);
        // Painted in the order added last-to-first: the earlier below, the newest, then the badge.
        below->lower();
        badgeLayer->raise();
    }
    m_bodyLayout->addWidget(content);
}

QList<QWidget*> RevisionCompareDialog::previews() const
{
    QList<QWidget*> shown;
    if (!m_content)
        return shown;
    for (QWidget* child : m_content->findChildren<QWidget*>())
        if (!child->property(keyProperty).toString().isEmpty())
            shown.append(child);
    return shown;
}

QString RevisionCompareDialog::kindOf(const QWidget* preview)
{
    const QString own = preview->property(DocumentPreviews::kindProperty).toString();
    if (!own.isEmpty())
        return own;
    // A container can hold several views of which one is shown. isHidden() tells an explicit hide,
    // so the answer does not depend on the dialog being on the screen, as it would with
    // isVisible().
    for (const QWidget* child : preview->findChildren<QWidget*>())
        if (!child->isHidden() && !child->property(DocumentPreviews::kindProperty).toString().isEmpty())
            return child->property(DocumentPreviews::kindProperty).toString();
    return QStringLiteral("loading");
}

ordered_json RevisionCompareDialog::describe() const
{
    ordered_json out = m_compare.describe();
    ordered_json shown = ordered_json::array();
    for (QWidget* view : previews())
        shown.push_back(
            {{"key", ZarnJson::str(view->property(keyProperty).toString())}, {"kind", ZarnJson::str(kindOf(view))}});
    out["previews"] = std::move(shown);
    out["built"] = m_built;
    return out;
}
