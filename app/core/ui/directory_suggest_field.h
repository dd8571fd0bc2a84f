#pragma once

#include "core/ui/app_export.h"

#include <QStringList>
#include <QWidget>
#include <functional>

class QCompleter;
class QLineEdit;
class QStringListModel;

// A one-line free-text field for a firm or trade name that proposes names the company directory
// already knows while one types. It never restricts the input and never writes to the directory:
// its value is the field's text.
class ZARN_APP_EXPORT DirectorySuggestField : public QWidget {
    Q_OBJECT
public:
    static constexpr int maxSuggestions = 12;
    static constexpr int panelMaxWidth = 420;
    static constexpr int panelMaxHeight = 260;

    // `names` in the caller's order of preference; blanks, padding and repeats are allowed.
    DirectorySuggestField(const QString& label, const QStringList& names, const QString& text = {},
                          QWidget* parent = nullptr);

    // The names trimmed and without blanks and repeats; for an empty input the first 12, else
    // the names beginning with the input, then those containing it, ignoring case, without the
    // name equal to the input; at most 12.
    static QStringList suggest(const QStringList& names, const QString& input);

    using Suggester = std::function<QStringList(const QStringList& names, const QString& input)>;
    // Another rule for the proposals than suggest(); the names are handed over as given.
    void setSuggester(Suggester suggester) { m_suggester = std::move(suggester); }

    QLineEdit* lineEdit() const { return m_edit; }
    QString text() const;
    void setText(const QString& text);
    void setNames(const QStringList& names);
    QStringList names() const { return m_names; }
    // The proposals on show (empty while the list is hidden).
    QStringList shownSuggestions() const;

signals:
    // A proposal was chosen from the list (its name is then the field's text).
    void picked(const QString& name);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showSuggestions();
    void restyle();

    QLineEdit* m_edit = nullptr;
    QCompleter* m_completer = nullptr;
    QStringListModel* m_model = nullptr;
    QStringList m_names;
    Suggester m_suggester;
};
