/*
 * One editor row for a response, with two pages: a label on page 0 and a plain-text editor on page
 * 1. Save writes the editor's text into the response; a new row first hands its response over
 * through responseCreated. Tag chips are rebuilt from the response's shown tags after every tag
 * change. The tags menu offers extraTags, the list from tagsToAdd, which changes as tags are
 * added, replaced or dropped. Tag edits change response->tags in place and emit responseEdited. A
 * delete is confirmed through QuickResponsesQuestion and emits responseDeleted.
 */
#include "Desktop/QuickResponses/QuickResponsesRow.h"

#include "ui_QuickResponsesRow.h"

#include "Business/Core.h"
#include "Business/QuickResponsesHelper.h"
#include "Desktop/QuickResponses/QuickResponsesQuestion.h"
#include "Desktop/QuickResponses/QuickResponsesTag.h"
#include "Desktop/QuickResponses/QuickResponsesTagsMenu.h"
#include "Network/QuickResponse.h"

#include <QAbstractTextDocumentLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QScreen>
#include <QStyle>

QuickResponsesRow::QuickResponsesRow(QuickResponse* inResponse, QStringList inAllTags, bool isNew,
                                     QWidget* parent)
    : QWidget(parent), newResponse(isNew), response(inResponse), ui(new Ui_QuickResponsesRow)
{
    // initWidget makes the tags layout and the add button, which fillTags below needs, so it runs
    // first.
    initWidget();
    // allTags has to be set before buildExtraTagsList, which computes extraTags from it.
    allTags = shownTags(inAllTags);
    const QString text = response ? response->text : QString();
    ui->lbText->setText(text);
    ui->plainTextEdit->setPlainText(text);
    buildExtraTagsList();
    fillTags();
    if (newResponse)
        setEditMode();
    else
        setViewMode();
}

QuickResponsesRow::~QuickResponsesRow()
{
    // A response that was never saved is nobody else's.
    if (newResponse)
        delete response.data();
    // tagsMenu is made with no parent given, so the row deletes it itself.
    delete tagsMenu;
    // Out of the tags layout the button has no parent to delete it.
    if (!addTagButton->parent())
        delete addTagButton;
    delete ui;
}

void QuickResponsesRow::initWidget()
{
    ui->setupUi(this);
    ui->cmdClose->hide();
    ui->cmdSave->setEnabled(false);
    // The style sheet selects by object name: these names choose the link-button looks.
    ui->cmdSave->setObjectName(QStringLiteral("LinkButton"));
    ui->cmdCancel->setObjectName(QStringLiteral("LinkButton"));
    // Grey until the mouse is over the row.
    ui->cmdEdit->setObjectName(QStringLiteral("LinkButtonDisabled"));
    ui->plainTextEdit->setFocusPolicy(Qt::StrongFocus);

    // Holds the add button and the chips; clearTags empties it on every fillTags.
    tagsLayout = new QHBoxLayout(ui->tagsContainer);
    tagsLayout->setContentsMargins(0, 0, 0, 0);
    tagsMenu = new QuickResponsesTagsMenu;
    tagsMenu->setFocusPolicy(Qt::NoFocus);
    // Made with no parent: it gains one when fillTags puts it in the layout, and loses it again in
    // clearTags.
    addTagButton = new QPushButton;
    addTagButton->setObjectName(QStringLiteral("cmdAddTag"));
    addTagButton->setFlat(true);
    addTagButton->setFixedSize(20, 20);
    addTagButton->setIcon(QIcon(QStringLiteral(":/Images/QuickResponses/add.png")));

    connect(addTagButton, &QPushButton::clicked, this, &QuickResponsesRow::onAddTagClicked);
    connect(ui->cmdEdit, &QPushButton::clicked, this, &QuickResponsesRow::setEditMode);
    connect(ui->cmdClose, &QPushButton::clicked, this, &QuickResponsesRow::onClose);
    connect(ui->cmdSave, &QPushButton::clicked, this, &QuickResponsesRow::onSave);
    connect(ui->cmdCancel, &QPushButton::clicked, this, &QuickResponsesRow::onCancel);
    connect(ui->plainTextEdit, &QPlainTextEdit::textChanged, this, &QuickResponsesRow::textEdited);
    // Both text views follow the height of the text as it grows or shrinks.
    connect(ui->plainTextEdit->document()->documentLayout(),
            &QAbstractTextDocumentLayout::documentSizeChanged, this, &QuickResponsesRow::editorSizeChanged);
    connect(tagsMenu, &QuickResponsesTagsMenu::tagClicked, this, &QuickResponsesRow::newTagSelected);
}

bool QuickResponsesRow::isEditing() const
{
    // Page 1 holds the editor, page 0 the label.
    return ui->stackedWidget->currentIndex() == 1;
}

void QuickResponsesRow::forceFocus()
{
    ui->plainTextEdit->setFocus();
}

void QuickResponsesRow::setViewMode()
{
    ui->stackedWidget->setCurrentIndex(0);
    ui->cmdSave->hide();
    ui->cmdCancel->hide();
    ui->cmdEdit->show();
}

void QuickResponsesRow::setEditMode()
{
    ui->stackedWidget->setCurrentIndex(1);
    ui->cmdEdit->hide();
    ui->cmdSave->show();
    ui->cmdCancel->show();
    ui->plainTextEdit->setFocus();
}

void QuickResponsesRow::textEdited()
{
    // Blanks are a text; only an empty one cannot be saved.
    ui->cmdSave->setEnabled(!ui->plainTextEdit->toPlainText().isEmpty());
}

void QuickResponsesRow::editorSizeChanged(QSizeF inSize)
{
    // The plain-text layout measures its document in lines.
    const int h = int(ui->plainTextEdit->fontMetrics().lineSpacing() * (inSize.height() + 1.0));
    ui->plainTextEdit->setFixedHeight(h);
    // The label gets the same height, so switching pages keeps the row's height.
    ui->lbText->setFixedHeight(h);
}

void QuickResponsesRow::onSave()
{
    // A response deleted elsewhere leaves the QPointer null, and there is nothing to save into.
    if (!response)
        return;
    if (newResponse) {
        // newResponse is cleared first, so the destructor no longer deletes the response. The new
        // text is written only after responseCreated returns.
        newResponse = false;
        emit responseCreated(response);
    }
    response->text = ui->plainTextEdit->toPlainText();
    // Keeps shortText, which the popup's rows show, in step with the new text.
    response->updateShortText();
    ui->lbText->setText(response->text);
    setViewMode();
}

void QuickResponsesRow::onCancel()
{
    // An unsaved row has nothing to restore and removes itself. The deletion waits because
    // Cancel's click is still being handled, and the destructor then deletes the new response.
    if (newResponse) {
        hide();
        deleteLater();
        return;
    }
    setViewMode();
    // Both views are set back from the response, dropping the edits.
    const QString text = response ? response->text : QString();
    ui->plainTextEdit->setPlainText(text);
    ui->lbText->setText(text);
}

void QuickResponsesRow::onClose()
{
    if (newResponse) {
        hide();
        deleteLater();
        return;
    }
    // ask runs a nested event loop, in which a store reload may delete this row (self turns null)
    // or its response.
    QPointer<QuickResponsesRow> self(this);
    const bool yes = QuickResponsesQuestion::ask(this, tr("Question"),
                                                 tr("Do you really want to delete this quick response?"));
    if (!self || !yes || !response)
        return;
    // The row is only hidden here; it is not deleted.
    hide();
    emit responseDeleted(response);
}

void QuickResponsesRow::enterEvent(QEvent* event)
{
    QWidget::enterEvent(event);
    ui->cmdClose->show();
    // While the mouse is over the row, the close button shows and the edit button takes the link
    // look; leaveEvent undoes both.
    renameButton(ui->cmdEdit, QStringLiteral("LinkButton"));
}

void QuickResponsesRow::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    ui->cmdClose->hide();
    renameButton(ui->cmdEdit, QStringLiteral("LinkButtonDisabled"));
}

void QuickResponsesRow::renameButton(QPushButton* button, const QString& name)
{
    button->setObjectName(name);
    // Unpolishing and polishing again make the style sheet apply the rule for the new object name
    // at once.
    button->style()->unpolish(button);
    button->style()->polish(button);
    button->update();
}

void QuickResponsesRow::buildExtraTagsList()
{
    // A row without a response compares allTags with an empty tag list.
    extraTags = QuickResponsesHelper::tagsToAdd(allTags, response ? response->tags : QStringList());
}

void QuickResponsesRow::clearTags()
{
    while (QLayoutItem* item = tagsLayout->takeAt(0)) {
        QWidget* widget = item->widget();
        delete item;
        if (!widget)
            continue;
        if (widget == addTagButton) {
            // The add button is kept for the next fillTags: taken out of the layout and the
            // container, it no longer goes with them, and the destructor deletes it.
            addTagButton->hide();
            addTagButton->setParent(nullptr);
            continue;
        }
        // The chip whose close button led here may still be on the stack.
        widget->hide();
        widget->disconnect(this);
        widget->deleteLater();
    }
}

void QuickResponsesRow::fillTags()
{
    clearTags();
    // Without a response the tags area stays empty, add button included.
    if (!response)
        return;
    const QStringList tags = shownTags(response->tags);
    // The add button shows only when the response has room for one more tag and some tag is left
    // to offer. It is placed before the chips.
    if (tags.size() < maximumTags && !extraTags.isEmpty()) {
        tagsLayout->addWidget(addTagButton);
        addTagButton->show();
    }
    QuickResponsesHelper* store = Core::quickResponses();
    // A response from the server may carry any number of tags: the row shows as many as it
    // lets a response have, and how many more there are.
    const int shown = qMin(int(tags.size()), int(maximumTags));
    for (int i = 0; i < shown; ++i) {
        auto* chip = new QuickResponsesTag(tags.at(i));
        // The last tag of a response cannot be removed.
        chip->nextState(tags.size() == 1 ? 1 : 0);
        chip->setTagStyle(store->getStyleFor(tags.at(i)));
        connect(chip, &QuickResponsesTag::clicked, this, &QuickResponsesRow::onTagClicked);
        connect(chip, &QuickResponsesTag::deleteRequest, this, &QuickResponsesRow::onTagDelete);
        tagsLayout->addWidget(chip);
    }
    // For example, if maximumTags were 3, five tags would give three chips and a remainder chip
    // for 5 - 3 = 2.
    if (tags.size() > shown)
        tagsLayout->addWidget(QuickResponsesTag::remainder(tags.size() - shown));
}

void QuickResponsesRow::onAddTagClicked()
{
    if (extraTags.isEmpty())
        return;
    // adding tells newTagSelected to add the chosen tag rather than replace one.
    adding = true;
    const QPoint corner = ui->tagsContainer->mapToGlobal(QPoint(0, 0));
    showTagsMenu(corner.x(), corner.y() + ui->tagsContainer->height());
}

void QuickResponsesRow::onTagClicked(QString inTagName)
{
    if (extraTags.isEmpty())
        return;
    // sender() is the chip that was clicked; the menu opens under it.
    auto* chip = qobject_cast<QWidget*>(sender());
    if (!chip)
        return;
    adding = false;
    // newTagSelected replaces this tag with the one chosen from the menu.
    replacedTag = inTagName;
    const QPoint corner = chip->mapToGlobal(QPoint(0, 0));
    showTagsMenu(corner.x(), corner.y() + chip->height());
}

void QuickResponsesRow::showTagsMenu(int x, int y)
{
    tagsMenu->setTags(extraTags);
    const int w = tagsMenu->width();
    const int h = tagsMenu->height();
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (!screens.isEmpty()) {
        const QRect screen = screens.first()->geometry();
        // For example, with a screen 1920 pixels wide, a menu 200 wide and x at 1800, x becomes
        // 1720, so the menu ends at the right edge.
        if (x + w > screen.width())
            x = screen.width() - w;
        // No room below: open above the tags.
        if (y + h > screen.height())
            y = y - h - ui->tagsContainer->height();
    }
    tagsMenu->setGeometry(x, y, w, h);
    tagsMenu->show();
}

void QuickResponsesRow::newTagSelected(QString inTagName)
{
    // A tag not in extraTags is ignored, and so is any tag once the response is gone.
    if (!response || !extraTags.contains(inTagName))
        return;
    if (!adding) {
        // The replaced tag goes back on offer only when the replacement succeeds.
        if (QuickResponsesHelper::replaceTag(response->tags, replacedTag, inTagName))
            extraTags.append(replacedTag);
    } else if (!QuickResponsesHelper::addTag(response->tags, inTagName)) {
        // A failed add changes nothing and emits nothing.
        return;
    }
    // Reached after a successful add or after any replace attempt: the chosen tag leaves the offer
    // list, the change is announced and the chips are rebuilt.
    extraTags.removeOne(inTagName);
    emit responseEdited(response);
    fillTags();
}

void QuickResponsesRow::onTagDelete(QString inTagName)
{
    // When dropTag fails nothing changes; when it succeeds, the dropped tag can be added again.
    if (!response || !QuickResponsesHelper::dropTag(response->tags, inTagName))
        return;
    extraTags.append(inTagName);
    emit responseEdited(response);
    fillTags();
}
