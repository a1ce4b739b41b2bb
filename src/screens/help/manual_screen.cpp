/*
 * Builds the user manual page, which lists the manual's sections filtered by a search query and a
 * "for my role" chip, in two layouts chosen by width. In the narrow layout each section is a
 * _ManualCard in one scrolling column and builds its _ManualContent only while open. In the wide
 * layout each section is a _ManualEntry in a fixed left list, and the shown section's
 * _ManualContent fills a right pane. The screen holds all the state (query, role flag, chosen key,
 * open keys, language), and every change goes through sync(), which refilters and updates only the
 * visible layout. place() moves one filters row between the two layouts.
 */
#include "screens/help/manual_screen.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "app_state/session.h"
#include "core/lang.h"
#include "core/theme.h"
#include "core/tr.h"
#include "screens/help/bold_text.h"
#include "widgets/choice_chip.h"
#include "widgets/kit_layout.h"
#include "widgets/kit_marks.h"
#include "widgets/kit_text.h"
#include "widgets/kit_views.h"
#include "widgets/layout.h"
#include "widgets/search_field.h"
#include "widgets/shell_nav.h"

namespace kasro {

namespace {

// The step's number in a 24 disc of the light primary tint.
class StepDisc : public QWidget {
public:
    // The fixed 24 by 24 size keeps the disc round and the same size next to short and long steps.
    explicit StepDisc(int n) : m_n(n) { setFixedSize(24, 24); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(AppColors::teal100());
        p.drawEllipse(rect());
        p.setPen(AppColors::teal800());
        p.setFont(uiFont(12, 800));
        // The number is painted centred in the disc in the dark tint, so steps past 9 still fit at
        // this font size.
        p.drawText(rect(), Qt::AlignCenter, QString::number(m_n));
    }

private:
    int m_n;
};

// The tips box: the warning tint, corner radius 12.
class TipsBox : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 12, 12);
        // Only a filled rounded shape is painted, with no border; the tips inside supply their own
        // amber ink.
        p.fillPath(path, AppColors::amber100());
    }
};

// A frameless scroll area that sizes its widget to its width and never scrolls sideways. Its
// viewport is not filled, so the page background shows through. It is used for the narrow column,
// the section list and the right pane.
QScrollArea* bareScroll() {
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    return scroll;
}

// The line is built from two separately translated pieces and a fixed stamp. Where it is shown it
// is marked untranslated, so it is not passed through translation a second time.
QString underTitleLine() {
    return kasro::tr(QStringLiteral("How to use Kasro, step by step")) + QStringLiteral(" · ") +
           kasro::tr(QStringLiteral("Updated")) + QStringLiteral(" 1 Dec 2026");
}

}  // namespace

// ---- the content of a section

_ManualContent::_ManualContent(const ManualText& text, QWidget* parent) : QWidget(parent) {
    // Lays out the intro, then one row per step, then the tips box if there are tips. The BoldText
    // pointers are kept for the accessors.
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    m_intro = new BoldText(text.intro, TextStyle{14, 400, 0, 1.45, &AppColors::inkSoft});
    col->addWidget(m_intro);
    col->addSpacing(12);
    // The step number is pre-incremented, so the first step's disc reads 1, the second 2, and so
    // on.
    int n = 0;
    for (const QString& step : text.steps) {
        auto* row = new QHBoxLayout;
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(10);
        // The disc is aligned to the top, so a step that wraps onto several lines keeps its number
        // beside the first line.
        row->addWidget(new StepDisc(++n), 0, Qt::AlignTop);
        auto* body = new BoldText(step, TextStyle{14, 400, 0, 1.45, &AppColors::ink});
        m_steps << body;
        // Stretch 1 gives the text all the width left after the disc and the 10 gap, so it wraps
        // there.
        row->addWidget(body, 1);
        col->addLayout(row);
        col->addSpacing(10);
    }
    // With no tips, no box is made and tipsBox() stays null.
    if (!text.tips.isEmpty()) {
        // This 4 adds to the 10 left after the last step, giving 14 above the tips box.
        col->addSpacing(4);
        m_tipsBox = new TipsBox;
        auto* tips = new QVBoxLayout(m_tipsBox);
        tips->setContentsMargins(12, 12, 12, 12);
        tips->setSpacing(6);
        for (const QString& tip : text.tips) {
            auto* t = new BoldText(tip, TextStyle{13, 400, 0, 1.45, &AppColors::amberInk});
            m_tips << t;
            tips->addWidget(t);
        }
        col->addWidget(m_tipsBox);
    }
}

// ---- the narrow card

_ManualCard::_ManualCard(const ManualSection& section, std::function<void(const QString&, bool)> onToggle,
                         QWidget* parent)
    : QWidget(parent), m_section(section), m_onToggle(std::move(onToggle)) {
    // The card is a column whose first item is the header row. present() appends the section's
    // content to the same column when the card opens.
    auto* inner = new QWidget;
    m_col = new QVBoxLayout(inner);
    m_col->setContentsMargins(0, 0, 0, 0);
    m_col->setSpacing(12);
    m_header = new QWidget;
    // The pointing cursor marks the header as tappable; the tap itself is caught by the _CardTap
    // filter installed below.
    m_header->setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(m_header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(new IconGlyph(manualIconGlyph(section.icon), 22, &AppColors::teal700));
    m_title = new KitText(QString(), TextStyle{15, 700});
    m_title->setTranslated(false);  // the manual carries both languages
    row->addWidget(m_title, 1);
    m_chevron = new IconGlyph(QStringLiteral("expand_more"), 22, &AppColors::muted);
    row->addWidget(m_chevron);
    m_col->addWidget(m_header);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new AppCard(inner, {.insets = {14, 12, 14, 12}, .onTap = {}}));
    // The filter object is parented to the card, so it is deleted with the card.
    m_header->installEventFilter(new _CardTap(this));
}

_CardTap::_CardTap(_ManualCard* card) : QObject(card), m_card(card) {}

// Any mouse release on the header asks for the opposite of the card's current state and is
// consumed. The card does not change itself: the screen records the key in its open set and its
// sync() calls present().
bool _CardTap::eventFilter(QObject*, QEvent* e) {
    if (e->type() != QEvent::MouseButtonRelease) return false;
    m_card->m_onToggle(m_card->m_section.key, !m_card->m_open);
    return true;
}

// Title and chevron are set on every call. Content is deleted when the card closes or the language
// differs from the last present, and it is built when the card is open without content. For
// example, an open card after a language switch loses its old content and gets new content in the
// new language.
void _ManualCard::present(bool urdu, bool open) {
    const ManualText& text = manualText(m_section, urdu);
    m_title->setText(text.title);
    static_cast<IconGlyph*>(m_chevron)->setIconName(open ? QStringLiteral("expand_less")
                                                         : QStringLiteral("expand_more"));
    // Compared before m_urdu is updated at the end, so this sees the language of the previous
    // present.
    if (m_content && (!open || urdu != m_urdu)) {
        delete m_content;
        m_content = nullptr;
    }
    // The content is made only when opened: a closed card costs its header alone.
    if (open && !m_content) {
        m_content = new _ManualContent(text);
        // Added after the header in the same column, so it appears below the title inside the
        // card.
        m_col->addWidget(m_content);
    }
    m_open = open;
    // Saved last so the next call can detect a language change.
    m_urdu = urdu;
}

// ---- the wide list entry

_ManualEntry::_ManualEntry(const ManualSection& section, std::function<void(const QString&)> onTap, QWidget* parent)
    : QWidget(parent), m_section(section), m_onTap(std::move(onTap)) {
    // Each entry is a fixed 40 high and takes the list's full width; the painting below assumes
    // this height.
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(40);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void _ManualEntry::present(bool urdu, bool selected) {
    const QString title = manualText(m_section, urdu).title;
    // Repaints only when the title or the selection actually changed.
    if (title == m_title && selected == m_selected) return;
    m_title = title;
    m_selected = selected;
    update();
}

QSize _ManualEntry::sizeHint() const { return {240, 40}; }

void _ManualEntry::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Insets of 6 sideways and 2 vertically keep the highlight off the list's edges and off
    // neighbouring entries.
    const QRectF r = QRectF(rect()).adjusted(6, 2, -6, -2);
    if (m_selected) {
        QPainterPath path;
        path.addRoundedRect(r, 8, 8);
        p.fillPath(path, AppColors::teal50());
    }
    const QColor iconColor = m_selected ? AppColors::teal800() : AppColors::muted();
    // An 18 pixel icon sits 8 in from the inset rectangle, vertically centred by starting 9 above
    // the centre.
    paintIcon(p, QRectF(r.left() + 8, r.center().y() - 9, 18, 18), manualIconGlyph(m_section.icon), 18, iconColor);
    p.setFont(uiFont(13.5, m_selected ? 700 : 500));
    p.setPen(m_selected ? AppColors::teal800() : AppColors::ink());
    // The text runs from 36 in to 8 short of the right edge. For example, an entry 280 wide gives
    // an inset rectangle 268 wide and a text rectangle 224 wide.
    const QRectF textRect(r.left() + 36, r.top(), r.width() - 44, r.height());
    p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
               p.fontMetrics().elidedText(m_title, Qt::ElideRight, int(textRect.width())));
}

void _ManualEntry::mouseReleaseEvent(QMouseEvent* event) {
    // Only a left-button release that ends inside the entry selects it, so pressing and dragging
    // off cancels.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) m_onTap(m_section.key);
}

// ---- the page

ManualScreen::ManualScreen(QWidget* parent) : PageFrame(QStringLiteral("User manual"), parent) {
    // The language is read before anything is built, so the first sync() compares against the
    // current language.
    m_urdu = Lang::instance().isUrdu();
    auto* outer = new QVBoxLayout(body());
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // The filters row, moved between the two layouts.
    m_filters = new QWidget;
    // The search box and the role chip share one row widget. place() reparents it between the
    // narrow and wide holders.
    auto* filters = new QHBoxLayout(m_filters);
    filters->setContentsMargins(0, 0, 0, 0);
    filters->setSpacing(8);
    m_search = new SearchField(QStringLiteral("Search the manual"), 350);
    // Autofocus is off, so opening the page does not put the cursor in the search box.
    m_search->setAutofocus(false);
    filters->addWidget(m_search, 1);
    m_roleChip = new ChoiceChip(QString());
    m_roleChip->setCheckable(true);
    // Starts checked to match m_forMyRole's default of true. sync() keeps it in step afterwards.
    m_roleChip->setChecked(true);
    filters->addWidget(m_roleChip);
    // Each text change refilters at once through setQuery and sync().
    connect(m_search, &SearchField::changed, this, [this](const QString& q) { setQuery(q); });
    // The click handler receives the chip's new checked state and passes it on as the role filter.
    connect(m_roleChip, &QAbstractButton::clicked, this, [this](bool on) { setForMyRole(on); });

    m_line = new KitText(QString(), TextStyle{12.5, 400, 0, 0, &AppColors::muted});
    m_line->setTranslated(false);  // made of translated pieces and a date

    // Narrow: one scrolling column.
    m_scroll = bareScroll();
    auto* narrow = new QWidget;
    narrow->setAutoFillBackground(false);
    m_narrowCol = new QVBoxLayout(narrow);
    m_narrowCol->setContentsMargins(16, 12, 16, 24);
    m_narrowCol->setSpacing(8);
    auto* top = new QWidget;
    auto* topCol = new QVBoxLayout(top);
    // Together with the column's 8, this bottom margin leaves 12 under the filters.
    topCol->setContentsMargins(0, 0, 0, 4);  // with the column's 8: 12 under the filters
    topCol->setSpacing(0);
    topCol->addWidget(m_line);
    topCol->addSpacing(8);
    // An empty holder: place() puts the shared filters row here when the layout is narrow.
    m_narrowFilters = new QVBoxLayout;
    topCol->addLayout(m_narrowFilters);
    m_narrowCol->addWidget(top);
    // The narrow "Nothing found" notice, 40 below the filters; sync() shows it only when no
    // section is left.
    m_nothingNarrow = new EmptyState(QStringLiteral("search_off"), QStringLiteral("Nothing found"));
    m_nothingNarrow->setContentsMargins(0, 40, 0, 0);
    m_narrowCol->addWidget(m_nothingNarrow);
    // Shared by every card. Open state is kept by key in the screen, so a card filtered out and
    // back keeps its open state, and each toggle goes through sync().
    auto toggle = [this](const QString& key, bool open) {
        if (open)
            m_openKeys.insert(key);
        else
            m_openKeys.remove(key);
        sync();
    };
    // One card per section, in manual order, stored by key for sync() and the accessors.
    for (const ManualSection& s : manualSections()) {
        auto* card = new _ManualCard(s, toggle);
        m_cards.insert(s.key, card);
        m_narrowCol->addWidget(card);
    }
    // The trailing stretch keeps the cards at the top when they are shorter than the view.
    m_narrowCol->addStretch(1);
    m_scroll->setWidget(new Constrained(narrow));
    outer->addWidget(m_scroll, 1);

    // Wide: heading, filters, the list and the shown section.
    m_desk = new QWidget;
    m_deskCol = new QVBoxLayout(m_desk);
    m_deskCol->setContentsMargins(16, 16, 16, 16);
    m_deskCol->setSpacing(0);
    // The "-" subtitle is only a placeholder; retranslate() replaces it with the dated line.
    m_head = new PageHead(QStringLiteral("User manual"), QStringLiteral("-"), {}, QMargins(0, 0, 0, 12));
    // Marked untranslated because the line is assembled from pieces that are already translated.
    m_head->subtitleLabel()->setTranslated(false);
    m_deskCol->addWidget(m_head);
    m_deskFilters = new QVBoxLayout;
    m_deskCol->addLayout(m_deskFilters);
    m_deskCol->addSpacing(12);
    m_nothingWide = new EmptyState(QStringLiteral("search_off"), QStringLiteral("Nothing found"));
    m_nothingWide->setContentsMargins(0, 40, 0, 0);
    // Top-aligned so the notice stays under the filters instead of floating in the empty space.
    m_deskCol->addWidget(m_nothingWide, 0, Qt::AlignTop);
    m_panes = new QWidget;
    auto* panes = new QHBoxLayout(m_panes);
    panes->setContentsMargins(0, 0, 0, 0);
    panes->setSpacing(12);
    auto* listBox = new QWidget;
    listBox->setAutoFillBackground(false);
    auto* listCol = new QVBoxLayout(listBox);
    listCol->setContentsMargins(0, 6, 0, 6);
    listCol->setSpacing(0);
    // Each entry's tap goes to select(), which records the key and resyncs.
    auto pick = [this](const QString& key) { select(key); };
    for (const ManualSection& s : manualSections()) {
        auto* e = new _ManualEntry(s, pick);
        m_entries.insert(s.key, e);
        listCol->addWidget(e);
    }
    listCol->addStretch(1);
    auto* listScroll = bareScroll();
    listScroll->setWidget(listBox);
    auto* leftCard = new AppCard(listScroll, {.insets = {0, 0, 0, 0}});
    // The section list keeps a fixed 280 width; the right pane takes the rest with stretch 1.
    leftCard->setFixedWidth(280);
    panes->addWidget(leftCard);
    m_paneScroll = bareScroll();
    auto* pane = new QWidget;
    pane->setAutoFillBackground(false);
    m_paneCol = new QVBoxLayout(pane);
    m_paneCol->setContentsMargins(20, 20, 20, 20);
    m_paneCol->setSpacing(0);
    auto* paneHead = new QHBoxLayout;
    paneHead->setSpacing(12);
    // The "article" icon is replaced by the shown section's icon in syncPane().
    m_paneBadge = new IconBadge(QStringLiteral("article"), Tone::ok, 40);
    paneHead->addWidget(m_paneBadge);
    m_paneTitle = new KitText(QString(), TextStyle{19, 800});
    m_paneTitle->setTranslated(false);
    paneHead->addWidget(m_paneTitle, 1);
    m_paneCol->addLayout(paneHead);
    m_paneCol->addSpacing(12);
    // The stretch stays the pane's last item: syncPane() inserts content at count() - 1, just
    // before it, so the content sits at the top.
    m_paneCol->addStretch(1);
    m_paneScroll->setWidget(pane);
    panes->addWidget(new AppCard(m_paneScroll, {.insets = {0, 0, 0, 0}}), 1);
    m_deskCol->addWidget(m_panes, 1);
    // Without the panes (nothing found) the room left goes here, not between the heading and the filters.
    m_deskCol->addStretch(0);
    outer->addWidget(m_desk, 1);

    // The first layout is chosen before place() and sync(), because both read m_wide.
    // retranslate() fills the chip and subtitle texts before the first sync.
    m_wide = isWideLayout(this);
    place();
    retranslate();
    sync();
}

// Shows one layout and hides the other. Adding the shared filters row to the chosen holder
// reparents it, which removes it from the other layout.
void ManualScreen::place() {
    // The narrow layout uses the frame's bar as its title; the wide layout has its own PageHead
    // instead.
    bar()->setVisible(!m_wide);
    m_scroll->setVisible(!m_wide);
    m_desk->setVisible(m_wide);
    (m_wide ? m_deskFilters : m_narrowFilters)->addWidget(m_filters);
}

void ManualScreen::resizeEvent(QResizeEvent* event) {
    // The base handler runs first. Layout work happens only when the wide or narrow choice flips,
    // so resizes within one layout cost nothing extra.
    PageFrame::resizeEvent(event);
    const bool wide = isWideLayout(this);
    if (wide == m_wide) return;
    m_wide = wide;
    place();
    // sync() is needed after the switch because sync() updates only the layout that was visible,
    // so the newly shown one may be stale.
    sync();
}

void ManualScreen::retranslate() {
    // Fills the chip label and both copies of the subtitle line, narrow and wide, in the current
    // language.
    m_roleChip->setText(kasro::tr(QStringLiteral("For my role")));
    m_line->setText(underTitleLine());
    m_head->setSubtitle(underTitleLine());
}

QList<const ManualSection*> ManualScreen::_sections() const {
    // Passes the session's current role and the language flag, so the list follows role and
    // language changes at the next sync().
    return filterManual(m_query, m_forMyRole, Session::instance().role(), m_urdu);
}

const ManualSection* ManualScreen::shownSection() const {
    const QList<const ManualSection*> list = _sections();
    if (list.isEmpty()) return nullptr;
    // The chosen key wins only if it survived the filters; otherwise the first listed section is
    // shown. m_selectedKey is not cleared, so clearing a search that hid it brings it back.
    if (m_selectedKey)
        for (const ManualSection* s : list)
            if (s->key == *m_selectedKey) return s;
    return list.front();
}

void ManualScreen::setQuery(const QString& query) {
    m_query = query;
    sync();
}

void ManualScreen::setForMyRole(bool on) {
    m_forMyRole = on;
    sync();
}

void ManualScreen::select(const QString& key) {
    // The key is not checked here; if it matches no listed section, shownSection() falls back to
    // the first one.
    m_selectedKey = key;
    sync();
}

void ManualScreen::sync() {
    // The language is re-read on every sync, so a language switch reaches cards, entries and the
    // pane through the comparisons they make.
    m_urdu = Lang::instance().isUrdu();
    // Keeps the chip's checked state in step when setForMyRole is called directly rather than
    // through a click.
    m_roleChip->setChecked(m_forMyRole);
    const QList<const ManualSection*> list = _sections();
    // Keys of the sections that passed the filters, used to decide each card's or entry's
    // visibility.
    QSet<QString> kept;
    for (const ManualSection* s : list) kept.insert(s->key);
    const bool none = list.isEmpty();
    // Narrow path: only the cards are updated. The wide widgets keep their old state until a
    // resize into the wide layout calls sync() again.
    if (!m_wide) {
        m_nothingNarrow->setVisible(none);
        for (const ManualSection& s : manualSections()) {
            _ManualCard* card = m_cards.value(s.key);
            const bool shown = kept.contains(s.key);
            // Hidden cards are not presented; they are brought up to date when they are shown
            // again.
            if (shown) card->present(m_urdu, m_openKeys.contains(s.key));
            card->setVisible(shown);
        }
        return;
    }
    m_nothingWide->setVisible(none);
    // Hiding the panes lets the trailing stretch take the room, so the notice stays right under
    // the filters.
    m_panes->setVisible(!none);
    const ManualSection* shown = shownSection();
    for (const ManualSection& s : manualSections()) {
        _ManualEntry* e = m_entries.value(s.key);
        const bool listed = kept.contains(s.key);
        // An entry is highlighted when its key is the shown section's, which may be the first one
        // by fallback rather than the chosen one.
        if (listed) e->present(m_urdu, shown && shown->key == s.key);
        e->setVisible(listed);
    }
    // Called with null when nothing is listed; syncPane then leaves the hidden pane as it was.
    syncPane(shown);
}

void ManualScreen::syncPane(const ManualSection* shown) {
    // With nothing shown, the old content stays in the hidden pane until a section is listed
    // again.
    if (!shown) return;
    // Rebuilds only when there is no content yet, or the section or language changed, so repeated
    // syncs while searching do not recreate the pane.
    if (m_paneContent && shown->key == m_paneKey && m_urdu == m_paneUrdu) return;
    const ManualText& text = manualText(*shown, m_urdu);
    m_paneBadge->setIconName(manualIconGlyph(shown->icon));
    m_paneTitle->setText(text.title);
    // The old content is deleted before new content is added; on the first build it is still null,
    // and deleting null does nothing.
    delete m_paneContent;
    m_paneContent = new _ManualContent(text);
    // Inserted just before the trailing stretch, below the badge row and its spacing.
    m_paneCol->insertWidget(m_paneCol->count() - 1, m_paneContent);
    // Another section starts at its top.
    if (shown->key != m_paneKey) m_paneScroll->verticalScrollBar()->setValue(0);
    // Recorded after the scroll reset, which compares against the previous key.
    m_paneKey = shown->key;
    m_paneUrdu = m_urdu;
}

// Returns an empty list in the wide layout. Otherwise it returns the cards whose own hidden flag
// is off, in manual order.
QList<_ManualCard*> ManualScreen::shownCards() const {
    QList<_ManualCard*> out;
    if (m_wide) return out;
    for (const ManualSection& s : manualSections())
        if (_ManualCard* c = m_cards.value(s.key); c && !c->isHidden()) out << c;
    return out;
}

QList<_ManualEntry*> ManualScreen::shownEntries() const {
    QList<_ManualEntry*> out;
    // Returns an empty list in the narrow layout and when the panes are hidden because nothing
    // matched.
    if (!m_wide || m_panes->isHidden()) return out;
    for (const ManualSection& s : manualSections())
        if (_ManualEntry* e = m_entries.value(s.key); e && !e->isHidden()) out << e;
    return out;
}

EmptyState* ManualScreen::nothing() const {
    // Picks the current layout's notice and returns null when it is hidden, so a non-null result
    // means it is showing.
    EmptyState* e = m_wide ? m_nothingWide : m_nothingNarrow;
    return e->isHidden() ? nullptr : e;
}

}  // namespace kasro
