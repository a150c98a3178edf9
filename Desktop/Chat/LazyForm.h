#pragma once

#include <QLayout>
#include <QRect>
#include <QWidget>

// Builds a form into a widget that may already be in its place or on screen (a page made
// when first shown or used): the widget keeps the place its parent's layout gave it, and the
// form's widgets show at once, laid out, as if they had been built with it.
template <typename Form> void buildForm(Form* form, QWidget* into)
{
    const bool placed = into->parentWidget() != nullptr;
    const QRect geometry = into->geometry();
    form->setupUi(into);
    if (placed)
        into->setGeometry(geometry);
    if (!into->isVisible())
        return;
    const QList<QWidget*> children = into->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    for (QWidget* child : children) {
        if (!child->isWindow() && !child->testAttribute(Qt::WA_WState_ExplicitShowHide))
            child->show();
    }
    if (into->layout())
        into->layout()->activate();
}
