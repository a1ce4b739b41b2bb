/*
 * Pieces shared by the document pages: a scrolling column with a width cap, tall button styles and
 * the tail that ends a document page. addTail adds receipt actions, the document card and an
 * outlined danger delete button, in that order, to the caller's column. The actions and card are
 * built around an empty object, and the returned Tail hands their pointers back to the caller.
 */
#include "screens/common/doc_page.h"

#include <QVBoxLayout>

#include "core/theme.h"
#include "screens/common/doc_card.h"
#include "widgets/kit_layout.h"
#include "widgets/layout.h"
#include "widgets/receipt_actions.h"

namespace kasro::doc_page {

QScrollArea* scrollColumn(QWidget* column, int maxWidth) {
    auto* scroll = new QScrollArea;
    // The page follows the viewport's width and the horizontal bar stays off, so the capped column
    // never scrolls sideways.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* page = new QWidget;
    page->setAutoFillBackground(false);
    auto* box = new QVBoxLayout(page);
    box->setContentsMargins(16, 16, 16, 24);
    box->addWidget(new Constrained(column, maxWidth));
    // The stretch holds a short column at the top instead of spreading it out.
    box->addStretch(1);
    scroll->setWidget(page);
    // Neither the page nor the viewport fills its background, so what lies behind the scroll area
    // shows through.
    scroll->viewport()->setAutoFillBackground(false);
    return scroll;
}

ButtonStyle tall(ButtonStyle style, int narrow) {
    style.minimumSize = {0, 40};
    style.narrowMinHeight = narrow;
    return style;
}

KitButton* deleteButton(const QString& label) {
    return new KitButton(label, QStringLiteral("delete_outline"), [](const QWidget* context) {
        ButtonStyle s = tall(outlinedButtonStyle(context), 48);
        // Text, icon colour and border take the danger colour on top of the outlined style.
        s.foreground = &AppColors::danger;
        s.border = &AppColors::danger;
        return s;
    });
}

Tail addTail(QVBoxLayout* column, const QString& deleteLabel, std::function<void()> onDelete) {
    Tail tail{new ReceiptActions(Json::object()), new DocCard(Json::object()), deleteButton(deleteLabel)};
    column->addWidget(tail.actions);
    column->addSpacing(8);
    column->addWidget(tail.card);
    column->addSpacing(16);
    tail.remove->setOnPressed(std::move(onDelete));
    column->addWidget(tail.remove);
    return tail;
}

}  // namespace kasro::doc_page
