#pragma once

#include <QStringList>
#include <QWidget>

class QVBoxLayout;

// The small popup from which a response row picks a tag: one locked chip per tag.
class QuickResponsesTagsMenu : public QWidget
{
    Q_OBJECT
public:
    explicit QuickResponsesTagsMenu(QWidget* parent = nullptr);

    void setTags(QStringList tags);

signals:
    void tagClicked(QString tag);

private slots:
    void onTagClicked(QString inTagName);

private:
    QVBoxLayout* tagsLayout;
};
