#include "Desktop/QuickResponses/QuickResponsesEditor.h"

#include "ui_QuickResponsesEditor.h"

#include "Business/Core.h"
#include "Business/QuickResponsesHelper.h"
#include "Desktop/QuickResponses/ListedRows.h"
#include "Desktop/QuickResponses/QuickResponsesImport.h"
#include "Desktop/QuickResponses/QuickResponsesQuestion.h"
#include "Desktop/QuickResponses/QuickResponsesRow.h"
#include "Desktop/QuickResponses/QuickResponsesTag.h"
#include "Desktop/QuickResponses/QuickResponsesTagsMenu.h"
#include "Desktop/Widgets/FlowLayout.h"
#include "Network/Network.h"
#include "Network/QuickResponse.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollBar>
#include <QSet>
#include <QShowEvent>
#include <QStyle>
#include <QUuid>
#include <QWidgetItem>

#include <utility>

namespace {
QString newId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}
} // namespace

QuickResponsesEditor::QuickResponsesEditor(QWidget* parent)
    : QWidget(parent, Qt::Window), filter(noTagMarker), ui(new Ui_QuickResponsesEditor)
{
    ui->setupUi(this);
    setWindowModality(Qt::WindowModal);
    ui->cmdMyResponses->setChecked(true);
    // One look for the two page buttons and the add button.
    ui->cmdMyResponses->setObjectName(QStringLiteral("TabButton"));
    ui->cmdOtherResponses->setObjectName(QStringLiteral("TabButton"));
    ui->cmdAddButton->setObjectName(QStringLiteral("TabButton"));
    ui->tabButtons->setId(ui->cmdMyResponses, 0);
    ui->tabButtons->setId(ui->cmdOtherResponses, 1);

    createTagButton = new QPushButton(tr("Create tag"), ui->categoriesLayout);
    createTagButton->setObjectName(QStringLiteral("cmdCreateTag"));
    createTagButton->setIcon(QIcon(QStringLiteral(":/Images/QuickResponses/add.png")));
    createTagButton->hide();
    moreTagsButton = new QPushButton(ui->categoriesLayout);
    moreTagsButton->setObjectName(QStringLiteral("cmdMoreTags"));
    moreTagsButton->hide();
    moreTags = new QuickResponsesTagsMenu(this);
    moreTags->setFocusPolicy(Qt::NoFocus);
    tagGroup = new QButtonGroup;
    tagGroup->setExclusive(true);
    noTagRadio = new QRadioButton(this);
    noTagRadio->hide();
    tagGroup->addButton(noTagRadio);
    noTagRadio->setChecked(true);
    ui->scrollAreaContainer->installEventFilter(this);
    ui->scrollArea->viewport()->installEventFilter(this);
    connect(ui->scrollArea->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        if (!ownScroll)
            placeRows();
    });
    tagBar = new FlowLayout(ui->categoriesLayout, -1, -1, -1);

    connect(createTagButton, &QPushButton::clicked, this, &QuickResponsesEditor::addNewTag);
    connect(moreTagsButton, &QPushButton::clicked, this, &QuickResponsesEditor::showMoreTags);
    connect(moreTags, &QuickResponsesTagsMenu::tagClicked, this, &QuickResponsesEditor::pickTag);
    connect(ui->cmdAddButton, &QPushButton::clicked, this, &QuickResponsesEditor::addNewResponse);
    connect(ui->importWidget, &QuickResponsesImport::import, this, &QuickResponsesEditor::onImport);
    connect(ui->tabButtons, &QButtonGroup::idClicked, ui->stackedWidget, &QStackedWidget::setCurrentIndex);
    connect(Core::quickResponses(), QOverload<>::of(&QuickResponsesHelper::loaded), this,
            &QuickResponsesEditor::updateInfo);
    connect(QuickResponsesQuestion::notifier(), &QuickResponsesQuestion::finished, this, [this] {
        if (refreshWaiting)
            updateInfo();
    });
}

QuickResponsesEditor::~QuickResponsesEditor()
{
    // Destroyed while open (its chat tab closed, the window rebuilt in another language, the
    // program ended): no close event comes, so what the operator did is saved here.
    if (openSinceSave)
        saveResponses();
    // The rows and the scroll area go after the list that they would report to.
    ui->scrollAreaContainer->removeEventFilter(this);
    ui->scrollArea->viewport()->removeEventFilter(this);
    ui->scrollArea->verticalScrollBar()->disconnect(this);
    for (const Listed& entry : qAsConst(listed))
        if (entry.row)
            entry.row->disconnect(this);
    delete tagGroup;
    delete ui;
}

QList<QuickResponse*>* QuickResponsesEditor::ownList() const
{
    // Asked each time: a reload replaces (and deletes) the store's list.
    return Core::quickResponses()->getResponses();
}

QList<QuickResponsesTag*> QuickResponsesEditor::chips() const
{
    QList<QuickResponsesTag*> found;
    for (int i = 0; i < tagBar->count(); ++i)
        if (auto* chip = qobject_cast<QuickResponsesTag*>(tagBar->itemAt(i)->widget()))
            found.append(chip);
    return found;
}

QStringList QuickResponsesEditor::tagNames() const
{
    return tagMap ? shownTags(tagMap->keys()) : QStringList();
}

QuickResponsesTag* QuickResponsesEditor::addTag(QString name)
{
    auto* chip = new QuickResponsesTag(name, tagGroup);
    tagBar->addWidget(chip);
    connect(chip, &QuickResponsesTag::clicked, this, &QuickResponsesEditor::onTagClicked);
    connect(chip, &QuickResponsesTag::deleteRequest, this, &QuickResponsesEditor::onTagDelete);
    connect(chip, &QuickResponsesTag::editRequest, this, &QuickResponsesEditor::onTagEdit);
    return chip;
}

QuickResponsesRow* QuickResponsesEditor::addResponse(QuickResponse* response, bool isNew)
{
    const int at = isNew ? 0 : listed.size();
    listed.insert(at, Listed{response, nullptr, -1, isNew});
    QuickResponsesRow* row = buildRow(at);
    placeRows();
    return row;
}

QuickResponsesRow* QuickResponsesEditor::buildRow(int index)
{
    const Listed& entry = listed.at(index);
    auto* row = new QuickResponsesRow(entry.response, tagNames(), entry.fresh, ui->scrollAreaContainer);
    listed[index].row = row;
    connect(row, &QuickResponsesRow::responseCreated, this, &QuickResponsesEditor::saveNewResponse);
    connect(row, &QuickResponsesRow::responseEdited, this, &QuickResponsesEditor::saveEditedResponse);
    connect(row, &QuickResponsesRow::responseDeleted, this, &QuickResponsesEditor::deleteResponse);
    // A new row that is cancelled or closed deletes itself.
    connect(row, &QObject::destroyed, this, &QuickResponsesEditor::rowDestroyed);
    row->show();
    return row;
}

void QuickResponsesEditor::dropRow(QuickResponsesRow* row)
{
    // The row whose signal led here may still be on the stack.
    row->hide();
    row->disconnect(this);
    row->deleteLater();
}

void QuickResponsesEditor::rowDestroyed(QObject* row)
{
    const int at = indexOfRow(row);
    if (at < 0)
        return;
    if (listed.at(at).fresh)
        listed.remove(at); // its response went with it
    else
        listed[at].row = nullptr;
    placeRowsLater();
}

int QuickResponsesEditor::indexOfRow(const QObject* row) const
{
    for (int i = 0; i < listed.size(); ++i)
        if (listed.at(i).row && static_cast<QObject*>(listed.at(i).row) == row)
            return i;
    return -1;
}

void QuickResponsesEditor::clearTags()
{
    while (QLayoutItem* item = tagBar->takeAt(0)) {
        QWidget* widget = item->widget();
        delete item;
        if (widget == createTagButton || widget == moreTagsButton) {
            widget->hide();
        } else if (widget) {
            // The chip whose signal led here may still be on the stack.
            widget->hide();
            widget->disconnect(this);
            widget->deleteLater();
        }
    }
}

void QuickResponsesEditor::clearResponses()
{
    // Out of the list first: hiding a row that holds the focus moves it, which may scroll.
    const QVector<Listed> gone = std::exchange(listed, {});
    for (const Listed& entry : gone)
        if (entry.row)
            dropRow(entry.row);
}

void QuickResponsesEditor::listResponses(const QList<QuickResponse*>& responses)
{
    clearResponses();
    listed.reserve(responses.size());
    for (QuickResponse* response : responses)
        if (response)
            listed.append(Listed{response, nullptr, -1, false});
    placeRows();
}

int QuickResponsesEditor::heightAt(int index) const
{
    return listedRowHeight(listed.at(index).height, rowEstimate, this);
}

QMargins QuickResponsesEditor::listMargins() const
{
    // Those of a vertical box on the container.
    QWidget* container = ui->scrollAreaContainer;
    QStyle* style = container->style();
    return QMargins(style->pixelMetric(QStyle::PM_LayoutLeftMargin, nullptr, container),
                    style->pixelMetric(QStyle::PM_LayoutTopMargin, nullptr, container),
                    style->pixelMetric(QStyle::PM_LayoutRightMargin, nullptr, container),
                    style->pixelMetric(QStyle::PM_LayoutBottomMargin, nullptr, container));
}

void QuickResponsesEditor::placeRowsLater()
{
    if (placeQueued)
        return;
    placeQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            placeQueued = false;
            placeRows();
        },
        Qt::QueuedConnection);
}

void QuickResponsesEditor::placeRows()
{
    if (placing) {
        placeAgain = true;
        return;
    }
    placing = true;
    QWidget* container = ui->scrollAreaContainer;
    QScrollBar* bar = ui->scrollArea->verticalScrollBar();
    const QMargins margins = listMargins();

    // A hidden editor (every chat tab has one) builds nothing; a reload while a question is
    // open leaves the rows as they are until the rebuild that follows it.
    const bool shown = isVisible() && !refreshWaiting;
    for (int round = 0; round < 3; ++round) {
        placeAgain = false;
        const int width = qMax(0, container->width() - margins.left() - margins.right());
        const int view = ui->scrollArea->viewport()->height();

        // The row at the top of the view as placed so far, and how far into it the view
        // starts: it stays there whatever the rows measured meanwhile change above it.
        int anchor = -1;
        int offset = 0;
        {
            int y = margins.top();
            for (int i = 0; i < listed.size(); ++i) {
                const int h = heightAt(i);
                if (y + h > bar->value()) {
                    anchor = i;
                    offset = bar->value() - y;
                    break;
                }
                y += h;
            }
        }

        int first = 0;
        int last = -1;
        int top = 0;
        int total = 0;
        for (int pass = 0; pass < 4; ++pass) {
            // As a vertical box gives a row its height: for its width, or its size hint.
            for (Listed& entry : listed) {
                if (!entry.row)
                    continue;
                const QWidgetItem item(entry.row);
                entry.height =
                    item.hasHeightForWidth() ? item.heightForWidth(width) : item.sizeHint().height();
                if (entry.height > 0 && (rowEstimate == 0 || entry.height < rowEstimate))
                    rowEstimate = entry.height;
            }
            int anchorTop = margins.top();
            total = margins.top() + margins.bottom();
            for (int i = 0; i < listed.size(); ++i) {
                if (i < anchor)
                    anchorTop += heightAt(i);
                total += heightAt(i);
            }
            top = anchor >= 0 ? anchorTop + offset : 0;
            top = qBound(0, top, qMax(0, total - view));
            // The rows in sight.
            first = 0;
            last = -1;
            bool built = false;
            int y = margins.top();
            for (int i = 0; i < listed.size() && y < top + view; ++i) {
                const int h = heightAt(i);
                if (y + h <= top) {
                    first = i + 1;
                } else {
                    last = i;
                    if (!listed.at(i).row && shown) {
                        buildRow(i);
                        built = true;
                    }
                }
                y += h;
            }
            if (!built)
                break;
        }

        // Rows out of sight go, but for a new one and one being edited.
        for (int i = 0; i < listed.size(); ++i) {
            QuickResponsesRow* row = listed.at(i).row;
            if (row && shown && (i < first || i > last) && !row->isNew() && !row->isEditing()) {
                listed[i].row = nullptr;
                dropRow(row);
            }
        }

        container->setFixedHeight(qMax(total, view));
        int y = margins.top();
        for (int i = 0; i < listed.size(); ++i) {
            const int h = heightAt(i);
            if (QuickResponsesRow* row = listed.at(i).row)
                row->setGeometry(margins.left(), y, width, h);
            y += h;
        }
        ownScroll = true;
        bar->setValue(top);
        ownScroll = false;
        if (!placeAgain)
            break;
    }
    placeAgain = false;
    placing = false;
}

void QuickResponsesEditor::appendCreateTagButton()
{
    const int leftOut = tagNames().size() - chips().size();
    if (leftOut > 0) {
        moreTagsButton->setText(QStringLiteral("+") + QString::number(leftOut));
        tagBar->addWidget(moreTagsButton);
        moreTagsButton->show();
    }
    tagBar->addWidget(createTagButton);
    createTagButton->show();
}

void QuickResponsesEditor::takeCreateTagButton()
{
    for (QWidget* button : {moreTagsButton, createTagButton}) {
        const int at = tagBar->indexOf(button);
        if (at >= 0)
            delete tagBar->takeAt(at);
        button->hide();
    }
}

void QuickResponsesEditor::fillTagBar()
{
    clearTags();
    QuickResponsesHelper* store = Core::quickResponses();
    const QStringList names = tagNames();
    for (int i = 0; i < names.size() && i < tagBarLimit; ++i) {
        QuickResponsesTag* chip = addTag(names.at(i));
        chip->setTagStyle(store->getStyleFor(names.at(i)));
        if (names.size() == 1)
            chip->nextState(3); // the last tag cannot be deleted
    }
    appendCreateTagButton();
}

QuickResponsesTag* QuickResponsesEditor::chipNamed(const QString& name) const
{
    for (QuickResponsesTag* chip : chips())
        if (chip->text() == name)
            return chip;
    return nullptr;
}

void QuickResponsesEditor::showMoreTags()
{
    QStringList others;
    const QList<QuickResponsesTag*> present = chips();
    QSet<QString> withChip;
    for (const QuickResponsesTag* chip : present)
        withChip.insert(chip->text());
    for (const QString& name : tagNames())
        if (!withChip.contains(name))
            others.append(name);
    moreTags->setTags(others);
    // Under the button, within the screen: above it when there is no room below.
    const QRect screen = moreTagsButton->screen()->availableGeometry();
    const QSize size = moreTags->size();
    QPoint at = moreTagsButton->mapToGlobal(QPoint(0, moreTagsButton->height()));
    at.setX(qBound(screen.left(), at.x(), screen.right() - size.width()));
    if (at.y() + size.height() > screen.bottom())
        at.setY(moreTagsButton->mapToGlobal(QPoint(0, 0)).y() - size.height());
    moreTags->setGeometry(QRect(at, size));
    moreTags->show();
}

void QuickResponsesEditor::pickTag(const QString& name)
{
    if (!tagMap || !tagMap->contains(name))
        return;
    QuickResponsesTag* chip = chipNamed(name);
    if (!chip) {
        // One picked tag at a time has a chip beyond the bar's own; a new pick takes its place.
        takeCreateTagButton();
        const QList<QuickResponsesTag*> present = chips();
        if (present.size() > tagBarLimit) {
            QuickResponsesTag* previous = present.last();
            delete tagBar->takeAt(tagBar->indexOf(previous));
            previous->hide();
            previous->disconnect(this);
            previous->deleteLater();
        }
        chip = addTag(name);
        chip->setTagStyle(Core::quickResponses()->getStyleFor(name));
        appendCreateTagButton();
    }
    chip->select();
    filter = name;
    updateResponses();
}

void QuickResponsesEditor::updateCreateTagButton()
{
    createTagButton->setEnabled(tagNames().size() < tagLimit);
}

QString QuickResponsesEditor::findVacantName(QString base)
{
    return Core::quickResponses()->vacantTagName(base);
}

QStringList QuickResponsesEditor::findTagsFor(QuickResponse* response)
{
    QStringList found;
    if (!tagMap)
        return found;
    for (auto it = tagMap->cbegin(); it != tagMap->cend(); ++it)
        if (it.value().contains(response))
            found.append(it.key());
    return found;
}

void QuickResponsesEditor::showAllResponses()
{
    noTagRadio->setChecked(true);
    filter = noTagMarker;
}

void QuickResponsesEditor::updateInfo()
{
    if (QuickResponsesQuestion::isOpen()) {
        // Not now: the row or chip that asked would go with the rebuild.
        refreshWaiting = true;
        return;
    }
    refreshWaiting = false;
    clearTags();
    clearResponses();
    showAllResponses();

    QList<QuickResponse*>* list = ownList();
    tagMap = Core::quickResponses()->getTagResponsesMap();
    if (!list) {
        placeRows();
        return; // nothing to edit before the first list arrives
    }

    fillTagBar();
    updateCreateTagButton();
    ui->scrollArea->verticalScrollBar()->setValue(0);
    listResponses(*list);
}

void QuickResponsesEditor::updateResponses()
{
    updateCreateTagButton();
    QList<QuickResponse*>* list = ownList();
    if (list && tagMap)
        listResponses(filter == noTagMarker ? *list : tagMap->value(filter));
    else
        listResponses({});
}

void QuickResponsesEditor::onTagClicked(QString inTagName)
{
    if (filter == inTagName)
        showAllResponses(); // the selected chip again: every response
    else
        filter = inTagName;
    updateResponses();
}

void QuickResponsesEditor::addNewTag()
{
    if (!ownList() || !tagMap || tagNames().size() >= tagLimit)
        return;
    QList<QuickResponsesTag*> present = chips();
    if (present.size() == 1)
        present.first()->nextState(2); // no longer the only tag
    takeCreateTagButton();
    const QString name = findVacantName(tr("New Tag"));
    QuickResponsesTag* chip = addTag(name);
    chip->setTagStyle(Core::quickResponses()->addNewTag(name));
    if (present.isEmpty())
        chip->nextState(3);
    chip->openEditor();
    tagMap->insert(name, {});
    appendCreateTagButton();
    updateResponses();
}

void QuickResponsesEditor::onTagEdit(QString inOldName, QString inNewName)
{
    auto* chip = qobject_cast<QuickResponsesTag*>(sender());
    if (!tagMap || !tagMap->contains(inOldName)) {
        if (chip)
            chip->setText(inOldName);
        return;
    }
    const QString name = Core::quickResponses()->retag(inOldName, inNewName);
    if (name.isNull()) {
        if (chip)
            chip->setText(inOldName);
        return;
    }
    if (chip)
        chip->setText(name);
    // The list keeps showing the renamed tag's responses.
    if (filter == inOldName)
        filter = name;
    updateResponses();
}

void QuickResponsesEditor::onTagDelete(QString inTagName)
{
    QPointer<QuickResponsesTag> chip = qobject_cast<QuickResponsesTag*>(sender());
    if (!QuickResponsesQuestion::ask(this, tr("Question"), tr("Do you really want to delete this tag?")))
        return;
    // The store was reloaded meanwhile: the tag asked about may not be the one it holds now.
    if (refreshWaiting)
        return;
    const QList<QuickResponsesTag*> present = chips();
    if (present.size() < 2 || !tagMap)
        return; // the last tag stays
    const bool leftOut = tagNames().size() > present.size();
    if (!Core::quickResponses()->deleteTag(inTagName))
        return;
    if (present.size() == 2 && !leftOut) {
        for (QuickResponsesTag* remaining : present)
            if (remaining != chip)
                remaining->nextState(3);
    }
    if (chip) {
        delete tagBar->takeAt(tagBar->indexOf(chip));
        chip->hide();
        chip->disconnect(this);
        chip->deleteLater();
    }
    // A tag that had no chip takes the place in the bar.
    if (leftOut)
        fillTagBar();
    showAllResponses();
    updateResponses();
}

void QuickResponsesEditor::addNewResponse()
{
    if (!ownList() || !tagMap)
        return;
    if (!listed.isEmpty() && listed.first().fresh) {
        // At most one response waits for its first save; it goes with its row.
        QuickResponsesRow* top = listed.takeFirst().row;
        if (top)
            dropRow(top);
    }
    QStringList tags;
    if (filter != noTagMarker)
        tags << filter;
    else if (!tagNames().isEmpty())
        tags << tagNames().first();
    auto* response = new QuickResponse(nullptr);
    response->tags = tags;
    response->id = newId();
    ui->scrollArea->verticalScrollBar()->setValue(0);
    QuickResponsesRow* row = addResponse(response, true);
    row->forceFocus();
}

void QuickResponsesEditor::saveNewResponse(QuickResponse* inResponse)
{
    QList<QuickResponse*>* list = ownList();
    if (!list || !tagMap || !inResponse)
        return;
    list->prepend(inResponse);
    for (const QString& tag : qAsConst(inResponse->tags))
        (*tagMap)[tag].append(inResponse);
    for (Listed& entry : listed)
        if (entry.response == inResponse)
            entry.fresh = false; // the own list's now
}

void QuickResponsesEditor::saveEditedResponse(QuickResponse* inResponse)
{
    // A new row's response is booked only when it is saved (saveNewResponse): until then it
    // is the row's alone, and goes with the row when that is cancelled or replaced.
    QList<QuickResponse*>* list = ownList();
    if (!tagMap || !inResponse || !list || !list->contains(inResponse))
        return;
    for (auto it = tagMap->begin(); it != tagMap->end(); ++it) {
        const bool tagged = inResponse->tags.contains(it.key());
        if (tagged && !it.value().contains(inResponse))
            it.value().append(inResponse);
        else if (!tagged)
            it.value().removeOne(inResponse);
    }
}

void QuickResponsesEditor::deleteResponse(QuickResponse* inResponse)
{
    QList<QuickResponse*>* list = ownList();
    if (!list || !inResponse || !list->contains(inResponse))
        return;
    list->removeAll(inResponse);
    if (!deletedIds.contains(inResponse->id))
        deletedIds.append(inResponse->id);
    if (auto* row = qobject_cast<QuickResponsesRow*>(sender())) {
        const int at = indexOfRow(row);
        if (at >= 0)
            listed.remove(at);
        dropRow(row);
        placeRows();
    }
    if (tagMap)
        for (auto it = tagMap->begin(); it != tagMap->end(); ++it)
            it.value().removeAll(inResponse);
    // Out of every list now; the popup's rows only watch it.
    inResponse->deleteLater();
}

void QuickResponsesEditor::onImport(QList<QuickResponse*> inResponsesList)
{
    QList<QuickResponse*>* list = ownList();
    if (!list)
        return;
    int imported = 0;
    for (const QuickResponse* source : qAsConst(inResponsesList)) {
        if (!source)
            continue;
        auto* copy = new QuickResponse(nullptr);
        copy->text = source->text;
        copy->shortText = source->shortText;
        copy->tags = shownTags(source->tags);
        copy->id = newId();
        list->append(copy);
        ++imported;
    }
    Core::quickResponses()->rebuildTagResponsesMap();
    QMessageBox::information(this, tr("Import"),
                             tr("Import has been successfully finished, %1 responses imported").arg(imported),
                             QMessageBox::Ok);
    ui->cmdMyResponses->click();
}

void QuickResponsesEditor::saveResponses()
{
    QList<QuickResponse*>* list = ownList();
    // Before the own list has arrived there is nothing to save, and an empty list would
    // wipe the operator's responses on the server.
    if (!list)
        return;
    auto* copies = new QList<QuickResponse*>;
    for (const QuickResponse* response : qAsConst(*list)) {
        if (!response)
            continue;
        auto* copy = new QuickResponse(nullptr);
        copy->id = response->id;
        copy->text = response->text;
        copy->tags = shownTags(response->tags);
        copies->append(copy);
    }
    // The network service owns the copies from here on.
    emit Core::network()->saveQuickResponses(copies, deletedIds);
    deletedIds.clear();
    openSinceSave = false;
}

void QuickResponsesEditor::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    openSinceSave = true;
    placeRows();
}

bool QuickResponsesEditor::eventFilter(QObject* watched, QEvent* event)
{
    // The container has no layout: a row whose height changes asks it for one. The rows
    // in sight change with the view's size and the container's width.
    if (watched == ui->scrollAreaContainer) {
        if (event->type() == QEvent::LayoutRequest ||
            (event->type() == QEvent::Resize &&
             static_cast<QResizeEvent*>(event)->oldSize().width() != ui->scrollAreaContainer->width()))
            placeRows();
    } else if (watched == ui->scrollArea->viewport() && event->type() == QEvent::Resize) {
        placeRows();
    }
    return QWidget::eventFilter(watched, event);
}

void QuickResponsesEditor::closeEvent(QCloseEvent* event)
{
    saveResponses();
    QWidget::closeEvent(event);
}
