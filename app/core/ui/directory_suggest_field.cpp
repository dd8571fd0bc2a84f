/*
 * Offers known names in a list under a text field without restricting what is typed. Gaining
 * focus, typing and a new set of names while focused all lead to showSuggestions, which works out
 * the proposals from the names and the current text, puts them into the model and opens or hides
 * the completer's popup. The matching happens here, so the completer serves as a popup and not as
 * a filter. A choice from the list goes back into the field and out as a signal.
 */
#include "core/ui/directory_suggest_field.h"

#include "core/theme/zarn_color.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_form.h"
#include "core/ui/zarn_icons.h"

#include <QAbstractItemView>
#include <QAction>
#include <QCompleter>
#include <QEvent>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSet>
#include <QStringListModel>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// Used twice: 260 / 26 gives 10 visible rows, and the style sheet takes 26 - 4 = 22 px as the item
// height.
constexpr int rowHeight = 26;

} // namespace

QStringList DirectorySuggestField::suggest(const QStringList& names, const QString& input)
{
    QStringList known;
    QSet<QString> seen;
    for (const QString& name : names) {
        // Trimmed before the duplicate test, so "Nord " and "Nord" become one entry. The test
        // minds case, so "nord" would stay as a second one.
        const QString trimmed = name.trimmed();
        if (trimmed.isEmpty() || seen.contains(trimmed))
            continue;
        seen.insert(trimmed);
        known.append(trimmed);
    }
    const QString query = input.trimmed().toLower();
    if (query.isEmpty())
        return known.mid(0, maxSuggestions);
    QStringList starting;
    QStringList containing;
    for (const QString& name : known) {
        const QString lower = name.toLower();
        if (lower == query)
            continue;
        if (lower.startsWith(query))
            starting.append(name);
        else if (lower.contains(query))
            containing.append(name);
    }
    // Cut after joining: with 9 names beginning with the input and 7 more containing it, the
    // result is those 9 and the first 3 of the others.
    return (starting + containing).mid(0, maxSuggestions);
}

DirectorySuggestField::DirectorySuggestField(const QString& label, const QStringList& names, const QString& text,
                                             QWidget* parent)
    : QWidget(parent), m_names(names)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    QLabel* caption = ZarnForm::fieldLabel(label, this);
    column->addWidget(caption);
    m_edit = new QLineEdit(text, this);
    m_edit->setAccessibleName(label);
    column->addWidget(m_edit);
    caption->setBuddy(m_edit);
    setFocusProxy(m_edit);

    // The arrow drops the list down the way a click into the field does.
    QAction* arrow = m_edit->addAction(QIcon(), QLineEdit::TrailingPosition);
    connect(arrow, &QAction::triggered, m_edit, [this] { m_edit->setFocus(Qt::MouseFocusReason); });
    // restyle finds the action by this name and gives it its icon, so both strings must stay the
    // same.
    arrow->setObjectName(QStringLiteral("directorySuggest.arrow"));

    m_model = new QStringListModel(this);
    m_completer = new QCompleter(m_model, this);
    // Attached with setWidget and not through QLineEdit::setCompleter, so the line edit does not
    // drive the completion: showSuggestions opens the popup and the handler below writes the
    // choice back.
    m_completer->setWidget(m_edit);
    // The model already holds the finished proposals; the completer's own prefix filter would drop
    // those that only contain the input.
    m_completer->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
    m_completer->setMaxVisibleItems(std::max(1, panelMaxHeight / rowHeight));
    m_completer->popup()->setObjectName(QStringLiteral("directorySuggest.list"));
    m_completer->popup()->setMaximumSize(panelMaxWidth, panelMaxHeight);
    connect(m_completer, qOverload<const QString&>(&QCompleter::activated), m_edit, [this](const QString& name) {
        // setText does not emit textEdited, so taking a proposal does not reopen the list. It
        // comes before the signal so that receivers already read the new text.
        m_edit->setText(name);
        m_completer->popup()->hide();
        emit picked(name);
    });
    connect(m_edit, &QLineEdit::textEdited, this, [this] { showSuggestions(); });
    m_edit->installEventFilter(this);

    restyle();
    connect(&ZarnThemeContext::instance(), &ZarnThemeContext::changed, this, [this] { restyle(); });
}

QString DirectorySuggestField::text() const
{
    return m_edit->text();
}

void DirectorySuggestField::setText(const QString& text)
{
    m_edit->setText(text);
}

void DirectorySuggestField::setNames(const QStringList& names)
{
    m_names = names;
    if (m_edit->hasFocus())
        showSuggestions();
}

QStringList DirectorySuggestField::shownSuggestions() const
{
    return m_completer->popup()->isVisible() ? m_model->stringList() : QStringList();
}

bool DirectorySuggestField::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_edit && event->type() == QEvent::FocusIn)
        showSuggestions();
    // Leaving the field (Tab, a click elsewhere) takes the list along; its own popup does not.
    if (watched == m_edit && event->type() == QEvent::FocusOut &&
        static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason)
        m_completer->popup()->hide();
    // The event is only observed, not consumed, so the line edit still does its own focus
    // handling.
    return QWidget::eventFilter(watched, event);
}

void DirectorySuggestField::showSuggestions()
{
    // A suggester that is set replaces the trimming, the order and the limit of suggest()
    // altogether.
    const QStringList suggestions =
        m_suggester ? m_suggester(m_names, m_edit->text()) : suggest(m_names, m_edit->text());
    m_model->setStringList(suggestions);
    if (suggestions.isEmpty() || !m_edit->hasFocus()) {
        m_completer->popup()->hide();
        return;
    }
    m_completer->setCompletionPrefix(QString());
    // The list is as wide as this rectangle: 300 px under a 300 px field, but 420 px under one of
    // 600 px.
    m_completer->complete(QRect(0, 0, std::min(m_edit->width(), panelMaxWidth), m_edit->height()));
}

void DirectorySuggestField::restyle()
{
    const ZarnThemeTokens& t = zarn();
    const QList<QAction*> actions = m_edit->actions();
    for (QAction* action : actions)
        if (action->objectName() == QLatin1String("directorySuggest.arrow"))
            action->setIcon(ZarnIcons::icon(QStringLiteral("arrow_drop_down"), 18, t.textMuted.toQColor()));
    // The call with three strings fills %1 to %3 in one pass; each later arg takes the lowest
    // number left, so %4 becomes 22 and %5 the soft accent colour. The order of the calls matters.
    m_completer->popup()->setStyleSheet(QStringLiteral("QListView { background: %1; color: %2; border: 1px solid %3; "
                                                       "border-radius: 6px; padding: 4px 0; outline: 0; }"
                                                       "QListView::item { min-height: %4px; padding: 0 10px; }"
                                                       "QListView::item:selected, QListView::item:hover { "
                                                       "background: %5; color: %2; }")
                                            .arg(css(t.surfaceRaised), css(t.text), css(t.border))
                                            .arg(rowHeight - 4)
                                            .arg(css(t.accentSoft)));
}
