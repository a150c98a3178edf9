#include "Desktop/QuickResponses/QuickResponsesTagsMenu.h"

#include "Business/Core.h"
#include "Business/QuickResponsesHelper.h"
#include "Desktop/QuickResponses/QuickResponsesTag.h"

#include <QVBoxLayout>

QuickResponsesTagsMenu::QuickResponsesTagsMenu(QWidget* parent)
    : QWidget(parent, Qt::Popup), tagsLayout(new QVBoxLayout(this))
{
    tagsLayout->setSpacing(3);
    tagsLayout->setContentsMargins(3, 3, 3, 3);
}

void QuickResponsesTagsMenu::setTags(QStringList tags)
{
    while (QLayoutItem* item = tagsLayout->takeAt(0)) {
        if (QWidget* chip = item->widget()) {
            chip->hide();
            chip->deleteLater();
        }
        delete item;
    }
    QuickResponsesHelper* store = Core::quickResponses();
    for (const QString& tag : tags) {
        auto* chip = new QuickResponsesTag(tag);
        chip->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        chip->nextState(1);
        chip->setTagStyle(store->getStyleFor(tag));
        connect(chip, &QuickResponsesTag::clicked, this, &QuickResponsesTagsMenu::onTagClicked);
        tagsLayout->addWidget(chip);
    }
    resize(sizeHint());
}

void QuickResponsesTagsMenu::onTagClicked(QString inTagName)
{
    hide();
    emit tagClicked(inTagName);
}
