/*
 * Plays a list of named steps against a live window and reports what happens as JSON lines. Word
 * pairs from a command line are parsed and checked up front; the runner then works on timers: it
 * waits until the database worker is idle, resolves the next step into an action, tries again
 * while the named thing is not there yet, and queues the following step before it acts, so steps
 * go on inside a dialog's own loop. Answers for file and date pickers sit in program-wide queues
 * and must be given before the step that opens the picker. A failure ends in finish, which closes
 * what is open and reports once.
 */
#include "probe_steps.h"

#include "probe_cloud_lock.h"

#include "probe_page_ops.h"
#include "probe_shell_ops.h"
#include "zarn_tool.h"

#include "bim/bim_browser_view.h"
#include "bim/bim_model_list.h"
#include "bim/ifc_3d_quantities_tab.h"
#include "cad/cad_panels.h"
#include "cloud/user_admin_projects_tab.h"
#include "core/data/zarn_async.h"
#include "core/format/zarn_json.h"
#include "core/platform/file_dialog_service.h"
#include "core/theme/theme_controller.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/root_app.h"
#include "core/ui/zarn_date_pickers.h"
#include "core/ui/zarn_snack_bar.h"
#include "core/util/zarn_error.h"
#include "core/util/zarn_task.h"
#include "costs/controlling/controlling_cost_table.h"
#include "costs/estimate/cost_estimate_lines.h"
#include "costs/lv_editor/lv_grid.h"
#include "costs/lv_library_panel.h"
#include "costs/structure/cost_structure_table.h"
#include "documents/document_items_view.h"
#include "mail/mail_list.h"
#include "planviewer/classification_page.h"
#include "planviewer/controls/pdf_viewer_widget.h"
#include "planviewer/page/pdf_area.h"
#include "planviewer/page/plan_menu_row.h"
#include "planviewer/page/plan_viewer_page.h"
#include "planviewer/project_objects/plan_objects_sidebar.h"
#include "planviewer/rooms/room_finish_dialog.h"
#include "planviewer/rooms/room_lv_dialog.h"
#include "planviewer/tools/plan_tool_chest_sidebar.h"
#include "reports/report_cards_view.h"
#include "shell/issues/issue_center_view.h"
#include "shell/zarnova_shell.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QDialog>
#include <QDir>
#include <QEvent>
#include <QEventLoop>
#include <QFileInfo>
#include <QGroupBox>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QSet>
#include <QTest>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <deque>
#include <memory>

namespace {

using ZarnJson::str;

// parse accepts no step name outside this list. A new name also needs a branch in resolve or in
// the room's handler, because resolve treats whatever is left at its end as a pointer step on the
// plan. It needs a branch in checkValue if its value must be more than non-empty.
const QStringList stepNames = {
    QStringLiteral("op"),
    QStringLiteral("press"),
    QStringLiteral("button"),
    QStringLiteral("click-doc"),
    QStringLiteral("dblclick-doc"),
    QStringLiteral("key"),
    QStringLiteral("type"),
    QStringLiteral("set"),
    QStringLiteral("answer-file"),
    QStringLiteral("wait"),
    QStringLiteral("shot"),
    QStringLiteral("module"),
    QStringLiteral("size"),
    QStringLiteral("entry"),
    QStringLiteral("dump"),
    QStringLiteral("menu"),
    QStringLiteral("answer-folder"),
    QStringLiteral("answer-files"),
    QStringLiteral("search"),
    QStringLiteral("drag-doc"),
    QStringLiteral("hover-doc"),
    QStringLiteral("answer-date"),
    QStringLiteral("answer-range"),
    QStringLiteral("answer-time"),
    QStringLiteral("cloud-lock"),
    QStringLiteral("wait-for"),
    // Steps of the 3D workspace, which its room runs.
    QStringLiteral("wait-ready"),
    QStringLiteral("view-cmd"),
    QStringLiteral("click-view"),
    QStringLiteral("drag-view"),
    QStringLiteral("slide"),
    // Steps of the CAD viewer's canvas, which its room runs.
    QStringLiteral("click-cad"),
    QStringLiteral("dblclick-cad"),
    QStringLiteral("drag-cad"),
    QStringLiteral("hover-cad"),
    QStringLiteral("leave-cad"),
    QStringLiteral("wheel-cad"),
    // Steps of the document workspace's markup area and PDF pages, which its room runs.
    QStringLiteral("drag-area"),
    QStringLiteral("click-area"),
    QStringLiteral("drag-page"),
    QStringLiteral("click-page"),
};

// How long a step may wait for what it names: a wait for the viewer's ready as long as it says.
qint64 waitOf(const ProbeStep& step)
{
    // checkValue asks only for a non-empty value here, so text that is no number converts to 0 and
    // is raised to 1 ms. "3000" gives the step three seconds.
    if (step.name == QLatin1String("wait-ready"))
        return std::max(1, step.value.toInt());
    if (step.name == QLatin1String("wait-for"))
        return ProbeStepRunner::waitForTimeoutMs;
    // The limit covers the search for what the step names, not the time its action takes.
    return ProbeStepRunner::findTimeoutMs;
}

qint64 nowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

// Builds the error without throwing it, so that the throw stays visible at the call. The three
// texts go in through one arg call: a "%2" typed inside the value is then left as it is and not
// taken for a placeholder.
ZarnError badValue(const ProbeStep& step, const QString& expected)
{
    return ZarnError(QStringLiteral("Der Schritt --%1 erwartet %2, nicht „%3“.").arg(step.name, expected, step.value));
}

// Two numbers split at the separator: "12.5,30", "1600x1000".
std::optional<std::pair<double, double>> twoNumbers(const QString& text, QChar separator)
{
    const QStringList parts = text.split(separator);
    if (parts.size() != 2)
        return std::nullopt;
    bool okFirst = false;
    bool okSecond = false;
    const std::pair<double, double> numbers(parts[0].trimmed().toDouble(&okFirst),
                                            parts[1].trimmed().toDouble(&okSecond));
    return okFirst && okSecond ? std::optional(numbers) : std::nullopt;
}

std::optional<QPointF> pointOf(const QString& text)
{
    const auto numbers = twoNumbers(text, QLatin1Char(','));
    return numbers ? std::optional(QPointF(numbers->first, numbers->second)) : std::nullopt;
}

// The document points of a pointer step: one, or two "x1,y1:x2,y2" for a drag.
std::optional<QList<QPointF>> pointsOf(const ProbeStep& step)
{
    const QStringList parts = step.value.split(QLatin1Char(':'));
    // A drag needs exactly two points, the other pointer steps exactly one: "10,20:30,40" is
    // refused for click-doc and "10,20" for drag-doc. One unreadable point discards the whole
    // value.
    if (parts.size() != (step.name == QLatin1String("drag-doc") ? 2 : 1))
        return std::nullopt;
    QList<QPointF> points;
    for (const QString& part : parts) {
        const std::optional<QPointF> point = pointOf(part);
        if (!point)
            return std::nullopt;
        points << *point;
    }
    return points;
}

std::optional<QSize> sizeOf(const QString& text)
{
    const auto numbers = twoNumbers(text, QLatin1Char('x'));
    // Both numbers must be whole and at least 1, so "1600x1000" passes while "0x600" and
    // "1600.5x1000" do not.
    if (!numbers || numbers->first < 1 || numbers->second < 1 || numbers->first != std::floor(numbers->first) ||
        numbers->second != std::floor(numbers->second))
        return std::nullopt;
    return QSize(int(numbers->first), int(numbers->second));
}

std::optional<int> countOf(const QString& text)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    // Zero counts; a negative number, a fraction or stray text gives nullopt, so callers can tell
    // "0" from unreadable input.
    return ok && value >= 0 ? std::optional(value) : std::nullopt;
}

// One text can hold several chords, as in "Ctrl+K, Ctrl+C". If a single one has an unknown key the
// whole sequence is dropped, so the isEmpty test in checkValue covers blank and misspelt input
// alike.
QKeySequence keysOf(const QString& text)
{
    const QKeySequence keys = QKeySequence::fromString(text, QKeySequence::PortableText);
    for (int i = 0; i < keys.count(); ++i)
        if (keys[i].key() == Qt::Key_unknown)
            return {};
    return keys;
}

std::pair<QString, std::optional<ordered_json>> stateKeyOf(const QString& text)
{
    // Splits at the first equals sign, so the JSON part may contain more of them: a="x=y" gives
    // the key a and the string x=y. No sign, or one at the very start, gives an empty key; JSON
    // that does not parse leaves the second part empty.
    const qsizetype equals = text.indexOf(QLatin1Char('='));
    if (equals <= 0)
        return {QString(), std::nullopt};
    return {text.left(equals), ZarnJson::tryParse(text.mid(equals + 1).toUtf8())};
}

// A picker's answer: "cancel" (nullopt inside), or the value.
struct PickerAnswer {
    // At most one of the three is filled, chosen by the step's name. The picker services read
    // these fields, so an answer with none set comes out as a cancelled picker.
    std::optional<QDate> date;
    std::optional<std::pair<QDate, QDate>> range;
    std::optional<QTime> time;
    bool cancel = false;
};

// The outer optional tells malformed text (nullopt) from a readable answer, which may itself be a
// cancellation. checkValue uses it as a test before the run, and ProbeDatePickers::answerNext
// dereferences the result on the strength of that test.
std::optional<PickerAnswer> pickerAnswerOf(const ProbeStep& step)
{
    PickerAnswer answer;
    if (step.value == QLatin1String("cancel")) {
        answer.cancel = true;
        return answer;
    }
    const auto day = [](const QString& text) {
        const QDate date = QDate::fromString(text.trimmed(), QStringLiteral("yyyy-MM-dd"));
        return date.isValid() ? std::optional(date) : std::nullopt;
    };
    if (step.name == QLatin1String("answer-date")) {
        answer.date = day(step.value);
        return answer.date ? std::optional(answer) : std::nullopt;
    }
    if (step.name == QLatin1String("answer-range")) {
        const QStringList parts = step.value.split(QStringLiteral(".."));
        if (parts.size() != 2)
            return std::nullopt;
        const std::optional<QDate> first = day(parts[0]);
        const std::optional<QDate> last = day(parts[1]);
        // A range may cover a single day, but one that ends before it starts is refused.
        if (!first || !last || *last < *first)
            return std::nullopt;
        answer.range = std::pair(*first, *last);
        return answer;
    }
    // Whatever is neither a date nor a range step is read as a time of day, so only the three
    // picker answer steps may be passed in.
    const QTime time = QTime::fromString(step.value.trimmed(), QStringLiteral("HH:mm"));
    if (!time.isValid())
        return std::nullopt;
    answer.time = time;
    return answer;
}

// Throws for a value its step cannot use, while the command line is parsed and before a step of it
// has run. resolve later dereferences the results of sizeOf, pointsOf and stateKeyOf without a
// test, so steps given to the runner must have passed through here.
void checkValue(const ProbeStep& step, const QStringList& roomOps = {})
{
    const QString& name = step.name;
    const QString& value = step.value;
    if (name == QLatin1String("op")) {
        const QString member = value.section(QLatin1Char(':'), 0, 0);
        // A room that brings its own operations replaces the known ones completely: with roomOps
        // set, a page or shell operation missing from that list is refused. Only the part before
        // the first colon is compared, so "select:12" is looked up as "select".
        if (!roomOps.isEmpty()) {
            if (!roomOps.contains(member))
                throw ZarnError(QStringLiteral("Unbekannte Operation: %1 (bekannt: %2)")
                                    .arg(member, roomOps.join(QStringLiteral(", "))));
        } else if (!ProbePageOps::known(member) && !ProbeShellOps::known(member))
            throw ZarnError(
                QStringLiteral("Unbekannte Seitenoperation: %1 (bekannt: %2)")
                    .arg(member, (ProbePageOps::names() + ProbeShellOps::names()).join(QStringLiteral(", "))));
    } else if (name == QLatin1String("click-doc") || name == QLatin1String("dblclick-doc") ||
               name == QLatin1String("hover-doc")) {
        if (!pointsOf(step))
            throw badValue(step, QStringLiteral("„x,y“ in Dokumenteinheiten"));
    } else if (name == QLatin1String("drag-doc")) {
        if (!pointsOf(step))
            throw badValue(step, QStringLiteral("„x1,y1:x2,y2“ in Dokumenteinheiten"));
    } else if (name == QLatin1String("key")) {
        if (keysOf(value).isEmpty())
            throw badValue(step, QStringLiteral("eine Tastenfolge wie „Ctrl+Z“"));
    } else if (name == QLatin1String("set")) {
        const auto [key, json] = stateKeyOf(value);
        if (key.isEmpty() || !json)
            throw badValue(step, QStringLiteral("„Schlüssel=JSON“"));
    } else if (name == QLatin1String("wait") || name == QLatin1String("module")) {
        if (!countOf(value))
            throw badValue(step, QStringLiteral("eine ganze Zahl ab 0"));
    } else if (name == QLatin1String("size")) {
        if (!sizeOf(value))
            throw badValue(step, QStringLiteral("„Breite x Höhe“ wie „1600x1000“"));
    } else if (name == QLatin1String("answer-date") || name == QLatin1String("answer-range") ||
               name == QLatin1String("answer-time")) {
        if (!pickerAnswerOf(step))
            throw badValue(step, name == QLatin1String("answer-date") ? QStringLiteral("„JJJJ-MM-TT“ oder „cancel“")
                                 : name == QLatin1String("answer-range")
                                     ? QStringLiteral("„JJJJ-MM-TT..JJJJ-MM-TT“ oder „cancel“")
                                     : QStringLiteral("„HH:mm“ oder „cancel“"));
    } else if (name != QLatin1String("type") && value.isEmpty()) {
        // Steps without a format of their own just need some text. Typing is exempt: an empty text
        // presses no keys.
        throw badValue(step, QStringLiteral("einen Wert"));
    }
}

QString withoutMnemonic(QString text)
{
    // A doubled ampersand stands for a literal one, so it is parked on a control character while
    // the single shortcut markers are removed: "Save && &Close" becomes "Save & Close". Removing
    // the markers first would lose it.
    text.replace(QLatin1String("&&"), QLatin1String("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return text;
}

// ---- Texts of widgets ----

// The text a widget shows itself; nothing for a container. Inside a leaf no further text is looked for.
struct OwnText {
    QString text;
    // False for a group box: its title is text of its own, but its content still has to be walked.
    bool leaf = true;
};

// The leaf flag also keeps a text from being listed twice: a spin box and an editable combo box
// hold a line edit of their own, which a walk into them would report again. nullopt means the
// widget shows nothing itself and its children are to be searched.
std::optional<OwnText> ownText(const QWidget* w)
{
    if (const auto* label = qobject_cast<const QLabel*>(w)) {
        const QString text = label->text();
        return OwnText{Qt::mightBeRichText(text) ? QTextDocumentFragment::fromHtml(text).toPlainText() : text};
    }
    if (const auto* button = qobject_cast<const QAbstractButton*>(w))
        return OwnText{withoutMnemonic(button->text())};
    // An empty field shows its placeholder, so that is reported; the result does not tell it from
    // typed text.
    if (const auto* line = qobject_cast<const QLineEdit*>(w))
        return OwnText{line->text().isEmpty() ? line->placeholderText() : line->text()};
    if (const auto* combo = qobject_cast<const QComboBox*>(w))
        return OwnText{combo->currentText()};
    if (const auto* spin = qobject_cast<const QAbstractSpinBox*>(w))
        return OwnText{spin->text()};
    if (const auto* edit = qobject_cast<const QTextEdit*>(w))
        return OwnText{edit->toPlainText()};
    if (const auto* edit = qobject_cast<const QPlainTextEdit*>(w))
        return OwnText{edit->toPlainText()};
    if (const auto* group = qobject_cast<const QGroupBox*>(w))
        return OwnText{group->title(), false};
    return std::nullopt;
}

struct PlacedText {
    QRect box; // in window coordinates
    QString text;
};

// Walks the child widgets depth first and gathers texts with their place; the order is left to
// readingOrder. Visibility is asked relative to the window, so the answer does not depend on
// whether the window itself is on screen yet. Child windows, such as a dialog owned by a widget,
// are left out with all they hold.
void collectTexts(const QWidget* widget, const QWidget* window, QList<PlacedText>& out)
{
    for (const QObject* object : widget->children()) {
        const auto* child = qobject_cast<const QWidget*>(object);
        if (!child || child->isWindow() || !child->isVisibleTo(window))
            continue;
        const QRect box(child->mapTo(window, QPoint(0, 0)), child->size());
        const std::optional<OwnText> own = ownText(child);
        if (own && !own->text.trimmed().isEmpty())
            out.append({box, own->text});
        if (own && own->leaf)
            continue;
        // The rows of an item view are painted, not widgets, so they are read from the model:
        // first column, top level below the root index. Rows for which the view gives no valid
        // rectangle are skipped. The branch ends with its own continue, so widgets inside the view
        // are not searched.
        if (const auto* view = qobject_cast<const QAbstractItemView*>(child); view && view->model()) {
            const QAbstractItemModel* model = view->model();
            for (int row = 0; row < model->rowCount(view->rootIndex()); ++row) {
                const QModelIndex index = model->index(row, 0, view->rootIndex());
                const QString text = index.data(Qt::DisplayRole).toString();
                // visualRect answers in viewport coordinates. The offset added below brings it to
                // window coordinates like the other boxes, because readingOrder compares them with
                // each other.
                const QRect rect = view->visualRect(index);
                if (!text.trimmed().isEmpty() && rect.isValid())
                    out.append({rect.translated(view->viewport()->mapTo(window, QPoint(0, 0))), text});
            }
            continue;
        }
        collectTexts(child, window, out);
    }
}

// Top to bottom; boxes whose middle lies within a line's first box share that line, left to right.
QStringList readingOrder(QList<PlacedText> items)
{
    std::stable_sort(items.begin(), items.end(),
                     [](const PlacedText& a, const PlacedText& b) { return a.box.top() < b.box.top(); });
    QStringList texts;
    for (qsizetype start = 0; start < items.size();) {
        // A first box with top 10 and height 20 ends at 29. A box of the same height with top 12
        // has its middle at 21 and joins the line; one with top 22 has its middle at 31 and starts
        // the next. The reference points into the list, and the sort below can put another box
        // there, so it must not be read after that.
        const QRect& first = items[start].box;
        qsizetype end = start + 1;
        while (end < items.size() && items[end].box.center().y() <= first.bottom())
            ++end;
        std::stable_sort(items.begin() + start, items.begin() + end,
                         [](const PlacedText& a, const PlacedText& b) { return a.box.left() < b.box.left(); });
        for (qsizetype i = start; i < end; ++i)
            texts << items[i].text;
        start = end;
    }
    return texts;
}

ordered_json textsOf(const QWidget* widget)
{
    QStringList texts;
    const std::optional<OwnText> own = ownText(widget);
    if (own && !own->text.trimmed().isEmpty())
        texts << own->text;
    // A leaf such as a button is done with its own text; a group box gives its title first and
    // then its content. Without any text the result is an empty array, not null.
    if (!own || !own->leaf) {
        QList<PlacedText> items;
        collectTexts(widget, widget->window(), items);
        texts += readingOrder(std::move(items));
    }
    ordered_json list = ordered_json::array();
    for (const QString& text : texts)
        list.push_back(str(text));
    return list;
}

// The object names of the shown widgets inside the widget, in tree order, each once; Qt's own
// ("qt_…") are left out.
ordered_json namesOf(const QWidget* widget)
{
    QSet<QString> seen;
    ordered_json list = ordered_json::array();
    const QWidget* window = widget->window();
    for (const QWidget* child : widget->findChildren<QWidget*>()) {
        const QString& name = child->objectName();
        // findChildren also delivers widgets that sit in a child window, such as an owned dialog;
        // the window test drops them. A name used by several widgets is listed where it is met
        // first.
        if (name.isEmpty() || name.startsWith(QLatin1String("qt_")) || seen.contains(name) ||
            child->window() != window || !child->isVisibleTo(window))
            continue;
        seen.insert(name);
        list.push_back(str(name));
    }
    return list;
}

// ---- Finding what a step names ----

// The windows a step looks in: the active dialog and open list first, then the run's window.
QList<QWidget*> searchRoots(QWidget* window)
{
    // The order decides which of two equally named controls is taken: one in an active dialog is
    // met before its namesake in the main window. Other visible top-level windows come last, and
    // the contains tests keep a window that fills two roles from being searched twice.
    QList<QWidget*> roots;
    for (QWidget* first : {QApplication::activeModalWidget(), QApplication::activePopupWidget(), window})
        if (first && first->isVisible() && !roots.contains(first))
            roots << first;
    for (QWidget* other : QApplication::topLevelWidgets())
        if (other->isVisible() && !roots.contains(other))
            roots << other;
    return roots;
}

// Hidden namesakes are passed over, so of several pages that use the same object name the one on
// screen is found. For nullptr the steps that wait for a control try again until their deadline.
QWidget* findShown(QWidget* window, const QString& name)
{
    for (QWidget* root : searchRoots(window)) {
        if (root->objectName() == name)
            return root;
        for (QWidget* child : root->findChildren<QWidget*>(name))
            if (child->isVisible())
                return child;
    }
    return nullptr;
}

// The press on a painted row part of a shown list of the view type inside root; none when no row
// has the key.
template <class View> std::optional<std::function<void()>> pressInView(QWidget* root, const QString& key)
{
    // Works for a view class that offers press and a hitRect whose result tests as true when a row
    // has the key. The returned action holds the view by QPointer and does nothing if the view has
    // been destroyed by then.
    for (View* view : root->findChildren<View*>())
        if (view->isVisible() && view->hitRect(key))
            return [view = QPointer<View>(view), key] {
                if (view)
                    view->press(key);
            };
    return std::nullopt;
}

// A painted row part of a list ("issue.menu.M-0001", "pv.preset.<id>.menu"): the press on it, which
// scrolls the row into view first, so a row far down is reached too.
std::optional<std::function<void()>> findHitRegion(QWidget* window, const QString& key)
{
    // A list type can be reached by key only when it is named here. Within one window the first
    // type that knows the key wins, so keys of different lists must differ to be told apart;
    // across windows the order of searchRoots decides.
    for (QWidget* root : searchRoots(window)) {
        if (auto press = pressInView<IssueCenterView>(root, key))
            return press;
        if (auto press = pressInView<MailListView>(root, key))
            return press;
        if (auto press = pressInView<PlanToolChestView>(root, key))
            return press;
        if (auto press = pressInView<RoomLvView>(root, key))
            return press;
        if (auto press = pressInView<RoomFinishView>(root, key))
            return press;
        if (auto press = pressInView<PlanObjectsView>(root, key))
            return press;
        if (auto press = pressInView<ReportCardsView>(root, key))
            return press;
        if (auto press = pressInView<ClassificationTradeTable>(root, key))
            return press;
        if (auto press = pressInView<LvGrid>(root, key))
            return press;
        if (auto press = pressInView<CostLinesView>(root, key))
            return press;
        if (auto press = pressInView<ControllingCostView>(root, key))
            return press;
        if (auto press = pressInView<LvLibraryTree>(root, key))
            return press;
        if (auto press = pressInView<CostStructureTable>(root, key))
            return press;
        if (auto press = pressInView<BimModelListView>(root, key))
            return press;
        if (auto press = pressInView<BimElementTable>(root, key))
            return press;
        if (auto press = pressInView<BimStoreyList>(root, key))
            return press;
        if (auto press = pressInView<Ifc3dPositionTable>(root, key))
            return press;
        if (auto press = pressInView<CadMarkupListView>(root, key))
            return press;
        if (auto press = pressInView<CadLayerListView>(root, key))
            return press;
        if (auto press = pressInView<CadLayerPickView>(root, key))
            return press;
        if (auto press = pressInView<DocumentItemsView>(root, key))
            return press;
        if (auto press = pressInView<UserAdminProjectTable>(root, key))
            return press;
    }
    return std::nullopt;
}

// A visible page whose session is not loaded yet does not count, so page steps are held back until
// it is.
PlanViewerPage* findPage(QWidget* window)
{
    for (QWidget* root : searchRoots(window))
        for (PlanViewerPage* page : root->findChildren<PlanViewerPage*>())
            if (page->isVisible() && page->session().state().loaded)
                return page;
    return nullptr;
}

// A shown button without text whose tooltip is the text (an icon button), in the open dialogs
// first, then in the window.
QAbstractButton* findIconButton(QWidget* window, const QString& text)
{
    // The tooltip must equal the text exactly, and a button with a caption never matches. A
    // captioned button outside a dialog is therefore pressed by its object name, with the press
    // step.
    for (QWidget* root : searchRoots(window))
        for (QAbstractButton* button : root->findChildren<QAbstractButton*>())
            if (button->isVisible() && button->text().isEmpty() && button->toolTip() == text)
                return button;
    return nullptr;
}

// Looks in dialogs only, the active modal one first, so with stacked dialogs the one that takes
// input is asked before the others. The caption is compared without its shortcut marker: "&OK"
// matches "OK".
QAbstractButton* findDialogButton(const QString& text)
{
    QList<QWidget*> dialogs;
    if (QWidget* modal = QApplication::activeModalWidget())
        dialogs << modal;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<QDialog*>(w) && w->isVisible() && !dialogs.contains(w))
            dialogs << w;
    for (QWidget* dialog : dialogs)
        for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>())
            if (button->isVisible() && withoutMnemonic(button->text()) == text)
                return button;
    return nullptr;
}

// The key presses and typed text go where the keyboard is.
QWidget* keyTarget(QWidget* window)
{
    // An open popup takes the keyboard before a modal dialog, and that before the focused widget.
    // A popup or dialog without a focused child gets the keys itself.
    if (QWidget* popup = QApplication::activePopupWidget())
        return popup->focusWidget() ? popup->focusWidget() : popup;
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal->focusWidget() ? modal->focusWidget() : modal;
    if (QWidget* focus = QApplication::focusWidget())
        return focus;
    return window;
}

// Throws instead of reporting the control as missing: it was found, so the run stops at once and
// does not poll until it becomes enabled.
void requireEnabled(const QWidget* widget, const QString& what)
{
    if (!widget->isEnabled())
        throw ZarnError(QStringLiteral("„%1“ ist gesperrt.").arg(what));
}

// Chooses the entry of the open menu or drop-down list as a user would, with Return on it.
std::optional<std::function<void()>> chooseEntry(const QString& text)
{
    // There are three outcomes: an action when the entry is there, nullopt when no menu or list
    // with it is open yet, which leads to another try, and an error when the menu's entry is
    // disabled.
    QWidget* popup = QApplication::activePopupWidget();
    if (auto* menu = qobject_cast<QMenu*>(popup)) {
        for (QAction* action : menu->actions()) {
            if (action->isSeparator() || !action->isVisible() || withoutMnemonic(action->text()) != text)
                continue;
            if (!action->isEnabled())
                throw ZarnError(QStringLiteral("Der Eintrag „%1“ ist gesperrt.").arg(text));
            return [menu = QPointer<QMenu>(menu), action] {
                menu->setActiveAction(action);
                QTest::keyClick(menu, Qt::Key_Return);
            };
        }
        return std::nullopt;
    }
    // The open list of a combo box is a popup whose parent is the combo box, which tells it from
    // other popups. findText compares the whole text, with upper and lower case.
    auto* combo = popup ? qobject_cast<QComboBox*>(popup->parentWidget()) : nullptr;
    if (!combo)
        return std::nullopt;
    const int row = combo->findText(text);
    if (row < 0)
        return std::nullopt;
    // Setting the combo box's index directly would leave its list open; Return on the row makes
    // the choice and closes the list.
    return [combo = QPointer<QComboBox>(combo), row] {
        QAbstractItemView* view = combo->view();
        view->setCurrentIndex(combo->model()->index(row, combo->modelColumn(), combo->rootModelIndex()));
        QTest::keyClick(view, Qt::Key_Return);
    };
}

// The plan viewer's menu row in the window, shown.
PlanMenuRow* findMenuRow(QWidget* window)
{
    for (QWidget* root : searchRoots(window))
        for (PlanMenuRow* row : root->findChildren<PlanMenuRow*>())
            if (row->isVisible())
                return row;
    return nullptr;
}

// Opens the title's menu as a click on it would; with an entry ("Titel|Eintrag") the entry is
// then chosen with Return, and a missing or disabled one stops the run.
void openMenu(PlanMenuRow* row, const QString& value)
{
    // "Datei|Drucken" gives the title "Datei" and the label "Drucken". The label is all that
    // follows the first bar, so it may contain bars itself. The flag tells a bare title, which
    // just opens the menu, from a title with an entry.
    const QString title = value.section(QLatin1Char('|'), 0, 0);
    const bool withEntry = value.contains(QLatin1Char('|'));
    const QString label = value.section(QLatin1Char('|'), 1);
    QMenu* menu = row->menu(title);
    if (!menu)
        throw ZarnError(QStringLiteral("Die Menüzeile hat kein Menü „%1“.").arg(title));
    // The menu has to be open before Return is sent to it. With a bare title it stays open, so a
    // following entry or shot step finds it.
    row->setActiveAction(menu->menuAction());
    if (!withEntry)
        return;
    for (QAction* action : menu->actions()) {
        if (action->isSeparator() || withoutMnemonic(action->text()) != label)
            continue;
        if (!action->isEnabled())
            throw ZarnError(QStringLiteral("Der Eintrag „%1“ ist gesperrt.").arg(label));
        menu->setActiveAction(action);
        QTest::keyClick(menu, Qt::Key_Return);
        return;
    }
    // This is thrown by the running action and not by resolve, so a misspelt entry ends the run
    // without being polled for.
    throw ZarnError(QStringLiteral("Das Menü „%1“ hat keinen Eintrag „%2“.").arg(title, label));
}

// The window as shown, with an open menu or list drawn over it where it lies.
QPixmap grabShown(QWidget* target)
{
    // grab renders the target's own widgets, and a popup is a window of its own, so it is painted
    // in afterwards. With the popup at (500,300) and the target at (100,50) on screen it lands at
    // (400,250); what reaches beyond the target's edge is cut off.
    QPixmap image = target->grab();
    QWidget* popup = QApplication::activePopupWidget();
    if (popup && popup->isVisible() && popup != target) {
        QPainter painter(&image);
        painter.drawPixmap(popup->mapToGlobal(QPoint(0, 0)) - target->mapToGlobal(QPoint(0, 0)), popup->grab());
    }
    return image;
}

// Every plan on screen is drawn sharp at its zoom.
bool plansDrawn(QWidget* target)
{
    // A viewer that is hidden or has no plan ready does not hold the picture back, and a window
    // without plans counts as drawn.
    for (PdfViewerWidget* viewer : target->findChildren<PdfViewerWidget*>())
        if (viewer->isVisible() && viewer->isReady() && !viewer->visibleTilesComplete())
            return false;
    for (PdfArea* area : target->findChildren<PdfArea*>())
        if (area->isVisible() && area->overlayPending())
            return false;
    return true;
}

// How a message names the step it is about.
QString stepLabel(qsizetype index, const ProbeStep& step)
{
    // The index counts from 0, the message from 1: index 0 with --wait 500 reads "Schritt 1
    // (--wait 500): ".
    return QStringLiteral("Schritt %1 (--%2 %3): ").arg(index + 1).arg(step.name, step.value);
}

void click(QWidget* widget, const QPoint& at, bool twice)
{
    // The point is in the widget's own coordinates. A double click also begins with this full
    // click, so the widget sees the single click that comes before a real one.
    QTest::mouseClick(widget, Qt::LeftButton, {}, at);
    if (twice) {
        // A real double click: the second press arrives as a double click, then its release.
        QTest::mouseDClick(widget, Qt::LeftButton, {}, at);
        QTest::mouseRelease(widget, Qt::LeftButton, {}, at);
    }
}

// The pointer over the widget with no button held, as a mouse that is only moved.
void hover(QWidget* widget, const QPoint& at)
{
    // The event carries the position both in the widget and on the screen, because a handler may
    // read either. sendEvent delivers it before it returns, so the event can live on the stack.
    QMouseEvent move(QEvent::MouseMove, QPointF(at), widget->mapToGlobal(QPointF(at)), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
}

// A press, moves in even steps with the button held and the release at the end.
void drag(QWidget* widget, const QPoint& from, const QPoint& to)
{
    // From (0,0) to (80,40) the moves go to (10,5), (20,10) and so on up to (80,40), so the
    // release falls where the last move was. Multiplying before dividing matters for short ways: 3
    // pixels divided by 8 first would round to 0, and the pointer would stay put until the
    // release.
    constexpr int steps = 8;
    QTest::mousePress(widget, Qt::LeftButton, {}, from);
    for (int i = 1; i <= steps; ++i)
        QTest::mouseMove(widget, from + (to - from) * i / steps);
    QTest::mouseRelease(widget, Qt::LeftButton, {}, to);
}

} // namespace

// ---- File dialogs ----

namespace {

// The probe's stand-in of a replaceable service of the program, made and put in place once.
template <class Service, class Install> Service& probeStandIn(Install install)
{
    // The static belongs to one pair of Service and Install types, and each lambda has a type of
    // its own. Call this from a single place per service, as the two installed functions do: a
    // second call site would create and install another object with separate queues. The held
    // pointer keeps the service alive until the program ends.
    static const std::shared_ptr<Service> service = [&install] {
        auto made = std::make_shared<Service>();
        install(made);
        return made;
    }();
    return *service;
}

} // namespace

namespace ProbeFileDialogs {
namespace {

// Answers file dialogs from queues filled beforehand by the answer steps. Saving and picking one
// or several files share a queue, folders have their own; answers are used in the order given, and
// a dialog that finds its queue empty is cancelled. The queues belong to the program, not to a
// runner, so answers left over stay for the next run.
class Service : public FileDialogService {
public:
    // Each answer is one or more paths (a dialog that picks several takes them all).
    std::deque<QStringList> fileAnswers;
    std::deque<QStringList> folderAnswers;

    std::optional<QString> getDirectoryPath(const FileDialogRequest& request) override
    {
        return first(answer(request, folderAnswers, "folderDialog"));
    }
    std::optional<QString> saveFile(const FileDialogRequest& request) override
    {
        return first(answer(request, fileAnswers, "fileDialog"));
    }
    std::optional<QString> pickFile(const FileDialogRequest& request) override
    {
        return first(answer(request, fileAnswers, "fileDialog"));
    }
    std::optional<QStringList> pickFiles(const FileDialogRequest& request) override
    {
        return answer(request, fileAnswers, "fileDialog");
    }

private:
    static std::optional<QString> first(const std::optional<QStringList>& paths)
    {
        // A dialog for one path takes the first of a longer answer and drops the rest, although
        // the printed line still shows them all.
        return paths && !paths->isEmpty() ? std::optional(paths->front()) : std::nullopt;
    }

    static std::optional<QStringList> answer(const FileDialogRequest& request, std::deque<QStringList>& answers,
                                             const char* kind)
    {
        std::optional<QStringList> given;
        if (!answers.empty()) {
            given = answers.front();
            answers.pop_front();
        }
        // Printed as null for a cancelled dialog, as plain text for one path and as an array
        // otherwise. An answer without paths, from a value such as "|", prints an empty array:
        // pickFiles then returns the empty list, while the dialogs for one path return nullopt.
        ordered_json shown = nullptr;
        if (given) {
            shown = ordered_json::array();
            for (const QString& path : *given)
                shown.push_back(str(path));
            if (given->size() == 1)
                shown = shown.front();
        }
        ZarnTool::printJsonLine({{kind, str(request.title)}, {"answer", shown}});
        return given;
    }
};

// The single way to the service object. The first call creates and installs it, later ones return
// the same object, so install can be called repeatedly.
Service& installed()
{
    return probeStandIn<Service>([](std::shared_ptr<Service> made) { FileDialogService::setInstance(made); });
}

} // namespace

void install()
{
    installed();
}

void answerNext(const QString& path)
{
    install();
    // The path is made absolute now, against the working directory at the time of the step, so a
    // change of directory before the dialog opens does not alter the answer.
    installed().fileAnswers.push_back({QFileInfo(path).absoluteFilePath()});
}

void answerNextFiles(const QStringList& paths)
{
    install();
    QStringList absolute;
    for (const QString& path : paths)
        absolute << QFileInfo(path).absoluteFilePath();
    installed().fileAnswers.push_back(absolute);
}

void answerNextFolder(const QString& path)
{
    install();
    installed().folderAnswers.push_back({QFileInfo(path).absoluteFilePath()});
}

} // namespace ProbeFileDialogs

// ---- Date, range and time pickers ----

namespace ProbeDatePickers {
namespace {

// An invalid day becomes null, so an unset limit or initial day can be told from a date in the
// output.
ordered_json dayJson(const QDate& day)
{
    return day.isValid() ? str(day.toString(Qt::ISODate)) : ordered_json(nullptr);
}

// Each picker takes the next answer of its kind, or is cancelled; a day outside the selectable
// ones is held to the nearest, as the calendar would.
class Service : public ZarnDatePickers {
public:
    // One queue for each kind: a waiting range answer is not used up by a date picker that opens
    // first.
    std::deque<PickerAnswer> dates;
    std::deque<PickerAnswer> ranges;
    std::deque<PickerAnswer> times;

    std::optional<QDate> pickDate(const ZarnDateRequest& request) override
    {
        const PickerAnswer answer = next(dates);
        std::optional<QDate> day;
        // Held to the limits before it is printed and returned, so the line shows the day the
        // program gets and not the one the step named.
        if (answer.date)
            day = held(*answer.date, request.first, request.last);
        ZarnTool::printJsonLine({{"datePicker", str(request.helpText)},
                                 {"initial", dayJson(request.initial)},
                                 {"first", dayJson(request.first)},
                                 {"last", dayJson(request.last)},
                                 {"answer", day ? dayJson(*day) : ordered_json(nullptr)}});
        return day;
    }
    std::optional<ZarnDateRange> pickRange(const ZarnRangeRequest& request) override
    {
        const PickerAnswer answer = next(ranges);
        std::optional<ZarnDateRange> range;
        if (answer.range) {
            const QDate start = held(answer.range->first, request.first, request.last);
            // Holding the end against the start as already held keeps the range in order. With
            // days 10 to 20 selectable, an answer of 5 to 8 has its start moved to 10, and the end
            // follows to 10 as well.
            range = ZarnDateRange{start, held(answer.range->second, start, request.last)};
        }
        ZarnTool::printJsonLine(
            {{"rangePicker", str(request.helpText)},
             {"initial", {dayJson(request.initial.start), dayJson(request.initial.end)}},
             {"first", dayJson(request.first)},
             {"last", dayJson(request.last)},
             {"answer", range ? ordered_json{dayJson(range->start), dayJson(range->end)} : ordered_json(nullptr)}});
        return range;
    }
    std::optional<QTime> pickTime(const ZarnTimeRequest& request) override
    {
        const PickerAnswer answer = next(times);
        ZarnTool::printJsonLine(
            {{"timePicker", str(request.helpText)},
             {"initial", str(request.initial.toString(QStringLiteral("HH:mm")))},
             {"answer", answer.time ? str(answer.time->toString(QStringLiteral("HH:mm"))) : ordered_json(nullptr)}});
        return answer.time;
    }

private:
    static PickerAnswer next(std::deque<PickerAnswer>& answers)
    {
        if (answers.empty())
            return {.cancel = true};
        PickerAnswer answer = answers.front();
        answers.pop_front();
        return answer;
    }
};

Service& installed()
{
    return probeStandIn<Service>([](std::shared_ptr<Service> made) { ZarnDatePickers::setInstance(made); });
}

} // namespace

void install()
{
    installed();
}

void answerNext(const ProbeStep& step)
{
    install();
    // Dereferenced without a test, so the step must have passed checkValue. The last branch below
    // takes answer-time.
    const PickerAnswer answer = *pickerAnswerOf(step);
    if (step.name == QLatin1String("answer-date"))
        installed().dates.push_back(answer);
    else if (step.name == QLatin1String("answer-range"))
        installed().ranges.push_back(answer);
    else
        installed().times.push_back(answer);
}

} // namespace ProbeDatePickers

// ---- The call ----

QStringList ProbeStepCall::all(const QString& option) const
{
    // Keeps the order of the command line, repeats included; an option that was not given yields
    // an empty list.
    QStringList values;
    for (const auto& [name, value] : options)
        if (name == option)
            values << value;
    return values;
}

std::optional<QString> ProbeStepCall::option(const QString& name) const
{
    const QStringList values = all(name);
    // The last mention wins: "--theme light --theme dark" gives dark.
    return values.isEmpty() ? std::nullopt : std::optional(values.last());
}

ProbeStepCall ProbeStepCall::parse(const QStringList& words, const QStringList& optionNames, const QStringList& roomOps)
{
    ProbeStepCall call;
    // Words are read in pairs. The word after a name is its value whatever it looks like, so
    // "--type --x" types "--x". A name in optionNames is stored as an option even if a step has
    // the same name, and its value is not checked here.
    for (qsizetype i = 0; i < words.size(); ++i) {
        const QString& word = words[i];
        // A word without the two dashes, or with nothing behind them, leaves the name empty and is
        // refused as an unknown step.
        const QString name = word.startsWith(QLatin1String("--")) ? word.mid(2) : QString();
        const bool option = optionNames.contains(name);
        if (name.isEmpty() || (!option && !stepNames.contains(name)))
            throw ZarnError(QStringLiteral("Unbekannter Schritt: %1").arg(word));
        if (i + 1 >= words.size())
            throw ZarnError(QStringLiteral("Dem Schritt %1 fehlt sein Wert.").arg(word));
        const QString value = words[++i];
        if (option) {
            call.options.append({name, value});
        } else {
            const ProbeStep step{name, value};
            checkValue(step, roomOps);
            call.steps.append(step);
        }
    }
    return call;
}

QSize ProbeStepCall::parseSize(const QString& text)
{
    const ProbeStep step{QStringLiteral("size"), text};
    // Goes through the check of the size step, so a bad text gets the same message and the
    // optional dereferenced below is known to be filled.
    checkValue(step);
    return *sizeOf(text);
}

QSize ProbeStepCall::takeLeadingSize(QStringList& words, const QStringList& optionNames, QSize fallback)
{
    QSize size = fallback;
    QStringList kept;
    qsizetype i = 0;
    // Takes pairs from the front while they are sizes or options and stops at the first other
    // step; a size behind it stays a step that resizes during the run. With theme among the
    // options, "--theme dark --size 1600x1000 --press a --size 800x600" yields 1600x1000 and
    // leaves the theme, the press and the second size. Of several leading sizes the last wins.
    for (; i + 1 < words.size(); i += 2) {
        const QString& word = words[i];
        if (word == QLatin1String("--size"))
            size = parseSize(words[i + 1]);
        else if (word.startsWith(QLatin1String("--")) && optionNames.contains(word.mid(2)))
            kept << word << words[i + 1];
        else
            break;
    }
    // Options passed over stay in front, and an unpaired last word is handed on too, so that parse
    // can report its missing value.
    words = kept + words.mid(i);
    return size;
}

bool ProbeStepCall::darkTheme() const
{
    // Found only if the caller had "theme" among the option names given to parse; without it the
    // theme is light.
    const QString theme = option(QStringLiteral("theme")).value_or(QStringLiteral("light"));
    if (theme != QLatin1String("light") && theme != QLatin1String("dark"))
        throw ZarnError(QStringLiteral("--theme erwartet „light“ oder „dark“, nicht „%1“.").arg(theme));
    return theme == QLatin1String("dark");
}

QString ProbeStepCall::usage()
{
    // The steps that a room runs itself are not listed here; those that resolve handles are. A new
    // one has to be added by hand.
    return QStringLiteral("[--op <Operation>[:Wert]] [--press <objectName>] [--button <Text>] [--entry <Text>] "
                          "[--click-doc x,y] [--dblclick-doc x,y] [--hover-doc x,y] [--drag-doc x1,y1:x2,y2] [--key "
                          "<Tasten>] [--type <Text>] [--set Schlüssel=<JSON>] "
                          "[--answer-file <Pfad>] [--answer-files <a>|<b>|…] [--answer-folder <Ordner>] "
                          "[--answer-date <JJJJ-MM-TT|cancel>] "
                          "[--answer-range <a>..<b>] [--answer-time <HH:mm>] [--wait <ms>] [--shot <png>] "
                          "[--dump <objectName>|window] [--wait-for <objectName>[=<Text>]] [--module <n>] [--search "
                          "<Text>] [--cloud-lock <Text>] "
                          "[--size <B>x<H>] [--menu <Titel>[|Eintrag]] …");
}

// ---- The runner ----

ProbeStepRunner::ProbeStepRunner(QWidget* window, QList<ProbeStep> steps, std::function<bool()> ready,
                                 std::function<void(std::optional<QString>)> finished)
    : m_window(window), m_steps(std::move(steps)), m_ready(std::move(ready)), m_finished(std::move(finished))
{
    // Both services are in place before the first step, so a picker opened through them takes its
    // answer from the queues. They stay installed after the runner is gone.
    ProbeFileDialogs::install();
    ProbeDatePickers::install();
    // Installed on the application, the filter sees windows opened anywhere in the program and not
    // just the run's own.
    qApp->installEventFilter(this);
    // Bars that exist already are connected here, others once they are shown. A bar can come by
    // both ways and be shown repeatedly; the unique connection keeps a message from being printed
    // more than once.
    for (ZarnSnackBar* snack : window->findChildren<ZarnSnackBar*>())
        connect(snack, &ZarnSnackBar::shown, this, &ProbeStepRunner::printSnack, Qt::UniqueConnection);
}

ProbeStepRunner::~ProbeStepRunner()
{
    qApp->removeEventFilter(this);
}

void ProbeStepRunner::start()
{
    // m_deadline first limits the wait for the window; prepareStep sets it anew for each step.
    m_deadline = nowMs() + readyTimeoutMs;
    waitUntilReady();
}

void probePrintShownWindow(QObject* watched, QEvent* event, const QWidget* own)
{
    // The type is tested before the static_cast below, because an application filter also receives
    // the events of objects that are not widgets.
    if (event->type() != QEvent::Show || !watched->isWidgetType())
        return;
    auto* widget = static_cast<QWidget*>(watched);
    // Dialogs are left out here because the runner's eventFilter prints them itself, with name and
    // texts.
    if (widget == own || !widget->isWindow() || qobject_cast<QDialog*>(widget) || widget->windowType() == Qt::Popup ||
        widget->windowType() == Qt::ToolTip || widget->windowType() == Qt::SplashScreen || widget->inherits("QMenu") ||
        widget->property("zarnProbeWindowShown").toBool())
        return;
    // Once per window: its program may show it before the shell shows it again.
    widget->setProperty("zarnProbeWindowShown", true);
    ZarnTool::printJsonLine({{"window", str(widget->windowTitle())}});
}

bool ProbeStepRunner::eventFilter(QObject* watched, QEvent* event)
{
    // The filter gets the events of the entire application, so all but Show leave at once. It only
    // watches: it returns false in either case, and the widget still receives its event.
    if (event->type() != QEvent::Show)
        return false;
    probePrintShownWindow(watched, event, m_window ? m_window->window() : nullptr);
    if (auto* snack = qobject_cast<ZarnSnackBar*>(watched)) {
        connect(snack, &ZarnSnackBar::shown, this, &ProbeStepRunner::printSnack, Qt::UniqueConnection);
    } else if (auto* dialog = qobject_cast<QDialog*>(watched); dialog && dialog->isWindow()) {
        ordered_json line = {{"dialog", str(dialog->windowTitle())}};
        if (!dialog->objectName().isEmpty())
            line["name"] = str(dialog->objectName());
        // The filter runs before the dialog handles the event, so texts the dialog fills in while
        // handling it are not in this line. A later dump step can read them.
        line["texts"] = textsOf(dialog);
        ZarnTool::printJsonLine(line);
    }
    return false;
}

void ProbeStepRunner::printSnack(const QString& text)
{
    // Kept for the whole run, so that dump can list a message whose bar has long gone.
    m_snacks << text;
    ordered_json line = {{"snack", str(text)}};
    // How long it stays, or its action; the newest message is the bottom one.
    if (auto* snack = qobject_cast<ZarnSnackBar*>(sender())) {
        const QList<ZarnSnackBar::Shown> shown = snack->messages();
        // The details are added only if the newest message is the one announced; otherwise the
        // line could carry the duration or action of a different message.
        if (!shown.isEmpty() && shown.last().text == text) {
            if (!shown.last().actionLabel.isEmpty())
                line["action"] = str(shown.last().actionLabel);
            else
                line["ms"] = shown.last().milliseconds;
        }
    }
    ZarnTool::printJsonLine(line);
}

void ProbeStepRunner::waitUntilReady()
{
    if (m_finishing)
        return;
    if (!m_window) {
        fail(QStringLiteral("Das Fenster wurde geschlossen, bevor die Schritte liefen."));
        return;
    }
    // Readiness is tested before the deadline, so a window that is ready at a late check still
    // counts. Activating it lets the keys of later steps find a focused widget.
    if (m_ready()) {
        m_window->activateWindow();
        QTimer::singleShot(0, this, &ProbeStepRunner::prepareStep);
    } else if (nowMs() > m_deadline) {
        fail(QStringLiteral("Das Fenster wurde nicht rechtzeitig bereit."));
    } else {
        QTimer::singleShot(50, this, &ProbeStepRunner::waitUntilReady);
    }
}

void ProbeStepRunner::prepareStep()
{
    if (m_finishing)
        return;
    // What the last step started on the database worker is done, and its results arrive before
    // the next step.
    ZarnAsync::waitForIdle();
    if (m_next >= m_steps.size()) {
        QTimer::singleShot(10, this, &ProbeStepRunner::finish);
        return;
    }
    // The clock for a step starts after the worker has gone idle, so slow database work does not
    // use up the time the step has to find its target.
    m_deadline = nowMs() + waitOf(m_steps.at(m_next));
    QTimer::singleShot(10, this, &ProbeStepRunner::runStep);
}

void ProbeStepRunner::runStep()
{
    if (m_finishing)
        return;
    const ProbeStep step = m_steps.at(m_next);
    // Built before m_next moves on, so an error from the action still names this step.
    const QString label = stepLabel(m_next, step);
    if (!m_window) {
        fail(label + QStringLiteral("Das Fenster ist geschlossen."));
        return;
    }
    std::optional<std::function<void()>> action;
    try {
        action = resolve(step);
    } catch (const ZarnError& error) {
        fail(label + error.message());
        return;
    }
    if (!action) {
        // The deadline is tested after the attempt, so a step gets at least one try and a target
        // found late is still used. m_missing holds the reason given by the latest try.
        if (nowMs() > m_deadline) {
            fail(label + m_missing + QStringLiteral(" (nach %1 ms)").arg(waitOf(step)));
            return;
        }
        QTimer::singleShot(50, this, &ProbeStepRunner::runStep);
        return;
    }
    // Moved on before the action runs: if the action opens a dialog with its own event loop, the
    // queued prepareStep fires inside it and must find the next step, not this one again.
    ++m_next;
    // Queued before the action: a dialog it opens runs the next steps in its own loop.
    const int pause = step.name == QLatin1String("wait") ? step.value.toInt() : 0;
    // For --wait 500 the action is empty and this pause is the step: prepareStep comes 500 ms
    // later. If the action below fails, the queued call finds m_finishing set and returns.
    QTimer::singleShot(pause, this, &ProbeStepRunner::prepareStep);
    // Caught here because Qt does not support exceptions that pass through its event loop. Either
    // kind ends the run with the step's label in front.
    try {
        (*action)();
    } catch (const ZarnError& error) {
        fail(label + error.message());
    } catch (const std::exception& error) {
        fail(label + QString::fromUtf8(error.what()));
    }
}

// Looks up what the step names and returns the action on it, or nullopt with the reason in
// m_missing when it may still appear, or throws when waiting is not meant to help. runStep calls
// it again every 50 ms until it succeeds, so the lookup itself must not change anything in the
// window; changes belong in the returned action.
std::optional<std::function<void()>> ProbeStepRunner::resolve(const ProbeStep& step)
{
    if (m_roomSteps) {
        // The room is asked first, so it can also take over a step that has a branch below. When
        // it returns nothing, the step goes on to those branches.
        if (std::optional<std::function<void()>> own = m_roomSteps(step))
            return own;
    }
    const QString& name = step.name;
    const QString& value = step.value;
    QWidget* window = m_window;
    // Nothing to do: runStep turns the value into the pause before the next step.
    if (name == QLatin1String("wait"))
        return [] {};
    if (name == QLatin1String("answer-file"))
        return [value] { ProbeFileDialogs::answerNext(value); };
    if (name == QLatin1String("answer-folder"))
        return [value] { ProbeFileDialogs::answerNextFolder(value); };
    if (name == QLatin1String("answer-files"))
        return [value] { ProbeFileDialogs::answerNextFiles(value.split(QLatin1Char('|'), Qt::SkipEmptyParts)); };
    if (name == QLatin1String("answer-date") || name == QLatin1String("answer-range") ||
        name == QLatin1String("answer-time"))
        return [step] { ProbeDatePickers::answerNext(step); };
    if (name == QLatin1String("size")) {
        return [window, size = *sizeOf(value)] {
            // A maximized window is brought back to its normal state first, because the size is
            // meant for that state.
            window->showNormal();
            window->resize(size);
        };
    }
    if (name == QLatin1String("key") || name == QLatin1String("type")) {
        return [window, name, value] {
            // Typed text goes as a whole to the widget that has the keyboard before the first
            // letter, even if a letter moves the focus.
            QWidget* target = keyTarget(window);
            if (name == QLatin1String("type")) {
                // QTest's text typing knows ASCII only; other letters go as key events with their text.
                for (const QChar ch : value) {
                    if (ch.unicode() < 0x80)
                        QTest::keyClick(target, char(ch.unicode()));
                    else
                        QTest::sendKeyEvent(QTest::Click, target, Qt::Key_unknown, QString(ch), Qt::NoModifier);
                }
                return;
            }
            const QKeySequence keys = keysOf(value);
            // The target is looked up again for each chord, since the first can open a menu or
            // dialog that has to receive the second.
            for (int i = 0; i < keys.count(); ++i)
                QTest::keyClick(keyTarget(window), keys[i].key(), keys[i].keyboardModifiers());
        };
    }
    if (name == QLatin1String("wait-for")) {
        // "<objectName>" or "<objectName>=<Text>": the control shows, with that text among its own.
        const QString objectName = value.section(QLatin1Char('='), 0, 0);
        const bool withText = value.contains(QLatin1Char('='));
        const QString text = value.section(QLatin1Char('='), 1);
        QWidget* widget = findShown(window, objectName);
        if (!widget)
            return missing(QStringLiteral("Kein sichtbares Element „%1“.").arg(objectName));
        if (withText) {
            const ordered_json texts = textsOf(widget);
            const std::string wanted = text.toStdString();
            // The wanted text must equal one of the texts completely: if "status" shows "Ready"
            // and "3", then "status=Ready" is met and "status=Read" is not. The texts found go
            // into the message, so a timeout tells what was there instead.
            if (std::none_of(texts.begin(), texts.end(), [&](const ordered_json& t) { return t == wanted; }))
                return missing(QStringLiteral("„%1“ zeigt nicht „%2“, sondern: %3")
                                   .arg(objectName, text, QString::fromStdString(texts.dump())));
        }
        return [] {};
    }
    if (name == QLatin1String("press") || name == QLatin1String("dump")) {
        // In a dump the word "window" means the run's window; press takes it as an ordinary object
        // name.
        const bool wholeWindow = name == QLatin1String("dump") && value == QLatin1String("window");
        QWidget* widget = wholeWindow ? window : findShown(window, value);
        // Painted row parts are not widgets, so a key that no widget has as its name is looked for
        // in the lists before the step is put off.
        if (!widget && name == QLatin1String("press"))
            if (std::optional<std::function<void()>> pressRegion = findHitRegion(window, value))
                return pressRegion;
        if (!widget)
            return missing(QStringLiteral("Kein sichtbares Element „%1“.").arg(value));
        if (name == QLatin1String("dump")) {
            return [this, widget = QPointer<QWidget>(widget), value] {
                const QPoint at = widget->mapTo(widget->window(), QPoint(0, 0));
                ordered_json snacks = ordered_json::array();
                for (const QString& text : m_snacks)
                    snacks.push_back(str(text));
                // What the window's snack bars show at this moment, with the time each has left.
                ordered_json onScreen = ordered_json::array();
                if (widget)
                    for (ZarnSnackBar* bar : widget->window()->findChildren<ZarnSnackBar*>())
                        if (bar->isVisible())
                            for (const ZarnSnackBar::Shown& shown : bar->messages()) {
                                ordered_json entry = {{"snack", str(shown.text)},
                                                      {"ms", shown.milliseconds},
                                                      {"left", shown.remainingMilliseconds}};
                                if (!shown.actionLabel.isEmpty())
                                    entry["action"] = str(shown.actionLabel);
                                onScreen.push_back(entry);
                            }
                ZarnTool::printJsonLine({{"dump", str(value)},
                                         {"x", at.x()},
                                         {"y", at.y()},
                                         {"w", widget->width()},
                                         {"h", widget->height()},
                                         {"enabled", widget->isEnabled()},
                                         {"texts", textsOf(widget)},
                                         {"names", namesOf(widget)},
                                         {"snacks", snacks},
                                         {"shownSnacks", onScreen}});
            };
        }
        // Checked after the dump branch: a disabled control can be described, with its state in
        // the output, but not pressed.
        requireEnabled(widget, value);
        return [widget = QPointer<QWidget>(widget)] {
            // Synthetic clicks give no focus: a field pressed must take the typing that follows.
            if (widget && (widget->focusPolicy() & Qt::ClickFocus))
                widget->setFocus(Qt::MouseFocusReason);
            // Press and release are sent to the middle of the widget, so its own mouse handling
            // runs and widgets that are not buttons can be pressed too.
            click(widget, widget->rect().center(), false);
        };
    }
    if (name == QLatin1String("search")) {
        // The top bar's field, as typed there.
        auto* field = qobject_cast<QLineEdit*>(findShown(window, QStringLiteral("shell.search")));
        if (!field)
            return missing(QStringLiteral("Im Fenster ist kein Suchfeld der Kopfleiste."));
        return [field = QPointer<QLineEdit>(field), value] {
            if (!field)
                return;
            // setText does not emit textEdited, which Qt keeps for input by the user, so the
            // signal is emitted by hand for whoever listens to it.
            field->setText(value);
            emit field->textEdited(value);
        };
    }
    if (name == QLatin1String("button")) {
        // Captions in open dialogs are tried before tooltips of icon buttons, so a dialog's
        // "Speichern" wins over an icon with that hint.
        QAbstractButton* button = findDialogButton(value);
        if (!button)
            button = findIconButton(window, value);
        if (!button)
            return missing(
                QStringLiteral("Kein offener Dialog mit der Schaltfläche „%1“ und kein Symbolknopf mit diesem Hinweis.")
                    .arg(value));
        requireEnabled(button, value);
        return [button = QPointer<QAbstractButton>(button)] { button->click(); };
    }
    if (name == QLatin1String("entry")) {
        if (std::optional<std::function<void()>> choose = chooseEntry(value))
            return choose;
        return missing(QStringLiteral("Kein offenes Menü und keine offene Liste mit dem Eintrag „%1“.").arg(value));
    }
    if (name == QLatin1String("menu")) {
        PlanMenuRow* row = findMenuRow(window);
        if (!row)
            return missing(QStringLiteral("Im Fenster ist keine Menüzeile des Planviewers."));
        return [row = QPointer<PlanMenuRow>(row), value] { openMenu(row, value); };
    }
    if (name == QLatin1String("shot")) {
        // With a modal dialog open the picture shows the dialog, not the window behind it. The
        // wait for tiles below ends one second before the deadline, so that the time limit in
        // runStep does not turn a slow plan into a failed step.
        QWidget* modal = QApplication::activeModalWidget();
        QWidget* target = modal ? modal : window;
        // Tiles still coming are waited for, but a plan that never finishes does not stop the shot.
        if (!plansDrawn(target) && nowMs() < m_deadline - 1000)
            return missing(QString());
        return [target = QPointer<QWidget>(target), value] {
            const QString path = QFileInfo(value).absoluteFilePath();
            // The folder is created when it is not there. The format is PNG whatever ending the
            // name has, and the printed size is that of the pixmap, which on a display scaled
            // above 100 percent is larger than the widget's size in Qt's coordinates.
            QDir().mkpath(QFileInfo(path).absolutePath());
            const QPixmap image = grabShown(target);
            if (!image.save(path, "PNG"))
                throw ZarnError(QStringLiteral("Das Bild „%1“ ließ sich nicht speichern.").arg(path));
            ZarnTool::printJsonLine({{"shot", str(path)}, {"width", image.width()}, {"height", image.height()}});
        };
    }
    if (name == QLatin1String("cloud-lock")) {
        // A stand-in cloud that locks every project's schedule with the text, for the rest of the run.
        auto* shell = window->findChild<ZarnovaShell*>();
        return [shell = QPointer<ZarnovaShell>(shell), value] {
            // Static, so the lock outlives this action and the runner until the next cloud-lock
            // step. The old object is destroyed before the new one is made; a plain assignment
            // would do it the other way round.
            static std::unique_ptr<ProbeLockedCloud> locked;
            locked.reset();
            locked = std::make_unique<ProbeLockedCloud>(value);
            if (shell)
                shell->state().redraw();
        };
    }
    if (name == QLatin1String("module")) {
        auto* shell = window->findChild<ZarnovaShell*>();
        // A window without the shell is taken as final and stops the run, instead of being polled
        // until the deadline.
        if (!shell)
            throw ZarnError(QStringLiteral("Module gibt es nur im Hauptfenster."));
        return
            [shell = QPointer<ZarnovaShell>(shell), index = value.toInt()] { shell->state().setActiveModule(index); };
    }

    // Asked before the plan page is looked for, so a shell operation needs no loaded plan, and a
    // name known to both goes to the shell.
    if (name == QLatin1String("op") && ProbeShellOps::known(value.section(QLatin1Char(':'), 0, 0))) {
        auto* shell = window->findChild<ZarnovaShell*>();
        if (!shell)
            throw ZarnError(QStringLiteral("Die Operation gibt es nur im Hauptfenster."));
        // A failure found later (an issue looked up on the database worker) still names its step.
        auto failed = [runner = QPointer<ProbeStepRunner>(this),
                       label = stepLabel(m_next, step)](const QString& error) {
            // The report can arrive when the runner is gone or m_next has moved on, hence the
            // guarded pointer and the label made beforehand.
            if (runner)
                runner->fail(label + error);
        };
        return [shell = QPointer<ZarnovaShell>(shell), value, failed] {
            ProbeShellOps::run(shell->state(), value, failed);
        };
    }

    // The remaining steps act on the plan viewer page of the window.
    PlanViewerPage* page = findPage(window);
    if (!page)
        return missing(QStringLiteral("Im Fenster ist kein geladener Planviewer."));
    const QPointer<PlanViewerPage> guard(page);
    if (name == QLatin1String("op"))
        return [guard, value] { ProbePageOps::run(*guard, value); };
    if (name == QLatin1String("set")) {
        return [guard, value] {
            const auto [key, json] = stateKeyOf(value);
            // The JSON is filled because checkValue has already parsed the same text.
            ProbePageOps::setStateKey(*guard, key, *json);
        };
    }
    // click-doc, dblclick-doc, hover-doc, drag-doc
    PdfViewerWidget* viewer = page->pdfArea()->viewer();
    // A loaded page can still have no plan ready. Only the pointer steps wait for that; op and set
    // have returned above.
    if (!viewer || !page->session().pdfController().isReady())
        return missing(QStringLiteral("Im Planviewer ist kein Plan bereit."));
    const QList<QPointF> points = *pointsOf(step);
    QList<QPoint> at;
    for (const QPointF& point : points) {
        const std::optional<QPointF> local = page->session().pdfController().documentToLocal(point);
        if (!local)
            return missing(QStringLiteral("Im Planviewer ist kein Plan bereit."));
        // A point outside the visible part stops the run at once, since waiting would not scroll
        // it into view. The mapping is done anew on each try, so what the view shows when the
        // action is resolved counts.
        if (!viewer->rect().contains(local->toPoint()))
            throw ZarnError(QStringLiteral("Der Punkt liegt außerhalb des sichtbaren Plans."));
        at << local->toPoint();
    }
    return [viewer = QPointer<PdfViewerWidget>(viewer), at, name] {
        // pointsOf yields two points for a drag and one otherwise, so the indexes are within
        // range.
        if (name == QLatin1String("drag-doc"))
            drag(viewer, at[0], at[1]);
        else if (name == QLatin1String("hover-doc"))
            hover(viewer, at[0]);
        else
            click(viewer, at[0], name == QLatin1String("dblclick-doc"));
    };
}

// The return type converts to an empty result of resolve, so a branch can record its reason and
// put the step off in one statement.
std::nullopt_t ProbeStepRunner::missing(const QString& what)
{
    m_missing = what;
    return std::nullopt;
}

void ProbeStepRunner::fail(const QString& message)
{
    // The first error stays: what fails afterwards, while menus and dialogs are being closed, may
    // just be a consequence of it.
    if (!m_error)
        m_error = message;
    finish();
}

void ProbeStepRunner::finish()
{
    // finish calls itself again by timer until nothing is open and one more turn of the loop has
    // passed. Once the callback has been handed over, m_finished is empty and further calls end
    // here.
    if (m_finishing && !m_finished)
        return;
    m_finishing = true;
    // Open menus and dialogs are cancelled first, so their loops end before the run does; one
    // that keeps coming back does not hold the run forever.
    QWidget* popup = QApplication::activePopupWidget();
    QWidget* open = popup ? popup : QApplication::activeModalWidget();
    // At most 100 tries 20 ms apart, so about two seconds in all. A popup goes before the dialog
    // beneath it, and a dialog is rejected so that its caller sees a cancellation. Returning to
    // the loop between tries lets a closed dialog's own loop end.
    if (open && ++m_closeAttempts <= 100) {
        if (auto* dialog = qobject_cast<QDialog*>(open); dialog && !popup)
            dialog->reject();
        else
            open->close();
        QTimer::singleShot(20, this, &ProbeStepRunner::finish);
        return;
    }
    if (open && !m_error)
        m_error = QStringLiteral("„%1“ ließ sich nicht schließen.").arg(open->windowTitle());
    // Results of the database worker get one turn of the loop: one may still open a question.
    ZarnAsync::waitForIdle();
    // m_settled allows this extra pass once; it starts at the top again and so closes a dialog
    // that a late result has opened. With something still open after all tries the pass is skipped
    // and the run ends.
    if (!open && !m_settled) {
        m_settled = true;
        QTimer::singleShot(20, this, &ProbeStepRunner::finish);
        return;
    }
    // Moved out and cleared before the call, so a finish called from within it, or by a timer
    // still queued, meets the guard at the top and the callback runs once. The explicit nullptr is
    // needed because a moved-from std::function is not guaranteed to be empty.
    const auto finished = std::move(m_finished);
    m_finished = nullptr;
    finished(m_error);
}

// Answers true once the theme's tokens have been the same at each call for stillMs. The first call
// only records them and answers false, and a change starts the clock again, so a gradual colour
// change has to end first. The memory sits behind a pointer, which lets this const call update it.
bool ProbeThemeSettled::operator()() const
{
    const ZarnThemeTokens& now = ZarnThemeContext::instance().tokens();
    if (!m_state->last || !(*m_state->last == now)) {
        m_state->last = now;
        m_state->since.start();
        return false;
    }
    return m_state->since.elapsed() >= stillMs;
}

// Builds the application and its window, runs the steps in a local event loop and takes everything
// down again. An error is carried out of the runner's callback and thrown only at the end, after
// the window is gone and the work in ZarnTask and ZarnAsync has come to rest.
void probeRunOnWindow(const std::function<QWidget*()>& make, QSize size, bool dark, const QList<ProbeStep>& steps,
                      std::function<bool()> ready, const std::function<void()>& atEnd, ProbeRoomSteps roomSteps)
{
    ZarnovaApp root;
    ZarnovaApp::installLocale();
    std::unique_ptr<ZarnovaMainWindow> window(root.createWindow([&](ZarnThemeController& controller) {
        // After the stored appearance has been read, which would otherwise win.
        QTimer::singleShot(0, &controller, [&controller, dark] {
            controller.setStyle(dark ? ZarnThemeStyle::dark : ZarnThemeStyle::light);
        });
        return make();
    }));
    window->resize(size);
    window->show();

    QEventLoop loop;
    std::optional<QString> error;
    // The callback captures loop and error by reference, so both are declared before the runner
    // and outlive it. atEnd is called while the window still exists, so it can read from it.
    ProbeStepRunner runner(window.get(), steps, std::move(ready), [&](std::optional<QString> failed) {
        error = failed;
        if (atEnd)
            atEnd();
        loop.quit();
    });
    runner.setRoomSteps(std::move(roomSteps));
    // Queued so that start runs inside loop.exec, because a quit before exec has begun would have
    // no effect. The room's steps are set earlier, since the first resolve already asks for them.
    QTimer::singleShot(0, &runner, [&runner] { runner.start(); });
    loop.exec();
    // The window goes before the two waits, so that work its destruction starts or leaves behind
    // has ended before the application object is destroyed.
    window.reset();
    ZarnTask::waitForIdle();
    ZarnAsync::waitForIdle();
    if (error)
        throw ZarnError(*error);
}
