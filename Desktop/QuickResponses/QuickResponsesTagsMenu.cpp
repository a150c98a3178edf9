/*
 * Fills a popup with tag choices on each setTags call: the old chips are dropped, up to chipLimit
 * locked chips are added, and any further names go into one list view that is created once and
 * reused. A pick from a chip or the list hides the popup and then emits tagClicked.
 */
#include "Desktop/QuickResponses/QuickResponsesTagsMenu.h"

#include "Business/Core.h"
#include "Business/QuickResponsesHelper.h"
#include "Desktop/QuickResponses/QuickResponsesTag.h"

#include <QListView>
#include <QStringListModel>
#include <QVBoxLayout>

QuickResponsesTagsMenu::QuickResponsesTagsMenu(QWidget* parent)
    : QWidget(parent, Qt::Popup), tagsLayout(new QVBoxLayout(this))
{
    tagsLayout->setSpacing(3);
    tagsLayout->setContentsMargins(3, 3, 3, 3);
}

void QuickResponsesTagsMenu::setTags(QStringList tags)
{
    // The list view is kept for reuse; chips are deleted later, since one may still be inside its
    // own click signal.
    while (QLayoutItem* item = tagsLayout->takeAt(0)) {
        QWidget* chip = item->widget();
        if (chip && chip != restView) {
            chip->hide();
            chip->deleteLater();
        }
        delete item;
    }
    QuickResponsesHelper* store = Core::quickResponses();
    // With 40 tags, 32 become chips and the last 8 go into the list.
    for (int i = 0; i < tags.size() && i < chipLimit; ++i) {
        auto* chip = new QuickResponsesTag(tags.at(i));
        chip->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        chip->nextState(1);
        chip->setTagStyle(store->getStyleFor(tags.at(i)));
        connect(chip, &QuickResponsesTag::clicked, this, &QuickResponsesTagsMenu::onTagClicked);
        tagsLayout->addWidget(chip);
    }
    if (tags.size() > chipLimit) {
        if (!restView) {
            restView = new QListView(this);
            restView->setObjectName(QStringLiteral("lvMoreTags"));
            restView->setUniformItemSizes(true);
            restView->setEditTriggers(QAbstractItemView::NoEditTriggers);
            restModel = new QStringListModel(restView);
            restView->setModel(restModel);
            // A click or Return (a platform may report a click as both).
            const auto picked = [this](const QModelIndex& index) {
                // A click can also arrive as activation; the first hides the popup, so the second
                // emits nothing.
                if (isVisible())
                    onTagClicked(index.data().toString());
            };
            connect(restView, &QListView::clicked, this, picked);
            connect(restView, &QListView::activated, this, picked);
        }
        restModel->setStringList(tags.mid(chipLimit));
        restView->scrollToTop();
        tagsLayout->addWidget(restView);
        restView->show();
    } else if (restView) {
        restView->hide();
        restModel->setStringList({});
    }
    // Resizing to the hint fits the popup to however many chips and rows it now holds.
    resize(sizeHint());
}

void QuickResponsesTagsMenu::onTagClicked(QString inTagName)
{
    hide();
    emit tagClicked(inTagName);
}
