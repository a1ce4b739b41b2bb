/*
 * Builds the stock "Needs attention" box. rowsOf turns the inventory counts into lines in this
 * order: expired batches, out of stock, expiring, running low. The first two are urgent. The
 * constructor lays the lines out as _AlertTile widgets, one column on the phone or two when wide,
 * and hides itself entirely when there are none. Tiles can be tapped only with the inventory
 * right; a tap opens the inventory screen or the near-expiry screen, depending on the line's kind.
 * All colours come from static functions of the dark flag and are read at paint time, so a theme
 * change shows at the next repaint.
 */
#include "screens/home/stock_alert_box.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "app_state/session.h"
#include "core/detached_task.h"
#include "core/perms.h"
#include "core/records.h"
#include "core/theme.h"
#include "core/tr.h"
#include "screens/screens.h"
#include "widgets/kit_marks.h"
#include "widgets/kit_text.h"
#include "widgets/shell_nav.h"

namespace kasro {

namespace {

bool alertDarkTheme() { return AppColors::palette().dark; }

// One count's row: the singular text for 1, the pattern with the count otherwise.
void addAlertRow(QList<StockAlertLine>& rows, qint64 count, const QString& one, const QString& many, bool urgent,
                 int kind, Json extra = Json::object()) {
    // A zero or negative count adds no line.
    if (count <= 0) return;
    Json args = std::move(extra);
    QString pattern = one;
    // A count of 1 uses the singular text with only the extra arguments. A count of 3 uses the
    // plural pattern with n set to 3. The line keeps its pattern and arguments as well as the
    // filled text.
    if (count != 1) {
        pattern = many;
        args["n"] = count;
    }
    rows.append({kasro::i18n::fill(pattern, args), pattern, args, urgent, kind});
}

}  // namespace

QList<StockAlertLine> StockAlertBox::rowsOf(const Json& inventory) {
    const Json inv = asMap(inventory);
    // The expiry days come from the answer's "alert_days" when present, else from the session's
    // setting. They appear only in the expiring line.
    const qint64 days = inv.contains("alert_days") ? asInt(inv["alert_days"]) : Session::instance().expiryAlertDays();
    QList<StockAlertLine> rows;
    addAlertRow(rows, asInt(inv.value("expired_batches", Json())),
                QStringLiteral("1 expired batch: remove it from stock"),
                QStringLiteral("{n} expired batches: remove them from stock"), true, StockAlertLine::expired);
    addAlertRow(rows, asInt(inv.value("out", Json())), QStringLiteral("1 product is out of stock"),
                QStringLiteral("{n} products are out of stock"), true, StockAlertLine::stockLevel);
    addAlertRow(rows, asInt(inv.value("expiring", Json())), QStringLiteral("1 batch expires within {days} days"),
                QStringLiteral("{n} batches expire within {days} days"), false, StockAlertLine::expiring,
                Json{{"days", days}});
    addAlertRow(rows, asInt(inv.value("low", Json())), QStringLiteral("1 product is running low"),
                QStringLiteral("{n} products are running low"), false, StockAlertLine::stockLevel);
    return rows;
}

QColor StockAlertBox::background(bool dark) { return dark ? QColor(0xFF3D1A1A) : QColor(0xFFFDECEA); }
QColor StockAlertBox::border(bool dark) { return dark ? QColor(0xFF6E2F2C) : QColor(0xFFF3B4AE); }
QColor StockAlertBox::softBorder(bool dark) { return dark ? QColor(0xFF5E4A17) : QColor(0xFFF3DCA0); }
QColor StockAlertBox::urgentInk(bool dark) { return dark ? QColor(0xFFEF5350) : QColor(0xFFC62828); }
QColor StockAlertBox::dot(bool dark) { return dark ? QColor(0xFFE0A020) : QColor(0xFFB77D00); }
QColor StockAlertBox::ink(bool dark) { return dark ? QColor(0xFFF5C452) : QColor(0xFF8A5D00); }

StockAlertBox::StockAlertBox(Json inventory, bool wide, QWidget* parent)
    : QWidget(parent),
      m_inventory(asMap(inventory)),
      m_wide(wide),
      m_tappable(Session::instance().can(perm::inventory())),
      m_rows(rowsOf(m_inventory)) {
    setObjectName(QStringLiteral("stockAlertBox"));
    auto* col = new QVBoxLayout(this);
    // With nothing to show, the box is hidden, its height is 0 and no tiles exist. paintEvent
    // returns early for the same reason.
    if (m_rows.isEmpty()) {
        // Nothing needs attention: the box takes no room at all.
        col->setContentsMargins(0, 0, 0, 0);
        setFixedHeight(0);
        hide();
        return;
    }
    col->setContentsMargins(wide ? 14 : 12, wide ? 12 : 12, wide ? 14 : 12, wide ? 14 : 12);
    col->setSpacing(wide ? 8 : 8);
    auto* head = new QHBoxLayout;
    head->setSpacing(6);
    // The colour function checks the theme each time it is called, not once here.
    const ColorFn red = [] { return urgentInk(alertDarkTheme()); };
    head->addWidget(new IconGlyph(QStringLiteral("warning_amber"), wide ? 16 : 20, red));
    auto* heading =
        new KitText(QStringLiteral("Needs attention"), TextStyle{wide ? 13.5 : 15, wide ? 700 : 800, 0, 0, red});
    heading->setObjectName(QStringLiteral("alertHeading"));
    head->addWidget(heading, 1);
    col->addLayout(head);

    auto* grid = new QGridLayout;
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(wide ? 8 : 6);
    for (int i = 0; i < m_rows.size(); ++i) {
        std::function<void()> onTap;
        // Without the inventory right, a tile gets no action. It then shows no trailing mark,
        // keeps the normal cursor and ignores releases.
        if (m_tappable) onTap = [this, i] { tap(i); };
        auto* tile = new _AlertTile(m_rows[i], wide, onTap);
        m_tiles.append(tile);
        // The wide grid fills two columns row by row. For example, three lines sit at (0,0), (0,1)
        // and (1,0). Equal stretches keep both columns the same width.
        if (wide)
            grid->addWidget(tile, i / 2, i % 2);
        else
            grid->addWidget(tile, i, 0);
    }
    if (wide) {
        grid->setColumnStretch(0, 1);
        grid->setColumnStretch(1, 1);
    }
    col->addLayout(grid);
}

void StockAlertBox::tap(int index) {
    // An index out of range or a missing right does nothing.
    if (!m_tappable || index < 0 || index >= m_rows.size()) return;
    // Out-of-stock and low-stock lines open the inventory screen with tab 1. Expired and expiring
    // lines open the near-expiry screen.
    if (m_rows[index].kind == StockAlertLine::stockLevel)
        startScreen(this, QStringLiteral("inventory"), Json{{"tab", 1}});
    else
        startScreen(this, QStringLiteral("stock.near_expiry"));
}

void StockAlertBox::paintEvent(QPaintEvent*) {
    if (m_rows.isEmpty()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool dark = alertDarkTheme();
    p.setPen(QPen(border(dark), 1));
    p.setBrush(background(dark));
    // The half-pixel inset keeps the 1 px border inside the widget's rect.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
}

_AlertTile::_AlertTile(const StockAlertLine& row, bool wide, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), m_urgent(row.urgent), m_onTap(std::move(onTap)) {
    setObjectName(QStringLiteral("alertRow"));
    const bool urgent = row.urgent;
    const ColorFn ink = [urgent] {
        return urgent ? StockAlertBox::urgentInk(alertDarkTheme()) : StockAlertBox::ink(alertDarkTheme());
    };
    auto* box = new QHBoxLayout(this);
    // The left margin of 26 leaves room for the dot, which is drawn at x 14 with a radius of 4.
    box->setContentsMargins(26, wide ? 8 : 10, 10, wide ? 8 : 10);
    box->setSpacing(8);
    m_text = new KitText(QString(), TextStyle{wide ? 13 : 13.5, wide ? 600 : 700, 0, 0, ink});
    m_text->setText(row.pattern, row.args);
    m_text->setFit(wide ? KitText::Fit::Elide : KitText::Fit::Wrap);
    box->addWidget(m_text, 1);
    if (m_onTap) {
        if (wide) {
            auto* open = new KitText(QStringLiteral("Open"), TextStyle{12.5, 700, 0, 0, ink});
            open->setObjectName(QStringLiteral("alertOpen"));
            m_trailing = open;
        } else {
            m_trailing = new IconGlyph(QStringLiteral("chevron_right"), 20, ink);
        }
        box->addWidget(m_trailing);
        setCursor(Qt::PointingHandCursor);
    }
}

void _AlertTile::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool dark = alertDarkTheme();
    // Urgent lines get the stronger border and a red dot. The others get the soft border and the
    // amber dot.
    p.setPen(QPen(m_urgent ? StockAlertBox::border(dark) : StockAlertBox::softBorder(dark), 1));
    p.setBrush(AppColors::panel());
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    p.setPen(Qt::NoPen);
    p.setBrush(m_urgent ? StockAlertBox::urgentInk(dark) : StockAlertBox::dot(dark));
    p.drawEllipse(QPointF(14, height() / 2.0), 4, 4);
}

void _AlertTile::mouseReleaseEvent(QMouseEvent* event) {
    QWidget::mouseReleaseEvent(event);
    // As with the dashboard's rows, only a left-button release inside the tile runs the action,
    // and only when the tile has one.
    if (m_onTap && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) m_onTap();
}

}  // namespace kasro
