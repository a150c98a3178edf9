#pragma once

#include <QStringList>
#include <QWidget>

class QListView;
class QStringListModel;
class QVBoxLayout;

// The small popup from which a response row (or the editor's tag bar, for the tags it has no
// chip for) picks a tag: one locked chip per tag. A list from the server may hold any number
// of tags: past the first chipLimit the others are names in a list view under the chips,
// which draws only the names in sight.
class QuickResponsesTagsMenu : public QWidget
{
    Q_OBJECT
public:
    static constexpr int chipLimit = 32;

    explicit QuickResponsesTagsMenu(QWidget* parent = nullptr);

    void setTags(QStringList tags);

signals:
    void tagClicked(QString tag);

private slots:
    void onTagClicked(QString inTagName);

private:
    QVBoxLayout* tagsLayout;
    QListView* restView = nullptr;
    QStringListModel* restModel = nullptr;
};
