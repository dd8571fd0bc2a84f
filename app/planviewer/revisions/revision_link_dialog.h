#pragma once

#include <QDialog>
#include <QStringList>
#include <optional>
#include <utility>

class QComboBox;
class QPushButton;
class QWidget;

// "Revisionen verknüpfen": an old and a new revision among the open plans' labels.
class RevisionLinkDialog : public QDialog {
    Q_OBJECT
public:
    RevisionLinkDialog(int newIndex, int oldIndex, const QStringList& labels, QWidget* parent = nullptr);

    int oldIndex() const { return m_oldIndex; }
    int newIndex() const { return m_newIndex; }

    QComboBox* oldChoice() const { return m_old; }
    QComboBox* newChoice() const { return m_new; }
    QPushButton* linkButton() const { return m_link; }

private:
    void rebuild();

    int m_newIndex = 0;
    int m_oldIndex = 0;
    QComboBox* m_old = nullptr;
    QComboBox* m_new = nullptr;
    QPushButton* m_link = nullptr;
};

// Modal over the context: the old and the new index, none when cancelled. Callers pass indexes of
// existing labels.
std::optional<std::pair<int, int>> showRevisionLinkDialog(QWidget* context, int newIndex, int oldIndex,
                                                          const QStringList& labels);
