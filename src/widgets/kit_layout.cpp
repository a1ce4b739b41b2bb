/*
 * Provides card and responsive layout containers. AppCard paints a rounded panel around one child,
 * can run a tap action, and shows a row number taken from its nearest RowSerial ancestor;
 * RowSerial pushes changes down to descendant cards through syncSerial. Constrained caps a child's
 * width with a one-item layout. DeskColumns and FormActions rebuild their layouts, and DeskEnd
 * realigns its child, on each wide change from onWideChanged. TileRow splits a row into equal
 * shares.
 */
#include "widgets/kit_layout.h"

#include <QBoxLayout>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "core/theme.h"
#include "widgets/layout.h"
#include "widgets/look.h"

namespace kasro {

// ---- AppCard

AppCard::AppCard(QWidget* child, CardOptions options, QWidget* parent)
    : QWidget(parent), m_child(child), m_options(std::move(options)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(m_options.insets);
    row->setSpacing(0);
    // The serial label stays hidden until syncSerial finds a positive serial.
    m_serialText = new KitText(QString(), TextStyle{11.5, 600, 0, 0, &AppColors::muted}, this);
    m_serialText->setTranslated(false);
    m_serialText->setTabular(true);
    m_serialText->setFit(KitText::Fit::Clip);
    m_serialText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_serialText->hide();
    row->addWidget(m_serialText, 0, Qt::AlignTop);
    if (m_child) {
        row->addWidget(m_child, 1);
        // The filter re-masks the child whenever it moves or resizes, since the mask is in the
        // child's coordinates.
        m_child->installEventFilter(this);
    }
    if (m_options.onTap) setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    onThemeChanged(this, [this] { update(); });
}

void AppCard::syncSerial() {
    const auto carrier = RowSerial::of(this);
    // No carrier, or a serial of 0 or less, means no number. The label's width comes from the
    // carrier, so numbers in sibling cards line up.
    const int serial = carrier && carrier->serial > 0 ? carrier->serial : 0;
    const int width = serial > 0 ? carrier->width : 0;
    // Nothing is done when the serial is unchanged, except when a positive serial needs a
    // different width.
    if (serial == m_serial && (serial == 0 || m_serialText->width() == width)) return;
    m_serial = serial;
    if (serial > 0) {
        m_serialText->setText(QString::number(serial));
        m_serialText->setFixedWidth(width);
        m_serialText->show();
    } else {
        m_serialText->hide();
    }
}

bool AppCard::event(QEvent* event) {
    // The ancestor chain can change on reparenting, and the card may first be shown or polished
    // under a carrier, so the serial is looked up again on each of these events.
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show || event->type() == QEvent::Polish)
        syncSerial();
    return QWidget::event(event);
}

bool AppCard::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_child && (event->type() == QEvent::Resize || event->type() == QEvent::Move)) clipChild();
    return QWidget::eventFilter(watched, event);
}

void AppCard::clipChild() {
    const QMargins& m = m_options.insets;
    // Content kept 4 or more inside the edge never reaches the rounded corners.
    if (qMin(qMin(m.left(), m.top()), qMin(m.right(), m.bottom())) >= 4) return;
    // Inside the border, so the border stays visible over content with a background.
    QPainterPath shape;
    // The card rectangle is inset by 1 and shifted into the child's coordinates by minus its
    // position. Its radius is 11, one less than the painted 12.
    shape.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1).translated(-m_child->pos()), 11, 11);
    m_child->setMask(QRegion(shape.toFillPolygon().toPolygon()));
}

void AppCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the 1 px border on whole pixels.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(box, 12, 12);
    painter.fillPath(path, m_options.color ? m_options.color() : AppColors::panel());
    // The 4% ink overlay on hover shows only on cards with a tap action.
    if (m_options.onTap && m_hover) {
        QColor overlay = AppColors::ink();
        overlay.setAlphaF(0.04);
        painter.fillPath(path, overlay);
    }
    painter.setPen(QPen(AppColors::line(), 1));
    painter.drawPath(path);
}

void AppCard::mouseReleaseEvent(QMouseEvent* event) {
    // The tap fires only when the left button is released inside the card, and the event is then
    // not passed on.
    if (m_options.onTap && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        m_options.onTap();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void AppCard::enterEvent(QEnterEvent* event) {
    m_hover = true;
    update();
    QWidget::enterEvent(event);
}

void AppCard::leaveEvent(QEvent* event) {
    m_hover = false;
    update();
    QWidget::leaveEvent(event);
}

// ---- RowSerial

RowSerial::RowSerial(int serial, int width, QWidget* child, QWidget* parent)
    : QWidget(parent), m_serial(serial), m_width(width) {
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    if (child) box->addWidget(child);
}

void RowSerial::setSerial(int serial, int width) {
    if (serial == m_serial && width == m_width) return;
    m_serial = serial;
    m_width = width;
    // Each AppCard below the carrier, at any depth, is resynced; each one reads its own nearest
    // carrier.
    for (AppCard* card : findChildren<AppCard*>()) card->syncSerial();
}

std::optional<RowSerial::Info> RowSerial::of(const QWidget* context) {
    for (const QWidget* w = context ? context->parentWidget() : nullptr; w; w = w->parentWidget()) {
        // The nearest RowSerial ancestor wins.
        if (auto* carrier = qobject_cast<const RowSerial*>(w)) return carrier->info();
        // Reaching another AppCard first returns a default Info, so a card nested in a card does
        // not take the outer row's serial.
        if (qobject_cast<const AppCard*>(w)) return Info{};
        // The search stops at the window boundary and returns nullopt.
        if (w->isWindow()) break;
    }
    return std::nullopt;
}

// ---- Constrained

namespace {

// Places one item at most `cap` wide, left or centred.
class CapLayout : public QLayout {
public:
    CapLayout(Constrained* owner) : QLayout(owner), m_owner(owner) { setContentsMargins(0, 0, 0, 0); }
    // The layout owns its single item and deletes it.
    ~CapLayout() override { delete m_item; }
    void addItem(QLayoutItem* item) override {
        // Adding a second item deletes and replaces the first, so there is never more than one.
        delete m_item;
        m_item = item;
    }
    int count() const override { return m_item ? 1 : 0; }
    QLayoutItem* itemAt(int i) const override { return i == 0 ? m_item : nullptr; }
    QLayoutItem* takeAt(int i) override {
        if (i != 0) return nullptr;
        QLayoutItem* item = m_item;
        m_item = nullptr;
        return item;
    }
    QSize sizeHint() const override {
        if (!m_item) return {};
        QSize s = m_item->sizeHint();
        // Only the width hint is capped; the height is the item's own.
        s.setWidth(qMin(s.width(), m_owner->cap()));
        return s;
    }
    QSize minimumSize() const override {
        if (!m_item) return {};
        QSize s = m_item->minimumSize();
        s.setWidth(qMin(s.width(), m_owner->cap()));
        return s;
    }
    bool hasHeightForWidth() const override { return m_item && m_item->hasHeightForWidth(); }
    // The child's height is computed at the capped width, matching the width setGeometry gives it.
    int heightForWidth(int w) const override { return m_item ? m_item->heightForWidth(qMin(w, m_owner->cap())) : 0; }
    Qt::Orientations expandingDirections() const override {
        return m_item ? m_item->expandingDirections() : Qt::Orientations();
    }
    void setGeometry(const QRect& r) override {
        QLayout::setGeometry(r);
        if (!m_item) return;
        const int w = qMin(r.width(), m_owner->cap());
        // Wide: left-aligned. Narrow: centred. Example: width 1000 with cap 720 starts the item
        // 140 in.
        const int x = isWideLayout(m_owner) ? r.x() : r.x() + (r.width() - w) / 2;
        m_item->setGeometry(QRect(x, r.y(), w, r.height()));
    }

private:
    Constrained* m_owner;
    QLayoutItem* m_item = nullptr;
};

}  // namespace

Constrained::Constrained(QWidget* child, std::optional<int> maxWidth, QWidget* parent)
    : QWidget(parent), m_child(child), m_max(maxWidth) {
    auto* layout = new CapLayout(this);
    if (child) layout->addWidget(child);
    onWideChanged(this, [this](bool) {
        // The cap can depend on the layout width class, so cached sizes are dropped on a wide
        // change.
        if (QLayout* l = this->layout()) l->invalidate();
        updateGeometry();
    });
}

int Constrained::maxFor(const QWidget* context) { return maxContentWidth(context); }

// An explicit maximum wins; otherwise the cap is maxContentWidth for this widget.
int Constrained::cap() const { return m_max ? *m_max : maxFor(this); }

// ---- TileRow

TileRow::TileRow(const QList<QWidget*>& children, int gap, QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(gap);
    for (QWidget* child : children) {
        QSizePolicy policy = child->sizePolicy();
        // Ignored width with stretch 1 gives every tile an equal share whatever its content: three
        // tiles in 600 with gap 12 get 192 each.
        policy.setHorizontalPolicy(QSizePolicy::Ignored);
        policy.setVerticalPolicy(QSizePolicy::Preferred);
        policy.setHorizontalStretch(1);
        child->setSizePolicy(policy);
        row->addWidget(child, 1);
    }
}

// ---- DeskColumns

namespace {
QWidget* columnOf(const QList<QWidget*>& children, QWidget* parent) {
    auto* column = new QWidget(parent);
    auto* box = new QVBoxLayout(column);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    for (QWidget* child : children) box->addWidget(child);
    // The trailing stretch keeps a shorter column's children at the top.
    box->addStretch(1);
    QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    policy.setHorizontalStretch(1);
    column->setSizePolicy(policy);
    return column;
}
}  // namespace

DeskColumns::DeskColumns(const QList<QWidget*>& left, const QList<QWidget*>& right, int gap, QWidget* parent)
    : QWidget(parent), m_left(columnOf(left, this)), m_right(columnOf(right, this)), m_gap(gap) {
    relayout(isWideLayout(this));
    onWideChanged(this, [this](bool wide) { relayout(wide); });
}

void DeskColumns::relayout(bool wide) {
    m_wide = wide;
    // Deleting the layout leaves the two columns parented to this widget, so they can be added to
    // the new one.
    delete layout();
    if (wide) {
        auto* outer = new QVBoxLayout(this);
        outer->setContentsMargins(0, 0, 0, 0);
        outer->setSpacing(0);
        auto* row = new QHBoxLayout;
        row->setSpacing(12);
        // Wide: side by side with a fixed spacing of 12, top-aligned. The gap appears only below
        // the row.
        row->addWidget(m_left, 1, Qt::AlignTop);
        row->addWidget(m_right, 1, Qt::AlignTop);
        outer->addLayout(row);
        outer->addSpacing(m_gap);
    } else {
        auto* outer = new QVBoxLayout(this);
        outer->setContentsMargins(0, 0, 0, 0);
        outer->setSpacing(0);
        // Narrow: stacked, with the gap between and below the columns.
        outer->addWidget(m_left);
        outer->addSpacing(m_gap);
        outer->addWidget(m_right);
        outer->addSpacing(m_gap);
    }
}

// ---- DeskEnd

DeskEnd::DeskEnd(QWidget* child, QWidget* parent) : QWidget(parent), m_child(child) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(child);
    onWideChanged(this, [this, row](bool wide) {
        // Narrow clears the alignment, so the child takes the row's full width.
        row->setAlignment(m_child, wide ? Qt::AlignRight | Qt::AlignVCenter : Qt::Alignment());
        // The layout item caches the child's size limits, which depend on the alignment; without
        // this a switch after the first layout leaves the child where it was.
        m_child->updateGeometry();
    });
}

// ---- FormActions

FormActions::FormActions(const QList<QWidget*>& buttons, QWidget* parent) : QWidget(parent), m_buttons(buttons) {
    // Parenting the buttons here keeps them alive when relayout deletes the old layout.
    for (QWidget* b : m_buttons) b->setParent(this);
    relayout(isWideLayout(this));
    onWideChanged(this, [this](bool wide) { relayout(wide); });
}

void FormActions::relayout(bool wide) {
    delete layout();
    if (wide) {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        // The stretch pushes the buttons right. Adding them in reverse puts the first button at
        // the far right.
        row->addStretch(1);
        for (auto it = m_buttons.crbegin(); it != m_buttons.crend(); ++it) {
            (*it)->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
            row->addWidget(*it);
        }
    } else {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(8);
        for (QWidget* b : m_buttons) {
            // Narrow: full-width buttons stacked in the given order.
            b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            column->addWidget(b);
        }
    }
}

}  // namespace kasro
