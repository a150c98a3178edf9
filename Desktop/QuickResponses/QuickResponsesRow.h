#pragma once

#include "Business/QuickResponsesHelper.h"
#include "Network/QuickResponse.h"

#include <QPointer>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QWidget>

class QHBoxLayout;
class QPushButton;
class QuickResponsesTagsMenu;
class Ui_QuickResponsesRow;

// One response in the editor: its text (view mode) or a text field (edit mode), Edit, Save
// and Cancel, a delete button shown while the mouse is over the row, and up to three tag
// chips with a button that adds a tag from the editor's other tags. Changes go straight
// into the shared response; the signals tell the editor what to book in its lists.
class QuickResponsesRow : public QWidget
{
    Q_OBJECT
public:
    static constexpr int maximumTags = QuickResponsesHelper::maxTagsPerResponse;

    QuickResponsesRow(QuickResponse* response, QStringList allTags, bool isNew, QWidget* parent = nullptr);
    ~QuickResponsesRow() override;

    bool isNew() const { return newResponse; }
    // The text field is shown: an edit is in progress.
    bool isEditing() const;
    void forceFocus();

signals:
    void responseCreated(QuickResponse* inResponse);
    void responseEdited(QuickResponse* inResponse);
    void responseDeleted(QuickResponse* inResponse);

protected:
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;

private slots:
    void onSave();
    void onCancel();
    void onClose();
    void textEdited();
    void editorSizeChanged(QSizeF inSize);
    void onAddTagClicked();
    void onTagClicked(QString inTagName);
    void onTagDelete(QString inTagName);
    void newTagSelected(QString inTagName);

private:
    void initWidget();
    void buildExtraTagsList();
    void fillTags();
    void clearTags();
    void showTagsMenu(int x, int y);
    void setViewMode();
    void setEditMode();
    void renameButton(QPushButton* button, const QString& name);

    bool newResponse;
    bool adding = false;
    QString replacedTag;
    QHBoxLayout* tagsLayout = nullptr;
    QPushButton* addTagButton = nullptr;
    QPointer<QuickResponse> response;
    QuickResponsesTagsMenu* tagsMenu = nullptr;
    Ui_QuickResponsesRow* ui;
    QStringList extraTags;
    QStringList allTags;
};
