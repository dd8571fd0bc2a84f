/*
 * Hosts a page made by a factory and remembers the look (tokens, family, text scale) it was built
 * with. A theme switch compares that look with the current one and, if they differ, schedules a
 * single build() that swaps the page and emits pageRebuilt. The static helpers serve scrolling
 * parts inside a page, and build() uses the same swap for the page itself.
 */
#include "core/ui/zarn_page_scaffold.h"

#include "core/theme/zarn_theme_context.h"

#include <QTimer>

ZarnPageScaffold::ZarnPageScaffold(Make make, QWidget* parent) : QScrollArea(parent), m_make(std::move(make))
{
    setObjectName(QStringLiteral("shell.pageScaffold"));
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    // The page paints its own background; the room around it is the frame's.
    setStyleSheet(QStringLiteral("ZarnPageScaffold, ZarnPageScaffold > QWidget#qt_scrollarea_viewport "
                                 "{ background: transparent; }"));
    connect(&ZarnThemeContext::instance(), &ZarnThemeContext::switched, this, &ZarnPageScaffold::themeSwitched);
    build();
}

QScrollArea* ZarnPageScaffold::contentRoom(const QString& objectName, QWidget* parent)
{
    auto* room = new QScrollArea(parent);
    room->setObjectName(objectName);
    room->setFrameShape(QFrame::NoFrame);
    room->setWidgetResizable(true);
    // A bare dot would start a class selector in the style sheet, so the name "a.b" is written as
    // "a\.b".
    room->setStyleSheet(QStringLiteral("QScrollArea#%1, QScrollArea#%1 > QWidget#qt_scrollarea_viewport "
                                       "{ background: transparent; }")
                            .arg(QString(objectName).replace(QLatin1Char('.'), QStringLiteral("\\."))));
    return room;
}

void ZarnPageScaffold::replaceContent(QScrollArea* room, QWidget* content)
{
    // takeWidget() gives up ownership; setWidget() would otherwise delete the old content on the
    // spot.
    if (QWidget* old = room->takeWidget()) {
        old->hide();
        old->deleteLater();
    }
    room->setWidget(content);
}

ZarnPageScaffold::Look ZarnPageScaffold::currentLook()
{
    const ZarnThemeContext& context = ZarnThemeContext::instance();
    return {context.tokens(), context.theme().family, context.textScale()};
}

void ZarnPageScaffold::build()
{
    // Both are set before the factory runs, so a switch arriving during it is compared with the
    // look this page started from and can schedule another build.
    m_pending = false;
    m_builtWith = currentLook();
    QWidget* page = m_make ? m_make() : nullptr;
    if (!page)
        page = new QWidget;
    replaceContent(this, page);
    ++m_builds;
    if (m_builds > 1)
        emit pageRebuilt(page);
}

void ZarnPageScaffold::themeSwitched()
{
    if (m_pending || (m_builtWith && *m_builtWith == currentLook()))
        return;
    // After the switch's other listeners (the window's style sheet) have run.
    m_pending = true;
    QTimer::singleShot(0, this, &ZarnPageScaffold::build);
}
