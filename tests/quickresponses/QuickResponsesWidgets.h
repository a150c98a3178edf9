#pragma once

// Reading the quick-response windows back: their rows and chips in the order shown.

#include "Business/QuickResponsesHelper.h"
#include "Desktop/QuickResponses/EditableLabel.h"
#include "Desktop/QuickResponses/QuickResponsesEditor.h"
#include "Desktop/QuickResponses/QuickResponsesRow.h"
#include "Desktop/QuickResponses/QuickResponsesTag.h"
#include "Desktop/QuickResponses/QuickResponsesTagsMenu.h"
#include "support/Widgets.h"

#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QStackedWidget>
#include <QtTest>

#include <algorithm>
#include <functional>

namespace QuickResponsesTest {

template <typename T> QList<T*> widgetsIn(QLayout* layout)
{
    QList<T*> found;
    for (int i = 0; layout && i < layout->count(); ++i)
        if (auto* w = qobject_cast<T*>(layout->itemAt(i)->widget()))
            found.append(w);
    return found;
}

inline QList<QuickResponsesTag*> tagBar(QuickResponsesEditor* editor)
{
    return widgetsIn<QuickResponsesTag>(editor->findChild<QWidget*>("categoriesLayout")->layout());
}

inline QStringList tagBarNames(QuickResponsesEditor* editor)
{
    QStringList names;
    for (QuickResponsesTag* chip : tagBar(editor))
        names << chip->text();
    return names;
}

inline QuickResponsesTag* chipNamed(QuickResponsesEditor* editor, const QString& name)
{
    for (QuickResponsesTag* chip : tagBar(editor))
        if (chip->text() == name)
            return chip;
    return nullptr;
}

// The tag whose chip is selected in the tag bar (the editor lists its responses), or
// noTagMarker when no chip is (every response is listed).
inline QString selectedTag(QuickResponsesEditor* editor)
{
    for (QuickResponsesTag* chip : tagBar(editor))
        if (chip->findChild<QRadioButton*>(QStringLiteral("cmdSelector"))->isChecked())
            return chip->text();
    return noTagMarker;
}

// A row shows its text field (edit mode) rather than its text.
inline bool editing(QuickResponsesRow* row)
{
    return row->findChild<QStackedWidget*>(QStringLiteral("stackedWidget"))->currentIndex() == 1;
}

// A chip's name is being edited.
inline bool editing(EditableLabel* name)
{
    return !name->isReadOnly();
}

inline QPushButton* createTagButton(QuickResponsesEditor* editor)
{
    return editor->findChild<QPushButton*>("cmdCreateTag");
}

inline QScrollArea* listOf(QuickResponsesEditor* editor)
{
    QWidget* page = editor->findChild<QStackedWidget*>("stackedWidget")->widget(0);
    return page->findChild<QScrollArea*>("scrollArea");
}

// The response rows the list holds now, top down: the editor builds a row only for a
// response in sight (and keeps a new row and one being edited).
inline QList<QuickResponsesRow*> rowsOf(QuickResponsesEditor* editor)
{
    QWidget* container = listOf(editor)->widget();
    QList<QuickResponsesRow*> rows;
    for (QuickResponsesRow* row :
         container->findChildren<QuickResponsesRow*>(QString(), Qt::FindDirectChildrenOnly))
        if (row->isVisibleTo(container))
            rows.append(row);
    std::sort(rows.begin(), rows.end(),
              [](const QuickResponsesRow* a, const QuickResponsesRow* b) { return a->y() < b->y(); });
    return rows;
}

// The text a row shows.
inline QString textOf(QuickResponsesRow* row)
{
    return row->findChild<QLabel*>(QStringLiteral("lbText"))->text();
}

// Every row of the list, top down, as the operator meets them scrolling from the top to
// the end a view at a time; the list is scrolled back to where it was.
inline void forEachListedRow(QuickResponsesEditor* editor,
                             const std::function<void(QuickResponsesRow*)>& visit)
{
    QScrollBar* bar = listOf(editor)->verticalScrollBar();
    const int before = bar->value();
    QSet<int> seen; // rows by their place in the container
    bar->setValue(0);
    for (int step = 0; step < 100000; ++step) {
        QApplication::processEvents();
        for (QuickResponsesRow* row : rowsOf(editor))
            if (!seen.contains(row->y())) {
                seen.insert(row->y());
                visit(row);
            }
        if (bar->value() >= bar->maximum())
            break;
        bar->setValue(bar->value() + qMax(1, listOf(editor)->viewport()->height()));
    }
    bar->setValue(before);
}

inline QStringList rowTexts(QuickResponsesEditor* editor)
{
    QStringList texts;
    forEachListedRow(editor, [&texts](QuickResponsesRow* row) { texts << textOf(row); });
    return texts;
}

inline QList<QuickResponsesTag*> chipsOf(QuickResponsesRow* row)
{
    return widgetsIn<QuickResponsesTag>(row->findChild<QWidget*>("tagsContainer")->layout());
}

inline QStringList chipNames(QuickResponsesRow* row)
{
    QStringList names;
    for (QuickResponsesTag* chip : chipsOf(row))
        names << chip->text();
    return names;
}

// What a row shows after its chips for the tags it leaves out ("+N"), or an empty string.
inline QString remainderIn(QWidget* tagsContainer)
{
    const QList<QLabel*> found = widgetsIn<QLabel>(tagsContainer->layout());
    return found.isEmpty() ? QString() : found.first()->text();
}

inline QPushButton* addTagButtonOf(QuickResponsesRow* row)
{
    const QList<QPushButton*> found =
        widgetsIn<QPushButton>(row->findChild<QWidget*>("tagsContainer")->layout());
    return found.isEmpty() ? nullptr : found.first();
}

inline QPushButton* buttonWithText(QWidget* parent, const QString& text)
{
    for (QPushButton* button : parent->findChildren<QPushButton*>())
        if (button->text() == text)
            return button;
    return nullptr;
}

inline QPushButton* closeButtonOf(QWidget* parent)
{
    return parent->findChild<QPushButton*>("cmdClose");
}

inline QuickResponsesTagsMenu* openPicker()
{
    return TestWidgets::topLevels<QuickResponsesTagsMenu>(true).value(0);
}

inline QStringList pickerNames(QuickResponsesTagsMenu* picker)
{
    QStringList names;
    for (QuickResponsesTag* chip : widgetsIn<QuickResponsesTag>(picker->layout()))
        names << chip->text();
    return names;
}

inline void clickChip(QuickResponsesTag* chip)
{
    QTest::mouseClick(chip->findChild<EditableLabel*>("lbText"), Qt::LeftButton);
}

inline void hover(QWidget* widget, bool inside)
{
    QEvent event(inside ? QEvent::Enter : QEvent::Leave);
    QApplication::sendEvent(widget, &event);
}

} // namespace QuickResponsesTest
