#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVector>
#include <QWidget>

class FlowLayout;
class QButtonGroup;
class QPushButton;
class QRadioButton;
class QuickResponse;
class QuickResponsesRow;
class QuickResponsesTag;
class QuickResponsesTagsMenu;
class Ui_QuickResponsesEditor;

// The window in which the operator edits the own quick responses and tags (first page) and
// imports other operators' responses (second page). It changes the store's own list and tag
// map in place; every close sends a copy of the whole list, with the identifiers deleted
// since the last close, to the server.
//
// The host creates one with the widget whose window it belongs to as parent: it is a window
// of its own, modal to that window, hidden (not deleted) on close, and saved both when it
// closes and when it is destroyed while open. When the operator opens it, the host calls
// updateInfo() if the store holds a list, asks the operator list for a refresh
// (OperatorHelper::update(), for the import page) and shows it.
//
// A library may hold many thousands of responses: the list builds a row only for the
// responses in sight (and keeps a row that is new or being edited), and places the rows
// itself on the scroll area's container, which stands as tall as all rows would be.
class QuickResponsesEditor : public QWidget
{
    Q_OBJECT
public:
    // Tags beyond this many share the last colour; one more may still be made.
    static constexpr int tagLimit = 17;
    // The tag bar shows chips for this many tags at the most (a list from the server may
    // hold any number); a button after them opens a picker of the others, and the one picked
    // there gets a chip too.
    static constexpr int tagBarLimit = 32;

    explicit QuickResponsesEditor(QWidget* parent = nullptr);
    ~QuickResponsesEditor() override;

    QuickResponsesTag* addTag(QString name);
    QuickResponsesRow* addResponse(QuickResponse* response, bool isNew);
    QString findVacantName(QString base);
    void updateResponses();
    void clearTags();
    void clearResponses();
    QStringList findTagsFor(QuickResponse* response);
    void saveResponses();

public slots:
    void updateInfo();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void addNewResponse();
    void saveNewResponse(QuickResponse* inResponse);
    void saveEditedResponse(QuickResponse* inResponse);
    void deleteResponse(QuickResponse* inResponse);
    void addNewTag();
    void onTagDelete(QString inTagName);
    void onTagClicked(QString inTagName);
    void onTagEdit(QString inOldName, QString inNewName);
    void onImport(QList<QuickResponse*> inResponsesList);

private:
    QList<QuickResponse*>* ownList() const;
    QList<QuickResponsesTag*> chips() const;
    QStringList tagNames() const;
    void showAllResponses();
    void fillTagBar();
    QuickResponsesTag* chipNamed(const QString& name) const;
    void appendCreateTagButton();
    void takeCreateTagButton();
    void updateCreateTagButton();
    void showMoreTags();
    void pickTag(const QString& name);

    // One response of the list; its row exists only while in sight (or new, or edited).
    struct Listed
    {
        QuickResponse* response;
        QuickResponsesRow* row;
        int height; // -1 until its row has been measured
        bool fresh; // a new response that was never saved: it goes with its row
    };
    void listResponses(const QList<QuickResponse*>& responses);
    QuickResponsesRow* buildRow(int index);
    void dropRow(QuickResponsesRow* row);
    void rowDestroyed(QObject* row);
    int indexOfRow(const QObject* row) const;
    int heightAt(int index) const;
    QMargins listMargins() const;
    void placeRows();
    void placeRowsLater();

    QString filter;
    FlowLayout* tagBar;
    QVector<Listed> listed;
    // The height taken for a row not yet measured: the lowest row measured, one of one line.
    int rowEstimate = 0;
    bool placing = false;
    bool placeAgain = false;
    bool placeQueued = false;
    bool ownScroll = false;
    QPushButton* createTagButton;
    // After the chips when the tag bar cannot show every tag: "+" and how many it leaves out.
    QPushButton* moreTagsButton;
    QuickResponsesTagsMenu* moreTags; // the tags without a chip, to pick from
    QRadioButton* noTagRadio;
    QButtonGroup* tagGroup;
    Ui_QuickResponsesEditor* ui;
    QStringList deletedIds;
    QMap<QString, QList<QuickResponse*>>* tagMap = nullptr;
    bool refreshWaiting = false;
    // Shown since the last save: a destruction without a close must save.
    bool openSinceSave = false;
};
