#include "Desktop/QuickResponses/QuickResponsesEditor.h"

#include "ui_QuickResponsesEditor.h"

#include "Business/Core.h"
#include "Business/QuickResponsesHelper.h"
#include "Desktop/QuickResponses/QuickResponsesImport.h"
#include "Desktop/QuickResponses/QuickResponsesQuestion.h"
#include "Desktop/QuickResponses/QuickResponsesRow.h"
#include "Desktop/QuickResponses/QuickResponsesTag.h"
#include "Desktop/QuickResponses/ShownTags.h"
#include "Desktop/Widgets/FlowLayout.h"
#include "Network/Network.h"
#include "Network/QuickResponse.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QShowEvent>
#include <QUuid>
#include <QVBoxLayout>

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
    tagGroup = new QButtonGroup;
    tagGroup->setExclusive(true);
    noTagRadio = new QRadioButton(this);
    noTagRadio->hide();
    tagGroup->addButton(noTagRadio);
    noTagRadio->setChecked(true);
    rows = new QVBoxLayout(ui->scrollAreaContainer);
    rows->setSpacing(0);
    tagBar = new FlowLayout(ui->categoriesLayout, -1, -1, -1);

    connect(createTagButton, &QPushButton::clicked, this, &QuickResponsesEditor::addNewTag);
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
    auto* row = new QuickResponsesRow(response, tagNames(), isNew);
    if (isNew)
        rows->insertWidget(0, row);
    else
        rows->addWidget(row);
    connect(row, &QuickResponsesRow::responseCreated, this, &QuickResponsesEditor::saveNewResponse);
    connect(row, &QuickResponsesRow::responseEdited, this, &QuickResponsesEditor::saveEditedResponse);
    connect(row, &QuickResponsesRow::responseDeleted, this, &QuickResponsesEditor::deleteResponse);
    return row;
}

void QuickResponsesEditor::clearTags()
{
    while (QLayoutItem* item = tagBar->takeAt(0)) {
        QWidget* widget = item->widget();
        delete item;
        if (widget == createTagButton) {
            createTagButton->hide();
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
    while (QLayoutItem* item = rows->takeAt(0)) {
        if (QWidget* row = item->widget()) {
            row->hide();
            row->disconnect(this);
            row->deleteLater();
        }
        delete item;
    }
}

void QuickResponsesEditor::appendCreateTagButton()
{
    tagBar->addWidget(createTagButton);
    createTagButton->show();
}

void QuickResponsesEditor::takeCreateTagButton()
{
    const int at = tagBar->indexOf(createTagButton);
    if (at >= 0)
        delete tagBar->takeAt(at);
}

void QuickResponsesEditor::updateCreateTagButton()
{
    createTagButton->setEnabled(tagNames().size() < tagLimit);
}

QString QuickResponsesEditor::findVacantName(QString base)
{
    auto taken = [this](const QString& name) {
        return !isShownTag(name) || (tagMap && tagMap->contains(name));
    };
    if (!taken(base))
        return base;
    for (int n = 1;; ++n) {
        const QString name = base + QStringLiteral(" (") + QString::number(n) + QLatin1Char(')');
        if (!taken(name))
            return name;
    }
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

    QuickResponsesHelper* store = Core::quickResponses();
    QList<QuickResponse*>* list = ownList();
    tagMap = store->getTagResponsesMap();
    if (!list)
        return; // nothing to edit before the first list arrives

    const QStringList names = tagNames();
    for (const QString& name : names) {
        QuickResponsesTag* chip = addTag(name);
        chip->setTagStyle(store->getStyleFor(name));
        if (names.size() == 1)
            chip->nextState(3); // the last tag cannot be deleted
    }
    appendCreateTagButton();
    updateCreateTagButton();
    for (QuickResponse* response : qAsConst(*list))
        if (response)
            addResponse(response, false);
    rows->addStretch();
}

void QuickResponsesEditor::updateResponses()
{
    clearResponses();
    updateCreateTagButton();
    QList<QuickResponse*>* list = ownList();
    if (list && tagMap) {
        const QList<QuickResponse*> shown = filter == noTagMarker ? *list : tagMap->value(filter);
        for (QuickResponse* response : shown)
            if (response)
                addResponse(response, false);
    }
    rows->addStretch();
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
    // The server keeps a response's tags joined by commas, so a comma would split the tag;
    // an empty name is no name.
    if (inNewName.isEmpty() || inNewName.contains(QLatin1Char(','))) {
        if (chip)
            chip->setText(inOldName);
        return;
    }
    const QString name = findVacantName(inNewName);
    if (chip)
        chip->setText(name);
    const QList<QuickResponse*> tagged = tagMap->take(inOldName);
    tagMap->insert(name, tagged);
    for (QuickResponse* response : tagged) {
        const int at = response->tags.indexOf(inOldName);
        if (at >= 0)
            response->tags[at] = name;
    }
    Core::quickResponses()->renameTag(inOldName, name);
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
    QString other;
    for (auto it = tagMap->cbegin(); it != tagMap->cend(); ++it) {
        if (it.key() != inTagName && isShownTag(it.key())) {
            other = it.key();
            break;
        }
    }
    const QList<QuickResponse*> tagged = tagMap->value(inTagName);
    for (QuickResponse* response : tagged) {
        response->tags.removeOne(inTagName);
        // A response keeps at least one tag: it moves to the first other tag.
        if (shownTags(response->tags).isEmpty() && !other.isEmpty()) {
            response->tags = QStringList{other};
            (*tagMap)[other].append(response);
        }
    }
    if (present.size() == 2) {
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
    tagMap->remove(inTagName);
    Core::quickResponses()->removeTag(inTagName);
    showAllResponses();
    updateResponses();
}

void QuickResponsesEditor::addNewResponse()
{
    if (!ownList() || !tagMap)
        return;
    if (rows->count() > 0) {
        auto* top = qobject_cast<QuickResponsesRow*>(rows->itemAt(0)->widget());
        if (top && top->isNew()) {
            // At most one response waits for its first save.
            delete rows->takeAt(0);
            top->hide();
            top->disconnect(this);
            top->deleteLater();
        }
    }
    QStringList tags;
    if (filter != noTagMarker)
        tags << filter;
    else if (!tagNames().isEmpty())
        tags << tagNames().first();
    auto* response = new QuickResponse(nullptr);
    response->tags = tags;
    response->id = newId();
    QuickResponsesRow* row = addResponse(response, true);
    row->forceFocus();
    ui->scrollArea->verticalScrollBar()->setValue(0);
}

void QuickResponsesEditor::saveNewResponse(QuickResponse* inResponse)
{
    QList<QuickResponse*>* list = ownList();
    if (!list || !tagMap || !inResponse)
        return;
    list->prepend(inResponse);
    for (const QString& tag : qAsConst(inResponse->tags))
        (*tagMap)[tag].append(inResponse);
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
    if (QWidget* row = qobject_cast<QWidget*>(sender())) {
        const int at = rows->indexOf(row);
        if (at >= 0)
            delete rows->takeAt(at);
        row->hide();
        row->disconnect(this);
        row->deleteLater();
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
}

void QuickResponsesEditor::closeEvent(QCloseEvent* event)
{
    saveResponses();
    QWidget::closeEvent(event);
}
