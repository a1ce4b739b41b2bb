/*
 * Implements the shell's navigation pieces. ShellNav wraps one content widget and carries hooks
 * and flags that widgets below it reach through ShellNav::of, an ancestor search. openMenuPage and
 * MenuButton use those hooks when a ShellNav encloses the caller, and otherwise fall back to the
 * nearest PageStack. PageTopBar puts a MenuButton before its title and hides it on the wide layout
 * inside the shell. HeaderChip is a rounded, toned, clickable label with an optional count badge.
 */
#include "widgets/shell_nav.h"

#include <QBoxLayout>
#include <QMouseEvent>
#include <QPainter>

#include "core/theme.h"
#include "core/tr.h"
#include "widgets/ancestor.h"
#include "widgets/kit_marks.h"
#include "widgets/kit_text.h"
#include "widgets/layout.h"
#include "widgets/look.h"
#include "widgets/page_stack.h"

namespace kasro {

// ---- ShellTick, ShellNav

void ShellTick::set(qint64 value) {
    // Equal values emit nothing, so listeners see only real changes.
    if (value == m_value) return;
    m_value = value;
    Q_EMIT changed(value);
}

ShellNav::ShellNav(QWidget* content, QWidget* parent) : QWidget(parent), m_tick(new ShellTick(this)) {
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    setContent(content);
}

void ShellNav::setContent(QWidget* content) {
    // Setting the same widget again does nothing; otherwise the old content leaves the layout and
    // deleteLater defers its deletion to the event loop. A null content just empties the nav.
    if (m_content == content) return;
    if (m_content) {
        layout()->removeWidget(m_content);
        m_content->deleteLater();
    }
    m_content = content;
    if (m_content) layout()->addWidget(m_content);
}

ShellNav* ShellNav::of(const QObject* context) { return findAncestor<ShellNav>(context); }

void ShellNav::setSellButton(bool on) {
    // Both setters emit navChanged only on a real change.
    if (m_sellButton == on) return;
    m_sellButton = on;
    Q_EMIT navChanged();
}

void ShellNav::setWide(bool on) {
    if (m_wide == on) return;
    m_wide = on;
    Q_EMIT navChanged();
}

QCoro::Task<> openMenuPage(QWidget* context, QString title, QWidget* page) {
    // A null page does nothing; with neither a shell openPage hook nor a page stack, the page is
    // deleted here.
    if (!page) co_return;
    // The shell hook wins over the page stack when both exist, and only the hook receives the
    // title.
    if (ShellNav* nav = ShellNav::of(context); nav && nav->openPage) {
        co_await nav->openPage(title, page);
        co_return;
    }
    PageStack* stack = PageStack::forContext(context);
    if (!stack) {
        delete page;
        co_return;
    }
    co_await stack->open(page);
}

// ---- MenuButton

namespace {
ButtonStyle menuButtonStyle(const QWidget* context) {
    ButtonStyle style = textButtonStyle(context);
    style.foreground = &AppColors::ink;
    style.minimumSize = {40, 40};
    style.paddingH = 8;
    style.iconPx = 22;
    return style;
}
}  // namespace

// It starts with the back arrow; follow swaps in the menu icon once the button sits inside a
// shell.
MenuButton::MenuButton(QWidget* parent) : KitButton(QString(), QStringLiteral("arrow_back"), &menuButtonStyle, parent) {
    setOnPressed([this] {
        // Inside a shell with an openMenu hook it opens the menu; otherwise it closes its own
        // page.
        if (ShellNav* nav = ShellNav::of(this); nav && nav->openMenu) {
            nav->openMenu();
            return;
        }
        PageStack::closePage(this);
    });
    onLangChanged(this, [this] { follow(); });
    follow();
}

MenuButton* MenuButton::maybe(const QWidget* context) {
    // On the wide layout no button is made and the caller gets null; spacing likewise returns no
    // override there and 0 on narrow.
    if (isWideLayout(context)) return nullptr;
    return new MenuButton;
}

std::optional<int> MenuButton::spacing(const QWidget* context) {
    if (isWideLayout(context)) return std::nullopt;
    return 0;
}

bool MenuButton::inShell() const { return ShellNav::of(this) != nullptr; }

void MenuButton::showEvent(QShowEvent* event) {
    // Known only once it sits in its page: choose the look when it appears.
    follow();
    KitButton::showEvent(event);
}

void MenuButton::follow() {
    const bool shell = inShell();
    setIconName(shell ? QStringLiteral("menu") : QStringLiteral("arrow_back"));
    setToolTip(kasro::tr(shell ? QStringLiteral("Menu") : QStringLiteral("Back")));
}

// ---- PageTopBar

PageTopBar::PageTopBar(const QString& title, QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 6, 16, 6);
    row->setSpacing(4);
    m_menu = new MenuButton(this);
    m_title = new KitText(title, TextStyle{18, 700, -0.2}, this);
    m_title->setFit(KitText::Fit::Elide);
    row->addWidget(m_menu, 0, Qt::AlignVCenter);
    row->addWidget(m_title, 1, Qt::AlignVCenter);
    setMinimumHeight(56);
    onWideChanged(this, [this](bool) { follow(); });
    onThemeChanged(this, [this] { update(); });
}

void PageTopBar::setTitle(const QString& title) { m_title->setText(title); }

void PageTopBar::addAction(QWidget* action) {
    static_cast<QHBoxLayout*>(layout())->addWidget(action, 0, Qt::AlignVCenter);
}

void PageTopBar::showEvent(QShowEvent* event) {
    follow();
    QWidget::showEvent(event);
}

void PageTopBar::follow() {
    // On the wide layout inside a shell the button is hidden and the left margin grows from 8 to
    // 16 to keep the title's inset.
    const bool hide = isWideLayout(this) && m_menu->inShell();
    m_menu->setVisible(!hide);
    layout()->setContentsMargins(hide ? 16 : 8, 6, 16, 6);
}

void PageTopBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), AppColors::panel());
    // A 1 px bottom rule in the line colour.
    painter.fillRect(QRect(0, height() - 1, width(), 1), AppColors::line());
}

// ---- HeaderChip

HeaderChip::HeaderChip(const QString& label, const Icon& icon, Tone tone, std::function<void()> action, int count,
                       QWidget* parent)
    : QWidget(parent), m_label(label), m_tone(tone), m_action(std::move(action)), m_count(count) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 0, 12, 0);
    row->setSpacing(6);
    m_icon = new IconGlyph(
        icon, 15, [this] { return foreground(); }, this);
    m_text = new KitText(label, TextStyle{12.5, 600, 0, 0, [this] { return foreground(); }}, this);
    m_text->setFit(KitText::Fit::Clip);
    m_badge = new CountBadge(count, this);
    row->addWidget(m_icon, 0, Qt::AlignVCenter);
    row->addWidget(m_text, 0, Qt::AlignVCenter);
    row->addWidget(m_badge, 0, Qt::AlignVCenter);
    m_badge->setVisible(count > 0);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Height follows the wide/narrow switch: 40 wide, 30 narrow.
    onWideChanged(this, [this](bool wide) { setFixedHeight(wide ? 40 : 30); });
    onThemeChanged(this, [this] { update(); });
}

void HeaderChip::set(const QString& label, const Icon& icon, Tone tone, int count) {
    m_label = label;
    m_tone = tone;
    m_count = count;
    m_icon->setIconName(icon);
    m_text->setText(label);
    m_badge->setCount(count);
    // The badge shows only for positive counts.
    m_badge->setVisible(count > 0);
    update();
    m_icon->update();
    m_text->update();
}

// Tone::bad uses the danger colours; every other tone takes toneFg and toneBg.
QColor HeaderChip::foreground() const { return m_tone == Tone::bad ? AppColors::danger() : toneFg(m_tone); }
QColor HeaderChip::background() const { return m_tone == Tone::bad ? AppColors::dangerSoft() : toneBg(m_tone); }

void HeaderChip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor outline = foreground();
    // The outline is the foreground at 28% opacity, and a radius of half the height gives fully
    // round ends.
    outline.setAlphaF(0.28f);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(outline, 1));
    painter.setBrush(background());
    painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
}

void HeaderChip::mouseReleaseEvent(QMouseEvent* event) {
    // The action fires only for a left-button release inside the chip, so dragging off cancels it;
    // the event is accepted either way.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_action) m_action();
    event->accept();
}

}  // namespace kasro
